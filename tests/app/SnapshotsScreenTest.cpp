// The Snapshots section on the real controller and store: the heading's buttons, the Before and After
// choice, the changes' filter and pages, the empty states, the deletion's confirmation and the Time
// Machine card.
#include "PaintedTexts.hpp"
#include "ScreenTestSupport.hpp"

#include "base/PathText.hpp"
#include "controller/ReadablePath.hpp"
#include "model/Formatting.hpp"
#include "screens/ChangeRowDelegate.hpp"
#include "screens/ChangesSection.hpp"
#include "screens/DisclosureGroup.hpp"
#include "screens/SnapshotIssueList.hpp"
#include "screens/SnapshotRowDelegate.hpp"
#include "screens/SnapshotsView.hpp"
#include "screens/SwitchToggle.hpp"
#include "screens/TimeMachineCard.hpp"
#include "widgets/EmptyPanel.hpp"
#include "widgets/TroveButton.hpp"
#include "widgets/ViewText.hpp"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <atomic>
#include <cerrno>
#include <set>
#include <system_error>

namespace ambertrove::test {
namespace {

// 2024-03-01 12:00 UTC, then a day and an hour and a half later.
const Date kFirstSave = Date::fromUnixSeconds(1'709'294'400);
// The second save falls 86,400 + 5,400 = 91,800 seconds after the first, so the two saved scans
// differ in both date and time in every label the tests compare.
const Date kSecondSave = Date::fromUnixSeconds(1'709'294'400 + 86'400 + 5'400);

// Fixture shared by the screen tests: it builds a controller whose store dates its saves with the
// fixed times above, pumps its jobs and events, and gives helpers to read rows, paths and the
// accessible tree of the saved-scans list.
class SnapshotsScreenTest : public ScreenTest {
protected:
    // A controller whose saved scans are dated kFirstSave, then kSecondSave.
    AppModel& start() {
        // The environment comes from ScreenTest; only its store is replaced here, so the other
        // services, including any the test set beforehand, stay as they are.
        AppEnvironment env = environment(false);
        // Held by shared_ptr so every copy of the clock lambda bumps one counter: the first call
        // yields kFirstSave, every later call kSecondSave. std::atomic lets the count be advanced
        // from any thread without a data race.
        auto saves = std::make_shared<std::atomic<int>>(0);
        // The store lives under the test folder's state/Snapshots, the same directory a later test
        // writes broken records into; ids come from Uuid::random.
        env.store =
            SnapshotStore(folder / "state/Snapshots",
                          SnapshotStore::Sources{&Uuid::random, [saves] {
                                                     return (*saves)++ == 0 ? kFirstSave : kSecondSave;
                                                 }});
        // Assigning destroys any earlier controller first; the returned reference stays valid only
        // until `model` is reset or reassigned.
        model = std::make_unique<AppModel>(std::move(env));
        return *model;
    }

    // Handles jobs and events until `done` holds (the controller may do some work on threads of its own).
    bool waitUntil(const std::function<bool()>& done) {
        // The clock bounds the wait to 5000 ms; on timeout the function returns false so the
        // caller's ASSERT_TRUE fails instead of hanging the run.
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > 5000)
                return false;
            // Jobs of the test's runner, and what the controller's state thread hands back through it.
            if (runner) {
                // runAll executes queued jobs before deliver hands their results back, so a job
                // queued in this pass can report back in the same pass.
                runner->runAll();
                runner->deliver();
            }
            // At most 10 ms of event handling per loop, so `done` is polled again often.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        // Once `done` holds, pending layout and repaint work is flushed so the widgets checked
        // next show the new state.
        settle();
        return true;
    }

    // Scans the tree, saves it, grows one file and adds another, scans and saves again: two saved scans
    // of one root, newest first in the catalog.
    std::string twoSavedScans() {
        // makeTree builds the folder tree whose files the scan and the later size changes act on.
        const std::string root = makeTree();
        start();
        // Snapshots are enabled before the first scan, since the save that follows needs the
        // setting on.
        model->setSnapshotsEnabled(true);
        finishScan(root);
        // saveSnapshot only queues the save; runAll runs it, and finishStateWork waits for the
        // catalog to be read again so snapshots() lists the new record.
        model->saveSnapshot();
        runner->runAll();
        // The catalog is read again on the controller's state thread.
        finishStateWork();
        // big.bin grows to 400,000 bytes and new.txt lands in docs, so exactly two direct children
        // of the root change between the saves: big.bin and docs.
        folder.makeFileOfSize("tree/big.bin", 400000);
        folder.makeFileOfSize("tree/docs/new.txt", 7000);
        finishScan(root);
        model->saveSnapshot();
        runner->runAll();
        finishStateWork();
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value; the tests still index snapshots()[1] afterwards.
        EXPECT_EQ(model->snapshots().size(), 2u);
        return root;
    }

    [[nodiscard]] static QString selection(const SnapshotsView& view, int row) {
        // The label of a row's select button: "Select Before", "Select After" or "BEFORE",
        // depending on the controller's Before.
        return view.list()->button(row, SnapshotRowDelegate::select)->label;
    }

    // The paths of the changes listed, in order.
    [[nodiscard]] std::vector<std::string> listedPaths(const ChangesSection& section) const {
        // rows() holds indexes into model->changes() in listed order; only the first shownRows()
        // of them are on screen, so only those paths are collected.
        std::vector<std::string> paths;
        for (int row = 0; row < section.shownRows(); ++row)
            paths.push_back(model->changes()[section.rows()[std::size_t(row)]].path);
        return paths;
    }

    // The list of saved scans laid out, as a reader finds it.
    [[nodiscard]] static QAccessibleInterface* readerOf(RowListView& list) {
        // Laying out the items first gives each row and button its rectangle before the accessible
        // tree is read.
        list.doItemsLayout();
        return QAccessible::queryAccessibleInterface(&list);
    }
};

TEST_F(SnapshotsScreenTest, SelectBeforeThenSelectAfterComparesAndKeepsTheBefore) {
    const std::string root = twoSavedScans();
    SnapshotsView* view = enter<SnapshotsView>(AppSection::snapshots);
    ASSERT_NE(view, nullptr);
    // The catalog is newest first, so index 0 holds the scan dated kSecondSave.
    const SnapshotRecord newer = model->snapshots()[0];
    const SnapshotRecord older = model->snapshots()[1];
    EXPECT_EQ(newer.createdAt, kSecondSave);
    // With no Before yet, both rows offer to become it, and neither the hint nor the changes
    // section is shown.
    EXPECT_EQ(selection(*view, 0), QStringLiteral("Select Before"));
    EXPECT_EQ(selection(*view, 1), QStringLiteral("Select Before"));
    EXPECT_FALSE(view->beforeHint()->isVisible());
    EXPECT_FALSE(view->changes()->isVisible());

    // "Compare with Before" needs a Before, and another record than it.
    ASSERT_TRUE(clickButton(*view->list(), 1, SnapshotRowDelegate::menu));
    ASSERT_TRUE(view->rowMenu());
    // The row's menu has two actions; the second, comparing with the Before, stays disabled while
    // there is no Before.
    EXPECT_EQ(view->rowMenu()->actions().size(), 2);
    EXPECT_EQ(view->rowMenu()->actions()[0]->text(), QStringLiteral("Use as Before"));
    EXPECT_FALSE(view->rowMenu()->actions()[1]->isEnabled());
    // Closed before the next click so each check opens a fresh menu.
    view->rowMenu()->close();

    // The older row becomes the Before; picking it starts no comparison.
    ASSERT_TRUE(clickButton(*view->list(), 1, SnapshotRowDelegate::select));
    ASSERT_TRUE(model->beforeSnapshot());
    EXPECT_EQ(model->beforeSnapshot()->id, older.id);
    EXPECT_EQ(selection(*view, 1), QStringLiteral("BEFORE"));
    // Only the other row now offers "Select After"; the Before's own row reads "BEFORE".
    EXPECT_EQ(selection(*view, 0), QStringLiteral("Select After"));
    EXPECT_TRUE(view->beforeHint()->isVisible());
    // The hint names the Before by its title, "tree", and by the time of the first save.
    EXPECT_EQ(view->beforeHint()->text(),
              QStringLiteral("Before snapshot: tree · 3/1/2024, 12:00 PM. Choose Compare "
                             "with Before on another snapshot."));
    ASSERT_TRUE(clickButton(*view->list(), 1, SnapshotRowDelegate::menu));
    // The compare action is disabled on the Before's own row and enabled on any other, so a scan
    // is never compared with itself.
    EXPECT_FALSE(view->rowMenu()->actions()[1]->isEnabled()) << "on the Before's own row";
    view->rowMenu()->close();
    ASSERT_TRUE(clickButton(*view->list(), 0, SnapshotRowDelegate::menu));
    EXPECT_TRUE(view->rowMenu()->actions()[1]->isEnabled());
    view->rowMenu()->close();

    // Pressing "BEFORE" again changes nothing and starts nothing.
    ASSERT_TRUE(clickButton(*view->list(), 1, SnapshotRowDelegate::select));
    EXPECT_FALSE(model->snapshotBusy());
    EXPECT_EQ(model->beforeSnapshot()->id, older.id);

    // "Select After" compares the Before with this one.
    ASSERT_TRUE(clickButton(*view->list(), 0, SnapshotRowDelegate::select));
    EXPECT_TRUE(model->snapshotBusy());
    EXPECT_TRUE(view->busyRow()->isVisible());
    EXPECT_EQ(view->busyLabel()->text(), QStringLiteral("Comparing snapshots…"));
    EXPECT_FALSE(view->list()->button(0, SnapshotRowDelegate::select)->enabled) << "busy";
    runner->runAll();
    settle();
    EXPECT_FALSE(view->busyRow()->isVisible());
    // The Before survives the comparison, so another After can be chosen without choosing it
    // again.
    EXPECT_EQ(model->beforeSnapshot()->id, older.id);
    ASSERT_TRUE(view->changes()->isVisible());
    EXPECT_EQ(view->changes()->comparisonLabel()->text(), *model->comparisonTitle());
    // Top level only: the direct children of the root that changed.
    EXPECT_EQ(listedPaths(*view->changes()), (std::vector<std::string>{root + "/big.bin", root + "/docs"}));
    // The note names the measure in use, allocated bytes by default, and warns that parent rows
    // already include their children's changes.
    EXPECT_EQ(
        view->changes()->noteLabel()->text(),
        QStringLiteral("Allocated bytes. Parent rows include child changes; do not add all rows together."));
    // Switching to logical sizes rewrites the note at once; the setting is switched back so the
    // pictures below use allocated bytes.
    model->setLogical(true);
    EXPECT_TRUE(view->changes()->noteLabel()->text().startsWith(QStringLiteral("Logical bytes.")));
    model->setLogical(false);

    // With every level listed, all changes of the comparison get a row, not only the root's direct
    // children.
    view->changes()->setTopLevelOnly(false);
    EXPECT_EQ(view->changes()->list()->model()->rowCount(), int(model->changes().size()));
    view->changes()->setTopLevelOnly(true);

    // The screen is built anew for each appearance, so the lambda looks the view up again through
    // shown() instead of using `view`, which by then may be gone.
    saveBothAppearances(QStringLiteral("screen-snapshots"), [this] {
        if (auto* v = shown<SnapshotsView>())
            v->changes()->setTopLevelOnly(false);
    });
}

TEST(ChangesFilter, AChangeIsListedWhenItPassesTheMinimumTheTopLevelAndTheNameFilter) {
    // Sizes are before and after in bytes. With root /Users/a, rows 0, 3 and 4 are direct
    // children; row 1 is a grandchild, row 2 is the root itself, and row 5 only shares the root's
    // text as a prefix.
    const std::vector<SnapshotChange> changes = {
        {"/Users/a/b", 5'000'000, 16'000'000, "Changed"},   // 0: grows 11 MB
        {"/Users/a/b/c", 16'000'000, 5'000'000, "Changed"}, // 1: shrinks 11 MB, one level deeper
        {"/Users/a", 1'000, 2'000, "Changed"},              // 2: the root itself
        {"/Users/a/Photos", 0, 200'000'000, "Added"},       // 3
        {"/Users/a/old", 3'000'000, 0, "Removed"},          // 4
        {"/Users/ab", 0, 1, "Added"},                       // 5: beside the root, not in it
    };
    using Filter = ChangesSection::Filter;
    // Filter fields in order: the minimum change in bytes, whether only the root's direct children
    // are listed, the root, and the name filter.
    const std::string root = "/Users/a";
    struct Case {
        const char* name;
        Filter filter;
        std::vector<std::uint32_t> rows;
    };
    // Worked cases: at 10 MB, rows 0 and 1 pass with 11 MB each way and row 3 with 200 MB, while
    // row 4's 3 MB does not; "/B/" matches /Users/a/b/c in any case but not /Users/a/b, which has
    // no slash after its b.
    const std::vector<Case> cases = {
        {"top level", {0, true, root, {}}, {0, 3, 4}},
        {"everything", {0, false, root, {}}, {0, 1, 2, 3, 4, 5}},
        {"no root", {0, true, std::nullopt, {}}, {}},
        {"no root, all levels", {0, false, std::nullopt, {}}, {0, 1, 2, 3, 4, 5}},
        {"10 MB either way", {10'000'000, false, root, {}}, {0, 1, 3}},
        {"100 MB", {100'000'000, false, root, {}}, {3}},
        {"1 GB", {1'000'000'000, false, root, {}}, {}},
        {"a folder in the middle of paths", {0, false, root, QStringLiteral("/B/")}, {1}},
        {"any case", {0, true, root, QStringLiteral("photos")}, {3}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChangesSection::filtered(changes, c.filter), c.rows) << c.name;
    // The parent of a name at the top of the tree is "/" itself.
    EXPECT_EQ(ChangesSection::parentOf("/x"), "/");
    EXPECT_EQ(ChangesSection::parentOf("/Users/a/b"), "/Users/a");

    EXPECT_EQ(ChangeRowDelegate::deltaText(changes[0]), QStringLiteral("+11 MB"));
    // A shrink is signed with QChar 0x2212 rather than '-', and the sizes read before → after.
    EXPECT_EQ(ChangeRowDelegate::deltaText(changes[1]), QString(QChar(0x2212)) + QStringLiteral("11 MB"));
    EXPECT_EQ(ChangeRowDelegate::sizesText(changes[1]), QStringLiteral("16 MB → 5 MB"));
    // INT64_MIN minus INT64_MAX does not fit in int64; the check holds only that the text still
    // begins with the shrink sign.
    const SnapshotChange extreme{"/x", INT64_MAX, INT64_MIN, "Changed"};
    EXPECT_TRUE(ChangeRowDelegate::deltaText(extreme).startsWith(QChar(0x2212)));
}

TEST_F(SnapshotsScreenTest, ChangesAreListedThreeHundredAtATime) {
    start();
    const std::string root = "/data";
    std::vector<SnapshotChange> changes;
    // 650 added changes with distinct sizes 1000 − i; the first 200 carry "-kept" in their path so
    // a name filter can pick exactly them.
    for (int i = 0; i < 650; ++i)
        changes.push_back(
            {root + "/item" + std::to_string(i) + (i < 200 ? "-kept" : ""), 0, 1000 - i, "Added"});
    model->setChanges(changes);
    model->setComparisonRoot(root);
    model->setComparisonTitle(QStringLiteral("a → b"));
    SnapshotsView* view = enter<SnapshotsView>(AppSection::snapshots);
    ASSERT_NE(view, nullptr);
    ChangesSection& section = *view->changes();
    EXPECT_EQ(section.rows().size(), 650u);
    // Pages of 300: the first shows 300 rows, one click shows 600, the next all 650, after which
    // the button hides.
    EXPECT_EQ(section.list()->model()->rowCount(), 300);
    EXPECT_TRUE(section.moreButton()->isVisible());
    EXPECT_EQ(section.moreButton()->label(), QStringLiteral("Show 300 more changes"));
    EXPECT_FALSE(section.noChangesLabel()->isVisible());
    QTest::mouseClick(section.moreButton(), Qt::LeftButton);
    EXPECT_EQ(section.list()->model()->rowCount(), 600);
    EXPECT_TRUE(section.moreButton()->isVisible());
    QTest::mouseClick(section.moreButton(), Qt::LeftButton);
    EXPECT_EQ(section.list()->model()->rowCount(), 650);
    EXPECT_FALSE(section.moreButton()->isVisible());
    // The list is as tall as its rows, so the surrounding scroll area does the scrolling and the
    // list shows no scroll bar of its own.
    EXPECT_EQ(section.list()->height(), section.list()->contentHeight()) << "as tall as its rows";

    // The filter matches "-kept" in any case, giving 200 rows; the limit, raised twice to 900, is
    // kept rather than reset.
    model->setFilter(QStringLiteral("KEPT"));
    EXPECT_EQ(section.list()->model()->rowCount(), 200);
    EXPECT_FALSE(section.moreButton()->isVisible());
    EXPECT_EQ(section.changeLimit(), 900) << "a narrower filter keeps the limit";

    // When no change passes, the list and the button hide and the empty label shows in their
    // place.
    model->setFilter(QStringLiteral("nothing"));
    EXPECT_FALSE(section.list()->isVisible());
    EXPECT_FALSE(section.moreButton()->isVisible());
    EXPECT_TRUE(section.noChangesLabel()->isVisible());
    EXPECT_EQ(section.noChangesLabel()->text(), QStringLiteral("No size changes in this view."));
    model->setFilter(QString());

    // The picker's choices, in order.
    QStringList minimums;
    for (int i = 0; i < section.minimumPicker()->count(); ++i)
        minimums.push_back(section.minimumPicker()->itemText(i));
    EXPECT_EQ(minimums, (QStringList{QStringLiteral("All changes"), QStringLiteral("10 MB"),
                                     QStringLiteral("100 MB"), QStringLiteral("1 GB")}));
    // activated(1) is emitted directly, as a user's choice in the picker would emit it; every
    // change here is at most 1000 bytes, so a 10 MB minimum leaves none.
    section.minimumPicker()->activated(1);
    EXPECT_EQ(section.minimumChange(), 10'000'000);
    EXPECT_TRUE(section.noChangesLabel()->isVisible());
}

TEST_F(SnapshotsScreenTest, TheScreensOwnStateStartsAfreshWhileTheControllersStays) {
    start();
    std::vector<SnapshotChange> changes;
    // Each of the 700 changes adds 20 MB, so a 10 MB minimum keeps all of them and the row count
    // depends only on the limit.
    for (int i = 0; i < 700; ++i)
        changes.push_back({"/data/f" + std::to_string(i), 0, 20'000'000, "Added"});
    model->setChanges(changes);
    model->setComparisonRoot("/data");
    model->setComparisonTitle(QStringLiteral("a → b"));
    SnapshotsView* view = enter<SnapshotsView>(AppSection::snapshots);
    ASSERT_NE(view, nullptr);
    view->changes()->showMore();
    view->changes()->setTopLevelOnly(false);
    view->changes()->setMinimumChange(10'000'000);
    // One showMore raises the limit from 300 to 600.
    EXPECT_EQ(view->changes()->changeLimit(), 600);
    // Leaving the section drops the screen; entering again builds a new view with the default
    // limit, top-level toggle and minimum.
    model->setSection(AppSection::explore);
    settle();
    view = enter<SnapshotsView>(AppSection::snapshots);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->changes()->changeLimit(), 300);
    EXPECT_TRUE(view->changes()->topLevelOnly());
    EXPECT_TRUE(view->changes()->topLevelToggle()->isChecked());
    EXPECT_EQ(view->changes()->minimumChange(), 0);
    EXPECT_EQ(view->changes()->minimumPicker()->currentIndex(), 0);
    EXPECT_EQ(view->changes()->list()->model()->rowCount(), 300);
    // The comparison's 700 changes are kept by the controller across the rebuild.
    EXPECT_EQ(model->changes().size(), 700u) << "the comparison is the controller's";
}

TEST(SnapshotsTexts, TheEmptyStateAndTheUnavailableScansAreNamedByWhatThereIs) {
    struct Case {
        bool issues;
        bool enabled;
        const char* title;
        const char* subtitle;
    };
    // The title depends only on whether some records are unreadable, the subtitle only on whether
    // snapshots are enabled.
    const std::vector<Case> cases = {
        {false, true, "No saved scans", "Save a scan, then compare it with a later scan."},
        {false, false, "No saved scans", "Enable snapshots to save scans for comparison."},
        {true, true, "No available snapshots", "Save a scan, then compare it with a later scan."},
        {true, false, "No available snapshots", "Enable snapshots to save scans for comparison."},
    };
    for (const Case& c : cases) {
        const SnapshotsView::EmptyTexts texts = SnapshotsView::emptyTexts(c.issues, c.enabled);
        EXPECT_EQ(texts.title, QString::fromUtf8(c.title));
        EXPECT_EQ(texts.subtitle, QString::fromUtf8(c.subtitle));
    }
    // The issues title agrees with the count: singular for 1, plural for 2.
    EXPECT_EQ(SnapshotsView::issuesTitle(1), QStringLiteral("1 saved scan is unavailable"));
    EXPECT_EQ(SnapshotsView::issuesTitle(2), QStringLiteral("2 saved scans are unavailable"));
}

TEST_F(SnapshotsScreenTest, TheEmptyStatesFollowTheSettingAndTheUnreadableScans) {
    const std::string root = makeTree();
    start();
    SnapshotsView* view = enter<SnapshotsView>(AppSection::snapshots);
    ASSERT_NE(view, nullptr);
    // A fresh controller starts with snapshots disabled and no scan, so the panel asks to enable
    // them and saving and exporting are disabled.
    EXPECT_TRUE(view->emptyPanel()->isVisible());
    EXPECT_EQ(view->emptyPanel()->title(), QStringLiteral("No saved scans"));
    EXPECT_EQ(view->emptyPanel()->subtitle(),
              QStringLiteral("Enable snapshots to save scans for comparison."));
    EXPECT_FALSE(view->saveButton()->isEnabled());
    EXPECT_FALSE(view->exportButton()->isEnabled());
    EXPECT_FALSE(view->listHeader()->isVisible());
    EXPECT_FALSE(view->issuesGroup()->isVisible());

    QTest::mouseClick(view->snapshotsToggle(), Qt::LeftButton);
    EXPECT_TRUE(model->snapshotsEnabled());
    EXPECT_EQ(view->emptyPanel()->subtitle(),
              QStringLiteral("Save a scan, then compare it with a later scan."));
    // Enabling is not enough: saving needs a scan to save.
    EXPECT_FALSE(view->saveButton()->isEnabled()) << "no scan yet";
    // Finishing a scan switches the window to the explorer, so `view` is stale and the screen is
    // entered again.
    finishScan(root);
    // A scan shows the explorer; back to the screen, built afresh.
    view = enter<SnapshotsView>(AppSection::snapshots);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->saveButton()->isEnabled());
    EXPECT_TRUE(view->exportButton()->isEnabled());
    // A running scan disables saving until it ends.
    model->setScanning(true);
    EXPECT_FALSE(view->saveButton()->isEnabled());
    model->setScanning(false);

    // An unreadable record.
    folder.makeFile("state/Snapshots/broken.meta", "not a record");
    QTest::mouseClick(view->refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !model->snapshotIssues().empty(); }));
    EXPECT_TRUE(view->issuesGroup()->isVisible());
    EXPECT_EQ(view->issuesGroup()->title(), QStringLiteral("1 saved scan is unavailable"));
    // The issues group starts collapsed and with no available records the panel's title speaks of
    // available snapshots.
    EXPECT_FALSE(view->issuesGroup()->isExpanded());
    EXPECT_EQ(view->emptyPanel()->title(), QStringLiteral("No available snapshots"));
    view->issuesGroup()->setExpanded(true);
    settle();
    EXPECT_TRUE(view->issueList()->isVisible());
    // Each issue reads as its file name, a newline, then the store's message.
    EXPECT_TRUE(view->issueList()->toPlainText().startsWith(QStringLiteral("broken.meta\n")));
    EXPECT_TRUE(view->issueList()->toPlainText().endsWith(
        QString::fromStdString(model->snapshotIssues()[0].message)));
    // A second unreadable record, this time an empty JSON object; refreshing through the
    // controller updates the view just as the button does.
    folder.makeFile("state/Snapshots/broken2.meta", "{}");
    model->refreshSnapshots();
    ASSERT_TRUE(waitUntil([&] { return model->snapshotIssues().size() == 2; }));
    EXPECT_EQ(view->issuesGroup()->title(), QStringLiteral("2 saved scans are unavailable"));

    // Saving fills the list.
    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(model->snapshotBusy());
    EXPECT_FALSE(view->saveButton()->isEnabled());
    EXPECT_FALSE(view->refreshButton()->isEnabled());
    runner->runAll();
    // After the catalog reread the one readable record fills the list and the empty panel hides.
    finishStateWork();
    EXPECT_FALSE(view->emptyPanel()->isVisible());
    EXPECT_TRUE(view->listHeader()->isVisible());
    EXPECT_EQ(view->list()->model()->rowCount(), 1);
    saveBothAppearances(QStringLiteral("screen-snapshots-issues"), [this] {
        if (auto* v = shown<SnapshotsView>())
            v->issuesGroup()->setExpanded(true);
    });
}

TEST_F(SnapshotsScreenTest, TheDeletionIsConfirmedByItsButtonsAndAGoneBeforeCountsAsNone) {
    twoSavedScans();
    SnapshotsView* view = enter<SnapshotsView>(AppSection::snapshots);
    ASSERT_NE(view, nullptr);
    const SnapshotRecord older = model->snapshots()[1];
    // The older scan becomes the Before and the newer is chosen as After, so a comparison is on
    // screen before the deletion.
    ASSERT_TRUE(clickButton(*view->list(), 1, SnapshotRowDelegate::select));
    ASSERT_TRUE(clickButton(*view->list(), 0, SnapshotRowDelegate::select));
    runner->runAll();
    settle();
    ASSERT_TRUE(view->changes()->isVisible());

    ASSERT_TRUE(view->list()->button(1, SnapshotRowDelegate::remove));
    EXPECT_EQ(view->list()->button(1, SnapshotRowDelegate::remove)->toolTip,
              QStringLiteral("Delete saved snapshot"));
    // Deleting the Before's row; deleting() holds the record until the alert is answered.
    ASSERT_TRUE(clickButton(*view->list(), 1, SnapshotRowDelegate::remove));
    ASSERT_TRUE(view->deleteAlert());
    EXPECT_EQ(view->deleteAlert()->text(), QStringLiteral("Delete saved scan?"));
    EXPECT_EQ(
        view->deleteAlert()->informativeText(),
        QStringLiteral("Only Ambertrove's saved metadata is removed. Your scanned files are unaffected."));
    ASSERT_TRUE(view->deleting());
    EXPECT_EQ(view->deleting()->id, older.id);
    QPushButton* cancel = nullptr;
    QPushButton* remove = nullptr;
    // The alert's buttons are found by text, since the two roles cannot be told apart by type.
    for (QAbstractButton* button : view->deleteAlert()->buttons()) {
        if (button->text() == QStringLiteral("Cancel"))
            cancel = qobject_cast<QPushButton*>(button);
        if (button->text() == QStringLiteral("Delete snapshot"))
            remove = qobject_cast<QPushButton*>(button);
    }
    ASSERT_TRUE(cancel && remove);
    // The destructive button is neither default nor auto-default, so Return in the alert does not
    // delete.
    EXPECT_FALSE(remove->isDefault());
    EXPECT_FALSE(remove->autoDefault());
    // Cancel clears the pending record and leaves both saved scans in place.
    QTest::mouseClick(cancel, Qt::LeftButton);
    settle();
    EXPECT_FALSE(view->deleting());
    EXPECT_EQ(model->snapshots().size(), 2u);

    ASSERT_TRUE(clickButton(*view->list(), 1, SnapshotRowDelegate::remove));
    ASSERT_TRUE(view->deleteAlert());
    // Confirming queues the deletion; waitUntil pumps the jobs and the catalog reread until one
    // record remains.
    for (QAbstractButton* button : view->deleteAlert()->buttons())
        if (button->text() == QStringLiteral("Delete snapshot"))
            QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return model->snapshots().size() == 1; }));
    EXPECT_FALSE(view->deleting());
    // Deleting a scan drops the comparison on screen, and deleting the Before drops the Before as
    // well.
    EXPECT_FALSE(view->changes()->isVisible()) << "the deletion forgets the comparison";
    // The Before is gone with its saved scan: the remaining row offers to be the Before.
    EXPECT_FALSE(view->before());
    EXPECT_EQ(selection(*view, 0), QStringLiteral("Select Before"));
    EXPECT_FALSE(view->beforeHint()->isVisible());
    // With no Before left, choosing the remaining row makes it the Before instead of comparing it
    // with the deleted scan.
    ASSERT_TRUE(clickButton(*view->list(), 0, SnapshotRowDelegate::select));
    EXPECT_FALSE(model->snapshotBusy()) << "it becomes the Before, no comparison with a gone scan";
    EXPECT_EQ(model->beforeSnapshot()->id, model->snapshots()[0].id);
}

TEST_F(SnapshotsScreenTest, TheTimeMachineCardShowsTheListingsStatusAndKeepsTheNamesOfTheLastSuccess) {
    // One answer per refresh, taken from the front: a list of two names, then nullopt, which the
    // fake listing turns into a thrown error.
    auto answers = std::make_shared<std::vector<std::optional<std::vector<std::string>>>>(
        std::vector<std::optional<std::vector<std::string>>>{
            std::vector<std::string>{"com.apple.TimeMachine.2024-03-01-120000.local",
                                     "com.apple.TimeMachine.2024-03-02-120000.local"},
            std::nullopt});
    // The fake listing ignores its arguments and throws std::runtime_error, whose message the card
    // is expected to show as its status.
    services.timeMachineSnapshots = [answers](const std::string&, const TaskCancellation&) {
        std::optional<std::vector<std::string>> answer = answers->front();
        answers->erase(answers->begin());
        if (!answer)
            throw std::runtime_error("The listing timed out.");
        return *answer;
    };
    start();
    SnapshotsView* view = enter<SnapshotsView>(AppSection::snapshots);
    ASSERT_NE(view, nullptr);
    TimeMachineCard& card = *view->timeMachineCard();
    // Before any refresh the card only invites one and shows no names.
    EXPECT_EQ(card.statusLabel()->text(), QStringLiteral("Choose Refresh to list local snapshots."));
    EXPECT_FALSE(card.namesLabel()->isVisible());
    QTest::mouseClick(card.refreshButton(), Qt::LeftButton);
    // The status changes as soon as the refresh is clicked, before the listing job runs.
    EXPECT_EQ(card.statusLabel()->text(), QStringLiteral("Reading local snapshots…"));
    runner->runAll();
    settle();
    EXPECT_EQ(card.statusLabel()->text(),
              QStringLiteral("The system manages these separately from your files."));
    // Names are shown one per line, in the order the listing returned them.
    EXPECT_EQ(card.namesLabel()->text(), QStringLiteral("com.apple.TimeMachine.2024-03-01-120000.local\n"
                                                        "com.apple.TimeMachine.2024-03-02-120000.local"));
    QTest::mouseClick(card.refreshButton(), Qt::LeftButton);
    runner->runAll();
    settle();
    // A failed listing replaces the status with the error's message but keeps the names of the
    // last successful listing.
    EXPECT_EQ(card.statusLabel()->text(), QStringLiteral("The listing timed out."));
    EXPECT_TRUE(card.namesLabel()->isVisible()) << "the old names stay";
    EXPECT_TRUE(card.namesLabel()->text().startsWith(QStringLiteral("com.apple.TimeMachine.2024-03-01")));
}

TEST_F(SnapshotsScreenTest, OnThisSystemTheTimeMachineCardSaysInOneSentenceThatThereAreNoSnapshots) {
    const QString sentence =
        QStringLiteral("Local Time Machine snapshots do not exist on Linux, and this system has none.");
    // The real listing on this system, and a listing whose utility is missing injected through the seam.
    for (const bool injected : {false, true}) {
        SCOPED_TRACE(injected ? "injected" : "this system");
        // Set before start() so the controller built there sees the injected listing.
        if (injected)
            services.timeMachineSnapshots = [](const std::string&,
                                               const TaskCancellation&) -> std::vector<std::string> {
                throw std::system_error(ENOENT, std::generic_category(), "/usr/bin/tmutil");
            };
        start();
        SnapshotsView* view = enter<SnapshotsView>(AppSection::snapshots);
        ASSERT_NE(view, nullptr);
        QTest::mouseClick(view->timeMachineCard()->refreshButton(), Qt::LeftButton);
        runner->runAll();
        settle();
        EXPECT_EQ(view->timeMachineCard()->statusLabel()->text(), sentence);
        EXPECT_TRUE(model->timeMachine().isEmpty());
        // One sentence: nothing else on the card speaks of who manages snapshots.
        for (const QLabel* label : view->timeMachineCard()->findChildren<QLabel*>()) {
            EXPECT_FALSE(label->text().contains(QStringLiteral("Managed by"))) << label->text().toStdString();
            if (label != view->timeMachineCard()->statusLabel()) {
                EXPECT_FALSE(label->text().contains(QStringLiteral("macOS"))) << label->text().toStdString();
            }
        }
        // The window and controller are dropped so the next pass builds both again.
        window.reset();
        model.reset();
        settle();
    }
}

TEST_F(SnapshotsScreenTest, AReaderFindsEachSavedScanAndItsButtonsInReadingOrder) {
    twoSavedScans();
    SnapshotsView* view = enter<SnapshotsView>(AppSection::snapshots);
    ASSERT_NE(view, nullptr);
    RowListView& list = *view->list();
    // The list's accessible interface, laid out first so each child has a rectangle.
    QAccessibleInterface* canvas = readerOf(list);
    ASSERT_NE(canvas, nullptr);
    // Each row, then its buttons left to right.
    struct Case {
        int item;
        QAccessible::Role role;
        QString name;
    };
    // The row item's name is read from the model, whatever the row shows; each button's name ends
    // with the newer scan's title and time.
    const QString firstRow = list.model()->index(0, 0).data().toString();
    ASSERT_FALSE(firstRow.isEmpty());
    const QString scan = QStringLiteral(" — tree from 3/2/2024, 1:30 PM");
    const std::vector<Case> cases{{0, QAccessible::ListItem, firstRow},
                                  {1, QAccessible::Button, QStringLiteral("Select Before") + scan},
                                  {2, QAccessible::Button, QStringLiteral("Browse") + scan},
                                  {3, QAccessible::Button, QStringLiteral("Compare") + scan},
                                  {4, QAccessible::Button, QStringLiteral("More") + scan},
                                  {5, QAccessible::Button, QStringLiteral("Delete saved snapshot") + scan},
                                  {6, QAccessible::ListItem, list.model()->index(1, 0).data().toString()}};
    // Two rows of one item each plus five buttons: 2 × 6 = 12 accessible children.
    ASSERT_EQ(list.accessibleItemCount(), 12);
    for (const Case& c : cases) {
        QAccessibleInterface* item = canvas->child(c.item);
        ASSERT_NE(item, nullptr) << c.item;
        EXPECT_EQ(item->role(), c.role) << c.item;
        EXPECT_EQ(item->text(QAccessible::Name), c.name) << c.item;
    }
    const std::optional<RowButton> browse = list.button(0, SnapshotRowDelegate::browse);
    ASSERT_TRUE(browse);
    // A button's accessible rectangle is its painted rectangle mapped from the viewport to global
    // coordinates.
    EXPECT_EQ(canvas->child(2)->rect(),
              QRect(list.viewport()->mapToGlobal(browse->rect.topLeft()), browse->rect.size()));

    // Pressed by a reader, a button does what its click does: the first row becomes the Before.
    canvas->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    EXPECT_EQ(selection(*view, 0), QStringLiteral("BEFORE")) << "the row's button now says what it is";
    EXPECT_EQ(model->beforeSnapshot()->id, model->snapshots()[0].id);
    // Once selected, the button is read as "Before" with value "Selected" rather than as its
    // on-screen capitals.
    EXPECT_EQ(canvas->child(1)->text(QAccessible::Name), QStringLiteral("Before") + scan);
    EXPECT_EQ(canvas->child(1)->text(QAccessible::Value), QStringLiteral("Selected"));

    // From the keyboard: Right moves along the row's buttons, Return presses.
    view->window()->activateWindow();
    list.setFocus(Qt::TabFocusReason);
    EXPECT_EQ(list.keyboardTarget(), std::pair(0, RowListView::kRowItself));
    // Down moves to row 1 and Right to its first button; its accessible child is 1 × 6 + 1 = 7.
    QTest::keyClick(&list, Qt::Key_Down);
    QTest::keyClick(&list, Qt::Key_Right);
    EXPECT_EQ(list.keyboardTarget(), std::pair(1, int(SnapshotRowDelegate::select)));
    EXPECT_EQ(canvas->focusChild(), canvas->child(7));
    EXPECT_EQ(canvas->focusChild()->text(QAccessible::Name),
              QStringLiteral("Select After — tree from 3/1/2024, 12:00 PM"));
    // Return presses that button; row 0 is the Before, so this starts a comparison, and the runner
    // is drained before the test ends.
    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_TRUE(model->snapshotBusy()) << "Select After compares, as its click does";
    runner->runAll();
    settle();
}

// Two saved scans of one folder share their title: a reader hears the list by its name, each row with the
// time, size and file count the row shows, and each button with the scan it acts on. The Before's button is
// read as the Before, selected, never as its capitals; no element says one text twice.
TEST_F(SnapshotsScreenTest, TwoSavedScansOfOneFolderSoundDifferentToAReader) {
    const std::string root = twoSavedScans();
    SnapshotsView* view = enter<SnapshotsView>(AppSection::snapshots);
    ASSERT_NE(view, nullptr);
    RowListView& list = *view->list();
    QAccessibleInterface* canvas = readerOf(list);
    ASSERT_NE(canvas, nullptr);
    // The list itself is read by its name, "Saved scans".
    EXPECT_EQ(canvas->role(), QAccessible::List);
    EXPECT_EQ(canvas->text(QAccessible::Name), QStringLiteral("Saved scans"));

    const std::vector<SnapshotRecord> records = model->snapshots();
    ASSERT_EQ(records.size(), 2u);
    // Both records have the same title, so only the time, size and file count can tell their rows
    // apart; the asserted byte counts differ so the descriptions do.
    ASSERT_EQ(records[0].title, records[1].title);
    const QString where = readablePath(QString::fromStdString(root));
    struct Row {
        QString date;
        const SnapshotRecord& record;
    };
    const Row rows[] = {{QStringLiteral("3/2/2024, 1:30 PM"), records[0]},
                        {QStringLiteral("3/1/2024, 12:00 PM"), records[1]}};
    ASSERT_NE(records[0].bytes, records[1].bytes);
    // Visits all twelve children: row × 6 + place, where place 0 is the row and 1 to 5 its buttons
    // in order.
    const auto each = [&](const std::function<void(int row, int place, QAccessibleInterface*)>& check) {
        for (int row = 0; row < 2; ++row)
            for (int place = 0; place < 6; ++place) {
                QAccessibleInterface* item = canvas->child(row * 6 + place);
                ASSERT_NE(item, nullptr);
                check(row, place, item);
            }
    };
    // Index 0 is empty because place 0 is the row, which has no action name.
    const QStringList actions{QString(),
                              QStringLiteral("Select Before"),
                              QStringLiteral("Browse"),
                              QStringLiteral("Compare"),
                              QStringLiteral("More"),
                              QStringLiteral("Delete saved snapshot")};
    std::set<QString> names;
    each([&](int row, int place, QAccessibleInterface* item) {
        const Row& shown = rows[row];
        const QString name = item->text(QAccessible::Name);
        const QString description = item->text(QAccessible::Description);
        if (place == 0) {
            EXPECT_EQ(item->role(), QAccessible::ListItem);
            EXPECT_EQ(name, QStringLiteral("tree"));
            // The row is named by its title and described with the save time, the formatted bytes,
            // the file count and the readable root path.
            EXPECT_EQ(description, QStringLiteral("Saved ") + shown.date + QStringLiteral(", ") +
                                       QString::fromStdString(formattedBytes(shown.record.bytes)) +
                                       QStringLiteral(", ") + QString::number(shown.record.fileCount) +
                                       QStringLiteral(" files, in ") + where);
        } else {
            EXPECT_EQ(item->role(), QAccessible::Button);
            EXPECT_EQ(name, actions[place] + QStringLiteral(" — tree from ") + shown.date);
            EXPECT_EQ(item->text(QAccessible::Value), QString());
        }
        EXPECT_NE(name, description) << name.toStdString();
        // Rows all share the name "tree", so their descriptions go into the set, and buttons go by
        // name.
        names.insert(place == 0 ? description : name);
    });
    // Twelve distinct entries means no row or button of one scan sounds like its counterpart in
    // the other.
    EXPECT_EQ(names.size(), 12u) << "every row and button of the one sounds unlike those of the other";

    // The older scan as the Before, from the keyboard: its button is announced as what it now is.
    std::vector<int> announced;
    // Records every Focus event the list announces, by accessible child index.
    AccessibleItems::observeAnnouncements([&](QWidget* widget, QAccessible::Event event, int item) {
        if (widget == &list && event == QAccessible::Focus)
            announced.push_back(item);
    });
    view->window()->activateWindow();
    list.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&list, Qt::Key_Down);
    QTest::keyClick(&list, Qt::Key_Right);
    ASSERT_EQ(list.keyboardTarget(), std::pair(1, int(SnapshotRowDelegate::select)));
    // Cleared just before Space so only the press's announcements count; the observer is removed
    // with an empty function right after.
    announced.clear();
    QTest::keyClick(&list, Qt::Key_Space);
    AccessibleItems::observeAnnouncements({});
    ASSERT_TRUE(model->beforeSnapshot());
    EXPECT_EQ(model->beforeSnapshot()->id, records[1].id);
    EXPECT_EQ(selection(*view, 1), QStringLiteral("BEFORE")) << "on screen";
    // The press announces exactly one focus event, on the button that just changed, child 7.
    EXPECT_EQ(announced, std::vector<int>{7});
    QAccessibleInterface* chosen = canvas->child(7);
    EXPECT_EQ(chosen->text(QAccessible::Name), QStringLiteral("Before — tree from 3/1/2024, 12:00 PM"));
    EXPECT_EQ(chosen->text(QAccessible::Value), QStringLiteral("Selected"));
    EXPECT_TRUE(chosen->state().selected);
    // The newer row's button now offers "Select After" and is not selected.
    EXPECT_EQ(canvas->child(1)->text(QAccessible::Name),
              QStringLiteral("Select After — tree from 3/2/2024, 1:30 PM"));
    EXPECT_FALSE(canvas->child(1)->state().selected);
    // No element reads the capitals "BEFORE", and none has the same name and description.
    each([&](int, int, QAccessibleInterface* item) {
        EXPECT_FALSE(item->text(QAccessible::Name).contains(QStringLiteral("BEFORE")));
        EXPECT_NE(item->text(QAccessible::Name), item->text(QAccessible::Description));
    });
}

// The scroll area that `widget` lies in.
QScrollArea* scrollAreaOf(QWidget& widget) {
    // Walks up from the parent, returning the nearest QScrollArea, or nullptr if there is none.
    for (QWidget* ancestor = widget.parentWidget(); ancestor; ancestor = ancestor->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(ancestor))
            return area;
    return nullptr;
}

// Whether `rect` of `widget` lies wholly in the part of the scroll area that is on screen.
bool inView(const QScrollArea& area, const QWidget& widget, const QRect& rect) {
    // The rectangle is mapped to viewport coordinates by its top-left corner and must lie wholly
    // inside the viewport's visible rectangle.
    return area.viewport()->rect().contains(
        QRect(widget.mapTo(area.viewport(), rect.topLeft()), rect.size()));
}

// However a comparison is asked for, its result is where the user looks once it is in: the changes are
// scrolled into the visible part of the screen with the keyboard on their first row. A reader hears the list
// named for what it compares, and each row with what changed, by how much and where, as the row shows it.
TEST_F(SnapshotsScreenTest, AComparisonShowsItsResultInViewWithTheKeyboardOnItsFirstChange) {
    const std::string root = twoSavedScans();
    // In the smallest window the changes begin below the part of the screen in view.
    SnapshotsView* view = enter<SnapshotsView>(AppSection::snapshots, MainWindow::kMinimumSize);
    ASSERT_NE(view, nullptr);
    window->activateWindow();
    RowListView& saved = *view->list();
    ChangesSection& section = *view->changes();
    QScrollArea* area = scrollAreaOf(section);
    ASSERT_NE(area, nullptr);
    // The older scan is made the Before once; none of the ways below changes it.
    ASSERT_TRUE(clickButton(saved, 1, SnapshotRowDelegate::select));
    ASSERT_EQ(model->beforeSnapshot()->id, model->snapshots()[1].id) << "the older scan is the Before";

    struct Way {
        const char* name;
        std::function<void()> compare;
        QString listName;
    };
    const QString before = QStringLiteral("3/1/2024, 12:00 PM");
    // Three ways to compare. The second compares the older scan with the current scan, which is
    // the newer one, so every way lists the same two changes; its list name writes the Before's
    // time in another form than the other two.
    const std::vector<Way> ways{
        {"Select After, from the keyboard",
         [&] {
             saved.setKeyboardTarget({0, SnapshotRowDelegate::select});
             QTest::keyClick(&saved, Qt::Key_Space);
         },
         QStringLiteral("Changes from ") + before + QStringLiteral(" to 3/2/2024, 1:30 PM")},
        {"Compare with the current scan, from the keyboard",
         [&] {
             saved.setKeyboardTarget({1, SnapshotRowDelegate::compare});
             QTest::keyClick(&saved, Qt::Key_Return);
         },
         QStringLiteral("Changes from Mar 1, 2024, 12:00 PM to the current scan")},
        {"Compare with Before, from the row's menu",
         [&] {
             ASSERT_TRUE(clickButton(saved, 0, SnapshotRowDelegate::menu));
             ASSERT_TRUE(view->rowMenu());
             view->rowMenu()->actions()[1]->trigger();
         },
         QStringLiteral("Changes from ") + before + QStringLiteral(" to 3/2/2024, 1:30 PM")},
    };
    const QString where = readablePath(QString::fromStdString(root));
    // Sizes are formatted as the rows and descriptions format them.
    const auto bytes = [](std::int64_t value) {
        return QString::fromStdString(formattedBytes(value));
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // The keyboard on the saved scans, at the top of the screen.
        area->verticalScrollBar()->setValue(0);
        saved.setFocus(Qt::TabFocusReason);
        settle();
        way.compare();
        ASSERT_TRUE(model->snapshotBusy()) << "compared";
        runner->runAll();
        settle();
        ASSERT_FALSE(model->snapshotBusy());
        ASSERT_TRUE(section.isVisible());
        ASSERT_EQ(section.shownRows(), 2);

        RowListView& list = *section.list();
        list.doItemsLayout();
        // The scroll bar moved off zero, so the result lay below the view and was scrolled to.
        EXPECT_GT(area->verticalScrollBar()->value(), 0) << "the result lay below the view";
        EXPECT_TRUE(inView(*area, *section.comparisonLabel(), section.comparisonLabel()->rect()))
            << "the heading that names the comparison";
        for (int row = 0; row < section.shownRows(); ++row)
            EXPECT_TRUE(inView(*area, *list.viewport(), list.visualRect(list.model()->index(row, 0)))) << row;
        EXPECT_EQ(window->focusWidget(), &list);
        // The keyboard lands on the first row itself, not on one of its buttons.
        EXPECT_EQ(list.keyboardTarget(), std::pair(0, int(RowListView::kRowItself)));

        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&list);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->role(), QAccessible::List);
        EXPECT_EQ(reader->text(QAccessible::Name), way.listName);
        EXPECT_EQ(reader->focusChild(), reader->child(0));
        // The texts painted in the changes list's viewport, captured once for each way.
        const std::vector<PaintedText> painted = paintedTexts(*list.viewport());
        const std::vector<std::string> paths = listedPaths(section);
        ASSERT_EQ(paths, (std::vector<std::string>{root + "/big.bin", root + "/docs"}));
        for (int row = 0; row < section.shownRows(); ++row) {
            const SnapshotChange& change = model->changes()[section.rows()[std::size_t(row)]];
            // Both changes grew, so each description says "grew by" and the on-screen change
            // carries a '+'.
            ASSERT_GT(change.after, change.before) << "both grew";
            const QString name = ViewText::fromBytes(PathText::name(change.path));
            // accessibleItemOf maps a row and kRowItself to the row's child index in the
            // accessible tree.
            QAccessibleInterface* item = reader->child(list.accessibleItemOf(row, RowListView::kRowItself));
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->role(), QAccessible::ListItem);
            EXPECT_EQ(item->text(QAccessible::Name), name);
            EXPECT_EQ(item->text(QAccessible::Description),
                      QStringLiteral("Changed, grew by ") + bytes(change.after - change.before) +
                          QStringLiteral(", from ") + bytes(change.before) + QStringLiteral(" to ") +
                          bytes(change.after) + QStringLiteral(", in ") + where);
            // On screen: the name over the path, the status, the sizes and the signed change.
            EXPECT_EQ(textsIn(painted, list.visualRect(list.model()->index(row, 0))),
                      (QStringList{name, QStringLiteral("Changed"),
                                   bytes(change.before) + QStringLiteral(" → ") + bytes(change.after),
                                   QStringLiteral("+") + bytes(change.after - change.before),
                                   QString::fromStdString(change.path)}));
        }
    }
    // The section still holds the last way's result; worked numbers for the first change: 401 KB −
    // 41 KB = 360 KB.
    EXPECT_EQ(section.list()->model()->index(0, 0).data(Qt::AccessibleDescriptionRole).toString(),
              QStringLiteral("Changed, grew by 360 KB, from 41 KB to 401 KB, in ") + where)
        << "the first change in words";

    // For each picture the changes are scrolled to the bottom and given the keyboard.
    saveBothAppearances(QStringLiteral("screen-snapshots-compared"), [this] {
        if (auto* v = shown<SnapshotsView>()) {
            QScrollBar* bar = scrollAreaOf(*v->changes())->verticalScrollBar();
            bar->setValue(bar->maximum());
            v->changes()->takeKeyboard();
        }
    });

    // A result with nothing to list: the keyboard is on the toggle that lists the changes further down. (The
    // pictures' change of appearance built the screen anew.)
    view = shown<SnapshotsView>();
    ASSERT_NE(view, nullptr);
    RowListView& list = *view->list();
    ChangesSection& empty = *view->changes();
    area = scrollAreaOf(empty);
    area->verticalScrollBar()->setValue(0);
    list.setFocus(Qt::TabFocusReason);
    // Comparing the newer scan with the current scan, which is the same scan, yields no changes.
    list.setKeyboardTarget({0, SnapshotRowDelegate::compare});
    QTest::keyClick(&list, Qt::Key_Return);
    runner->runAll();
    settle();
    // listName turns the controller's comparison title into the list's accessible name.
    ASSERT_EQ(ChangesSection::listName(*model->comparisonTitle()),
              QStringLiteral("Changes from Mar 2, 2024, 1:30 PM to the current scan"));
    ASSERT_TRUE(empty.rows().empty()) << "the newer scan is the current one";
    EXPECT_TRUE(inView(*area, *empty.noChangesLabel(), empty.noChangesLabel()->rect()));
    // With no row to focus, the keyboard goes to the top-level toggle, which can list the changes
    // at every level.
    EXPECT_EQ(window->focusWidget(), empty.topLevelToggle());
}

} // namespace
} // namespace ambertrove::test
