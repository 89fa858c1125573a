// The explorer's painted items as a screen reader gets them through QAccessible: for each kind of canvas
// (folder cards and file rows, the marks of every chart style and the sunburst's caption, the month cells,
// the age bars, the age list's rows and plus buttons, the live cards) the number of elements, each one's
// label, role, value and rectangle, and actions that do what a click and a right click do. Elements are
// made only when asked for, and a wide folder makes none up front.
#include "ExplorerTestSupport.hpp"
#include "GraphViewTestSupport.hpp"
#include "ViewQueryTestSupport.hpp"

#include "analysis/Calendar.hpp"
#include "explore/AgeBars.hpp"
#include "explore/AgeFileList.hpp"
#include "explore/AgeMapView.hpp"
#include "explore/BusyBadge.hpp"
#include "explore/FolderGridView.hpp"
#include "explore/GraphCanvas.hpp"
#include "explore/LargestInsideList.hpp"
#include "explore/LiveFolderGrid.hpp"
#include "explore/MonthHeatmap.hpp"
#include "explore/QuickWinsView.hpp"
#include "explore/TopSizesView.hpp"
#include "model/Formatting.hpp"
#include "widgets/AccessibleCanvas.hpp"
#include "widgets/EmptyPanel.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>

namespace ambertrove::test {
namespace {

// The scanned root for the folder-grid tests; every path there is built by appending to it.
const std::string kRoot = "/home/user/Work";

// Asks Qt for the widget's accessible interface and downcasts it. The result is nullptr when that
// interface is not an AccessibleCanvas, which every caller asserts against.
AccessibleCanvas* canvasOf(QWidget* widget) {
    return dynamic_cast<AccessibleCanvas*>(QAccessible::queryAccessibleInterface(widget));
}

// Uses the same formatter as the views, so expected names follow the app's byte formatting instead
// of fixed strings.
QString bytes(std::int64_t count) {
    return QString::fromStdString(formattedBytes(count));
}

// The action must be one the element lists under actionNames. The ASSERTs return only from this
// helper, not from the calling test.
void act(QAccessibleInterface* element, const QString& action) {
    ASSERT_NE(element, nullptr);
    ASSERT_NE(element->actionInterface(), nullptr);
    ASSERT_TRUE(element->actionInterface()->actionNames().contains(action)) << action.toStdString();
    element->actionInterface()->doAction(action);
}

// The elements a reader reaches after a canvas's items and under them, walking the tree through child(i)
// only, as a reader walks it.
std::vector<QAccessibleInterface*> widgetElements(QAccessibleInterface* canvas, int items) {
    // The children before index `items` are the painted items and are skipped; every widget child
    // and its descendants are gathered. The walk pops from the back, so it goes depth first and
    // `found` is not in tree order. Null children are skipped.
    std::vector<QAccessibleInterface*> found;
    std::vector<QAccessibleInterface*> queue;
    for (int i = items; i < canvas->childCount(); ++i)
        queue.push_back(canvas->child(i));
    while (!queue.empty()) {
        QAccessibleInterface* element = queue.back();
        queue.pop_back();
        if (!element)
            continue;
        found.push_back(element);
        for (int i = 0; i < element->childCount(); ++i)
            queue.push_back(element->child(i));
    }
    return found;
}

// The first of them named `name` and shown, or nothing.
QAccessibleInterface* reached(QAccessibleInterface* canvas, int items, const QString& name) {
    // The first match in widgetElements' order. Elements whose state is invisible do not count, so
    // hidden buttons are never returned.
    for (QAccessibleInterface* element : widgetElements(canvas, items)) {
        if (element->text(QAccessible::Name) == name && !element->state().invisible)
            return element;
    }
    return nullptr;
}

// Every widget right under the canvas in the tree knows its own place there.
void expectPlacesAgree(QAccessibleInterface* canvas) {
    // Checks the index round trip for items and widget children alike.
    for (int i = 0; i < canvas->childCount(); ++i)
        EXPECT_EQ(canvas->indexOfChild(canvas->child(i)), i);
}

// Presses a widget's element as a reader does (a push button's press is an animated click).
void pressWidget(QAccessibleInterface* element, QAbstractButton* button) {
    // A press can emit clicked synchronously or after the animated click, so the spy either
    // already holds one signal or waits up to 5000 ms for it.
    ASSERT_NE(element, nullptr);
    ASSERT_NE(element->actionInterface(), nullptr);
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(clicked.size() == 1 || clicked.wait(5000));
}

// What one element should read.
struct Expected {
    // The element's child index in the canvas.
    int index;
    QString name;
    QAccessible::Role role;
    QString value;
    // In the surface's coordinates.
    QRect rect;
};

// For each listed element, checks its parent, the index round trip, its name, role and value, its
// screen rectangle, and that a hit test at its centre finds it again. Only the listed indexes are
// checked, and each check makes that element.
void expectElements(AccessibleCanvas* canvas, const QWidget* surface, const std::vector<Expected>& table) {
    for (const Expected& e : table) {
        SCOPED_TRACE(e.name.toStdString());
        QAccessibleInterface* element = canvas->child(e.index);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->parent(), canvas);
        EXPECT_EQ(canvas->indexOfChild(element), e.index);
        EXPECT_EQ(element->text(QAccessible::Name), e.name);
        EXPECT_EQ(element->role(), e.role);
        EXPECT_EQ(element->text(QAccessible::Value), e.value);
        // Only the origin is mapped to the screen; the size is kept as it is.
        EXPECT_EQ(element->rect(), QRect(surface->mapToGlobal(e.rect.topLeft()), e.rect.size()));
        const QPoint centre = element->rect().center();
        EXPECT_EQ(canvas->childAt(centre.x(), centre.y()), element) << "found again under its centre";
    }
}

// ---- Folder grid ----

class FolderGridAccessibleTest : public ExplorerTest {
protected:
    // Builds the window, shows the scan, switches to the folder view and returns the body as a
    // FolderGridView.
    FolderGridView& showGrid(ScanResult scan) {
        makeWindow();
        show(std::move(scan));
        model->setStorageView(StorageView::folders);
        settle();
        FolderGridView* grid = body<FolderGridView>();
        EXPECT_NE(grid, nullptr);
        return *grid;
    }
};

// The tree is large (5000 + 3000 = 8000, 2 files), small (10, 1 file) and two root files of 700
// and 300. The elements list the cards by size, then the file rows by size, so two.bin comes
// before one.bin.
TEST_F(FolderGridAccessibleTest, EachCardIsAButtonNamedWithItsSizeAndFilesAndEachFileARow) {
    ModelFixture tree(kRoot);
    tree.folder(kRoot + "/large");
    tree.file(kRoot + "/large/b.txt", 5000, 5000);
    tree.file(kRoot + "/large/c.txt", 3000, 3000);
    tree.folder(kRoot + "/small");
    tree.file(kRoot + "/small/a.txt", 10, 10);
    tree.file(kRoot + "/two.bin", 700, 700);
    tree.file(kRoot + "/one.bin", 300, 300);
    FolderGridView& grid = showGrid(tree.finish());
    AccessibleCanvas* canvas = canvasOf(&grid);
    ASSERT_NE(canvas, nullptr);
    // No element exists yet; neither accessibleItemCount nor childCount makes one.
    EXPECT_EQ(canvas->madeItemCount(), 0);
    EXPECT_EQ(grid.accessibleItemCount(), 4);
    // The items come first and the scroll bars follow, hence at least 4.
    EXPECT_GE(canvas->childCount(), 4) << "the items, then the scroll bars";
    EXPECT_EQ(canvas->madeItemCount(), 0) << "counting makes nothing";
    // Expected rectangles go through toViewport into the viewport's coordinates, the surface that
    // expectElements maps to the screen.
    const QWidget* surface = grid.viewport();
    expectElements(canvas, surface,
                   {{0, "large, " + bytes(8000) + ", 2 files", QAccessible::Button, "",
                     grid.toViewport(grid.cardRect(0))},
                    {1, "small, " + bytes(10) + ", 1 files", QAccessible::Button, "",
                     grid.toViewport(grid.cardRect(1))},
                    {2, "two.bin, " + bytes(700), QAccessible::ListItem, "",
                     grid.toViewport(grid.files().rowRect(0))},
                    {3, "one.bin, " + bytes(300), QAccessible::ListItem, "",
                     grid.toViewport(grid.files().rowRect(1))}});
    // Exactly the four elements that expectElements asked for have been made.
    EXPECT_EQ(canvas->madeItemCount(), 4);

    // Press on a file row selects it, as a click does; the row then reads "Selected".
    act(canvas->child(3), QAccessibleActionInterface::pressAction());
    EXPECT_EQ(model->selection(), kRoot + "/one.bin");
    EXPECT_EQ(canvas->child(3)->text(QAccessible::Value), QStringLiteral("Selected"));
    EXPECT_TRUE(canvas->child(3)->state().selected);
    // Show menu opens the card's node menu at the card.
    act(canvas->child(1), QAccessibleActionInterface::showMenuAction());
    ASSERT_NE(grid.nodeMenu(), nullptr);
    EXPECT_EQ(grid.nodeMenu()->actions().at(0)->text(), QStringLiteral("small"));
    // The menu opens at a point inside the card's rectangle.
    EXPECT_TRUE(canvas->child(1)->rect().contains(grid.nodeMenu()->pos()));
    grid.nodeMenu()->close();
    settle();
    // Press on a card opens its folder, as a click does; the elements of the old folder are forgotten.
    const QAccessible::Id card = QAccessible::uniqueId(canvas->child(0));
    act(canvas->child(0), QAccessibleActionInterface::pressAction());
    settle();
    EXPECT_EQ(model->focusPath(), kRoot + "/large");
    EXPECT_EQ(QAccessible::accessibleInterface(card), nullptr);
    // The body is a new grid for /large. Its first element is b.txt, because 5000 is larger than
    // 3000.
    FolderGridView& inner = *body<FolderGridView>();
    AccessibleCanvas* again = canvasOf(&inner);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(inner.accessibleItemCount(), 2);
    EXPECT_EQ(again->child(0)->text(QAccessible::Name), "b.txt, " + bytes(5000));
}

TEST_F(FolderGridAccessibleTest, TheKeyboardsCardIsTheFocusedElement) {
    ModelFixture tree(kRoot);
    tree.folder(kRoot + "/x");
    tree.file(kRoot + "/x/f", 20, 20);
    tree.folder(kRoot + "/y");
    tree.file(kRoot + "/y/f", 10, 10);
    FolderGridView& grid = showGrid(tree.finish());
    // The window must be active for the grid to take keyboard focus.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    grid.setFocus();
    AccessibleCanvas* canvas = canvasOf(&grid);
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(grid.focusedAccessibleItem(), -1) << "no card yet";
    // No card is focused before the first Right; after two Rights the focus is on the second card,
    // "y".
    QTest::keyClick(&grid, Qt::Key_Right);
    QTest::keyClick(&grid, Qt::Key_Right);
    ASSERT_NE(canvas->focusChild(), nullptr);
    EXPECT_EQ(canvas->focusChild()->text(QAccessible::Name), "y, " + bytes(10) + ", 1 files");
    EXPECT_TRUE(canvas->focusChild()->state().focused);
    // Only the focused card carries the focused state.
    EXPECT_FALSE(canvas->child(0)->state().focused);
}

TEST_F(FolderGridAccessibleTest, AFolderOfAHundredThousandSubfoldersMakesNoElementUpFront) {
    ModelFixture tree(kRoot);
    for (int i = 0; i < 100'000; ++i)
        tree.folder(kRoot + "/d" + std::to_string(i));
    FolderGridView& grid = showGrid(tree.finish());
    AccessibleCanvas* canvas = canvasOf(&grid);
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->madeItemCount(), 0);
    // Only the first cards are in their place until the whole order arrives; each is reachable.
    const int count = grid.accessibleItemCount();
    EXPECT_GE(count, int(FolderGridView::kHead));
    // Asking for the last child makes one element.
    EXPECT_FALSE(canvas->child(count - 1)->text(QAccessible::Name).isEmpty());
    const QPoint centre = grid.viewport()->mapToGlobal(grid.toViewport(grid.cardRect(4)).center());
    // The hit test at card 4's centre makes a second, so two elements exist in all.
    EXPECT_EQ(canvas->indexOfChild(canvas->childAt(centre.x(), centre.y())), 4);
    EXPECT_EQ(canvas->madeItemCount(), 2) << "only the elements asked for";
}

// ---- The ranked list and a quick win's candidates ----

TEST_F(FolderGridAccessibleTest, TheRankedListsRowsAreElementsAndTakeTheKeyboard) {
    // Setups totals 13000 (9000 + 4000) and notes.txt has 100. The ranked list shows these two
    // items, not the files inside Setups.
    ModelFixture tree(kRoot);
    tree.folder(kRoot + "/Setups");
    tree.file(kRoot + "/Setups/big.dmg", 9000, 9000);
    tree.file(kRoot + "/Setups/small.dmg", 4000, 4000);
    tree.file(kRoot + "/notes.txt", 100, 100);
    makeWindow();
    show(tree.finish());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    model->setStorageView(StorageView::topSizes);
    // The ranked list fills from a query, so the test runs the queries and asserts readiness
    // instead of only settling.
    runQueries();
    auto* ranked = body<TopSizesView>();
    ASSERT_NE(ranked, nullptr);
    ASSERT_TRUE(ranked->isReady());
    AccessibleCanvas* canvas = canvasOf(ranked);
    ASSERT_NE(canvas, nullptr);
    ASSERT_EQ(ranked->accessibleItemCount(), 2);
    expectElements(canvas, ranked->viewport(),
                   {{0, "Setups, " + bytes(13000), QAccessible::ListItem, "",
                     ranked->toViewport(ranked->rowRect(0))},
                    {1, "notes.txt, " + bytes(100), QAccessible::ListItem, "",
                     ranked->toViewport(ranked->rowRect(1))}});
    act(canvas->child(1), QAccessibleActionInterface::pressAction());
    EXPECT_EQ(model->selection(), kRoot + "/notes.txt");
    EXPECT_EQ(canvas->child(1)->text(QAccessible::Value), QStringLiteral("Selected"));

    ranked->setFocus();
    // Up from notes.txt moves the selection to Setups, and the canvas's focus child follows it.
    QTest::keyClick(ranked, Qt::Key_Up);
    EXPECT_EQ(model->selection(), kRoot + "/Setups");
    EXPECT_EQ(canvas->focusChild(), canvas->child(0));
    // Space previews the selected item, which the test platform records in `previewed`.
    QTest::keyClick(ranked, Qt::Key_Space);
    EXPECT_EQ(platform->previewed, std::vector<std::string>{kRoot + "/Setups"});
    // Shift+F10 opens the selected item's node menu, whose first action names it.
    QTest::keyClick(ranked, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_NE(ranked->nodeMenu(), nullptr);
    EXPECT_EQ(ranked->nodeMenu()->actions().at(0)->text(), QStringLiteral("Setups"));
    ranked->nodeMenu()->close();
    settle();
    QTest::keyClick(ranked, Qt::Key_Return);
    settle();
    EXPECT_EQ(model->focusPath(), kRoot + "/Setups") << "Return opens a folder, as a double click does";

    // The same folder's installers as a quick win.
    model->setActiveQuickWin(QuickWinKind::installers);
    // The installers quick win lists the two .dmg files inside Setups, larger first.
    settle();
    auto* wins = body<QuickWinsView>();
    ASSERT_NE(wins, nullptr);
    AccessibleCanvas* rows = canvasOf(wins);
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(wins->accessibleItemCount(), 2);
    expectElements(rows, wins->viewport(),
                   {{0, "big.dmg, " + bytes(9000), QAccessible::ListItem, "",
                     wins->toViewport(wins->rows().rowRect(0))},
                    {1, "small.dmg, " + bytes(4000), QAccessible::ListItem, "",
                     wins->toViewport(wins->rows().rowRect(1))}});
    wins->setFocus();
    // After two Down presses the second row, small.dmg, is selected; the Menu key then opens that
    // row's node menu.
    QTest::keyClick(wins, Qt::Key_Down);
    QTest::keyClick(wins, Qt::Key_Down);
    EXPECT_EQ(model->selection(), kRoot + "/Setups/small.dmg");
    EXPECT_EQ(rows->child(1)->text(QAccessible::Value), QStringLiteral("Selected"));
    QTest::keyClick(wins, Qt::Key_Menu);
    ASSERT_NE(wins->nodeMenu(), nullptr);
    EXPECT_EQ(wins->nodeMenu()->actions().at(0)->text(), QStringLiteral("small.dmg"));
    wins->nodeMenu()->close();
    settle();
    // A press on row 0 selects big.dmg, just as the keyboard did.
    act(rows->child(0), QAccessibleActionInterface::pressAction());
    EXPECT_EQ(model->selection(), kRoot + "/Setups/big.dmg");
}

// ---- The widgets inside the scrolling views ----

TEST_F(FolderGridAccessibleTest, TheButtonsAndPanelsInsideTheListsAreReachedThroughTheTree) {
    // 230 root files (f1000 to f1229, 100 to 329 bytes) plus two folders give more items than the
    // ranked list shows at once. It shows 200 and a "Show 200 more" button.
    ModelFixture tree(kRoot);
    tree.folder(kRoot + "/Setups");
    tree.file(kRoot + "/Setups/big.dmg", 9000, 9000);
    tree.file(kRoot + "/Setups/small.dmg", 4000, 4000);
    tree.folder(kRoot + "/Empty");
    for (int i = 0; i < 230; ++i)
        tree.file(kRoot + "/f" + std::to_string(1000 + i) + ".txt", 100 + i, 100 + i);
    makeWindow();
    show(tree.finish());

    // The ranked list: the scope picker's choices and "Show 200 more".
    model->setStorageView(StorageView::topSizes);
    runQueries();
    auto* ranked = body<TopSizesView>();
    ASSERT_NE(ranked, nullptr);
    ASSERT_TRUE(ranked->isReady());
    AccessibleCanvas* list = canvasOf(ranked);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(ranked->accessibleItemCount(), 200);
    expectPlacesAgree(list);
    // Passing 200 skips the 200 row elements, so only widget children are searched.
    QAccessibleInterface* more = reached(list, 200, QStringLiteral("Show 200 more"));
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->role(), QAccessible::Button);
    QAccessibleInterface* here = reached(list, 200, QStringLiteral("In this folder"));
    ASSERT_NE(here, nullptr) << "a choice of the scope picker";
    EXPECT_EQ(here->text(QAccessible::Value), QStringLiteral("Selected"));
    ASSERT_NE(reached(list, 200, QStringLiteral("Biggest files anywhere")), nullptr);
    // The element's object is taken as the button whose clicked signal pressWidget watches.
    pressWidget(more, qobject_cast<QAbstractButton*>(more->object()));
    runQueries();
    // After the press and the queries, the list holds more than 200 items.
    EXPECT_GT(ranked->accessibleItemCount(), 200) << "pressed by name, as a click";

    // A quick win's header: its explanation and "Add 2 to Cleanup".
    model->setActiveQuickWin(QuickWinKind::installers);
    settle();
    auto* wins = body<QuickWinsView>();
    ASSERT_NE(wins, nullptr);
    AccessibleCanvas* rows = canvasOf(wins);
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(wins->accessibleItemCount(), 2);
    expectPlacesAgree(rows);
    // The explanation text is reachable by its own text as a name.
    EXPECT_NE(reached(rows, 2, wins->explanationText()), nullptr);
    QAccessibleInterface* stage = reached(rows, 2, QStringLiteral("Add 2 to Cleanup"));
    ASSERT_NE(stage, nullptr);
    // Pressing "Add 2 to Cleanup" queues both candidates.
    pressWidget(stage, qobject_cast<QAbstractButton*>(stage->object()));
    settle();
    EXPECT_EQ(model->queue().size(), 2U);

    // A folder without items: the empty panel.
    model->setActiveQuickWin(std::nullopt);
    model->setStorageView(StorageView::folders);
    // The empty folder has no items, so reached searches from index 0, and the EmptyPanel's
    // element is named "Nothing here".
    model->focus(node(kRoot + "/Empty"));
    settle();
    FolderGridView* grid = body<FolderGridView>();
    ASSERT_NE(grid, nullptr);
    AccessibleCanvas* cards = canvasOf(grid);
    ASSERT_NE(cards, nullptr);
    ASSERT_EQ(grid->accessibleItemCount(), 0);
    QAccessibleInterface* nothing = reached(cards, 0, QStringLiteral("Nothing here"));
    ASSERT_NE(nothing, nullptr);
    EXPECT_EQ(nothing->object(), grid->findChild<EmptyPanel*>());
}

TEST_F(FolderGridAccessibleTest, AQuickWinWithoutCandidatesShowsItsEmptyPanelToAReader) {
    // Only a text file exists, so the installers quick win has no candidates.
    ModelFixture tree(kRoot);
    tree.file(kRoot + "/notes.txt", 100, 100);
    makeWindow();
    show(tree.finish());
    model->setActiveQuickWin(QuickWinKind::installers);
    settle();
    auto* wins = body<QuickWinsView>();
    ASSERT_NE(wins, nullptr);
    AccessibleCanvas* rows = canvasOf(wins);
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(wins->accessibleItemCount(), 0);
    auto* panel = wins->findChild<EmptyPanel*>();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->isVisible());
    bool found = false;
    // The panel is matched by object identity rather than by name.
    for (QAccessibleInterface* element : widgetElements(rows, 0))
        found = found || element->object() == panel;
    EXPECT_TRUE(found) << "the panel " << panel->title().toStdString() << " is in the tree";
}

// ---- Live cards ----

TEST(LiveFolderGridAccessible, EachLiveCardIsAButtonThatActivatesIt) {
    LiveFolderGrid grid;
    grid.resize(600, 400);
    // The scan progress browses /r and has two folder children, a with 3000 and b with 200, each
    // counting 3 files.
    auto progress = std::make_shared<ScanProgress>();
    progress->browsing.emplace();
    progress->browsing->folder.path = "/r";
    for (const auto& [name, size] : {std::pair{"a", 3000}, std::pair{"b", 200}}) {
        DiskNode child;
        child.path = std::string("/r/") + name;
        child.isDirectory = true;
        child.allocatedSize = size;
        child.fileCount = 3;
        progress->browsing->children.push_back(child);
    }
    grid.setContent(progress, {0, 1}, false);
    grid.show();
    AccessibleCanvas* canvas = canvasOf(&grid);
    ASSERT_NE(canvas, nullptr);
    // Both elements are buttons whose names include the size and the file count.
    expectElements(canvas, grid.viewport(),
                   {{0, "a, " + bytes(3000) + ", 3 files", QAccessible::Button, "", grid.cardRect(0)},
                    {1, "b, " + bytes(200) + ", 3 files", QAccessible::Button, "", grid.cardRect(1)}});
    std::vector<std::string> activated;
    QObject::connect(&grid, &LiveFolderGrid::activated,
                     [&](const DiskNode& node) { activated.push_back(node.path); });
    // A press on element 1 emits `activated` with b's node.
    act(canvas->child(1), QAccessibleActionInterface::pressAction());
    EXPECT_EQ(activated, std::vector<std::string>{"/r/b"});
}

// ---- The inspector's largest items ----

TEST(LargestInsideAccessible, EachRowIsAButtonThatChoosesItFromTheKeyboardToo) {
    LargestInsideList list;
    list.resize(260, 120);
    // Two rows, 3000 and 2000, with 5000 as the last argument. Each row is a Button element whose
    // rectangle is in the list's own coordinates.
    list.setRows({{"/r/a.bin", QStringLiteral("a.bin"), 3000, Qt::red},
                  {"/r/b.bin", QStringLiteral("b.bin"), 2000, Qt::blue}},
                 5000);
    list.show();
    AccessibleCanvas* canvas = canvasOf(&list);
    ASSERT_NE(canvas, nullptr);
    expectElements(canvas, &list,
                   {{0, "a.bin, " + bytes(3000), QAccessible::Button, "", list.rowRect(0)},
                    {1, "b.bin, " + bytes(2000), QAccessible::Button, "", list.rowRect(1)}});
    std::vector<std::string> chosen;
    QObject::connect(&list, &LargestInsideList::chosen, [&](const std::string& path) { chosen.push_back(path); });
    act(canvas->child(1), QAccessibleActionInterface::pressAction());
    EXPECT_EQ(chosen, std::vector<std::string>{"/r/b.bin"});
    EXPECT_EQ(list.focusPolicy(), Qt::StrongFocus);
    // The keys end on the first row, so Return chooses a.bin after the earlier press chose b.bin.
    QTest::keyClick(&list, Qt::Key_Down);
    QTest::keyClick(&list, Qt::Key_Down);
    QTest::keyClick(&list, Qt::Key_Up);
    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_EQ(chosen, (std::vector<std::string>{"/r/b.bin", "/r/a.bin"}));
}

// ---- Charts ----

// A whole-pixel point of the chart area where the item is the topmost mark, off the caption (a folder's
// middle may lie under its children, a ring's box centre outside the ring).
std::optional<QPoint> pointOn(const GraphView& view, const std::string& path) {
    // Unites the bounding boxes of all the item's marks, then scans a grid every 2 pixels, inset 3
    // pixels from the edges. It returns the first point whose topmost mark belongs to the item and
    // that lies off the caption, or nullopt when no such point exists.
    const std::vector<std::size_t> marks = marksOf(view.scene(), path);
    QRectF bounds;
    for (std::size_t i : marks)
        bounds |= view.scene().marks[i].path.boundingRect();
    const QRect area = bounds.toAlignedRect();
    for (int y = area.top() + 3; y < area.bottom() - 2; y += 2) {
        for (int x = area.left() + 3; x < area.right() - 2; x += 2) {
            const std::optional<std::size_t> hit = view.scene().markAt(QPointF(x, y));
            if (hit && std::find(marks.begin(), marks.end(), *hit) != marks.end() &&
                !view.canvas()->captionBounds().contains(QPointF(x, y)))
                return QPoint(x, y);
        }
    }
    return std::nullopt;
}

// The test is parametrised over the chart styles. SetUp sets the style before the scan and the
// view. The menu presenter is replaced by a lambda that records the path and point, so "show menu"
// is seen without a popup.
class ChartAccessibleTest : public GraphViewTest, public ::testing::WithParamInterface<StorageView> {
protected:
    void SetUp() override {
        GraphViewTest::SetUp();
        makeModel();
        model->setStorageView(GetParam());
        model->setScan(smallScan());
        makeView();
        ASSERT_TRUE(layOut());
        view->setMenuPresenter([this](const DiskNode& node, QPoint at) { presented.emplace_back(node.path, at); });
    }
    std::vector<std::pair<std::string, QPoint>> presented;
};

TEST_P(ChartAccessibleTest, EachDrawnItemIsAnElementNamedWithItsSizeAndActsAsAClick) {
    AccessibleCanvas* canvas = canvasOf(view);
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->role(), QAccessible::Chart);
    EXPECT_EQ(canvas->madeItemCount(), 0);
    // Only the sunburst has a caption. It is element 0 and shifts every node's element up by one.
    const bool caption = GetParam() == StorageView::sunburst;
    EXPECT_EQ(view->captionText().isEmpty(), !caption);
    const GraphNavigation& items = view->navigation();
    EXPECT_EQ(view->accessibleItemCount(), items.count() + int(caption));
    // Every drawn node once, by name and size, and the folder holding it below the scanned one.
    std::map<std::string, std::pair<QString, QString>> expected{
        {"/r/movie.mp4", {"movie.mp4, " + bytes(8000), "In /r"}},
        {"/r/docs", {"docs, " + bytes(6000), "In /r"}},
        {"/r/docs/a.txt", {"a.txt, " + bytes(4000), "In docs"}},
        {"/r/docs/b.txt", {"b.txt, " + bytes(2000), "In docs"}},
        {"/r/song.mp3", {"song.mp3, " + bytes(1000), "In /r"}}};
    std::set<std::string> seen;
    // The loop starts after the caption and maps each element back to navigation item element −
    // caption.
    for (int element = int(caption); element < view->accessibleItemCount(); ++element) {
        QAccessibleInterface* mark = canvas->child(element);
        ASSERT_NE(mark, nullptr);
        const std::string path = view->scene().scan->nodes.nodePath(items.node(element - int(caption)));
        seen.insert(path);
        if (path == "/r")
            continue; // the chart's own folder, where the style draws it
        EXPECT_EQ(mark->text(QAccessible::Name), expected[path].first) << path;
        EXPECT_EQ(mark->text(QAccessible::Description), expected[path].second) << path;
        EXPECT_EQ(mark->role(), QAccessible::ListItem);
        // Its rectangle bounds its marks, and the element under its marks' centre is itself.
        const QPoint local = view->canvas()->mapFromGlobal(mark->rect().topLeft());
        QRectF bounds;
        for (std::size_t i : marksOf(view->scene(), path))
            bounds |= view->scene().marks[i].path.boundingRect();
        EXPECT_EQ(QRect(local, mark->rect().size()), (bounds & QRectF(view->canvas()->rect())).toAlignedRect())
            << path;
        // The hit test runs only where pointOn finds a point showing the item on top.
        if (const std::optional<QPoint> inside = pointOn(*view, path)) {
            const QPoint at = view->canvas()->mapToGlobal(*inside);
            EXPECT_EQ(canvas->childAt(at.x(), at.y()), mark) << path;
        }
    }
    for (const auto& [path, texts] : expected)
        EXPECT_TRUE(seen.contains(path)) << path;

    // Press selects, as a click does, and the element then reads "Selected"; show menu opens its menu at it.
    const int docs = items.itemOf(view->scene().scan->nodes.find("/r/docs")) + int(caption);
    act(canvas->child(docs), QAccessibleActionInterface::pressAction());
    EXPECT_EQ(model->selection(), "/r/docs");
    EXPECT_EQ(canvas->child(docs)->text(QAccessible::Value), QStringLiteral("Selected"));
    act(canvas->child(docs), QAccessibleActionInterface::showMenuAction());
    ASSERT_EQ(presented.size(), 1U);
    EXPECT_EQ(presented[0].first, "/r/docs");
    // The menu point may lie on the rectangle's edge, so the rectangle is grown by one pixel on
    // each side.
    EXPECT_TRUE(canvas->child(docs)->rect().adjusted(-1, -1, 1, 1).contains(presented[0].second));
    // No more elements are ever made than there are items.
    EXPECT_LE(canvas->madeItemCount(), view->accessibleItemCount());
}

TEST_P(ChartAccessibleTest, ANewSceneForgetsTheElementsOfTheOldOne) {
    AccessibleCanvas* canvas = canvasOf(view);
    ASSERT_NE(canvas, nullptr);
    ASSERT_GT(view->accessibleItemCount(), 0);
    // Element 0's id is kept. After the view is focused on /r/docs and laid out again, that id no
    // longer resolves and no element remains made.
    const QAccessible::Id old = QAccessible::uniqueId(canvas->child(0));
    model->focus(*model->scan()->nodes.node("/r/docs"));
    ASSERT_TRUE(layOut());
    EXPECT_EQ(QAccessible::accessibleInterface(old), nullptr);
    EXPECT_EQ(canvas->madeItemCount(), 0);
}

// Test names come from each style's raw value with spaces removed.
INSTANTIATE_TEST_SUITE_P(Styles, ChartAccessibleTest,
                         ::testing::Values(StorageView::treemap, StorageView::sunburst, StorageView::flame,
                                           StorageView::bubbles, StorageView::mindMap),
                         [](const ::testing::TestParamInfo<StorageView>& style) {
                             return rawValue(style.param).remove(QLatin1Char(' ')).toStdString();
                         });

TEST_F(GraphViewTest, TheSunburstsCaptionIsOneElementNamingTheHighlightedItem) {
    makeModel();
    model->setStorageView(StorageView::sunburst);
    model->setScan(smallScan());
    makeView();
    ASSERT_TRUE(layOut());
    AccessibleCanvas* canvas = canvasOf(view);
    ASSERT_NE(canvas, nullptr);
    QAccessibleInterface* caption = canvas->child(0);
    ASSERT_NE(caption, nullptr);
    // The caption is static text and has no actions.
    EXPECT_EQ(caption->role(), QAccessible::StaticText);
    EXPECT_EQ(caption->actionInterface()->actionNames(), QStringList()) << "it only reads";
    // Nothing highlighted: the folder itself.
    EXPECT_EQ(caption->text(QAccessible::Name), "Highlighted item: r, " + bytes(15000));
    const QRect bounds = view->canvas()->captionBounds().toAlignedRect();
    EXPECT_EQ(caption->rect(), QRect(view->canvas()->mapToGlobal(bounds.topLeft()), bounds.size()));
    EXPECT_EQ(canvas->childAt(caption->rect().center().x(), caption->rect().center().y()), caption);
    // Hovering a mark names it; the element is the same, read afresh.
    const std::optional<QPoint> onMovie = pointOn(*view, "/r/movie.mp4");
    ASSERT_TRUE(onMovie);
    QTest::mouseMove(view->canvas(), *onMovie);
    settle();
    EXPECT_EQ(caption->text(QAccessible::Name), "Highlighted item: movie.mp4, " + bytes(8000));
    // With song.mp3 selected and the mouse moved to (1, 1), the caption names song.mp3.
    model->setSelection(std::string("/r/song.mp3"));
    QTest::mouseMove(view->canvas(), QPoint(1, 1));
    settle();
    EXPECT_EQ(canvas->child(0)->text(QAccessible::Name), "Highlighted item: song.mp3, " + bytes(1000));
}

TEST_F(GraphViewTest, TheChartsBusyBadgeAndEmptyPanelAreReachedThroughTheTree) {
    makeModel();
    model->setScan(smallScan());
    model->setStorageView(StorageView::mindMap);
    // The view is built 300 × 20 with the mind map. A layout later finds the area too small and
    // shows the empty panel.
    makeView(GraphView::Mode::explore, QSize(300, 20));
    AccessibleCanvas* chart = canvasOf(view);
    ASSERT_NE(chart, nullptr);
    // Before the first layout: the badge says the chart is being made.
    ASSERT_TRUE(view->busyBadge()->isVisible());
    // The badge is reached among the widget children under the name "Updating".
    QAccessibleInterface* busy = reached(chart, view->accessibleItemCount(), QStringLiteral("Updating"));
    ASSERT_NE(busy, nullptr);
    EXPECT_EQ(busy->object(), view->busyBadge());
    expectPlacesAgree(chart);
    // Too small a chart area: nothing drawn, and the panel says so.
    ASSERT_TRUE(layOut());
    ASSERT_TRUE(view->emptyPanel()->isVisible());
    QAccessibleInterface* empty = reached(chart, view->accessibleItemCount(), GraphView::kEmptyTitle);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->object(), view->emptyPanel());
    // Once the empty panel shows, no "Updating" element is reachable.
    EXPECT_EQ(reached(chart, view->accessibleItemCount(), QStringLiteral("Updating")), nullptr);
    expectPlacesAgree(chart);
}

TEST_F(GraphViewTest, TheChartAReaderSeesHoldsTheFocusIsNamedAndItsItemsAreFocusable) {
    makeModel();
    model->setStorageView(StorageView::treemap);
    model->setScan(smallScan());
    makeView();
    ASSERT_TRUE(layOut());
    host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    std::vector<std::pair<QWidget*, int>> heard;
    // Records only Focus announcements, as pairs of the announcing widget and the item index.
    AccessibleItems::observeAnnouncements([&heard](QWidget* canvas, QAccessible::Event event, int item) {
        if (event == QAccessible::Focus)
            heard.emplace_back(canvas, item);
    });
    // With song.mp3 selected, it becomes the keyboard's item once the chart takes the focus.
    model->setSelection(std::string("/r/song.mp3"));
    view->clearFocus(); // the active window gave it to the chart
    settle();
    // A focus given to the chart area, as Tab or a click gives it, is the view's.
    view->canvas()->setFocus(Qt::TabFocusReason);
    settle();
    // Focus given to the inner canvas lands on the view.
    EXPECT_EQ(QApplication::focusWidget(), view);
    AccessibleCanvas* chart = canvasOf(view);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->text(QAccessible::Name), QStringLiteral("Treemap — r"));
    EXPECT_TRUE(chart->state().focused);
    EXPECT_TRUE(chart->state().focusable);
    // It is in the tree, and the area it stands for is not.
    ASSERT_NE(chart->parent(), nullptr);
    EXPECT_GE(chart->parent()->indexOfChild(chart), 0);
    // The inner canvas widget is not a child of the chart's element.
    EXPECT_EQ(chart->indexOfChild(QAccessible::queryAccessibleInterface(view->canvas())), -1);
    // The keyboard's item is the focused element, focusable, and was announced when the focus came.
    QAccessibleInterface* song = chart->focusChild();
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->text(QAccessible::Name), "song.mp3, " + bytes(1000));
    EXPECT_TRUE(song->state().focusable);
    EXPECT_TRUE(song->state().focused);
    ASSERT_FALSE(heard.empty());
    // The last focus announcement names the view, not its inner canvas, together with song's
    // index.
    EXPECT_EQ(heard.back(), std::pair(static_cast<QWidget*>(view), chart->indexOfChild(song)));
    heard.clear();
    // A click on the chart area keeps the focus on the view; the keys still work.
    view->clearFocus();
    const std::optional<QPoint> onMovie = pointOn(*view, "/r/movie.mp4");
    ASSERT_TRUE(onMovie);
    QTest::mouseClick(view->canvas(), Qt::LeftButton, {}, *onMovie);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), view);
    EXPECT_EQ(model->selection(), std::optional<std::string>("/r/movie.mp4"));
    // After the click selects movie.mp4, Right moves the selection to docs. The observer is
    // removed with an empty function before `heard` is read.
    QTest::keyClick(view, Qt::Key_Right);
    settle();
    EXPECT_EQ(model->selection(), std::optional<std::string>("/r/docs"));
    AccessibleItems::observeAnnouncements({});
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(chart->child(heard.back().second)->text(QAccessible::Name), "docs, " + bytes(6000));
}

TEST_F(GraphViewTest, ThePressKeyIsReturnWhereReturnDoesWhatPressDoes) {
    makeModel();
    model->setStorageView(StorageView::sunburst);
    model->setScan(smallScan());
    makeView();
    ASSERT_TRUE(layOut());
    AccessibleCanvas* chart = canvasOf(view);
    ASSERT_NE(chart, nullptr);
    const GraphNavigation& items = view->navigation();
    const auto keysOf = [&](const std::string& path, const QString& action) {
        const int element = items.itemOf(view->scene().scan->nodes.find(path)) + 1; // after the caption
        return chart->child(element)->actionInterface()->keyBindingsForAction(action);
    };
    // Press selects, as a click; Return opens a folder (as a double click) and selects a file.
    EXPECT_EQ(keysOf("/r/docs", QAccessibleActionInterface::pressAction()), QStringList());
    EXPECT_EQ(keysOf("/r/movie.mp4", QAccessibleActionInterface::pressAction()), QStringList{"Return"});
    EXPECT_EQ(keysOf("/r/docs", QAccessibleActionInterface::showMenuAction()), QStringList{"Shift+F10"});
    EXPECT_EQ(
        chart->child(0)->actionInterface()->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
        QStringList())
        << "the caption only reads";
}

// ---- The age map ----

class AgeMapAccessibleTest : public ViewQueryTest {
protected:
    // The length of a day in seconds, used to date the files.
    static constexpr std::int64_t kDay = 86'400;
    // Three files are modified 1, 800 and 900 days ago, with 3000, 50'000'000 and 60'000'000
    // bytes. The map is shown at 1000 × 700.
    AgeMapView& makeMap() {
        const std::int64_t t = std::int64_t(Date::now().unixSeconds());
        ModelFixture tree("/r");
        tree.file("/r/new.txt", 3000, 3000, t - 1 * kDay);
        tree.file("/r/old.iso", 50'000'000, 50'000'000, t - 800 * kDay);
        tree.file("/r/older.iso", 60'000'000, 60'000'000, t - 900 * kDay);
        install(tree.finish());
        return show(new AgeMapView(*model), QSize(1000, 700));
    }
    // The month, in the current calendar, that contains the moment `daysAgo` days before now.
    static ModificationMonth monthOf(std::int64_t daysAgo) {
        return ModificationMonth::of(
            Date::fromUnixSeconds(std::int64_t(Date::now().unixSeconds()) - daysAgo * kDay),
            Calendar::current());
    }
    // Month names in expected texts come from the default QLocale's long format.
    static QString monthName(std::int64_t month) {
        return QLocale().monthName(int(month), QLocale::LongFormat);
    }
};

TEST_F(AgeMapAccessibleTest, EachMonthCellIsNamedMonthYearBytesAndValuedSelectedWhenChosen) {
    AgeMapView& view = makeMap();
    MonthHeatmap* heatmap = view.heatmap();
    AccessibleCanvas* canvas = canvasOf(heatmap);
    ASSERT_NE(canvas, nullptr);
    const std::vector<std::int64_t>& years = heatmap->years();
    // The heatmap has twelve cells for each year it shows.
    ASSERT_EQ(heatmap->accessibleItemCount(), int(years.size()) * 12);
    const ModificationMonth recent = monthOf(1);
    const ModificationMonth old = monthOf(800);
    const int recentItem = heatmap->itemOfMonth(recent);
    const int oldItem = heatmap->itemOfMonth(old);
    // A month in the first year that differs from the recent month: February when the recent month
    // is January, January otherwise. The expected size for it is 0 bytes.
    const ModificationMonth empty{years.front(), recent.month == 1 ? 2 : 1};
    const int emptyItem = heatmap->itemOfMonth(empty);
    const auto name = [](const ModificationMonth& m, std::int64_t count) {
        return monthName(m.month) + QLatin1Char(' ') + QString::number(m.year) + QStringLiteral(", ") + bytes(count);
    };
    expectElements(canvas, heatmap,
                   {{recentItem, name(recent, 3000), QAccessible::Button, "", heatmap->cellRect(recent)},
                    {oldItem, name(old, 50'000'000), QAccessible::Button, "", heatmap->cellRect(old)},
                    {emptyItem, name(empty, 0), QAccessible::Button, "", heatmap->cellRect(empty)}});
    // Only the three elements looked up have been made.
    EXPECT_EQ(canvas->madeItemCount(), 3);
    EXPECT_EQ(canvas->child(oldItem)->actionInterface()->actionNames(),
              QStringList{QAccessibleActionInterface::pressAction()});
    // Press chooses the month as a click does; its value is then "Selected", and pressed again it clears.
    act(canvas->child(oldItem), QAccessibleActionInterface::pressAction());
    EXPECT_EQ(view.selectedMonth(), old);
    EXPECT_EQ(canvas->child(oldItem)->text(QAccessible::Value), QStringLiteral("Selected"));
    EXPECT_TRUE(canvas->child(oldItem)->state().selected);
    EXPECT_EQ(canvas->child(recentItem)->text(QAccessible::Value), QString());
    EXPECT_FALSE(canvas->child(recentItem)->state().selected);
    act(canvas->child(oldItem), QAccessibleActionInterface::pressAction());
    EXPECT_EQ(view.selectedMonth(), std::nullopt);
    EXPECT_EQ(canvas->child(oldItem)->text(QAccessible::Value), QString());
    EXPECT_FALSE(canvas->child(oldItem)->state().selected);
}

TEST_F(AgeMapAccessibleTest, TheAgeBarsAreButtons) {
    AgeMapView& view = makeMap();
    AgeBars* bars = view.bars();
    AccessibleCanvas* canvas = canvasOf(bars);
    ASSERT_NE(canvas, nullptr);
    // One bar per age range, six in all. Each element's index is its range's raw value.
    ASSERT_EQ(bars->accessibleItemCount(), 6);
    std::vector<Expected> table;
    for (const AgeRange range : kAllAgeRanges) {
        const std::string_view title = ambertrove::title(range);
        table.push_back({rawValue(range),
                         QString::fromUtf8(title.data(), qsizetype(title.size())) + QStringLiteral(", ") +
                             bars->bytesText(range) + QStringLiteral(", ") + bars->shareText(range),
                         QAccessible::Button, "", bars->rowRect(range)});
    }
    expectElements(canvas, bars, table);
    // The first bar's name starts with its 13-character title prefix, "Last 7 days, ".
    EXPECT_EQ(canvas->child(0)->text(QAccessible::Name).left(13), QStringLiteral("Last 7 days, "));
    act(canvas->child(rawValue(AgeRange::older)), QAccessibleActionInterface::pressAction());
    EXPECT_EQ(view.selectedRange(), AgeRange::older);
    EXPECT_EQ(canvas->child(rawValue(AgeRange::older))->text(QAccessible::Value), QStringLiteral("Selected"));
}

TEST_F(AgeMapAccessibleTest, TheListsShowMoreButtonIsReachedAndPressedThroughTheTree) {
    // Forty-five files, all from 800 days ago, exceed the list's first 40, so "Show 40 more"
    // appears.
    const std::int64_t t = std::int64_t(Date::now().unixSeconds());
    ModelFixture tree("/r");
    for (int i = 0; i < 45; ++i)
        tree.file("/r/old" + std::to_string(i) + ".iso", 50'000'000 + i, 50'000'000 + i, t - 800 * kDay);
    install(tree.finish());
    AgeMapView& view = show(new AgeMapView(*model), QSize(1000, 700));
    AgeFileList* list = view.list();
    AccessibleCanvas* canvas = canvasOf(list);
    ASSERT_NE(canvas, nullptr);
    ASSERT_EQ(list->count(), 40);
    expectPlacesAgree(canvas);
    QAccessibleInterface* more = reached(canvas, list->accessibleItemCount(), QStringLiteral("Show 40 more"));
    ASSERT_NE(more, nullptr);
    pressWidget(more, qobject_cast<QAbstractButton*>(more->object()));
    runQueries();
    EXPECT_EQ(list->count(), 45);
    // Once all 45 are listed the button is no longer reachable.
    EXPECT_EQ(reached(canvas, list->accessibleItemCount(), QStringLiteral("Show 40 more")), nullptr)
        << "gone once every file is listed";
}

TEST_F(AgeMapAccessibleTest, EachListRowAndItsPlusButtonNamedAddNameToCleanup) {
    AgeMapView& view = makeMap();
    AgeFileList* list = view.list();
    AccessibleCanvas* canvas = canvasOf(list);
    ASSERT_NE(canvas, nullptr);
    ASSERT_EQ(list->count(), 2);
    // Each of the two rows gives two elements: the row at 2i and its plus button at 2i + 1.
    ASSERT_EQ(list->accessibleItemCount(), 4);
    const QString first = QString::fromStdString(list->node(0).name());
    const QString second = QString::fromStdString(list->node(1).name());
    // The row element's rectangle ends one pixel left of the plus button, so the two rectangles do
    // not overlap and each centre finds its own element.
    expectElements(canvas, list->viewport(),
                   {{0, first + ", " + bytes(list->node(0).allocatedSize), QAccessible::ListItem, "",
                     QRect(list->rowRect(0).topLeft(), QPoint(list->addRect(0).left() - 1, list->rowRect(0).bottom()))},
                    {1, "Add " + first + " to Cleanup", QAccessible::Button, "", list->addRect(0)},
                    {3, "Add " + second + " to Cleanup", QAccessible::Button, "", list->addRect(1)}});
    EXPECT_EQ(canvas->child(1)->actionInterface()->actionNames(),
              QStringList{QAccessibleActionInterface::pressAction()});
    act(canvas->child(0), QAccessibleActionInterface::pressAction());
    EXPECT_EQ(model->selection(), list->node(0).path);
    EXPECT_EQ(canvas->child(0)->text(QAccessible::Value), QStringLiteral("Selected"));
    const std::string added = list->node(1).path;
    // A press on element 3, the second row's plus button, queues that row's file.
    act(canvas->child(3), QAccessibleActionInterface::pressAction());
    ASSERT_EQ(model->queue().size(), 1U) << "as a click on the plus button";
    EXPECT_EQ(model->queue().front().node.path, added);
    // Show menu opens a popup whose first action names the first row's file.
    act(canvas->child(0), QAccessibleActionInterface::showMenuAction());
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().at(0)->text(), first);
    menu->close();
    settle();
    // Without the gate of cleanup the buttons are disabled, as under a click.
    list->setCanClean(false);
    // The plus buttons read disabled and the rows do not.
    EXPECT_TRUE(canvas->child(1)->state().disabled);
    EXPECT_FALSE(canvas->child(0)->state().disabled);
}

} // namespace
} // namespace ambertrove::test
