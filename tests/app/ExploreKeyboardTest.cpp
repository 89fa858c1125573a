// The explorer's painted views from the keyboard: Tab reaches them and they draw a focus ring, the arrows
// move the selection (by rows and columns over the folder cards and the month cells, through the tree of
// marks in every chart style), Return does what a click or double click does, Space previews, and the
// Menu key and Shift+F10 open the item's menu at the item.
#include "ExplorerTestSupport.hpp"
#include "GraphViewTestSupport.hpp"
#include "ViewQueryTestSupport.hpp"

#include "analysis/Calendar.hpp"
#include "explore/AgeBars.hpp"
#include "explore/AgeFileList.hpp"
#include "explore/AgeMapView.hpp"
#include "explore/FileTableModel.hpp"
#include "explore/FileTableView.hpp"
#include "explore/FolderGridView.hpp"
#include "explore/GraphCanvas.hpp"
#include "explore/GraphView.hpp"
#include "explore/LargestInsideList.hpp"
#include "explore/LiveFolderGrid.hpp"
#include "explore/MonthHeatmap.hpp"
#include "screens/CleanupQueueList.hpp"
#include "widgets/AccessibleItems.hpp"

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QVBoxLayout>

namespace ambertrove::test {
namespace {

// Drives the explorer's painted views with simulated key presses and checks what the model, the
// platform fake, the menus and the accessibility layer saw. Each fixture builds a tree with
// ModelFixture, shows it in a window or a host widget, switches the storage view and waits for it
// to settle. The tests then send keys and compare the model's selection and focus path, the
// previewed paths, the menu that opened and where it opened. A few small helpers support them: one
// looks for a focus ring by sampling pixels along a rectangle's border, and one records the
// accessible Focus events raised when focus is taken back with the Tab reason. The chart suite
// runs the same steps over five chart styles; only where Up ends differs between them.
const std::string kRoot = "/home/user/Work";

// Presses keys one after another at a widget.
void press(QWidget* widget, std::initializer_list<Qt::Key> keys, Qt::KeyboardModifiers modifiers = {}) {
    // Each key is a full press and release, and every key gets the same modifiers.
    for (Qt::Key key : keys)
        QTest::keyClick(widget, key, modifiers);
}

// Whether some pixel of `image` along the border of `rect` (a band `width` wide) has about `colour`.
bool ringAround(const QImage& image, const QRect& rect, const QColor& colour, int width = 4) {
    // A pixel matches when each of its red, green and blue channels is within 40 of the colour. A
    // point outside the image counts as a miss, so a rectangle at the image's edge is never read
    // out of bounds.
    const auto near = [&](int x, int y) {
        if (!image.rect().contains(x, y))
            return false;
        const QColor pixel = image.pixelColor(x, y);
        return std::abs(pixel.red() - colour.red()) < 40 && std::abs(pixel.green() - colour.green()) < 40 &&
               std::abs(pixel.blue() - colour.blue()) < 40;
    };
    int hits = 0;
    // For each offset d from -width to width, samples every fourth pixel along both horizontal
    // edges and both vertical edges, shifted by d. With the default width of 4, that is 9 offsets
    // per edge.
    for (int d = -width; d <= width; ++d) {
        for (int x = rect.left(); x <= rect.right(); x += 4)
            hits += int(near(x, rect.top() + d)) + int(near(x, rect.bottom() + d));
        for (int y = rect.top(); y <= rect.bottom(); y += 4)
            hits += int(near(rect.left() + d, y)) + int(near(rect.right() + d, y));
    }
    // Eight hits are needed, so a few stray pixels of a similar colour, such as anti-aliased edges
    // of other shapes, do not read as a ring.
    return hits >= 8;
}

// Takes the focus from `canvas` and gives it back as Tab does; the items a reader was then told the keyboard
// is on, in order.
std::vector<int> announcedOnFocus(QWidget& canvas) {
    // Clearing first means the later setFocus is a real focus-in; on a widget that already had the
    // focus it would do nothing.
    canvas.clearFocus();
    // Handles the focus-out before the observer is installed, so nothing the focus-out raises ends
    // up in the result.
    QCoreApplication::processEvents();
    std::vector<int> heard;
    // Keeps only Focus events raised for this canvas and records the child item each one names.
    AccessibleItems::observeAnnouncements([&](QWidget* widget, QAccessible::Event event, int item) {
        if (widget == &canvas && event == QAccessible::Focus)
            heard.push_back(item);
    });
    canvas.setFocus(Qt::TabFocusReason);
    // Told once the widget's own focus handling is done.
    QCoreApplication::processEvents();
    // Removes the observer before returning, because its lambda holds a reference to the local
    // vector.
    AccessibleItems::observeAnnouncements({});
    return heard;
}

// The label of a canvas's item as a reader reads it.
QString itemName(QWidget& canvas, int item) {
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&canvas);
    // Returns an empty string when the widget has no accessible interface or no child at that
    // index.
    return element && element->child(item) ? element->child(item)->text(QAccessible::Name) : QString();
}

// ---- The folder grid ----

class FolderGridKeyboardTest : public ExplorerTest {
protected:
    // Seven folders (largest first: f7 .. f1) and two files, in the Folders view of a shown window.
    FolderGridView& showGrid() {
        // Each folder fN holds one file of 1000*N bytes, so f7 is the largest and the grid orders
        // f7 down to f1. The two loose files at the root come after the folders.
        ModelFixture tree(kRoot);
        for (int i = 1; i <= 7; ++i) {
            const std::string sub = kRoot + "/f" + std::to_string(i);
            tree.folder(sub);
            tree.file(sub + "/x.bin", 1000 * i, 1000 * i);
        }
        tree.file(kRoot + "/big.txt", 500, 500);
        tree.file(kRoot + "/small.txt", 100, 100);
        // The window is created before the tree is shown in it; the view is switched to Folders
        // and the window settles before the grid is looked up.
        makeWindow();
        show(tree.finish());
        model->setStorageView(StorageView::folders);
        settle();
        FolderGridView* grid = body<FolderGridView>();
        EXPECT_NE(grid, nullptr);
        // Key clicks and focus changes need an active window, so the helper waits for activation
        // before handing back the grid.
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return *grid;
    }
    // Returns "(none)" when nothing is selected, so a failing comparison still prints a readable
    // value.
    [[nodiscard]] std::string selected() const { return model->selection().value_or("(none)"); }
};

TEST_F(FolderGridKeyboardTest, TabReachesTheGridWhichDrawsAFocusRing) {
    FolderGridView& grid = showGrid();
    const QImage before = grid.viewport()->grab().toImage();
    // Presses Tab at most 60 times, each time at the widget that holds the focus, or at the window
    // while no widget does. The loop stops as soon as the grid has the focus.
    for (int i = 0; i < 60 && QApplication::focusWidget() != &grid; ++i)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), &grid) << "the grid is in the window's Tab chain";
    settle();
    // Without an item, the ring goes round the view; on a card, round the card.
    const QColor accent = Appearance::role(ColorRole::accent);
    const QImage whole = grid.viewport()->grab().toImage();
    EXPECT_TRUE(ringAround(whole, grid.viewport()->rect().adjusted(2, 2, -2, -2), accent));
    // The picture taken before the grid had the focus has no ring, so the ring seen in the later
    // picture comes from the focus.
    EXPECT_FALSE(ringAround(before, grid.viewport()->rect().adjusted(2, 2, -2, -2), accent));
    // With nothing selected yet, the first Right lands on the first card, f7, which is card 0.
    QTest::keyClick(&grid, Qt::Key_Right);
    settle();
    const QImage card = grid.viewport()->grab().toImage();
    card.save(QStringLiteral(AMBERTROVE_TEST_OUTPUT_DIR "/folder-grid-focus-ring.png"));
    // Inside the selected card's outline.
    const QRect inside = grid.toViewport(grid.cardRect(0)).adjusted(6, 30, -6, -6);
    EXPECT_TRUE(ringAround(card, inside, accent, 3));
    // Without the focus, the card's ring must be gone even though the card stays selected.
    grid.clearFocus();
    settle();
    EXPECT_FALSE(ringAround(grid.viewport()->grab().toImage(), inside, accent, 3));
}

TEST_F(FolderGridKeyboardTest, ArrowsMoveTheSelectionByRowsAndColumnsThenIntoTheFiles) {
    FolderGridView& grid = showGrid();
    grid.setFocus();
    struct Step {
        Qt::Key key;
        const char* expected;
    };
    // Three columns: f7 f6 f5 / f4 f3 f2 / f1, then the files.
    // Left and Right go on in reading order from one row to the next; Down from the last row of cards
    // goes to the last card, then to the first file.
    const std::vector<Step> steps{
        {Qt::Key_Down, "f7"},  {Qt::Key_Right, "f6"},    {Qt::Key_Down, "f3"},     {Qt::Key_Right, "f2"},
        {Qt::Key_Right, "f1"}, {Qt::Key_Right, "f1"},    {Qt::Key_Up, "f4"},       {Qt::Key_Left, "f5"},
        {Qt::Key_Up, "f5"},    {Qt::Key_Down, "f2"},     {Qt::Key_Down, "f1"},     {Qt::Key_Down, "big.txt"},
        {Qt::Key_End, "small.txt"}, {Qt::Key_Up, "big.txt"}, {Qt::Key_Up, "f1"},   {Qt::Key_Home, "f7"},
    };
    // Traced on the three-column layout: Right from f2 at the end of row two goes on to f1. Up
    // from f1 goes to f4 above it, and Left from f4 goes back to f5 at the end of row one. Down
    // from f2 finds no card below, so it goes to the last card, f1. Down from f1 leaves the cards
    // for big.txt.
    for (const Step& step : steps) {
        QTest::keyClick(&grid, step.key);
        EXPECT_EQ(selected(), kRoot + "/" + step.expected) << QTest::toString(QKeySequence(step.key));
    }
    // After Home, the keyboard's item is back on index 0.
    EXPECT_EQ(grid.currentItem(), 0);
    EXPECT_EQ(model->focusPath(), kRoot) << "moving never opens";
}

TEST_F(FolderGridKeyboardTest, ReturnOpensACardSpacePreviewsAndTheMenuKeyOpensTheMenuAtTheCard) {
    FolderGridView& grid = showGrid();
    grid.setFocus();
    // From no selection, the first Right lands on f7 and the second on f6.
    press(&grid, {Qt::Key_Right, Qt::Key_Right});
    ASSERT_EQ(selected(), kRoot + "/f6");
    QTest::keyClick(&grid, Qt::Key_Space);
    // Space only previews, through the platform fake; the selection and the focus path stay as
    // they were.
    EXPECT_EQ(platform->previewed, std::vector<std::string>{kRoot + "/f6"});

    // Both shortcuts are tried in turn and must give the same menu at the same place.
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_F10, Qt::ShiftModifier},
                                         std::pair{Qt::Key_Menu, Qt::NoModifier}}) {
        QTest::keyClick(&grid, key, modifiers);
        QMenu* menu = grid.nodeMenu();
        ASSERT_NE(menu, nullptr);
        // The menu's first action carries the item's name.
        EXPECT_EQ(menu->actions().at(0)->text(), QStringLiteral("f6"));
        // Builds f6's card rectangle in global coordinates: card 1's top-left is mapped from grid
        // space to the viewport, then to the screen, and the card keeps its size.
        const QRect card(grid.viewport()->mapToGlobal(grid.toViewport(grid.cardRect(1)).topLeft()),
                         grid.cardRect(1).size());
        EXPECT_TRUE(card.contains(menu->pos())) << "at the card";
        // Closes the menu and settles before the next shortcut, so that the next check cannot find
        // the old menu.
        menu->close();
        settle();
    }

    // Return on a folder card changes the focus path, as a click does.
    QTest::keyClick(&grid, Qt::Key_Return);
    settle();
    EXPECT_EQ(model->focusPath(), kRoot + "/f6") << "Return opens the folder, as a click does";
    // A file row: Return keeps it the selection, nothing opens.
    FolderGridView& inner = *body<FolderGridView>();
    inner.setFocus();
    // f6 holds no subfolder, only x.bin, so the first Down lands on the file.
    QTest::keyClick(&inner, Qt::Key_Down);
    EXPECT_EQ(selected(), kRoot + "/f6/x.bin");
    // The keypad's Enter is held to the same rule as Return.
    QTest::keyClick(&inner, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(model->focusPath(), kRoot + "/f6");
    EXPECT_EQ(selected(), kRoot + "/f6/x.bin");
}

TEST_F(FolderGridKeyboardTest, EscapeClosesTheCardsMenuAndTheArrowsGoOnInTheGrid) {
    FolderGridView& grid = showGrid();
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_Right);
    QTest::keyClick(&grid, Qt::Key_F10, Qt::ShiftModifier);
    // A QPointer, because the menu may be deleted once it closes; the check after Escape accepts
    // either a null pointer or a hidden menu.
    const QPointer<QMenu> menu = grid.nodeMenu();
    ASSERT_NE(menu, nullptr);
    // Waits until the popup is shown, so that Escape reaches an open menu.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QTest::keyClick(menu, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(menu.isNull() || !menu->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), &grid) << "the keyboard is back where it was";
    // Sent to whichever widget holds the focus, so the selection only moves if the focus really
    // went back to the grid.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(selected(), kRoot + "/f6");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    EXPECT_EQ(model->focusPath(), kRoot + "/f6") << "Return went to the grid, not to a menu bar";
}

TEST_F(FolderGridKeyboardTest, TakingTheFocusByTabTellsAReaderTheSelectedCard) {
    FolderGridView& grid = showGrid();
    grid.setFocus();
    press(&grid, {Qt::Key_Right, Qt::Key_Right});
    ASSERT_EQ(selected(), kRoot + "/f6");
    // The last announcement is the one a reader ends on, so that is the one compared with the
    // keyboard's item.
    const std::vector<int> heard = announcedOnFocus(grid);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), grid.focusedAccessibleItem());
    // The label starts with the card's name followed by a comma; the rest of the label is not
    // checked.
    EXPECT_TRUE(itemName(grid, heard.back()).startsWith(QStringLiteral("f6, ")));
}

TEST_F(FolderGridKeyboardTest, EscapeClosesAMenuAndTheKeysGoOnInTheChartTheAgeListAndACleanupRow) {
    // The two .iso files are dated 800 days back, relative to the current time.
    const std::int64_t now = std::int64_t(Date::now().unixSeconds());
    ModelFixture tree(kRoot);
    tree.folder(kRoot + "/old");
    tree.file(kRoot + "/old/a.iso", 60'000'000, 60'000'000, now - 800 * 86'400);
    tree.file(kRoot + "/old/b.iso", 50'000'000, 50'000'000, now - 800 * 86'400);
    tree.file(kRoot + "/notes.txt", 1000, 1000);
    makeWindow();
    show(tree.finish());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Stages two files so that the Cleanup section has rows to move between.
    model->stage({node(kRoot + "/notes.txt"), node(kRoot + "/old/b.iso")}, nullptr, "Test");
    settle();
    ASSERT_EQ(model->queue().size(), 2U);

    struct Case {
        const char* name;
        std::function<QWidget*()> open;
        // Pressed before the menu, so that the keyboard is on an item with a menu.
        std::vector<Qt::Key> first;
        // Moves the keyboard once the menu is closed.
        Qt::Key then;
    };
    // Each case opens one view and returns the widget that takes the keys, or null if it never
    // became ready.
    const std::vector<Case> cases{
        {"the chart",
         [&]() -> QWidget* {
             model->setStorageView(StorageView::treemap);
             // Up to 50 rounds. Whenever no job is pending, it waits up to 300 ms for one to
             // start, then runs every pending job and settles, until the chart reports it is
             // ready.
             for (int round = 0; round < 50 && !(body<GraphView>() && body<GraphView>()->isReady());
                  ++round) {
                 QSignalSpy started(runner, &ManualJobRunner::jobStarted);
                 if (runner->pending() == 0)
                     started.wait(300);
                 runner->runAll();
                 settle();
             }
             // Null when the chart never became ready, which fails the test's non-null check.
             return body<GraphView>() && body<GraphView>()->isReady() ? body<GraphView>() : nullptr;
         },
         {Qt::Key_Down},
         Qt::Key_Down},
        {"the age list",
         [&]() -> QWidget* {
             model->setStorageView(StorageView::ageMap);
             runQueries();
             AgeMapView* map = body<AgeMapView>();
             // Only counts as ready once the list shows exactly two rows.
             return map && map->list()->count() == 2 ? map->list() : nullptr;
         },
         {Qt::Key_Down},
         Qt::Key_Down},
        {"a row of the cleanup queue",
         [&]() -> QWidget* {
             model->setSection(AppSection::cleanup);
             settle();
             // No key is pressed first for this case: the keyboard's item must already be set once
             // the list has the focus, or the check that it is not negative fails.
             return window->findChild<CleanupQueueList*>();
         },
         {},
         Qt::Key_Down},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* canvas = c.open();
        ASSERT_NE(canvas, nullptr);
        // Every case's widget must implement AccessibleItems, which is where the keyboard's item
        // is read from.
        auto* items = dynamic_cast<AccessibleItems*>(canvas);
        ASSERT_NE(items, nullptr);
        canvas->setFocus(Qt::TabFocusReason);
        settle();
        for (const Qt::Key key : c.first)
            QTest::keyClick(canvas, key);
        settle();
        const int before = items->focusedAccessibleItem();
        ASSERT_GE(before, 0);
        QTest::keyClick(canvas, Qt::Key_F10, Qt::ShiftModifier);
        // Reads the menu from the active popup, since not every one of these widgets hands out its
        // menu directly.
        const QPointer<QMenu> menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        QTest::keyClick(menu, Qt::Key_Escape);
        settle();
        EXPECT_TRUE(menu.isNull() || !menu->isVisible());
        ASSERT_EQ(QApplication::focusWidget(), canvas) << "the keyboard is back where it was";
        QTest::keyClick(QApplication::focusWidget(), c.then);
        settle();
        // The key after Escape must go to the widget, not open a menu of the window's menu bar.
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "no menu of the menu bar opened";
        // Down must change the keyboard's item, which shows the widget still handles the keys.
        EXPECT_NE(items->focusedAccessibleItem(), before) << "the key moved the keyboard in the canvas";
    }
}

TEST_F(FolderGridKeyboardTest, TheArrowsScrollTheSelectedCardIntoView) {
    ModelFixture tree(kRoot);
    // Ninety folders, named d100 to d189, so the grid holds more cards than the window can show at
    // once.
    for (int i = 0; i < 90; ++i)
        tree.folder(kRoot + "/d" + std::to_string(100 + i));
    // A 1000 by 700 window is too small for all the cards, so the grid has to scroll.
    makeWindow({}, QSize(1000, 700));
    show(tree.finish());
    model->setStorageView(StorageView::folders);
    settle();
    FolderGridView& grid = *body<FolderGridView>();
    grid.setFocus();
    // End moves the keyboard to the last card, index 89.
    QTest::keyClick(&grid, Qt::Key_End);
    const QRect last = grid.toViewport(grid.cardRect(89));
    // Vertically: the cards keep their minimum width, so a narrow window may cut the last column at the side.
    EXPECT_GE(last.top(), 0) << "the last card is in view";
    EXPECT_LE(last.bottom(), grid.viewport()->rect().bottom()) << "the last card is in view";
    // A scroll bar value above zero shows the grid actually scrolled to reach the card.
    EXPECT_GT(grid.verticalScrollBar()->value(), 0);
}

// ---- The live cards of a running scan ----

TEST(PaintedListsKeyboard, TakingTheFocusByTabTellsAReaderTheItemTheKeyboardIsOn) {
    // A plain host widget stacks both painted lists, so Tab focus and activation work without the
    // explorer window.
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* live = new LiveFolderGrid;
    auto progress = std::make_shared<ScanProgress>();
    // Progress for folder /r with three child directories: a, b and c.
    progress->browsing.emplace();
    progress->browsing->folder.path = "/r";
    for (const char* name : {"a", "b", "c"}) {
        DiskNode child;
        child.path = std::string("/r/") + name;
        child.isDirectory = true;
        progress->browsing->children.push_back(child);
    }
    live->setContent(progress, {0, 1, 2}, false);
    live->setMinimumSize(600, 300);
    auto* largest = new LargestInsideList;
    // Two rows, 3000 and 2000 bytes, each with a colour, out of a total of 5000.
    largest->setRows({{"/r/a.bin", QStringLiteral("a.bin"), 3000, Qt::red},
                      {"/r/b.bin", QStringLiteral("b.bin"), 2000, Qt::blue}},
                     5000);
    largest->setMinimumSize(260, 120);
    layout->addWidget(live);
    layout->addWidget(largest);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    struct Case {
        QWidget* canvas;
        // Where the keyboard is taken first, and the item it lands on.
        std::vector<Qt::Key> keys;
        const char* name;
    };
    // In both lists, the first key lands on the first item and the second key on the next one, so
    // the expected label starts with the second item's name.
    for (const Case& c : {Case{live, {Qt::Key_Right, Qt::Key_Right}, "b, "},
                          Case{largest, {Qt::Key_Down, Qt::Key_Down}, "b.bin, "}}) {
        SCOPED_TRACE(c.name);
        c.canvas->setFocus();
        for (const Qt::Key key : c.keys)
            QTest::keyClick(c.canvas, key);
        const std::vector<int> heard = announcedOnFocus(*c.canvas);
        ASSERT_FALSE(heard.empty());
        EXPECT_EQ(heard.back(), dynamic_cast<AccessibleItems*>(c.canvas)->focusedAccessibleItem());
        EXPECT_TRUE(itemName(*c.canvas, heard.back()).startsWith(QString::fromUtf8(c.name)));
    }
}

// The grid is shown on its own; the test only needs its menuRequested signal.
TEST(LiveFolderGridKeyboard, TheMenuKeyAsksForTheCurrentCardsMenuAtTheCard) {
    LiveFolderGrid grid;
    grid.resize(600, 400);
    auto progress = std::make_shared<ScanProgress>();
    progress->browsing.emplace();
    progress->browsing->folder.path = "/r";
    for (const char* name : {"a", "b", "c"}) {
        DiskNode child;
        child.path = std::string("/r/") + name;
        child.isDirectory = true;
        progress->browsing->children.push_back(child);
    }
    grid.setContent(progress, {0, 1, 2}, false);
    grid.show();
    std::vector<std::pair<std::string, QPoint>> asked;
    QObject::connect(&grid, &LiveFolderGrid::menuRequested,
                     [&](const DiskNode& node, const QPoint& at) { asked.emplace_back(node.path, at); });
    // With no card current, Shift+F10 asks for nothing.
    QTest::keyClick(&grid, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(asked.empty()) << "no card yet";
    press(&grid, {Qt::Key_Right, Qt::Key_Right});
    QTest::keyClick(&grid, Qt::Key_F10, Qt::ShiftModifier);
    QTest::keyClick(&grid, Qt::Key_Menu);
    // One request from Shift+F10 and one from the Menu key.
    ASSERT_EQ(asked.size(), 2U);
    EXPECT_EQ(asked[0].first, "/r/b");
    // The point is card 1's centre mapped from the viewport to global coordinates.
    EXPECT_EQ(asked[0].second, grid.viewport()->mapToGlobal(grid.cardRect(1).center()));
}

// ---- The charts ----

struct ChartCase {
    // The chart style that the model is switched to before the scan is set.
    StorageView view;
    // Whether the chart draws its root, where Up ends.
    bool drawsRoot;
};

class ChartKeyboardTest : public GraphViewTest, public ::testing::WithParamInterface<ChartCase> {
protected:
    void SetUp() override {
        GraphViewTest::SetUp();
        makeModel();
        model->setStorageView(GetParam().view);
        model->setScan(smallScan());
        makeView();
        ASSERT_TRUE(layOut());
        // Records the node and the point instead of showing a menu, so the tests can read where
        // each menu was asked for.
        view->setMenuPresenter(
            [this](const DiskNode& node, QPoint at) { presented.emplace_back(node.path, at); });
        host->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
        // Every case starts with the keyboard in the canvas and no item selected.
        view->canvas()->setFocus();
    }
    [[nodiscard]] std::string selected() const { return model->selection().value_or("(none)"); }
    // Settles after each key, so the selection and the repaint are done before the test reads
    // them.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(view->canvas(), key, modifiers);
        settle();
    }

    std::vector<std::pair<std::string, QPoint>> presented;
};

TEST_P(ChartKeyboardTest, ArrowsWalkTheMarksSiblingsChildrenAndParents) {
    // Largest first: movie.mp4, docs (a.txt, b.txt), song.mp3.
    struct Step {
        Qt::Key key;
        std::string expected;
    };
    // Traced: Down from nothing goes to the first mark, and Down again stays, since movie.mp4 has
    // no children. Right goes to the next sibling, Down enters a folder's first child, and Right
    // stops at the last child. Up goes to the parent, and End and Home go to the last and first
    // siblings. Up from a top-level mark reaches /r only where the root is drawn.
    const std::vector<Step> steps{
        {Qt::Key_Down, "/r/movie.mp4"}, {Qt::Key_Down, "/r/movie.mp4"}, {Qt::Key_Right, "/r/docs"},
        {Qt::Key_Down, "/r/docs/a.txt"}, {Qt::Key_Right, "/r/docs/b.txt"}, {Qt::Key_Right, "/r/docs/b.txt"},
        {Qt::Key_Left, "/r/docs/a.txt"}, {Qt::Key_Up, "/r/docs"},        {Qt::Key_End, "/r/song.mp3"},
        {Qt::Key_Home, "/r/movie.mp4"},  {Qt::Key_Up, GetParam().drawsRoot ? "/r" : "/r/movie.mp4"},
    };
    for (const Step& step : steps) {
        key(step.key);
        EXPECT_EQ(selected(), step.expected) << QTest::toString(QKeySequence(step.key));
    }
    // The keyboard's item carries the focus ring: an ink line between bands of the background round its
    // marks, which shows only while the chart has the focus.
    key(Qt::Key_Down);
    // The marks the scene draws for the current selection; the canvas must ring exactly these.
    const std::vector<std::size_t> marks = marksOf(view->scene(), selected());
    EXPECT_EQ(view->canvas()->focusMarks(), marks);
    key(Qt::Key_Right);
    ASSERT_EQ(selected(), "/r/docs");
    // This picture is taken with the focus on; the picture taken next, with the focus off, gives
    // the baseline.
    const QImage picture = view->canvas()->grab().toImage();
    savePicture(picture, QStringLiteral("chart-focus-") + rawValue(GetParam().view).remove(QLatin1Char(' ')));
    view->canvas()->clearFocus();
    const QImage without = view->canvas()->grab().toImage();
    view->canvas()->setFocus(Qt::OtherFocusReason);
    // The area the chart gives to /r/docs, found through the chart's navigation.
    const QRectF docs =
        view->navigation().bounds(view->navigation().itemOf(view->scene().scan->nodes.find("/r/docs")));
    int outlinePixels = 0;
    const QColor ink = Appearance::role(ColorRole::ink);
    // Scans the docs area grown by 4 pixels on each side. Only pixels near the ink colour with the
    // focus, and not near it without the focus, are counted, so lines drawn either way are left
    // out.
    for (int y = int(docs.top()) - 4; y <= int(docs.bottom()) + 4; ++y) {
        for (int x = int(docs.left()) - 4; x <= int(docs.right()) + 4; ++x) {
            // Near the ink: the shapes' edges lie between pixels.
            if (picture.rect().contains(x, y) && near(picture.pixelColor(x, y), ink, 40) &&
                !near(without.pixelColor(x, y), ink, 40))
                ++outlinePixels;
        }
    }
    // More than 20 such pixels are needed, so a few changed edge pixels do not pass as an outline.
    EXPECT_GT(outlinePixels, 20) << "the outline shows round the folder's marks";
}

TEST_P(ChartKeyboardTest, ReturnOpensAFolderOrSelectsAFileSpacePreviewsShiftF10OpensTheMenuAtTheMark) {
    // From no selection, the first Right goes to the first mark, movie.mp4.
    key(Qt::Key_Right); // movie.mp4
    key(Qt::Key_Space);
    EXPECT_EQ(platform->previewed, std::vector<std::string>{"/r/movie.mp4"});
    // Stored so that Return on a file can be shown to leave the focus path unchanged.
    const std::optional<std::string> before = model->focusPath();
    key(Qt::Key_Return);
    EXPECT_EQ(model->focusPath(), before) << "a file opens nothing";
    EXPECT_EQ(selected(), "/r/movie.mp4");
    key(Qt::Key_Right); // docs
    key(Qt::Key_F10, Qt::ShiftModifier);
    key(Qt::Key_Menu);
    ASSERT_EQ(presented.size(), 2U);
    EXPECT_EQ(presented[0].first, "/r/docs");
    // Maps the presented global point back into the canvas, where the marks' paths are laid out.
    const QPoint local = view->canvas()->mapFromGlobal(presented[0].second);
    const std::vector<std::size_t> marks = marksOf(view->scene(), "/r/docs");
    QRectF bounds;
    for (std::size_t i : marks)
        bounds |= view->scene().marks[i].path.boundingRect();
    // One pixel of slack on each side, since a shape's edge can lie between pixels.
    EXPECT_TRUE(bounds.adjusted(-1, -1, 1, 1).contains(local)) << "at the mark";
    // The keypad's Enter on a folder opens it, as Return does.
    key(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(model->focusPath(), "/r/docs") << "a folder opens";
}

// Only the treemap leaves out the root, so Up at the top level stays on the first mark there.
INSTANTIATE_TEST_SUITE_P(Styles, ChartKeyboardTest,
                         ::testing::Values(ChartCase{StorageView::treemap, false},
                                           ChartCase{StorageView::sunburst, true},
                                           ChartCase{StorageView::flame, true},
                                           ChartCase{StorageView::bubbles, true},
                                           ChartCase{StorageView::mindMap, true}),
                         [](const ::testing::TestParamInfo<ChartCase>& style) {
                             // Spaces are removed because test names may not contain them.
                             return rawValue(style.param.view).remove(QLatin1Char(' ')).toStdString();
                         });

TEST_F(GraphViewTest, TheChartTakesFocusAndRingsTheWholeAreaWithoutAnItem) {
    makeModel();
    model->setStorageView(StorageView::treemap);
    model->setScan(smallScan());
    makeView();
    ASSERT_TRUE(layOut());
    host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    // StrongFocus lets the canvas take the focus both by Tab and by a click.
    EXPECT_EQ(view->canvas()->focusPolicy(), Qt::StrongFocus);
    view->canvas()->setFocus();
    settle();
    const QImage picture = view->canvas()->grab().toImage();
    picture.save(QStringLiteral(AMBERTROVE_TEST_OUTPUT_DIR "/chart-focus-ring.png"));
    // With nothing selected, an accent ring, one pixel band wide, goes round the canvas inset by
    // 2.
    EXPECT_TRUE(ringAround(picture, view->canvas()->rect().adjusted(2, 2, -2, -2),
                           Appearance::role(ColorRole::accent), 1));
}

// ---- The age map ----

class AgeMapKeyboardTest : public ViewQueryTest {
protected:
    // Seconds in a day, used to date the files back from now.
    static constexpr std::int64_t kDay = 86'400;
    AgeMapView& makeMap() {
        const std::int64_t t = std::int64_t(Date::now().unixSeconds());
        ModelFixture tree("/r");
        // Files dated one day, 800 days and 900 days back.
        tree.file("/r/new.txt", 3000, 3000, t - 1 * kDay);
        tree.file("/r/old.iso", 50'000'000, 50'000'000, t - 800 * kDay);
        tree.file("/r/older.iso", 60'000'000, 60'000'000, t - 900 * kDay);
        install(tree.finish());
        auto& view = show(new AgeMapView(*model), QSize(1000, 700));
        view.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&view));
        return view;
    }
    // The month, in the current calendar, of the date the given number of days before now.
    static ModificationMonth monthOf(std::int64_t daysAgo) {
        return ModificationMonth::of(
            Date::fromUnixSeconds(std::int64_t(Date::now().unixSeconds()) - daysAgo * kDay),
            Calendar::current());
    }
};

TEST_F(AgeMapKeyboardTest, TheBarsAreButtonsTheArrowsMoveBetween) {
    AgeMapView& view = makeMap();
    AgeBars* bars = view.bars();
    bars->setFocus();
    // Having the focus does not choose a range; it only puts the keyboard on the first bar.
    EXPECT_EQ(bars->current(), AgeRange::week) << "the keyboard starts on the first bar";
    press(bars, {Qt::Key_Down, Qt::Key_Down});
    EXPECT_EQ(bars->current(), AgeRange::quarter);
    EXPECT_EQ(view.selectedRange(), std::nullopt) << "moving chooses nothing";
    // Space chooses the bar the keyboard is on.
    QTest::keyClick(bars, Qt::Key_Space);
    EXPECT_EQ(view.selectedRange(), AgeRange::quarter);
    // Return on the same bar acts as a second click and clears the choice.
    QTest::keyClick(bars, Qt::Key_Return);
    EXPECT_EQ(view.selectedRange(), std::nullopt) << "pressed again, as a second click, it clears";
    // End goes to the last bar, and Down there stays on it.
    press(bars, {Qt::Key_End, Qt::Key_Down});
    EXPECT_EQ(bars->current(), AgeRange::older);
    // Home goes to the first bar, and Up there stays on it.
    press(bars, {Qt::Key_Home, Qt::Key_Up});
    EXPECT_EQ(bars->current(), AgeRange::week);
    const QImage picture = bars->grab().toImage();
    // The keyboard's bar draws the accent ring inside its focus rectangle.
    EXPECT_TRUE(ringAround(picture, bars->focusRect(AgeRange::week).adjusted(1, 1, -1, -1),
                           Appearance::role(ColorRole::accent), 1));
}

TEST_F(AgeMapKeyboardTest, TakingTheFocusByTabTellsAReaderTheBarTheCellAndTheRowTheKeyboardIsOn) {
    AgeMapView& view = makeMap();
    struct Case {
        QWidget* canvas;
        std::vector<Qt::Key> keys;
    };
    // Each widget is moved off its starting item before its focus is taken and given back.
    for (const Case& c : {Case{view.bars(), {Qt::Key_Down, Qt::Key_Down}},
                          Case{view.heatmap(), {Qt::Key_Home, Qt::Key_Right}},
                          Case{view.list(), {Qt::Key_Down, Qt::Key_Down}}}) {
        // Failures name the widget's class.
        SCOPED_TRACE(c.canvas->metaObject()->className());
        c.canvas->setFocus();
        for (const Qt::Key key : c.keys)
            QTest::keyClick(c.canvas, key);
        const int current = dynamic_cast<AccessibleItems*>(c.canvas)->focusedAccessibleItem();
        ASSERT_GE(current, 0);
        const std::vector<int> heard = announcedOnFocus(*c.canvas);
        ASSERT_FALSE(heard.empty());
        EXPECT_EQ(heard.back(), current) << "the item the keyboard was on";
        // The item must have a label for a reader to read.
        EXPECT_FALSE(itemName(*c.canvas, current).isEmpty());
    }
}

TEST_F(AgeMapKeyboardTest, TheMonthCellsAreAGridOfRowsAndColumns) {
    AgeMapView& view = makeMap();
    MonthHeatmap* heatmap = view.heatmap();
    // With files about one day and 800 to 900 days old, the map spans at least two years.
    ASSERT_GE(heatmap->years().size(), 2U);
    heatmap->setFocus();
    const ModificationMonth newest = monthOf(1);
    // Years run newest first, so row 0 holds the year of the newest file.
    ASSERT_EQ(heatmap->years().front(), newest.year);
    // The newest year's first month with bytes.
    ASSERT_TRUE(heatmap->current());
    // Having the focus puts the keyboard on a month of the newest year that holds bytes.
    EXPECT_EQ(heatmap->current()->year, newest.year);
    EXPECT_GT(heatmap->bytes(*heatmap->current()), 0);
    // Home goes to month 1 of the row, and two Rights go to month 3.
    press(heatmap, {Qt::Key_Home, Qt::Key_Right, Qt::Key_Right});
    EXPECT_EQ(heatmap->current(), (ModificationMonth{newest.year, 3}));
    // Down keeps the month and moves to the next row, the next year in the list.
    QTest::keyClick(heatmap, Qt::Key_Down);
    EXPECT_EQ(heatmap->current(), (ModificationMonth{heatmap->years()[1], 3}));
    // End goes to month 12, and Right at the end of a row stays there.
    press(heatmap, {Qt::Key_End, Qt::Key_Right});
    EXPECT_EQ(heatmap->current(), (ModificationMonth{heatmap->years()[1], 12}));
    // Up keeps month 12 and goes back to the newest year's row.
    QTest::keyClick(heatmap, Qt::Key_Up);
    EXPECT_EQ(heatmap->current(), (ModificationMonth{newest.year, 12}));
    // Return chooses the keyboard's month as the view's selected month.
    QTest::keyClick(heatmap, Qt::Key_Return);
    EXPECT_EQ(view.selectedMonth(), (ModificationMonth{newest.year, 12}));
    // The reader's text for a cell is the month's name, the year and the byte count.
    EXPECT_EQ(heatmap->accessibleTextOf({2024, 3}), QStringLiteral("March 2024, 0 bytes"));
}

TEST_F(AgeMapKeyboardTest, TheListsRowsAndTheirPlusButtons) {
    AgeMapView& view = makeMap();
    AgeFileList* list = view.list();
    ASSERT_EQ(list->count(), 2);
    list->setFocus();
    // The first Down selects row 0, and the model's selection follows the list.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(model->selection(), list->node(0).path);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(model->selection(), list->node(1).path);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(platform->previewed, std::vector<std::string>{list->node(1).path});
    QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    // The row's menu is read from the active popup.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().at(0)->text(), QString::fromStdString(list->node(1).name()));
    menu->close();
    settle();
    // Right moves from the row onto its plus button.
    QTest::keyClick(list, Qt::Key_Right);
    EXPECT_TRUE(list->onAddButton());
    // The button's text names the file it would add to Cleanup.
    EXPECT_EQ(list->addButtonText(1), QStringLiteral("Add ") +
                                          QString::fromStdString(list->node(1).name()) +
                                          QStringLiteral(" to Cleanup"));
    // Recorded before Return, since the queue entry is then checked against it.
    const std::string added = list->node(1).path;
    QTest::keyClick(list, Qt::Key_Return);
    // The queue was empty before, so exactly one entry means Return pressed the button once.
    ASSERT_EQ(model->queue().size(), 1U) << "Return presses the plus button";
    EXPECT_EQ(model->queue().front().node.path, added);
}

// ---- The table ----

TEST_F(FolderGridKeyboardTest, ReturnInTheTableOpensAFolderAndSelectsAFile) {
    // The folder tree from the grid fixture is reused; its root holds both folders and files.
    showGrid();
    model->setStorageView(StorageView::table);
    // Runs the table's queries so its rows are filled.
    runQueries();
    auto* view = body<FileTableView>();
    ASSERT_NE(view, nullptr);
    QTableView* table = view->table();
    ASSERT_GT(view->tableModel()->rowCount(), 0);
    table->setFocus();
    int fileRow = -1;
    int folderRow = -1;
    // Records a row of each kind, the last of each in table order; a row with no node counts as a
    // file row.
    for (int row = 0; row < view->tableModel()->rowCount(); ++row) {
        const std::optional<DiskNode> node = view->tableModel()->node(row);
        (node && node->isDirectory ? folderRow : fileRow) = row;
    }
    ASSERT_GE(fileRow, 0);
    ASSERT_GE(folderRow, 0);
    // Moves the table's current row without a click, so only Return acts on it.
    table->setCurrentIndex(view->tableModel()->index(fileRow, 0));
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_EQ(selected(), view->tableModel()->node(fileRow)->path);
    // Return on a file selects it and opens nothing.
    EXPECT_EQ(model->focusPath(), kRoot);
    QTest::keyClick(table, Qt::Key_Space);
    EXPECT_EQ(platform->previewed, std::vector<std::string>{view->tableModel()->node(fileRow)->path});
    const std::string opened = view->tableModel()->node(folderRow)->path;
    table->setCurrentIndex(view->tableModel()->index(folderRow, 0));
    // Return on a folder row opens that folder.
    QTest::keyClick(table, Qt::Key_Return);
    settle();
    EXPECT_EQ(model->focusPath(), opened);
}

} // namespace
} // namespace ambertrove::test
