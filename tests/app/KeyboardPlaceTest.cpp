// The keyboard never loses its place: every Tab stop of the window is named and draws its focus, Tab reaches
// the chart in a few stops, F6 moves between the columns, F10 and the Alt letters open the menus, after an
// action the focus lands on its result or on the control that started it, and when a job ends it lands in
// the screen's content, never on a control that starts work nor on the window's first Tab stop.
#include "ExplorerTestSupport.hpp"
#include "FocusTestSupport.hpp"
#include "ScreenTestSupport.hpp"

#include "base/AmbertroveError.hpp"
#include "explore/FileTableView.hpp"
#include "explore/GraphCanvas.hpp"
#include "explore/GraphView.hpp"
#include "explore/InspectorView.hpp"
#include "explore/LargestInsideList.hpp"
#include "explore/ScanProgressView.hpp"
#include "explore/WelcomeView.hpp"
#include "scan/DiskScanner.hpp"
#include "scan/ScanPaths.hpp"
#include "screens/ChangesSection.hpp"
#include "screens/CleanupHistoryList.hpp"
#include "screens/CleanupQueueList.hpp"
#include "screens/CleanupReviewSheet.hpp"
#include "screens/CleanupView.hpp"
#include "screens/DuplicateGroupCard.hpp"
#include "screens/DuplicatesView.hpp"
#include "screens/RowListView.hpp"
#include "screens/SnapshotRowDelegate.hpp"
#include "screens/SnapshotsView.hpp"
#include "shell/Footer.hpp"
#include "shell/MenuCommands.hpp"
#include "shell/SectionTab.hpp"
#include "shell/SettingsWindow.hpp"
#include "shell/Sidebar.hpp"
#include "shell/TopBar.hpp"
#include "support/ModelFixture.hpp"
#include "widgets/EmptyPanel.hpp"
#include "widgets/KeyboardLanding.hpp"
#include "widgets/TroveButton.hpp"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

namespace ambertrove::test {
namespace {

// The focused widget as a failure message names it, as the assertions print the widgets they compare.
std::string focusName() {
    return "the focus is on " + ::testing::PrintToString(QApplication::focusWidget());
}

bool within(const QWidget* ancestor, const QWidget* widget) {
    return widget && (widget == ancestor || ancestor->isAncestorOf(widget));
}

void pressTab(bool forward = true) {
    QWidget* at = QApplication::focusWidget();
    QTest::keyClick(at ? at : QApplication::activeWindow(), forward ? Qt::Key_Tab : Qt::Key_Backtab);
}

// ---- Tab stops, F6 and the menus ----

class KeyboardWalkTest : public ExplorerTest {
protected:
    // A home-like folder: three folders with files and a file, scanned as a user's home is.
    void showScan() {
        const std::string root = kHome;
        ModelFixture tree(root);
        addHomeFolders(tree, root);
        tree.file(root + "/notes.txt", 2000, 2000);
        makeWindow();
        show(tree.finish());
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    struct Stop {
        QPointer<QWidget> widget;
        std::string name;
        bool drawsFocus = false;
    };

    // Every Tab stop from the section tabs round to them again, with its name and whether it looks
    // different with the focus than without it.
    std::vector<Stop> walkTabStops() {
        SectionTab* first = content().topBar()->tab(model->section());
        // As the Tab key that reaches it marks the window.
        window->setAttribute(Qt::WA_KeyboardFocusChange);
        first->setFocus(Qt::TabFocusReason);
        std::vector<Stop> stops;
        QImage focused;
        for (int i = 0; i < 200; ++i) {
            QWidget* here = QApplication::focusWidget();
            if (!here)
                break;
            if (!stops.empty() && here == stops.front().widget)
                break;
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(here);
            stops.push_back({here, element ? element->text(QAccessible::Name).trimmed().toStdString() : ""});
            focused = here->grab().toImage();
            pressTab();
            settle();
            if (here->isVisible())
                stops.back().drawsFocus = here->grab().toImage() != focused;
        }
        return stops;
    }

    static std::string describe(const Stop& stop) {
        return stop.widget ? std::string(stop.widget->metaObject()->className()) + " '" + stop.name + "'"
                           : "(gone)";
    }

    void expectNamedAndVisible(const std::string& where) {
        const std::vector<Stop> stops = walkTabStops();
        EXPECT_GT(stops.size(), 3u) << where;
        for (const Stop& stop : stops) {
            EXPECT_FALSE(stop.name.empty()) << where << ": an unnamed Tab stop " << describe(stop);
            EXPECT_TRUE(stop.drawsFocus) << where << ": no focus drawn on " << describe(stop);
        }
    }
};

TEST_F(KeyboardWalkTest, EveryTabStopOfEveryScreenIsNamedAndDrawsItsFocus) {
    showScan();
    model->stage({node(std::string(kHome) + "/notes.txt")}, nullptr, "Test");
    settle();
    for (const StorageView view : {StorageView::treemap, StorageView::folders, StorageView::topSizes,
                                   StorageView::ageMap, StorageView::table}) {
        model->setStorageView(view);
        settleViews();
        expectNamedAndVisible(rawValue(view).toStdString());
    }
    for (const AppSection section :
         {AppSection::duplicates, AppSection::monitor, AppSection::snapshots, AppSection::cleanup}) {
        model->setSection(section);
        settleViews();
        expectNamedAndVisible(rawValue(section).toStdString());
    }
}

TEST_F(KeyboardWalkTest, TabGoesFromTheSectionTabsThroughTheTopBarIntoTheChartInAFewStops) {
    showScan();
    model->setStorageView(StorageView::treemap);
    settleViews();
    auto* chart = body<GraphView>();
    ASSERT_NE(chart, nullptr);
    content().topBar()->tab(AppSection::explore)->setFocus(Qt::TabFocusReason);
    std::vector<std::string> path;
    for (int i = 0; i < 40 && !within(chart, QApplication::focusWidget()); ++i) {
        pressTab();
        settle();
        path.push_back(focusName());
    }
    ASSERT_TRUE(within(chart, QApplication::focusWidget()));
    EXPECT_LE(path.size(), 12u) << ::testing::PrintToString(path);
    // The sections are one stop, the views another: Tab leaves each after one button.
    EXPECT_EQ(
        std::count_if(path.begin(), path.end(),
                      [](const std::string& each) { return each.find("SectionTab") != std::string::npos; }),
        0);
    // After the section come the inspector and the sidebar.
    pressTab();
    settle();
    for (int i = 0; i < 40 && !within(content().sidebar(), QApplication::focusWidget()); ++i) {
        EXPECT_FALSE(within(content().topBar(), QApplication::focusWidget())) << focusName();
        pressTab();
        settle();
    }
    EXPECT_TRUE(within(content().sidebar(), QApplication::focusWidget()));
}

TEST_F(KeyboardWalkTest, TheArrowsMoveAlongTheSectionTabsWhichAreOneTabStop) {
    showScan();
    TopBar& bar = *content().topBar();
    SectionTab& explore = *bar.tab(AppSection::explore);
    explore.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&explore, Qt::Key_Right);
    EXPECT_TRUE(bar.tab(AppSection::duplicates)->hasFocus());
    EXPECT_TRUE(bar.tab(AppSection::duplicates)->showsFocusRing());
    EXPECT_EQ(model->section(), AppSection::explore) << "moving never opens a section";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    EXPECT_TRUE(bar.tab(AppSection::cleanup)->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    EXPECT_TRUE(explore.hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    settle();
    EXPECT_EQ(model->section(), AppSection::duplicates);
    // One stop: Tab leaves the row, Shift+Tab comes back to the shown section's tab.
    pressTab();
    settle();
    EXPECT_FALSE(within(&bar, QApplication::focusWidget()) &&
                 qobject_cast<SectionTab*>(QApplication::focusWidget()))
        << focusName();
    pressTab(false);
    settle();
    EXPECT_TRUE(bar.tab(AppSection::duplicates)->hasFocus()) << focusName();
}

TEST_F(KeyboardWalkTest, F6AndShiftF6MoveBetweenTheSidebarTheSectionAndTheInspector) {
    showScan();
    model->setStorageView(StorageView::folders);
    settleViews();
    ASSERT_TRUE(content().inspectorShown());
    QWidget* sidebar = content().sidebar();
    QWidget* section = content().sectionView();
    QWidget* inspector = content().inspector();
    content().topBar()->tab(AppSection::explore)->setFocus(Qt::TabFocusReason);
    const auto f6 = [](bool forward) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6,
                        forward ? Qt::NoModifier : Qt::ShiftModifier);
        settle();
    };
    f6(true);
    EXPECT_TRUE(within(sidebar, QApplication::focusWidget())) << focusName();
    f6(true);
    EXPECT_TRUE(within(section, QApplication::focusWidget())) << focusName();
    f6(true);
    EXPECT_TRUE(within(inspector, QApplication::focusWidget())) << focusName();
    f6(true);
    EXPECT_TRUE(within(sidebar, QApplication::focusWidget())) << focusName();
    f6(false);
    EXPECT_TRUE(within(inspector, QApplication::focusWidget())) << focusName();
    f6(false);
    EXPECT_TRUE(within(section, QApplication::focusWidget())) << focusName();
    // Back to the control last used in a column.
    pressTab();
    settle();
    QWidget* used = QApplication::focusWidget();
    ASSERT_TRUE(within(section, used)) << focusName();
    f6(true);
    f6(false);
    EXPECT_EQ(QApplication::focusWidget(), used) << focusName();
}

TEST_F(KeyboardWalkTest, F10OpensTheFirstMenuAndEachMenuHasItsAltLetter) {
    showScan();
    MenuCommands& commands = *window->commands();
    EXPECT_EQ(commands.applicationMenu()->title(), QStringLiteral("&Ambertrove"));
    EXPECT_EQ(commands.fileMenu()->title(), QStringLiteral("&File"));
    EXPECT_EQ(commands.storageMenu()->title(), QStringLiteral("&Storage"));
    QWidget* before = content().topBar()->tab(AppSection::explore);
    before->setFocus(Qt::TabFocusReason);
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QMenu* opens;
    };
    for (const Case& c : {Case{Qt::Key_F10, Qt::NoModifier, commands.applicationMenu()},
                          Case{Qt::Key_A, Qt::AltModifier, commands.applicationMenu()},
                          Case{Qt::Key_F, Qt::AltModifier, commands.fileMenu()},
                          Case{Qt::Key_S, Qt::AltModifier, commands.storageMenu()}}) {
        SCOPED_TRACE(c.opens->title().toStdString());
        QTest::keyClick(before, c.key, c.modifiers);
        settle();
        ASSERT_EQ(QApplication::activePopupWidget(), c.opens);
        QTest::keyClick(c.opens, Qt::Key_Escape);
        settle();
        for (int i = 0; i < 2 && QApplication::focusWidget() != before; ++i) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(),
                            Qt::Key_Escape);
            settle();
        }
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), before) << focusName();
    }
}

// ---- Where a command that opens a section puts the keyboard ----

TEST_F(KeyboardWalkTest, ReviewCleanupPutsTheKeyboardOnTheQueueNeverOnTheSidebarsScan) {
    showScan();
    model->setStorageView(StorageView::folders);
    settleViews();
    struct Case {
        const char* name;
        std::function<QWidget*()> from;
        bool queued;
    };
    const std::vector<Case> cases{
        {"from the explorer's list", [this] { return explore().body(); }, true},
        {"from the sidebar", [this] { return static_cast<QWidget*>(content().sidebar()->homeButton()); },
         true},
        {"from the section tabs",
         [this] { return static_cast<QWidget*>(content().topBar()->tab(AppSection::explore)); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->setQueue({});
        if (c.queued)
            model->stage({node(std::string(kHome) + "/notes.txt")}, nullptr, "Test");
        model->setSection(AppSection::explore);
        settleViews();
        QWidget* from = c.from();
        ASSERT_NE(from, nullptr);
        from->setFocus(Qt::TabFocusReason);
        settle();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_K, Qt::ControlModifier);
        settle();
        auto* cleanup = qobject_cast<CleanupView*>(content().sectionView());
        ASSERT_NE(cleanup, nullptr);
        QWidget* expected = c.queued ? static_cast<QWidget*>(cleanup->queueList())
                                     : static_cast<QWidget*>(cleanup->browseButton());
        EXPECT_EQ(QApplication::focusWidget(), expected) << focusName();
        // One Space there starts no scan.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        settle();
        EXPECT_FALSE(model->scanning());
    }
}

TEST_F(KeyboardWalkTest, EachViewOfTheStorageMenuPutsTheKeyboardOnTheViewsContent) {
    showScan();
    model->setSection(AppSection::cleanup);
    settleViews();
    for (const StorageView view : allCases<StorageView>()) {
        SCOPED_TRACE(rawValue(view).toStdString());
        // From the sidebar, where the keyboard would otherwise stay.
        content().sidebar()->homeButton()->setFocus(Qt::TabFocusReason);
        window->commands()->action(rawValue(view))->trigger();
        settleViews();
        ASSERT_EQ(model->section(), AppSection::explore);
        QWidget* focus = QApplication::focusWidget();
        EXPECT_TRUE(within(explore().body(), focus)) << focusName();
        EXPECT_TRUE(focus &&
                    (dynamic_cast<AccessibleItems*>(focus) || qobject_cast<QAbstractItemView*>(focus)))
            << focusName();
        model->setSection(AppSection::cleanup);
        settleViews();
    }
}

TEST_F(KeyboardWalkTest, AScreenThatReplacesTheOneTheKeyboardWasOnTakesTheKeyboard) {
    showScan();
    // Cleanup is empty: its "Browse files" opens Explore, whose list takes the keyboard, not the sidebar.
    model->setSection(AppSection::cleanup);
    settleViews();
    auto* cleanup = qobject_cast<CleanupView*>(content().sectionView());
    ASSERT_NE(cleanup, nullptr);
    cleanup->browseButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(cleanup->browseButton(), Qt::Key_Space);
    settleViews();
    ASSERT_EQ(model->section(), AppSection::explore);
    EXPECT_TRUE(within(explore().body(), QApplication::focusWidget())) << focusName();
}

TEST_F(KeyboardWalkTest, AControlThatGetsTheKeyboardInAScrolledColumnIsBroughtIntoView) {
    ModelFixture tree(kHome);
    for (int i = 0; i < 12; ++i) {
        const std::string sub = std::string(kHome) + "/folder" + std::to_string(i);
        tree.folder(sub);
        tree.file(sub + "/a.bin", 1000 * (i + 1), 1000 * (i + 1));
    }
    makeWindow({}, MainWindow::kMinimumSize);
    show(tree.finish());
    // Recent folders, so that the column is taller than the smallest window whatever places the home has.
    model->setRecent(
        {std::string(kHome) + "/folder1", std::string(kHome) + "/folder2", std::string(kHome) + "/folder3"});
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    model->setStorageView(StorageView::folders);
    settleViews();
    Sidebar& sidebar = *content().sidebar();
    QScrollBar& bar = *sidebar.verticalScrollBar();
    ASSERT_GT(bar.maximum(), 0) << "the sidebar scrolls in the smallest window";
    const auto inView = [&sidebar](QWidget* control) {
        const QRect shown(control->mapTo(sidebar.viewport(), QPoint(0, 0)), control->size());
        return sidebar.viewport()->rect().contains(shown);
    };
    struct Case {
        const char* name;
        std::function<void()> move;
        QWidget* expected;
    };
    const std::vector<Case> cases{
        // Tab from the last control before the sidebar.
        {"Tab into the sidebar",
         [&] {
             const QList<QWidget*> stops = content().tabStops();
             QWidget* before = nullptr;
             for (QWidget* stop : stops) {
                 if (within(&sidebar, stop))
                     break;
                 if (stop->isVisible() && stop->isEnabled())
                     before = stop;
             }
             ASSERT_NE(before, nullptr);
             before->setFocus(Qt::TabFocusReason);
             pressTab();
         },
         sidebar.scanButton()},
        {"Shift+Tab from the footer",
         [&] {
             QWidget* first = nullptr;
             for (QWidget* stop : content().tabStops()) {
                 if (within(content().footer(), stop) && stop->isVisible()) {
                     first = stop;
                     break;
                 }
             }
             ASSERT_NE(first, nullptr);
             first->setFocus(Qt::TabFocusReason);
             pressTab(false);
         },
         nullptr},
        {"a program's focus", [&] { sidebar.homeButton()->setFocus(Qt::OtherFocusReason); },
         sidebar.homeButton()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Scrolled the other way from where the control stands.
        bar.setValue(c.expected == nullptr ? 0 : bar.maximum());
        settle();
        c.move();
        settle();
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(within(&sidebar, focus)) << focusName();
        if (c.expected) {
            EXPECT_EQ(focus, c.expected) << focusName();
        }
        EXPECT_TRUE(inView(focus)) << focusName() << " at scroll " << bar.value();
    }
}

// ---- Where the focus lands after an action ----

class KeyboardPlaceTest : public HomeScreenTest {
protected:
    void runAll() {
        for (int i = 0; i < 6; ++i) {
            runner->runAll();
            settle();
        }
    }

    // Stages every file of `names` under home/Downloads and opens the Cleanup section.
    CleanupView& queueAndOpenCleanup(const std::vector<std::string>& names) {
        for (const std::string& name : names)
            folder.makeFile("home/Downloads/" + name, std::string(4000, 'x'));
        finishScan(home + "/Downloads");
        std::vector<DiskNode> nodes;
        for (const std::string& name : names)
            nodes.push_back(*model->scan()->nodes.node(home + "/Downloads/" + name));
        model->stage(nodes, nullptr, "Test");
        runAll();
        model->setBackupBeforeCleanup(false);
        return showSection<CleanupView>(AppSection::cleanup);
    }
};

TEST_F(KeyboardPlaceTest, ReturnOnAFolderOfTheTableLeavesTheFocusOnTheTableOfThatFolder) {
    showWindow();
    const std::string root = makeTree();
    finishScan(root);
    model->setStorageView(StorageView::table);
    runAll();
    auto* view = dynamic_cast<FileTableView*>(qobject_cast<ExploreView*>(content().sectionView())->body());
    ASSERT_NE(view, nullptr);
    QTableView* table = view->table();
    table->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 4 && model->selection() != root + "/docs"; ++i)
        QTest::keyClick(table, Qt::Key_Down);
    ASSERT_EQ(model->selection(), root + "/docs");
    QTest::keyClick(table, Qt::Key_Return);
    runAll();
    ASSERT_EQ(model->focusPath(), root + "/docs");
    EXPECT_EQ(QApplication::focusWidget(), table) << focusName();
    EXPECT_TRUE(table->isEnabled());
    EXPECT_EQ(view->tableModel()->rowCount(), 2);
}

TEST_F(KeyboardPlaceTest, ACleanupStartedFromTheInspectorEndsWithTheFocusOnWhatItMoved) {
    showWindow();
    folder.makeFile("home/Downloads/installer.iso", std::string(4000, 'x'));
    folder.makeFile("home/Downloads/notes.txt", std::string(3000, 'x'));
    finishScan(home + "/Downloads");
    model->setBackupBeforeCleanup(false);
    model->setStorageView(StorageView::folders);
    model->setSelection(home + "/Downloads/installer.iso");
    settleViews();
    ASSERT_TRUE(content().inspectorShown());
    auto* inspector = content().inspector()->findChild<InspectorView*>();
    ASSERT_NE(inspector, nullptr);
    TroveButton* trash = inspector->parts().trash;
    ASSERT_TRUE(trash && trash->isEnabled());
    trash->setFocus(Qt::TabFocusReason);
    QTest::keyClick(trash, Qt::Key_Space);
    runAll();
    // While the review is prepared the button waits, and the inspector keeps the keyboard for it.
    auto* sheet = qobject_cast<CleanupReviewSheet*>(content().reviewSheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(window->focusWidget(), inspector->parts().trash)
        << "the button has it back once it can take it";
    sheet->confirmButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(sheet->confirmButton(), Qt::Key_Space);
    runAll();
    ASSERT_EQ(model->error(), std::nullopt);
    ASSERT_EQ(model->receipts().size(), 1u);
    if (QApplication::activeWindow() != window.get()) {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    settle();
    // The run ends on the Cleanup screen, which replaced the explorer and its inspector.
    CleanupView* shown = this->shown<CleanupView>();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), shown->trashList()) << focusName();
}

TEST_F(KeyboardPlaceTest, ReturnInLargestInsideKeepsTheKeyboardInTheInspectorAndNeverOnItsTrashButton) {
    showWindow();
    folder.makeFile("home/Projects/big/inner.bin", std::string(9000, 'x'));
    folder.makeFile("home/Projects/small.txt", std::string(100, 'x'));
    finishScan(home + "/Projects");
    model->setStorageView(StorageView::folders);
    settleViews();
    ASSERT_TRUE(content().inspectorShown());
    auto* inspector = content().inspector()->findChild<InspectorView*>();
    ASSERT_NE(inspector, nullptr);
    LargestInsideList* largest = inspector->parts().largest;
    ASSERT_NE(largest, nullptr);
    for (const std::string& chosen : {home + "/Projects/big", home + "/Projects/big/inner.bin"}) {
        SCOPED_TRACE(chosen);
        QWidget* list = inspector->parts().largest;
        ASSERT_NE(list, nullptr);
        list->setFocus(Qt::TabFocusReason);
        QTest::keyClick(list, Qt::Key_Return);
        runAll();
        settleViews();
        ASSERT_EQ(model->selection(), chosen);
        // A folder shows its own largest items, which keep the keyboard; a file has none to show.
        QWidget* expected = inspector->parts().largest ? static_cast<QWidget*>(inspector->parts().largest)
                                                       : inspector->parts().reveal;
        EXPECT_EQ(window->focusWidget(), expected) << focusName();
        EXPECT_NE(window->focusWidget(), inspector->parts().trash);
    }
}

// ---- Where the keyboard is when a job ends ----

// Each job's end, however it ended (a result, nothing found, a refusal, an alert closed): the control that
// held the keyboard went or was disabled, and the keyboard is in the content of the screen shown, never on
// the window's first Tab stop nor on a control that starts work.
class JobEndKeyboardTest : public KeyboardPlaceTest {
protected:
    // The control the keyboard is on: the application's focus while the window is active, else the one the
    // window gives it back to when it is.
    [[nodiscard]] QWidget* keyboardPlace() const {
        return QApplication::activeWindow() == window.get() ? QApplication::focusWidget()
                                                            : window->focusWidget();
    }

    // Lets the window have the keyboard back, as the desktop gives it once another window goes.
    void activateAgain() {
        if (QApplication::activeWindow() != window.get()) {
            window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        }
        settle();
    }

    // Closes the error alert from the keyboard, as its OK button does.
    void closeAlertFromTheKeyboard() {
        QMessageBox* alert = content().errorAlert();
        ASSERT_NE(alert, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(alert));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : alert, Qt::Key_Return);
        settle();
        ASSERT_EQ(content().errorAlert(), nullptr);
        ASSERT_EQ(model->error(), std::nullopt);
        activateAgain();
    }

    // The controls of the shown window that start work: a scan, a search, a move to the Trash.
    [[nodiscard]] std::vector<QWidget*> workStarters() const {
        std::vector<QWidget*> starters{content().sidebar()->scanButton()};
        if (auto* explore = shown<ExploreView>(); explore && explore->welcomeView()) {
            const WelcomeView& welcome = *explore->welcomeView();
            starters.insert(starters.end(),
                            {welcome.scanFolderButton(), welcome.scanFullButton(), welcome.openLastButton()});
        }
        if (auto* cleanup = shown<CleanupView>())
            starters.push_back(cleanup->moveButton());
        if (auto* duplicates = shown<DuplicatesView>())
            starters.insert(starters.end(),
                            {duplicates->entireComputerButton(), duplicates->chooseFolderButton(),
                             duplicates->currentScanButton()});
        return starters;
    }

    // The first control Tab reaches in the window, where Qt puts a keyboard that went nowhere.
    [[nodiscard]] QWidget* firstTabStop() const {
        for (QWidget* stop : content().tabStops()) {
            if (stop->isVisible() && stop->isEnabled())
                return stop;
        }
        return nullptr;
    }

    // The keyboard is on `expected` (the screen's list, or the screen itself) and on none of the places it
    // must never be left; a painted list's keyboard item is one of its items, not a button of one (but for
    // a duplicate group's, whose buttons choose the copy to keep, and start no job).
    void expectKeyboardOn(const QWidget* expected, const std::string& where) {
        SCOPED_TRACE(where);
        QWidget* place = keyboardPlace();
        ASSERT_NE(place, nullptr) << "the keyboard went nowhere";
        EXPECT_TRUE(within(content().sectionView(), place)) << focusName();
        EXPECT_EQ(place, expected) << focusName();
        EXPECT_NE(place, firstTabStop()) << focusName();
        const std::vector<QWidget*> starters = workStarters();
        EXPECT_EQ(std::find(starters.begin(), starters.end(), place), starters.end()) << focusName();
        if (dynamic_cast<AccessibleItems*>(place) && !qobject_cast<DuplicateGroupCard*>(place)) {
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(place);
            ASSERT_NE(element, nullptr);
            // A list with no items rests on itself, its ring round its empty state.
            if (dynamic_cast<AccessibleItems*>(place)->accessibleItemCount() == 0 &&
                !qobject_cast<GraphView*>(place))
                return;
            QAccessibleInterface* item = element->focusChild();
            ASSERT_NE(item, nullptr);
            // A list on none of its items answers with itself, and draws no ring. A chart with nothing chosen
            // rests on itself, its ring round the whole chart.
            if (!qobject_cast<GraphView*>(place)) {
                ASSERT_NE(item, element) << "a list with the keyboard on none of its items";
            }
            EXPECT_NE(item->role(), QAccessible::Button) << item->text(QAccessible::Name).toStdString();
        }
    }

    // Presses "Scan a folder" on the welcome screen with the keyboard, the folder chosen being `chosen`;
    // the explorer it is pressed in, or null when the welcome screen is not shown.
    ExploreView* scanAFolderFromTheKeyboard(const std::string& chosen) {
        screen->answer = chosen;
        auto* explore = shown<ExploreView>();
        if (!explore || !explore->welcomeView())
            return nullptr;
        TroveButton* scanFolder = explore->welcomeView()->scanFolderButton();
        scanFolder->setFocus(Qt::TabFocusReason);
        QTest::keyClick(scanFolder, Qt::Key_Space);
        settle();
        return explore;
    }

    // Saves `count` scans of home/Projects, each with one more file than the one before.
    void saveScansOfProjects(int count) {
        model->setSnapshotsEnabled(true);
        const std::string root = folder.makeDir("home/Projects");
        for (int save = 0; save < count; ++save) {
            folder.makeFile("home/Projects/" + std::to_string(save) + ".bin", std::string(5000 + save, 'a'));
            finishScan(root);
            model->saveSnapshot();
            runAll();
            finishStateWork();
        }
    }

    // Makes the older of two saved scans the Before and the newer the After, each by its row's first
    // button reached with the keyboard.
    void compareTheTwoFromTheKeyboard(SnapshotsView& view) {
        RowListView& list = *view.list();
        list.setFocus(Qt::TabFocusReason);
        for (const Qt::Key row : {Qt::Key_Down, Qt::Key_Up}) {
            QTest::keyClick(&list, row);
            QTest::keyClick(&list, Qt::Key_Right);
            ASSERT_EQ(list.keyboardTarget().second, int(SnapshotRowDelegate::select));
            QTest::keyClick(&list, Qt::Key_Space);
            runAll();
            finishStateWork();
        }
    }

    // Moves the queue to the Trash from "Move to Trash…" with the keyboard, the review's confirmation
    // included; `beforeConfirming` runs while the review is open.
    void confirmFromTheKeyboard(CleanupView& view, const std::function<void()>& beforeConfirming = {}) {
        view.moveButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(view.moveButton(), Qt::Key_Space);
        runAll();
        auto* sheet = qobject_cast<CleanupReviewSheet*>(content().reviewSheet());
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(sheet->confirmButton()->isEnabled());
        if (beforeConfirming)
            beforeConfirming();
        sheet->confirmButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(sheet->confirmButton(), Qt::Key_Space);
        runAll();
    }
};

TEST_F(JobEndKeyboardTest, AScanStartedFromTheWelcomeScreenEndsInTheChartNeverOnTheWholeComputersScan) {
    folder.makeFile("home/Documents/report.pdf", std::string(6000, 'x'));
    folder.makeFile("home/Music/song.mp3", std::string(9000, 'x'));
    showWindow();
    ExploreView* explore = scanAFolderFromTheKeyboard(home);
    ASSERT_NE(explore, nullptr);
    ASSERT_TRUE(model->scanning());
    settleViews();
    ASSERT_FALSE(model->scanning());
    ASSERT_NE(explore->body(), nullptr);
    expectKeyboardOn(KeyboardLanding::firstList(explore->body()), "a finished scan");
    savePicture(*window, QStringLiteral("keyboard-after-scan"));
    // One Return there starts nothing.
    QTest::keyClick(keyboardPlace(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(model->scanning());
}

// A scan given on the command line starts as the window first shows, before it has the keyboard: the
// keyboard waits in the screen and lands in the chart, not on the first Tab stop where Qt would put it.
TEST_F(JobEndKeyboardTest, AScanGivenAtTheStartEndsInTheChartNeverOnTheFirstTabStop) {
    folder.makeFile("home/Documents/report.pdf", std::string(6000, 'x'));
    folder.makeFile("home/Music/song.mp3", std::string(9000, 'x'));
    makeScreenModel();
    makeWindow({QStringLiteral("--scan"), QString::fromStdString(home)});
    activateAgain();
    ASSERT_TRUE(model->scanning());
    settleViews();
    ASSERT_FALSE(model->scanning());
    auto* explore = shown<ExploreView>();
    ASSERT_NE(explore, nullptr);
    ASSERT_NE(explore->body(), nullptr);
    expectKeyboardOn(KeyboardLanding::firstList(explore->body()), "a scan given at the start");
}

// A small folder given on the command line may be scanned before the window first has the keyboard: the
// chart it ends in takes it then, not the window's first Tab stop.
TEST_F(JobEndKeyboardTest, AScanGivenAtTheStartThatEndsBeforeTheWindowIsActiveEndsInTheChart) {
    folder.makeFile("home/Documents/report.pdf", std::string(6000, 'x'));
    folder.makeFile("home/Music/song.mp3", std::string(9000, 'x'));
    makeScreenModel();
    window = std::make_unique<MainWindow>(
        *model, appScreens(),
        QStringList{QStringLiteral("ambertrove"), QStringLiteral("--scan"), QString::fromStdString(home)});
    // The scan starts as the window shows; the window system's activation waits in its queue while the
    // scan runs to its end.
    window->show();
    ASSERT_TRUE(model->scanning());
    ASSERT_NE(QApplication::activeWindow(), window.get());
    runner->runAll();
    ASSERT_FALSE(model->scanning());
    ASSERT_NE(QApplication::activeWindow(), window.get());
    settleViews();
    ASSERT_EQ(QApplication::activeWindow(), window.get());
    auto* explore = shown<ExploreView>();
    ASSERT_NE(explore, nullptr);
    ASSERT_NE(explore->body(), nullptr);
    expectKeyboardOn(KeyboardLanding::firstList(explore->body()),
                     "a scan ended before the window was active");
}

// The whole computer's scan as the tests make it: a small tree of its own under "/", never the real disk.
class WholeComputerKeyboardTest : public JobEndKeyboardTest {
protected:
    WholeComputerKeyboardTest() {
        services.scan = [](const std::string& root, const CancellationFlag& cancellation,
                           const ScanNavigation* navigation, const DiskScanner::ProgressCallback& progress,
                           const DiskScanner::WalkedCallback& walked) {
            if (root != ScanPaths::systemRoot)
                return DiskScanner().scan(root, cancellation, navigation, progress, walked);
            cancellation.check();
            ModelFixture tree(root);
            tree.folder("/usr");
            tree.file("/usr/libc.so", 40000, 40000);
            tree.folder("/var");
            tree.file("/var/log.txt", 9000, 9000);
            return tree.finish();
        };
    }
};

// However a scan starts, it ends with the keyboard in its chart, or, without one, on its screen: never on
// the control that started it, where the next Space would scan the whole computer again.
TEST_F(WholeComputerKeyboardTest, AWholeComputerScanEndedOrCancelledLeavesTheKeyboardInItsChart) {
    folder.makeFile("home/Documents/report.pdf", std::string(6000, 'x'));
    struct Case {
        const char* name;
        // A scan of the home shown before.
        bool earlierScan;
        // From the menu's command, the keyboard on the sidebar's Home; else Space on the sidebar's button.
        bool fromMenu;
        // Cancelled from the keyboard (the menu's shortcut, wherever the keyboard is).
        bool cancel;
    };
    for (const Case& c :
         {Case{"ended", false, false, false}, Case{"ended over an earlier scan", true, false, false},
          Case{"from the menu", false, true, false},
          Case{"cancelled over an earlier scan", true, false, true},
          Case{"cancelled without a scan", false, false, true}}) {
        SCOPED_TRACE(c.name);
        window.reset();
        showWindow();
        if (c.earlierScan) {
            finishScan(home);
            settleViews();
        }
        Sidebar& sidebar = *content().sidebar();
        if (c.fromMenu) {
            sidebar.homeButton()->setFocus(Qt::TabFocusReason);
            window->commands()->action(QStringLiteral("Scan Entire Computer"))->trigger();
        } else {
            sidebar.scanButton()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(sidebar.scanButton(), Qt::Key_Space);
        }
        settle();
        ASSERT_TRUE(model->scanning());
        ASSERT_EQ(model->scanRootPath(), ScanPaths::systemRoot);
        if (c.cancel) {
            QTest::keyClick(keyboardPlace(), Qt::Key_Period, Qt::ControlModifier);
            settle();
            ASSERT_FALSE(model->scanning());
        }
        settleViews();
        ASSERT_FALSE(model->scanning());
        auto* explore = shown<ExploreView>();
        ASSERT_NE(explore, nullptr);
        if (!c.cancel) {
            ASSERT_NE(model->scan(), nullptr);
            ASSERT_EQ(model->scan()->rootPath, ScanPaths::systemRoot);
        }
        if (explore->body()) {
            expectKeyboardOn(KeyboardLanding::firstList(explore->body()), c.name);
            if (!c.earlierScan && !c.fromMenu)
                savePicture(*window, QStringLiteral("keyboard-after-whole-computer-scan"));
        } else {
            ASSERT_NE(explore->welcomeView(), nullptr);
            expectKeyboardOn(explore, c.name);
        }
        // One Space there scans nothing.
        QTest::keyClick(keyboardPlace(), Qt::Key_Space);
        settle();
        EXPECT_FALSE(model->scanning());
    }
}

TEST_F(JobEndKeyboardTest, ACancelledOrFailedScanLeavesTheKeyboardOnTheWelcomeScreenNotOnItsButtons) {
    folder.makeFile("home/Documents/report.pdf", std::string(6000, 'x'));
    showWindow();
    struct Case {
        const char* name;
        std::string folder;
        bool cancel;
    };
    for (const Case& c : {Case{"cancelled", home, true}, Case{"failed", home + "/missing", false}}) {
        SCOPED_TRACE(c.name);
        ExploreView* explore = scanAFolderFromTheKeyboard(c.folder);
        ASSERT_NE(explore, nullptr);
        if (c.cancel) {
            ASSERT_NE(explore->progressView(), nullptr);
            TroveButton* cancel = explore->progressView()->cancelButton();
            cancel->setFocus(Qt::TabFocusReason);
            QTest::keyClick(cancel, Qt::Key_Space);
        }
        runAll();
        ASSERT_FALSE(model->scanning());
        ASSERT_NE(explore->welcomeView(), nullptr);
        if (model->error())
            closeAlertFromTheKeyboard();
        else
            activateAgain();
        expectKeyboardOn(explore, c.name);
    }
}

TEST_F(JobEndKeyboardTest, ACleanupRunEndsOnTheItemsItMovedNotOnTheirRestoreButtons) {
    showWindow();
    CleanupView& view = queueAndOpenCleanup({"installer.iso", "old.zip"});
    confirmFromTheKeyboard(view);
    ASSERT_EQ(model->error(), std::nullopt);
    ASSERT_EQ(model->receipts().size(), 2u);
    activateAgain();
    CleanupView* shown = this->shown<CleanupView>();
    ASSERT_NE(shown, nullptr);
    expectKeyboardOn(shown->trashList(), "a run that moved everything");
    savePicture(*window, QStringLiteral("keyboard-after-cleanup-run"));
    const QImage list = shown->trashList()->grab().toImage();
    savePicture(list.scaled(list.size() * 2), QStringLiteral("keyboard-after-cleanup-run-list"));
    // Space there restores nothing.
    QTest::keyClick(keyboardPlace(), Qt::Key_Space);
    runAll();
    EXPECT_EQ(model->receipts().size(), 2u);
}

TEST_F(JobEndKeyboardTest, ARunTheSaveRefusedEndsOnTheQueueOnceItsAlertIsClosed) {
    auto refuse = std::make_shared<std::atomic<bool>>(false);
    services.saveState = [refuse](StateFiles& files, const StateFiles::State& state) {
        if (*refuse)
            throw AmbertroveError("The disk is full.");
        files.save(state);
    };
    showWindow();
    // An earlier run left an item to restore.
    CleanupView& view = queueAndOpenCleanup({"installer.iso"});
    confirmFromTheKeyboard(view);
    ASSERT_EQ(model->receipts().size(), 1u);
    activateAgain();
    finishStateWork();
    // Then another item is queued while the state cannot be saved: the run that would move it is refused.
    folder.makeFile("home/Downloads/old.zip", std::string(4000, 'x'));
    finishScan(home + "/Downloads");
    *refuse = true;
    model->stage({*model->scan()->nodes.node(home + "/Downloads/old.zip")}, nullptr, "Test");
    runAll();
    finishStateWork();
    ASSERT_EQ(model->queue().size(), 1u);
    if (model->error())
        closeAlertFromTheKeyboard();
    confirmFromTheKeyboard(showSection<CleanupView>(AppSection::cleanup));
    finishStateWork();
    runAll();
    ASSERT_TRUE(model->error());
    ASSERT_TRUE(model->error()->startsWith(QStringLiteral("Nothing was moved to Trash")))
        << model->error()->toStdString();
    closeAlertFromTheKeyboard();
    CleanupView* shown = this->shown<CleanupView>();
    ASSERT_NE(shown, nullptr);
    expectKeyboardOn(shown->queueList(), "a refused run");
}

TEST_F(JobEndKeyboardTest, EachRestoreEndsInTheListAndTheLastOnTheScreensContent) {
    showWindow();
    CleanupView& view = queueAndOpenCleanup({"installer.iso", "old.zip"});
    confirmFromTheKeyboard(view);
    ASSERT_EQ(model->receipts().size(), 2u);
    activateAgain();
    // Something left in the queue: the last restore ends on it, never on "Move to Trash…".
    folder.makeFile("home/Downloads/notes.txt", std::string(3000, 'x'));
    finishScan(home + "/Downloads");
    model->stage({*model->scan()->nodes.node(home + "/Downloads/notes.txt")}, nullptr, "Test");
    runAll();
    CleanupView& shown = showSection<CleanupView>(AppSection::cleanup);
    CleanupHistoryList& trashed = *shown.trashList();
    struct Case {
        const char* name;
        // A file stands where the item goes back to: the restore fails, with an alert.
        bool blocked;
        std::size_t left;
    };
    for (const Case& c : {Case{"a restore that fails", true, 2}, Case{"a restore", false, 1},
                          Case{"the last restore", false, 0}}) {
        SCOPED_TRACE(c.name);
        const std::string original = model->receipts().front().originalPath;
        if (c.blocked)
            std::ofstream(original) << "in the way";
        // On the first row's Restore, as the arrows reach it.
        trashed.setFocus(Qt::TabFocusReason);
        QTest::keyClick(&trashed, Qt::Key_Right);
        QAccessibleInterface* item = QAccessible::queryAccessibleInterface(&trashed)->focusChild();
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->text(QAccessible::Name).startsWith(QStringLiteral("Restore")))
            << item->text(QAccessible::Name).toStdString();
        QTest::keyClick(&trashed, Qt::Key_Space);
        runAll();
        ASSERT_EQ(model->receipts().size(), c.left);
        if (c.blocked) {
            ASSERT_TRUE(model->error());
            closeAlertFromTheKeyboard();
            std::filesystem::remove(original);
        }
        expectKeyboardOn(
            c.left > 0 ? static_cast<QWidget*>(&trashed) : static_cast<QWidget*>(shown.queueList()), c.name);
    }
}

TEST_F(JobEndKeyboardTest, ADuplicateSearchWaitsOnCancelAndEndsOnTheFirstGroupOrTheScreensContent) {
    showWindow();
    folder.makeFile("dups/a.bin", std::string(1000, 'a'));
    folder.makeFile("dups/b.bin", std::string(1000, 'a'));
    folder.makeFile("dups/c.bin", std::string(1000, 'c'));
    finishScan(folder.makeDir("dups"));
    model->setDuplicateMinimumMB(0);
    auto& view = showSection<DuplicatesView>(AppSection::duplicates);
    const auto search = [&](bool cancel) {
        view.currentScanButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(view.currentScanButton(), Qt::Key_Space);
        settle();
        // While it runs, the keyboard waits on "Cancel".
        EXPECT_EQ(QApplication::focusWidget(), view.cancelButton()) << focusName();
        if (cancel)
            QTest::keyClick(view.cancelButton(), Qt::Key_Space);
        runAll();
    };
    search(false);
    ASSERT_EQ(view.cards().size(), 1);
    expectKeyboardOn(view.cards().front(), "groups found");
    search(true);
    expectKeyboardOn(view.sizePicker(), "a cancelled search");
    // Nothing found.
    model->setDuplicateMinimumMB(1);
    search(false);
    ASSERT_TRUE(view.cards().isEmpty());
    expectKeyboardOn(view.sizePicker(), "nothing found");
}

TEST_F(JobEndKeyboardTest, ASavedScanComparisonEndsOnItsFirstChange) {
    showWindow();
    saveScansOfProjects(2);
    ASSERT_EQ(model->snapshots().size(), 2u);
    auto& view = showSection<SnapshotsView>(AppSection::snapshots);
    compareTheTwoFromTheKeyboard(view);
    ASSERT_TRUE(model->comparisonTitle());
    ASSERT_FALSE(model->snapshotBusy());
    // The result, on its first row: never a button of the saved scans that starts another job.
    RowListView& changes = *view.changes()->list();
    expectKeyboardOn(&changes, "a comparison");
    EXPECT_EQ(changes.keyboardTarget(), std::make_pair(0, int(RowListView::kRowItself)));
}

// The control holding the keyboard is deleted outright, or a part holding it is disabled: Qt moves the
// keyboard nowhere, and nothing else takes it, so the window lands it in the section's content.
TEST_F(JobEndKeyboardTest, TheKeyboardOfADeletedControlOrOfADisabledPartLandsInTheSection) {
    folder.makeFile("home/Documents/report.pdf", std::string(6000, 'x'));
    folder.makeFile("home/Music/song.mp3", std::string(9000, 'x'));
    showWindow();
    finishScan(home);
    settleViews();
    struct Case {
        const char* name;
        // Where the part holding the control stands.
        std::function<QWidget*()> column;
        // Takes the control away.
        std::function<void(QPushButton* control, QWidget* part)> takeAway;
    };
    const auto inScreen = [this] {
        return shown<ExploreView>()->current();
    };
    const auto sidebar = [this] {
        return static_cast<QWidget*>(content().sidebar()->widget());
    };
    const auto remove = [](QPushButton* control, QWidget*) {
        delete control;
    };
    const auto disable = [](QPushButton*, QWidget* part) {
        part->setEnabled(false);
    };
    for (const Case& c : {Case{"deleted in the screen", inScreen, remove},
                          Case{"its part disabled in the screen", inScreen, disable},
                          Case{"deleted in the sidebar", sidebar, remove},
                          Case{"its part disabled in the sidebar", sidebar, disable}}) {
        SCOPED_TRACE(c.name);
        auto* part = new QWidget(c.column());
        auto* control = new QPushButton(QStringLiteral("Extra"), part);
        part->show();
        settle();
        control->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), control);
        c.takeAway(control, part);
        settleViews();
        auto* explore = shown<ExploreView>();
        ASSERT_NE(explore, nullptr);
        expectKeyboardOn(KeyboardLanding::firstList(explore->body()), c.name);
        delete part;
        settle();
    }
}

// ---- What a key does where the keyboard lands ----

// What a key could change behind the user's back: the queue, the receipts and the Trash, the scan shown, the
// jobs that run, a review asked for, and how many times each piece of work was ever started (a saved-scan
// job or a listing ends before the footprint is taken again, and a review may open and close meanwhile).
struct Footprint {
    std::vector<std::string> queue;
    std::vector<std::string> receipts;
    std::vector<std::string> inTheTrash;
    std::string scan;
    std::vector<std::string> jobs;
    bool review = false;
    std::map<std::string, int> started;

    friend bool operator==(const Footprint&, const Footprint&) = default;
};

void PrintTo(const Footprint& footprint, std::ostream* out) {
    *out << "{queue " << ::testing::PrintToString(footprint.queue) << ", receipts "
         << ::testing::PrintToString(footprint.receipts) << ", in the Trash "
         << ::testing::PrintToString(footprint.inTheTrash) << ", scan " << footprint.scan << ", running "
         << ::testing::PrintToString(footprint.jobs) << (footprint.review ? ", a review" : "") << ", started";
    for (const auto& [work, times] : footprint.started)
        *out << ' ' << work << " ×" << times;
    *out << '}';
}

// Moves a painted list's keyboard to the target of `kind` in `row` with the arrows: Down or Up to the row,
// then Right along it.
template <typename List> void arrowTo(List& list, int row, int kind) {
    for (int presses = 0; presses < 20 && list.keyboardTarget() != std::pair(row, kind); ++presses) {
        const int at = list.keyboardTarget().first;
        QTest::keyClick(&list, at < row ? Qt::Key_Down : at > row ? Qt::Key_Up : Qt::Key_Right);
    }
    ASSERT_EQ(list.keyboardTarget(), std::pair(row, kind));
}

// Every place the window puts the keyboard without the user moving it there: each section shown in place of
// the screen it was in, a job's end, an alert closed, a row removed or restored.
class LandingKeyTest : public JobEndKeyboardTest {
protected:
    LandingKeyTest() {
        services.saveState = [refuse = m_refuseSaves](StateFiles& files, const StateFiles::State& state) {
            if (*refuse)
                throw AmbertroveError("The disk is full.");
            files.save(state);
        };
        // The work of the saved scans and of the Time Machine card, counted as it is done.
        count("saved scans read", services.snapshotCatalog);
        count("saved-scan save", services.saveSnapshot);
        count("saved scan opened", services.loadSnapshot);
        count("saved-scan deletion", services.removeSnapshot);
        count("saved-scan comparison", services.compareSnapshots);
        count("Time Machine listing", services.timeMachineSnapshots);
    }

    // Counts each call of `service` under `work`, and still does the work.
    template <typename Service> void count(const std::string& work, Service& service) {
        auto calls = m_started.emplace(work, std::make_shared<std::atomic<int>>(0)).first->second;
        service = [real = service, calls](auto&&... arguments) {
            ++*calls;
            return real(std::forward<decltype(arguments)>(arguments)...);
        };
    }

    // A new window over a new controller, without the state, the Trash and the files of a case before.
    void startAgain() {
        window.reset();
        model.reset();
        settle();
        for (const std::string& made :
             {folder / "state", home + "/.local/share/Trash", home + "/Downloads", home + "/Projects"})
            std::filesystem::remove_all(made);
        showWindow();
        // Every review the controller publishes, also one closed again before the footprint is taken.
        QObject::connect(model.get(), &AppModel::cleanupChanged, model.get(),
                         [this, shown = std::shared_ptr<const CleanupRequest>()]() mutable {
                             if (const auto& request = model->cleanupRequest(); request && request != shown)
                                 ++m_reviewsOpened;
                             shown = model->cleanupRequest();
                         });
    }

    [[nodiscard]] Footprint footprint() const {
        Footprint now;
        for (const CleanupEntry& entry : model->queue())
            now.queue.push_back(entry.node.path);
        for (const TrashReceipt& receipt : model->receipts())
            now.receipts.push_back(receipt.originalPath);
        std::error_code ignored;
        for (const auto& each :
             std::filesystem::directory_iterator(home + "/.local/share/Trash/files", ignored))
            now.inTheTrash.push_back(each.path().filename().string());
        std::sort(now.inTheTrash.begin(), now.inTheTrash.end());
        if (const ScanResultPtr& scan = model->scan())
            now.scan = scan->rootPath + " " + scan->id.text();
        const std::pair<bool, const char*> jobs[] = {{model->scanning(), "scan"},
                                                     {model->staging(), "staging"},
                                                     {model->cleaning(), "cleanup"},
                                                     {model->findingDuplicates(), "duplicate search"},
                                                     {model->inspectingApps(), "inventory"},
                                                     {model->snapshotBusy(), "saved-scan job"}};
        for (const auto& [running, name] : jobs)
            if (running)
                now.jobs.emplace_back(name);
        now.review = model->cleanupRequest() != nullptr || content().reviewSheet() != nullptr;
        for (const auto& [work, calls] : m_started)
            now.started[work] = *calls;
        now.started["review"] = m_reviewsOpened;
        // An export starts with its save panel.
        now.started["export"] = screen->saveQuestions;
        return now;
    }

    [[nodiscard]] QWidget* chart() const {
        auto* explore = shown<ExploreView>();
        return explore && explore->body() ? KeyboardLanding::firstList(explore->body()) : nullptr;
    }

    // Moves the queue to the Trash, its receipts left to restore; the Cleanup screen, back at the front.
    CleanupView& trash(const std::vector<std::string>& names) {
        confirmFromTheKeyboard(queueAndOpenCleanup(names));
        finishStateWork();
        activateAgain();
        return *shown<CleanupView>();
    }

    // Restores the item of `row` of "Recently trashed" with its button, reached by the keyboard.
    void restoreFromTheKeyboard(int row) {
        const CleanupView* view = shown<CleanupView>();
        ASSERT_NE(view, nullptr);
        CleanupHistoryList& trashed = *view->trashList();
        trashed.setFocus(Qt::TabFocusReason);
        arrowTo(trashed, row, CleanupHistoryList::buttonTarget);
        QTest::keyClick(&trashed, Qt::Key_Space);
        runAll();
        finishStateWork();
    }

    // Shows the scan of home/Downloads in `view` with `name` selected; the list or chart that shows it.
    QWidget* showSelected(StorageView view, const std::string& name) {
        for (const char* file : {"track_01.mp3", "track_02.mp3"})
            folder.makeFile(std::string("home/Downloads/") + file, std::string(4000, 'x'));
        finishScan(home + "/Downloads");
        model->setBackupBeforeCleanup(false);
        model->setStorageView(view);
        model->setSelection(home + "/Downloads/" + name);
        settleViews();
        runAll();
        return chart();
    }

    // Deletes the first saved scan on the Snapshots screen from the keyboard: its delete button, then
    // "Delete snapshot" in the alert.
    // Opens the deletion alert of the first saved scan from the keyboard: its delete button, then Space.
    QMessageBox* askToDeleteFirstSavedScan(SnapshotsView& view) {
        RowListView& list = *view.list();
        list.setFocus(Qt::TabFocusReason);
        arrowTo(list, 0, SnapshotRowDelegate::remove);
        QTest::keyClick(&list, Qt::Key_Space);
        settle();
        return view.deleteAlert();
    }

    void deleteFirstSavedScanFromTheKeyboard() {
        auto& view = showSection<SnapshotsView>(AppSection::snapshots);
        QMessageBox* alert = askToDeleteFirstSavedScan(view);
        ASSERT_NE(alert, nullptr);
        QAbstractButton* remove = nullptr;
        for (QAbstractButton* button : alert->buttons())
            if (button->text() == QStringLiteral("Delete snapshot"))
                remove = button;
        ASSERT_NE(remove, nullptr);
        remove->setFocus(Qt::TabFocusReason);
        QTest::keyClick(remove, Qt::Key_Space);
        runAll();
        finishStateWork();
        activateAgain();
    }

    // Where a review of one item is asked for: the inspector's "Move to Trash…" (for the selected item), the
    // Menu key on a list or chart (its keyboard item, the selected one), or a right click on an item.
    enum class ReviewFrom { inspector, menuKey, rightClick };

    // Asks for the review of an item from `from` in `list`, the item right-clicked being `clicked`, and
    // cancels it with Escape.
    void cancelReview(ReviewFrom from, QWidget* list, const std::string& clicked = {}) {
        ASSERT_NE(list, nullptr);
        if (from == ReviewFrom::inspector) {
            ASSERT_TRUE(content().inspectorShown());
            auto* inspector = content().inspector()->findChild<InspectorView*>();
            ASSERT_NE(inspector, nullptr);
            TroveButton* trash = inspector->parts().trash;
            ASSERT_TRUE(trash && trash->isEnabled());
            trash->setFocus(Qt::TabFocusReason);
            QTest::keyClick(trash, Qt::Key_Space);
        } else {
            if (from == ReviewFrom::menuKey) {
                list->setFocus(Qt::TabFocusReason);
                QTest::keyClick(list, Qt::Key_Menu);
            } else {
                auto* chart = qobject_cast<GraphView*>(list);
                ASSERT_NE(chart, nullptr);
                const std::optional<QRect> mark = itemRect(*chart, clicked);
                ASSERT_TRUE(mark.has_value()) << clicked << " is not drawn";
                QWidget* canvas = chart->canvas();
                QTest::mouseClick(canvas, Qt::RightButton, {}, canvas->mapFrom(window.get(), mark->center()));
            }
            // The cleanup entries are enabled once the policy has answered.
            runAll();
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr) << "no menu of the item";
            QAction* trash = nullptr;
            for (QAction* action : menu->actions())
                if (action->text() == QStringLiteral("Move to Trash…"))
                    trash = action;
            ASSERT_TRUE(trash && trash->isEnabled());
            menu->setActiveAction(trash);
            QTest::keyClick(menu, Qt::Key_Return);
        }
        runAll();
        auto* sheet = qobject_cast<CleanupReviewSheet*>(content().reviewSheet());
        ASSERT_NE(sheet, nullptr);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet, Qt::Key_Escape);
        runAll();
        ASSERT_EQ(content().reviewSheet(), nullptr);
        activateAgain();
    }

    // The rectangle, in the window, of the item of `list` a reader hears named `name`.
    [[nodiscard]] std::optional<QRect> itemRect(QWidget& list, const std::string& name) const {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&list);
        for (int i = 0; element && i < element->childCount(); ++i) {
            QAccessibleInterface* item = element->child(i);
            if (item && item->text(QAccessible::Name).startsWith(QString::fromStdString(name))) {
                const QRect global = item->rect();
                return QRect(window->mapFromGlobal(global.topLeft()), global.size());
            }
        }
        return std::nullopt;
    }

    std::shared_ptr<std::atomic<bool>> m_refuseSaves = std::make_shared<std::atomic<bool>>(false);
    std::map<std::string, std::shared_ptr<std::atomic<int>>> m_started;
    int m_reviewsOpened = 0;
};

// Wherever the window puts the keyboard, Return or Space there removes, moves and starts nothing: the
// keyboard rests on an item of a list or on a control that starts nothing, never on a remove, restore or
// scan button that happened to stand there.
TEST_F(LandingKeyTest, ReturnOrSpaceWhereverTheKeyboardLandsRemovesMovesAndStartsNothing) {
    struct Landing {
        std::string name;
        // Brings the window to the landing; the control the keyboard is to be on.
        std::function<QWidget*()> make;
    };
    std::vector<Landing> landings;
    for (const AppSection section : allCases<AppSection>()) {
        landings.push_back(
            {rawValue(section).toStdString() + " shown in place of the screen the keyboard was in",
             [this, section]() -> QWidget* {
                 queueAndOpenCleanup({"track_01.mp3"});
                 // The queue's screen, or the chart's when the queue's is the one shown.
                 if (section == AppSection::cleanup) {
                     model->setSection(AppSection::explore);
                     settleViews();
                     if (QWidget* from = chart())
                         from->setFocus(Qt::TabFocusReason);
                 } else {
                     shown<CleanupView>()->queueList()->setFocus(Qt::TabFocusReason);
                 }
                 model->setSection(section);
                 settleViews();
                 runAll();
                 if (section == AppSection::explore)
                     return chart();
                 if (section == AppSection::cleanup)
                     return shown<CleanupView>()->queueList();
                 const auto* landing = dynamic_cast<KeyboardLanding*>(content().sectionView());
                 return landing ? landing->keyboardLanding() : nullptr;
             }});
    }
    const auto reviewCleanup = [this] {
        content().sidebar()->homeButton()->setFocus(Qt::TabFocusReason);
        window->commands()->action(QStringLiteral("Review Cleanup"))->trigger();
        settle();
    };
    // The review of `item`, selected in `view`, asked for `from` there and cancelled: back in that view.
    const auto reviewCancelled = [this](StorageView view, const char* item, ReviewFrom from) {
        return [this, view, item, from]() -> QWidget* {
            QWidget* shownView = showSelected(view, item);
            cancelReview(from, shownView);
            return shownView;
        };
    };
    landings.insert(
        landings.end(),
        {
            {"Review Cleanup with a queue",
             [&, this]() -> QWidget* {
                 queueAndOpenCleanup({"track_01.mp3", "track_02.mp3"});
                 model->setSection(AppSection::explore);
                 settleViews();
                 reviewCleanup();
                 return shown<CleanupView>()->queueList();
             }},
            {"Review Cleanup with nothing queued",
             [&, this]() -> QWidget* {
                 reviewCleanup();
                 return shown<CleanupView>()->browseButton();
             }},
            {"a scan's end",
             [this]() -> QWidget* {
                 folder.makeFile("home/Downloads/track_01.mp3", std::string(4000, 'x'));
                 scanAFolderFromTheKeyboard(home);
                 settleViews();
                 return chart();
             }},
            {"a cleanup run's end",
             [this]() -> QWidget* {
                 return trash({"track_01.mp3", "track_02.mp3"}).trashList();
             }},
            {"a review cancelled",
             [this]() -> QWidget* {
                 CleanupView& view = queueAndOpenCleanup({"track_01.mp3"});
                 view.moveButton()->setFocus(Qt::TabFocusReason);
                 QTest::keyClick(view.moveButton(), Qt::Key_Space);
                 runAll();
                 auto* sheet = qobject_cast<CleanupReviewSheet*>(content().reviewSheet());
                 EXPECT_NE(sheet, nullptr);
                 if (sheet) {
                     QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet,
                                     Qt::Key_Escape);
                     runAll();
                 }
                 activateAgain();
                 return shown<CleanupView>()->queueList();
             }},
            {"a refused run's alert closed",
             [this]() -> QWidget* {
                 // Queued while the state cannot be saved: the run that would move it is refused.
                 *m_refuseSaves = true;
                 queueAndOpenCleanup({"track_01.mp3"});
                 finishStateWork();
                 if (model->error())
                     closeAlertFromTheKeyboard();
                 confirmFromTheKeyboard(*shown<CleanupView>());
                 finishStateWork();
                 runAll();
                 *m_refuseSaves = false;
                 EXPECT_TRUE(model->error() &&
                             model->error()->startsWith(QStringLiteral("Nothing was moved to Trash")));
                 closeAlertFromTheKeyboard();
                 return shown<CleanupView>()->queueList();
             }},
            {"a failed restore's alert closed",
             [this]() -> QWidget* {
                 trash({"track_01.mp3", "track_02.mp3"});
                 const std::string original = model->receipts().front().originalPath;
                 std::ofstream(original) << "in the way";
                 restoreFromTheKeyboard(0);
                 EXPECT_TRUE(model->error().has_value());
                 closeAlertFromTheKeyboard();
                 // Out of the way again: a Restore pressed now would go through.
                 std::filesystem::remove(original);
                 return shown<CleanupView>()->trashList();
             }},
            {"a duplicate search's end",
             [this]() -> QWidget* {
                 folder.makeFile("dups/a.bin", std::string(1000, 'a'));
                 folder.makeFile("dups/b.bin", std::string(1000, 'a'));
                 finishScan(folder.makeDir("dups"));
                 model->setDuplicateMinimumMB(0);
                 auto& view = showSection<DuplicatesView>(AppSection::duplicates);
                 view.currentScanButton()->setFocus(Qt::TabFocusReason);
                 QTest::keyClick(view.currentScanButton(), Qt::Key_Space);
                 runAll();
                 return view.cards().isEmpty() ? nullptr : view.cards().front();
             }},
            {"a queued row removed by its button",
             [this]() -> QWidget* {
                 CleanupQueueList& queue =
                     *queueAndOpenCleanup({"track_01.mp3", "track_02.mp3", "track_03.mp3"}).queueList();
                 queue.setFocus(Qt::TabFocusReason);
                 arrowTo(queue, 1, CleanupQueueList::removeTarget);
                 QTest::keyClick(&queue, Qt::Key_Space);
                 finishStateWork();
                 EXPECT_EQ(model->queue().size(), 2u);
                 return &queue;
             }},
            {"the last queued row removed by its button",
             [this]() -> QWidget* {
                 CleanupView& view = queueAndOpenCleanup({"track_01.mp3"});
                 CleanupQueueList& queue = *view.queueList();
                 queue.setFocus(Qt::TabFocusReason);
                 arrowTo(queue, 0, CleanupQueueList::removeTarget);
                 QTest::keyClick(&queue, Qt::Key_Space);
                 finishStateWork();
                 EXPECT_TRUE(model->queue().empty());
                 return view.browseButton();
             }},
            {"a review from the inspector cancelled, over a chart",
             reviewCancelled(StorageView::treemap, "track_01.mp3", ReviewFrom::inspector)},
            {"a review from the inspector cancelled, over the table",
             reviewCancelled(StorageView::table, "track_01.mp3", ReviewFrom::inspector)},
            {"a review from a chart item's menu cancelled",
             reviewCancelled(StorageView::sunburst, "track_02.mp3", ReviewFrom::menuKey)},
            {"a review from a table row's menu cancelled",
             reviewCancelled(StorageView::table, "track_02.mp3", ReviewFrom::menuKey)},
            {"the saved scans shown in place of the screen the keyboard was in",
             [this]() -> QWidget* {
                 saveScansOfProjects(1);
                 settleViews();
                 if (QWidget* from = chart())
                     from->setFocus(Qt::TabFocusReason);
                 model->setSection(AppSection::snapshots);
                 settleViews();
                 runAll();
                 return shown<SnapshotsView>()->list();
             }},
            {"a saved-scan comparison's end",
             [this]() -> QWidget* {
                 saveScansOfProjects(2);
                 auto& view = showSection<SnapshotsView>(AppSection::snapshots);
                 compareTheTwoFromTheKeyboard(view);
                 EXPECT_TRUE(model->comparisonTitle());
                 return view.changes()->list();
             }},
            {"a saved scan's deletion cancelled",
             [this]() -> QWidget* {
                 saveScansOfProjects(1);
                 auto& view = showSection<SnapshotsView>(AppSection::snapshots);
                 QMessageBox* alert = askToDeleteFirstSavedScan(view);
                 EXPECT_NE(alert, nullptr);
                 if (alert)
                     QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : alert,
                                     Qt::Key_Escape);
                 runAll();
                 finishStateWork();
                 EXPECT_EQ(model->snapshots().size(), 1u);
                 return view.list();
             }},
            {"a saved scan deleted, another left",
             [this]() -> QWidget* {
                 saveScansOfProjects(2);
                 deleteFirstSavedScanFromTheKeyboard();
                 EXPECT_EQ(model->snapshots().size(), 1u);
                 return shown<SnapshotsView>()->list();
             }},
            {"the last saved scan deleted",
             [this]() -> QWidget* {
                 saveScansOfProjects(1);
                 deleteFirstSavedScanFromTheKeyboard();
                 EXPECT_TRUE(model->snapshots().empty());
                 return shown<SnapshotsView>()->list();
             }},
            {"a trashed row restored, another left",
             [this]() -> QWidget* {
                 CleanupView& view = trash({"track_01.mp3", "track_02.mp3"});
                 restoreFromTheKeyboard(1);
                 EXPECT_EQ(model->receipts().size(), 1u);
                 return view.trashList();
             }},
            {"the last trashed row restored, an item still queued",
             [this]() -> QWidget* {
                 trash({"track_01.mp3"});
                 folder.makeFile("home/Downloads/notes.txt", std::string(3000, 'x'));
                 finishScan(home + "/Downloads");
                 model->stage({*model->scan()->nodes.node(home + "/Downloads/notes.txt")}, nullptr, "Test");
                 runAll();
                 showSection<CleanupView>(AppSection::cleanup);
                 restoreFromTheKeyboard(0);
                 EXPECT_TRUE(model->receipts().empty());
                 return shown<CleanupView>()->queueList();
             }},
        });
    for (const Landing& landing : landings) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
            const std::string where = landing.name + (key == Qt::Key_Return ? ", Return" : ", Space");
            SCOPED_TRACE(where);
            // A case whose making failed is left, and the next one tried.
            const bool failedBefore = HasFatalFailure();
            startAgain();
            QWidget* expected = landing.make();
            activateAgain();
            if (HasFatalFailure() && !failedBefore)
                continue;
            EXPECT_NE(expected, nullptr);
            expectKeyboardOn(expected, where);
            QWidget* place = keyboardPlace();
            if (!place)
                continue;
            const Footprint before = footprint();
            // Named before the key, which may take the control away.
            const std::string placeName = ::testing::PrintToString(place);
            QTest::keyClick(place, key);
            runAll();
            finishStateWork();
            // A choice's list that Space opened (the duplicate search's size) changes nothing.
            while (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
            EXPECT_EQ(footprint(), before) << "after the key on " << placeName;
        }
    }
}

// A review of one item asked for and cancelled: the keyboard is on that item in the explorer's chart or
// list, which draws its ring there, and the item is the one chosen (a right click chooses nothing by
// itself); never on the inspector's "Move to Trash…", which would ask again.
TEST_F(LandingKeyTest, ACancelledReviewLeavesTheKeyboardOnItsItemWithItsRingShown) {
    showWindow();
    struct Case {
        const char* name;
        StorageView view;
        ReviewFrom from;
        // The item the review is for; track_01.mp3 is the one selected before.
        std::string item;
    };
    for (const Case& c : {Case{"inspector", StorageView::treemap, ReviewFrom::inspector, "track_01.mp3"},
                          Case{"right-click", StorageView::treemap, ReviewFrom::rightClick, "track_02.mp3"},
                          Case{"table-menu", StorageView::table, ReviewFrom::menuKey, "track_01.mp3"}}) {
        for (const bool dark : {false, true}) {
            const QString picture = QStringLiteral("keyboard-after-cancelled-review-") +
                                    QString::fromUtf8(c.name) + (dark ? "-dark" : "-light");
            SCOPED_TRACE(picture.toStdString());
            startAgain();
            model->setDark(dark);
            settle();
            cancelReview(c.from, showSelected(c.view, "track_01.mp3"), c.item);
            if (HasFatalFailure())
                return;
            QWidget* list = chart();
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(keyboardPlace(), list) << focusName();
            EXPECT_EQ(model->selection(), home + "/Downloads/" + c.item);
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(list);
            QAccessibleInterface* item = element ? element->focusChild() : nullptr;
            ASSERT_NE(item, nullptr);
            EXPECT_TRUE(item->text(QAccessible::Name).startsWith(QString::fromStdString(c.item)))
                << item->text(QAccessible::Name).toStdString();
            // The ring: what changes when the keyboard leaves the list, on the item.
            const QImage with = window->grab().toImage();
            savePicture(with, picture);
            list->clearFocus();
            settle();
            const FocusChange ring = focusChange(window->grab().toImage(), with);
            EXPECT_TRUE(ring.thickEnough()) << ring.changed << " of " << ring.needed << " pixels changed";
            EXPECT_GE(ring.contrast, 3.0);
            // Round the item's mark in a chart; round the item's whole row in the table, whose item is the
            // row's first cell.
            const std::optional<QRect> shown = itemRect(*list, c.item);
            ASSERT_TRUE(shown.has_value());
            const QRect around = qobject_cast<GraphView*>(list)
                                     ? *shown
                                     : QRect(list->mapTo(window.get(), QPoint(0, 0)).x(), shown->y(),
                                             list->width(), shown->height());
            EXPECT_TRUE(around.adjusted(-8, -8, 8, 8).contains(ring.extent))
                << "the ring's extent is not round the item";
        }
    }
}

// With no saved scans the Snapshots screen puts the keyboard on its saved-scans list, which shows the empty
// state, draws its ring round it and tells a reader it is empty; never on a heading button.
TEST_F(LandingKeyTest, TheSnapshotsScreenWithNoSavedScansLandsOnItsEmptyListWithItsRingShown) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        startAgain();
        model->setDark(dark);
        model->setSnapshotsEnabled(true);
        settle();
        folder.makeFile("home/Downloads/track_01.mp3", std::string(4000, 'x'));
        finishScan(home + "/Downloads");
        settleViews();
        ASSERT_NE(chart(), nullptr);
        chart()->setFocus(Qt::TabFocusReason);
        model->setSection(AppSection::snapshots);
        settleViews();
        runAll();
        auto* view = shown<SnapshotsView>();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(model->snapshots().empty());
        RowListView& list = *view->list();
        EXPECT_EQ(keyboardPlace(), &list) << focusName();
        EXPECT_TRUE(list.isVisible());
        EXPECT_TRUE(view->emptyPanel()->isVisible());
        EXPECT_EQ(view->emptyPanel()->title(), QStringLiteral("No saved scans"));
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&list);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Saved scans"));
        EXPECT_EQ(element->text(QAccessible::Description),
                  QStringLiteral("No saved scans. Save a scan, then compare it with a later scan."));
        const QImage with = window->grab().toImage();
        savePicture(with, QStringLiteral("keyboard-on-empty-saved-scans-") + (dark ? "dark" : "light"));
        list.clearFocus();
        settle();
        const FocusChange ring = focusChange(window->grab().toImage(), with);
        EXPECT_TRUE(ring.thickEnough()) << ring.changed << " of " << ring.needed << " pixels changed";
        EXPECT_GE(ring.contrast, 3.0);
        const QRect panel(view->emptyPanel()->mapTo(window.get(), QPoint(0, 0)), view->emptyPanel()->size());
        EXPECT_TRUE(ring.extent.contains(panel)) << "the ring is not round the empty state";
        // A saved scan: the empty state goes, and the list shows its row.
        model->saveSnapshot();
        runAll();
        finishStateWork();
        ASSERT_EQ(model->snapshots().size(), 1u);
        EXPECT_FALSE(view->emptyPanel()->isVisible());
        EXPECT_TRUE(list.accessibleDescription().isEmpty());
        EXPECT_GT(dynamic_cast<AccessibleItems&>(list).accessibleItemCount(), 0);
    }
}

// The last row of "Recently trashed" restored from the keyboard: the keyboard rests on the row left, and its
// ring is drawn there.
TEST_F(LandingKeyTest, RestoringTheLastTrashedRowLeavesTheRingOnTheRowLeft) {
    showWindow();
    CleanupView& view = trash({"installer.iso", "old.zip"});
    ASSERT_EQ(model->receipts().size(), 2u);
    CleanupHistoryList& trashed = *view.trashList();
    restoreFromTheKeyboard(1);
    ASSERT_EQ(model->receipts().size(), 1u);
    activateAgain();
    ASSERT_EQ(keyboardPlace(), &trashed);
    const QImage with = trashed.grab().toImage();
    savePicture(with.scaled(with.size() * 2), QStringLiteral("keyboard-after-last-restore"));
    trashed.clearFocus();
    settle();
    const FocusChange ring = focusChange(trashed.grab().toImage(), with);
    EXPECT_TRUE(ring.thickEnough()) << ring.changed << " of " << ring.needed << " pixels changed";
    EXPECT_GE(ring.contrast, 3.0);
    const QRect item = trashed.layoutOf(0, trashed.rowRect(0)).item;
    const auto text = [](const QRect& rect) {
        return QStringLiteral("%1×%2 at %3,%4")
            .arg(rect.width())
            .arg(rect.height())
            .arg(rect.x())
            .arg(rect.y())
            .toStdString();
    };
    EXPECT_TRUE(item.contains(ring.extent))
        << "the ring in " << text(ring.extent) << ", the row's item " << text(item);
}

// ---- Where the keyboard is after a theme change ----

// A theme change builds the window's content anew; the keyboard goes back to the control it was on, whether
// the change came from the settings window or from the top bar's menu, opened by the keyboard or the mouse.
class ThemeKeyboardTest : public JobEndKeyboardTest {
protected:
    // Changes the appearance from the settings window, as the keyboard does: Space on "Dark appearance" or
    // Down on "Color theme", then Escape.
    void changeInSettings(bool picker) {
        window->openSettings();
        SettingsWindow* settings = window->settingsWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(settings));
        QWidget* control = picker ? static_cast<QWidget*>(settings->themePicker())
                                  : static_cast<QWidget*>(settings->darkToggle());
        control->setFocus(Qt::TabFocusReason);
        QTest::keyClick(control, picker ? Qt::Key_Down : Qt::Key_Space);
        settle();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        settle();
        ASSERT_FALSE(settings->isVisible());
        activateAgain();
    }

    // Chooses the next theme in the top bar's menu, opened by Space on its button or by a click.
    void changeInTheMenu(bool keyboard) {
        QToolButton* button = content().topBar()->themeButton();
        QMenu* menu = content().topBar()->themeMenu();
        if (keyboard) {
            button->setFocus(Qt::TabFocusReason);
            QTest::keyClick(button, Qt::Key_Space);
        } else {
            QTest::mouseClick(button, Qt::LeftButton);
        }
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        QAction* next = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->isCheckable() && !action->isChecked() && action->data().isValid()) {
                next = action;
                break;
            }
        }
        ASSERT_NE(next, nullptr);
        menu->setActiveAction(next);
        QTest::keyClick(menu, Qt::Key_Return);
        settle();
    }
};

TEST_F(ThemeKeyboardTest, AThemeChangeLeavesTheKeyboardWhereItWas) {
    folder.makeFile("home/Documents/report.pdf", std::string(6000, 'x'));
    folder.makeFile("home/Music/song.mp3", std::string(9000, 'x'));
    folder.makeFile("home/Music/tune.mp3", std::string(4000, 'x'));
    showWindow();
    finishScan(home);
    settleViews();
    struct Place {
        const char* name;
        // The control in the content shown now.
        std::function<QWidget*()> control;
    };
    const auto chart = [this]() -> QWidget* {
        auto* explore = shown<ExploreView>();
        return explore ? KeyboardLanding::firstList(explore->body()) : nullptr;
    };
    const std::vector<Place> places{
        {"the chart", chart},
        {"the sidebar's Home",
         [this] {
             return static_cast<QWidget*>(content().sidebar()->homeButton());
         }},
        {"the top bar's size mode",
         [this] {
             return static_cast<QWidget*>(content().topBar()->sizeModeButton());
         }},
    };
    struct Change {
        const char* name;
        std::function<void()> change;
        // The menu opened by the keyboard is opened from its own button, which keeps the keyboard.
        bool onThemeButton = false;
    };
    const std::vector<Change> changes{
        {"Dark appearance in the settings",
         [this] {
             changeInSettings(false);
         }},
        {"Color theme in the settings",
         [this] {
             changeInSettings(true);
         }},
        {"the top bar's menu, clicked",
         [this] {
             changeInTheMenu(false);
         }},
        {"the top bar's menu, from the keyboard", [this] { changeInTheMenu(true); }, true},
        // The content is built twice before the first new one is shown.
        {"two changes at once",
         [this] {
             model->setDark(!model->dark());
             model->setTheme(model->theme() == AppTheme::sage ? AppTheme::mist : AppTheme::sage);
             settle();
         }},
    };
    for (std::size_t p = 0; p < places.size(); ++p) {
        const Place& place = places[p];
        for (std::size_t c = 0; c < changes.size(); ++c) {
            const Change& change = changes[c];
            SCOPED_TRACE(std::string(place.name) + ", " + change.name);
            QWidget* before = place.control();
            ASSERT_NE(before, nullptr);
            before->setFocus(Qt::TabFocusReason);
            // On the chart, an item of its own: the second, from the keyboard.
            if (before == chart()) {
                QTest::keyClick(before, Qt::Key_Down);
                settleViews();
            }
            const std::optional<std::string> selection = model->selection();
            const QPointer<ContentView> old = &content();
            change.change();
            settleViews();
            ASSERT_NE(&content(), old.data()) << "the content was not built anew";
            ASSERT_EQ(QApplication::activeWindow(), window.get());
            QWidget* expected = change.onThemeButton
                                    ? static_cast<QWidget*>(content().topBar()->themeButton())
                                    : place.control();
            ASSERT_NE(expected, nullptr);
            EXPECT_EQ(QApplication::focusWidget(), expected) << focusName();
            EXPECT_EQ(model->selection(), selection);
            if (auto* items = dynamic_cast<AccessibleItems*>(expected); items && expected == chart()) {
                EXPECT_GE(items->focusedAccessibleItem(), 0) << "the chart's item is its selection";
            }
            savePicture(*window, QStringLiteral("keyboard-after-theme-change-%1-%2").arg(p).arg(c));
        }
    }
}

TEST_F(KeyboardPlaceTest, SettingsOpenWithTheKeyboardOnTheirFirstControl) {
    showWindow();
    window->openSettings();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->settingsWindow()));
    settle();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->window(), window->settingsWindow());
    auto* first = qobject_cast<QCheckBox*>(focus);
    ASSERT_NE(first, nullptr) << focusName();
    EXPECT_EQ(first->text(), QStringLiteral("Dark appearance"));
}

} // namespace
} // namespace ambertrove::test
