// The Cleanup section in the window: its summary and "Move to Trash…", the running panel and its "Cancel",
// "Remove all", the empty state, the queue's painted rows with the policy's answers, and the histories
// with "Show in File Manager" and "Restore".
#include "PaintedTexts.hpp"
#include "ScreenTestSupport.hpp"

#include "controller/ReadablePath.hpp"
#include "controller/StateFiles.hpp"
#include "platform/AtomicFile.hpp"
#include "screens/CleanupHistoryList.hpp"
#include "screens/CleanupQueueList.hpp"
#include "screens/CleanupView.hpp"
#include "widgets/EmptyPanel.hpp"
#include "widgets/PlainButton.hpp"
#include "widgets/TroveButton.hpp"
#include "widgets/ViewText.hpp"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace ambertrove::test {
namespace {

// Builds a trash receipt for a path with a fixed date and size. The trash path is "files/" plus
// the item's file name, so "/home/u/old.zip" gives "files/old.zip". The expected date texts in the
// history tests depend on this fixed timestamp.
TrashReceipt receiptOf(const std::string& path, std::int64_t bytes) {
    TrashReceipt receipt;
    receipt.originalPath = path;
    receipt.trashPath = "files/" + std::filesystem::path(path).filename().string();
    receipt.date = Date::fromUnixSeconds(1'700'000'000);
    receipt.bytes = bytes;
    return receipt;
}

// The tests below use the model, runner, window, screen and folder that ScreenTest provides.
// Queued work stays pending until runner->runAll() is called, and settle() lets the window process
// what that work posted.
class CleanupViewTest : public ScreenTest {
protected:
    // Switches the window to the Cleanup section and returns the view that shows it.
    CleanupView& show() { return showSection<CleanupView>(AppSection::cleanup); }

    // Stages tree/big.bin and tree/docs from a finished scan of the small tree.
    void stageFromTree() {
        const std::string root = makeTree();
        finishScan(root);
        const ScanResultPtr scan = model->scan();
        // Both nodes are looked up in the finished scan and dereferenced, so the small tree must
        // contain both paths. The tests that call this expect exactly two entries in the queue
        // afterwards.
        model->stage({*scan->nodes.node(root + "/big.bin"), *scan->nodes.node(root + "/docs")}, nullptr,
                     "Test");
        settle();
    }
};

// The summary uses "item" only for a count of 1, and "items" for 0 as well. Counts get the
// locale's thousands grouping, as in "1,234".
TEST_F(CleanupViewTest, TheSummaryCountsItemsWithTheLocalesGroupingAndThePluralUnlessOne) {
    struct Case {
        std::int64_t count;
        std::int64_t bytes;
        const char* expected;
    };
    // The last case has the same count as the queue built below but 1,500,000 bytes. The queue's
    // 1234 entries of 1000 bytes total 1,234,000 bytes, so its label reads "1.2 MB", not "1.5 MB".
    for (const Case& c : {Case{0, 0, "0 items — 0 bytes"}, Case{1, 2000, "1 item — 2 KB"},
                          Case{2, 3000, "2 items — 3 KB"}, Case{1234, 1'500'000, "1,234 items — 1.5 MB"}})
        EXPECT_EQ(CleanupView::summaryText(c.count, c.bytes), QString::fromUtf8(c.expected)) << c.count;

    makeScreenModel();
    std::vector<CleanupEntry> queue;
    // The paths under "gone" are never created. These entries only feed the counts and the row
    // list.
    for (int i = 0; i < 1234; ++i)
        queue.push_back(entryAt(folder.path() + "/gone/" + std::to_string(i), 1000));
    model->setQueue(std::move(queue));
    CleanupView& view = show();
    EXPECT_EQ(view.summaryLabel()->text(), QStringLiteral("1,234 items — 1.2 MB"));
    EXPECT_EQ(view.queueList()->rowCount(), 1234);
    // With 1234 rows, the list still has no child widgets: every row is drawn by the list itself.
    EXPECT_TRUE(view.queueList()->children().isEmpty()) << "rows are painted, not made of widgets";
}

// The button needs a non-empty queue and each of the four busy flags cleared.
TEST_F(CleanupViewTest, MoveToTrashIsEnabledOnlyWithAQueueAndNoJobRunning) {
    makeScreenModel();
    CleanupView& view = show();
    EXPECT_FALSE(view.moveButton()->isEnabled()) << "empty queue";
    model->setQueue({entryAt(folder.path() + "/a", 10)});
    EXPECT_TRUE(view.moveButton()->isEnabled());

    struct Case {
        const char* name;
        // A pointer to an AppModel setter, so that every busy flag is set and cleared through the
        // same loop body.
        void (AppModel::*set)(bool);
    };
    for (const Case& c :
         {Case{"cleaning", &AppModel::setCleaning}, Case{"staging", &AppModel::setStaging},
          Case{"scanning", &AppModel::setScanning}, Case{"snapshotBusy", &AppModel::setSnapshotBusy}}) {
        (model.get()->*c.set)(true);
        // Any one flag alone disables the button. Clearing that flag enables it again, so the
        // flags are not tied to one another.
        EXPECT_FALSE(view.moveButton()->isEnabled()) << c.name;
        (model.get()->*c.set)(false);
        EXPECT_TRUE(view.moveButton()->isEnabled()) << c.name;
    }
}

// Clicking marks the model as cleaning and shows the running panel before any queued work has run.
// Only after runAll does the request with both staged entries exist, the review sheet open and the
// panel hide.
TEST_F(CleanupViewTest, MoveToTrashPreparesTheReviewThatTheWindowShows) {
    makeScreenModel();
    stageFromTree();
    CleanupView& view = show();
    QTest::mouseClick(view.moveButton(), Qt::LeftButton);
    // Nothing on the runner has run yet, so these checks see the state between the click and the
    // prepared review.
    EXPECT_TRUE(model->cleaning());
    EXPECT_TRUE(view.runningPanel()->isVisible());
    EXPECT_EQ(view.runningMessage()->text(), QStringLiteral("Preparing review…"));
    runner->runAll();
    settle();
    ASSERT_NE(model->cleanupRequest(), nullptr);
    EXPECT_EQ(model->cleanupRequest()->entries.size(), 2u);
    EXPECT_NE(content().reviewSheet(), nullptr);
    EXPECT_FALSE(view.runningPanel()->isVisible());
}

// The panel follows the cleaning flag. Its Cancel button stays visible through the backing-up
// phase and hides once the phase becomes moving to Trash.
TEST_F(CleanupViewTest, TheRunningPanelOffersCancelUntilItemsAreMoving) {
    makeScreenModel();
    model->setQueue({entryAt(folder.path() + "/a", 10)});
    CleanupView& view = show();
    EXPECT_FALSE(view.runningPanel()->isVisible());

    model->setCleaning(true);
    EXPECT_TRUE(view.runningPanel()->isVisible());
    EXPECT_EQ(view.runningMessage()->text(), QStringLiteral("Preparing cleanup…"));
    EXPECT_TRUE(view.cancelButton()->isVisible());
    // While the panel is up, Remove all is disabled as well as Move to Trash.
    EXPECT_FALSE(view.removeAllButton()->isEnabled());

    model->setCleanupProgress(CleanupProgress{CleanupPhase::backingUp, "Backing up 1 of 2 <b>&</b>"});
    // The message is compared character for character, so the progress text, markup included,
    // reaches the label unchanged.
    EXPECT_EQ(view.runningMessage()->text(), QStringLiteral("Backing up 1 of 2 <b>&</b>"));
    EXPECT_TRUE(view.cancelButton()->isVisible());
    // The flag is taken before the click, so the check is on the cancellation token that this run
    // holds.
    const std::shared_ptr<CancellationFlag> flag = model->cleanupCancellation();
    QTest::mouseClick(view.cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(flag->isCancelled());

    model->setCleanupProgress(CleanupProgress{CleanupPhase::movingToTrash, "Moving to Trash…"});
    EXPECT_EQ(view.runningMessage()->text(), QStringLiteral("Moving to Trash…"));
    // Once items are being moved, Cancel is no longer offered, even though the flag object still
    // exists.
    EXPECT_FALSE(view.cancelButton()->isVisible()) << "a run that moves items cannot be cancelled here";
}

// Remove all clears the queue in memory and in the saved queue file, but leaves the staged files
// and folders on disk.
TEST_F(CleanupViewTest, RemoveAllEmptiesTheSavedQueueAndTouchesNoFile) {
    makeScreenModel();
    stageFromTree();
    ASSERT_EQ(model->queue().size(), 2u);
    CleanupView& view = show();
    EXPECT_TRUE(view.removeAllButton()->isEnabled());

    model->setStaging(true);
    // Staging disables Remove all in the same way it disables Move to Trash.
    EXPECT_FALSE(view.removeAllButton()->isEnabled());
    model->setStaging(false);

    QTest::mouseClick(view.removeAllButton(), Qt::LeftButton);
    EXPECT_TRUE(model->queue().empty());
    // Writing the queue file is separate work, so it is finished here before the file is read back
    // as an empty JSON array.
    finishStateWork();
    EXPECT_EQ(readWholeFile(folder.path() + "/state/" + std::string(StateFiles::kQueueFile)), "[]");
    EXPECT_TRUE(std::filesystem::exists(folder.path() + "/tree/big.bin"));
    EXPECT_TRUE(std::filesystem::exists(folder.path() + "/tree/docs/a.txt"));
    // With the queue empty, the button turns off and the summary falls back to the zero case.
    EXPECT_FALSE(view.removeAllButton()->isEnabled()) << "nothing left to remove";
    EXPECT_EQ(view.summaryLabel()->text(), QStringLiteral("0 items — 0 bytes"));
}

// With nothing queued, only the empty panel and its browse button show. The list, the restore note
// and both histories stay hidden.
TEST_F(CleanupViewTest, TheEmptyQueueOffersToBrowseFiles) {
    makeScreenModel();
    model->setSection(AppSection::cleanup);
    CleanupView& view = show();
    EXPECT_TRUE(view.emptyPanel()->isVisible());
    EXPECT_EQ(view.emptyPanel()->title(), QStringLiteral("Cleanup is empty"));
    EXPECT_EQ(view.emptyPanel()->subtitle(), QStringLiteral("Right-click a file or choose Add to Cleanup."));
    EXPECT_TRUE(view.browseButton()->isVisible());
    EXPECT_FALSE(view.queueList()->isVisible());
    EXPECT_FALSE(view.restoreNote()->isVisible());
    EXPECT_FALSE(view.backupsSection()->isVisible());
    EXPECT_FALSE(view.trashSection()->isVisible());
    QTest::mouseClick(view.browseButton(), Qt::LeftButton);
    // The browse button leaves Cleanup for the Explore section.
    EXPECT_EQ(model->section(), AppSection::explore);
}

TEST_F(CleanupViewTest, QueueRowsShowTheLockAndTheObjectionOrTheNoteOfAKeptCopy) {
    makeScreenModel();
    const std::string plain = folder.makeFile("plain.txt", "p");
    const std::string kept = folder.makeFile("copy.txt", "c");
    const std::string directory = folder.makeDir("folder");
    CleanupEntry duplicate = entryAt(kept, 10);
    // A retained copy makes the row note that the kept copy will be checked again.
    duplicate.retainedCopies.emplace(plain, FileIdentity{});
    // This path lies under /usr/share. The policy's answer for it is the protected-data objection
    // checked on row 0.
    CleanupEntry system = entryAt("/usr/share/ambertrove-test", 20);
    // A protected entry shows its objection even when it also keeps a copy.
    system.retainedCopies.emplace(plain, FileIdentity{});
    // The rows are, in order: a protected entry, a duplicate, a plain file, and a folder entry
    // made with the third argument true.
    model->setQueue({system, duplicate, entryAt(plain, 30), entryAt(directory, 40, true)});
    CleanupView& view = show();
    CleanupQueueList& list = *view.queueList();
    ASSERT_EQ(list.rowCount(), 4);
    // Until the runner runs, the policy has not answered, so no row counts as protected yet.
    EXPECT_FALSE(list.rows()[0].isProtected()) << "the answer is not known yet";

    runner->runAll();
    settle();
    const std::vector<CleanupEntryRow>& rows = list.rows();
    EXPECT_EQ(rows[0].symbol(), QStringLiteral("lock.shield"));
    EXPECT_EQ(rows[0].note(), CleanupEntryRow::Note::rejection);
    EXPECT_EQ(rows[0].noteText(),
              QStringLiteral("Protected system or account data — Ambertrove cannot move this to Trash."));
    EXPECT_EQ(rows[1].symbol(), QStringLiteral("doc"));
    EXPECT_EQ(rows[1].noteText(), QStringLiteral("Duplicate — kept copy will be checked again"));
    EXPECT_EQ(rows[2].note(), CleanupEntryRow::Note::none);
    EXPECT_EQ(rows[3].symbol(), QStringLiteral("folder"));
    // A row with a note is taller because the note is a third line. A row without one gets an
    // empty note rectangle from its layout.
    EXPECT_GT(list.rowRect(0).height(), list.rowRect(2).height()) << "a third line";
    EXPECT_EQ(list.layoutOf(2, list.rowRect(2)).note, QRect()) << "two lines only";
}

// A queued item's protection is the disk's as it is: it is asked again when the Cleanup screen is shown,
// when the queue changes and when the window comes to the front, never taken from an earlier answer.
TEST_F(CleanupViewTest, QueueRowsAreCheckedAgainWhenShownWhenTheQueueChangesAndAtTheFront) {
    // The same file is queued throughout. Only its parent folder is swapped for a link and back,
    // so each change in its answer comes from asking the disk again.
    makeScreenModel();
    const std::string file = folder.makeFile("box/notes.txt", "n");
    const std::string other = folder.makeFile("other.txt", "o");
    // The folder that holds the item moves and a link takes its place: its path now leads through a link.
    const auto throughALink = [&](bool linked) {
        if (linked) {
            ASSERT_EQ(::rename((folder / "box").c_str(), (folder / "moved").c_str()), 0);
            ASSERT_EQ(::symlink("moved", (folder / "box").c_str()), 0);
        } else {
            ASSERT_EQ(::unlink((folder / "box").c_str()), 0);
            ASSERT_EQ(::rename((folder / "moved").c_str(), (folder / "box").c_str()), 0);
        }
    };
    const QString refusal =
        QStringLiteral("Symbolic links and paths through symbolic links cannot be staged.");
    // Runs every pending policy check and returns the rows of the view now shown. Each call runs
    // the runner again, so calling it repeatedly is harmless.
    const auto answered = [&]() -> const std::vector<CleanupEntryRow>& {
        runner->runAll();
        settle();
        return shown<CleanupView>()->queueList()->rows();
    };
    model->setQueue({entryAt(file, 10)});
    show();
    EXPECT_FALSE(answered()[0].isProtected());

    // The queue changes.
    throughALink(true);
    // Changing the queue asks again. The file's path now goes through a link and is refused, while
    // the new second entry is not.
    model->setQueue({entryAt(file, 10), entryAt(other, 20)});
    ASSERT_EQ(answered().size(), 2u);
    EXPECT_TRUE(answered()[0].isProtected());
    EXPECT_EQ(answered()[0].noteText(), refusal);
    EXPECT_FALSE(answered()[1].isProtected());

    // The window comes to the front.
    throughALink(false);
    // A second top-level window takes activation, so the main window is behind when the link is
    // undone.
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    // The link is already gone, but the stale refusal remains because no check runs while the
    // window is behind.
    EXPECT_TRUE(answered()[0].isProtected()) << "nothing asks while the window is behind";
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Activating the main window again asks the disk, which clears the refusal.
    EXPECT_FALSE(answered()[0].isProtected());

    // The screen is shown again.
    throughALink(true);
    // Leaving for Explore and showing Cleanup again triggers a fresh round that sees the new link.
    model->setSection(AppSection::explore);
    settle();
    show();
    EXPECT_TRUE(answered()[0].isProtected());
    EXPECT_EQ(answered()[0].noteText(), refusal);
    // The link is undone so that the folder ends in its plain layout.
    throughALink(false);
}

// A check again asks about the rows in view; a row further down, answered in an earlier round, is asked
// again when it is scrolled into view rather than showing what the disk was then.
TEST_F(CleanupViewTest, ARowScrolledIntoViewAfterACheckAgainIsAskedAgain) {
    makeScreenModel();
    const std::string file = folder.makeFile("box/notes.txt", "n");
    // Row 250 of 300 lies well below the first screen, which paints fewer than 20 rows in the
    // long-queue test. So it is out of view until scrolled to.
    constexpr int kFar = 250;
    std::vector<CleanupEntry> queue;
    for (int i = 0; i < 300; ++i)
        queue.push_back(i == kFar ? entryAt(file, 10)
                                  : entryAt(folder.path() + "/gone/" + std::to_string(i), 1000));
    model->setQueue(std::move(queue));
    CleanupView& view = show();
    CleanupQueueList& list = *view.queueList();
    QScrollBar& bar = *view.scrollArea()->verticalScrollBar();
    const auto answerAll = [&] {
        runner->runAll();
        settle();
    };
    // The first round answers only the rows in view. Scrolling to row kFar and answering again
    // gives it an answer of its own.
    answerAll();
    bar.setValue(list.rowRect(kFar).top());
    settle();
    answerAll();
    ASSERT_TRUE(model->cleanupRejection(file).has_value()) << "asked and answered in view";
    EXPECT_FALSE(list.rows()[kFar].isProtected());
    // Scrolling back to the top puts row kFar out of view before the disk changes under it.
    bar.setValue(0);
    settle();

    // The folder holding the item is replaced by a link; the window comes to the front, which checks the
    // rows in view again.
    ASSERT_EQ(::rename((folder / "box").c_str(), (folder / "moved").c_str()), 0);
    ASSERT_EQ(::symlink("moved", (folder / "box").c_str()), 0);
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    // Coming to the front checks only the rows in view, so row kFar keeps its earlier, now
    // outdated, answer until it is scrolled to.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    answerAll();

    // Scrolling the row into view after that round makes it be asked again, and the new answer is
    // the link refusal.
    bar.setValue(list.rowRect(kFar).top());
    settle();
    answerAll();
    EXPECT_TRUE(list.rows()[kFar].isProtected());
    EXPECT_EQ(list.rows()[kFar].noteText(),
              QStringLiteral("Symbolic links and paths through symbolic links cannot be staged."));
    // Asked once for this round: scrolling on asks nothing more about it.
    const std::size_t asked = runner->startedCount();
    bar.setValue(list.rowRect(kFar).top() + 10);
    settle();
    EXPECT_EQ(runner->startedCount(), asked);
}

// A row's remove button drops just that entry, and it does nothing while staging runs.
TEST_F(CleanupViewTest, ARowsRemoveButtonDropsItsEntryAndWaitsWhileBusy) {
    makeScreenModel();
    stageFromTree();
    CleanupView& view = show();
    CleanupQueueList& list = *view.queueList();
    ASSERT_EQ(list.rowCount(), 2);
    const std::string second = list.rows()[1].path;

    model->setStaging(true);
    EXPECT_FALSE(list.canRemove());
    // While staging, both the list's flag and the row's target report the remove action as
    // unavailable, and a click on it is ignored.
    EXPECT_FALSE(list.target(0, CleanupQueueList::removeTarget)->enabled);
    clickTarget(list, 0, CleanupQueueList::removeTarget);
    EXPECT_EQ(model->queue().size(), 2u) << "ignored while staging";
    model->setStaging(false);

    // Removing row 0 leaves the entry that was second, and the list shrinks to match the model.
    clickTarget(list, 0, CleanupQueueList::removeTarget);
    ASSERT_EQ(model->queue().size(), 1u);
    EXPECT_EQ(model->queue()[0].node.path, second);
    EXPECT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.target(0, CleanupQueueList::removeTarget)->toolTip, QStringLiteral("Remove from Cleanup"));
}

TEST_F(CleanupViewTest, ARowsPathIsCopiedFromItsMenu) {
    makeScreenModel();
    stageFromTree();
    CleanupView& view = show();
    CleanupQueueList& list = *view.queueList();
    const QPoint inside = list.rowRect(1).center();
    // A mouse context-menu event at the centre of row 1, carrying both its list position and its
    // screen position.
    QContextMenuEvent event(QContextMenuEvent::Mouse, inside, list.mapToGlobal(inside));
    QCoreApplication::sendEvent(&list, &event);
    // The menu is created as a child of the list, which is how it is found here.
    auto* menu = list.findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Copy Path"));
    menu->actions()[0]->trigger();
    // screen->copied records every text put on the clipboard. It holds exactly the full path of
    // row 1.
    EXPECT_EQ(screen->copied, std::vector<QString>{QString::fromStdString(list.rows()[1].path)});
    menu->close();
}

// Each row is first its item, which removes nothing: Up and Down go from item to item, and the remove button
// is one step along the row. Once it has removed its row the keyboard is on an item again, never on the next
// row's button.
TEST_F(CleanupViewTest, TheKeyboardComesToEachRowsItemAndToItsRemoveButtonAStepAlongTheRow) {
    makeScreenModel();
    stageFromTree();
    const std::string root = folder.path() + "/tree";
    // A third node from the same scan is staged, so that the keys can move past a middle row.
    model->stage({*model->scan()->nodes.node(root + "/media")}, nullptr, "Test");
    settle();
    CleanupView& view = show();
    CleanupQueueList& list = *view.queueList();
    ASSERT_EQ(list.rowCount(), 3);
    // Keyboard targets are compared as (row, target kind) pairs, in the form keyboardTarget()
    // returns.
    const auto item = [](int row) {
        return std::pair(row, int(CleanupQueueList::itemTarget));
    };
    const auto remove = [](int row) {
        return std::pair(row, int(CleanupQueueList::removeTarget));
    };
    const auto press = [&](Qt::Key key) {
        QTest::keyClick(&list, key);
        return list.keyboardTarget();
    };
    // The window must be active for focus and key presses to reach the list.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    list.setFocus(Qt::TabFocusReason);
    EXPECT_EQ(list.keyboardTarget(), item(0)) << "Tab comes to the first row's item";
    savePicture(list, QStringLiteral("cleanup-queue-keyboard-on-a-row"));
    // Return and Space on a row's item leave the queue at three entries.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        QTest::keyClick(&list, key);
        EXPECT_EQ(model->queue().size(), 3u) << "a row's item removes nothing";
    }
    EXPECT_EQ(press(Qt::Key_Down), item(1));
    EXPECT_EQ(press(Qt::Key_Right), remove(1));
    savePicture(list, QStringLiteral("cleanup-queue-keyboard-on-a-remove-button"));
    EXPECT_EQ(press(Qt::Key_Right), remove(1)) << "Right stays in the row";
    EXPECT_EQ(press(Qt::Key_Down), item(2)) << "Down goes to the next row's item";
    EXPECT_EQ(press(Qt::Key_Down), item(2)) << "the last stays";
    EXPECT_EQ(press(Qt::Key_Up), item(1));
    EXPECT_EQ(press(Qt::Key_Left), item(1)) << "Left stays in the row";
    EXPECT_EQ(press(Qt::Key_Right), remove(1));
    const std::string removed = list.rows()[1].path;
    // Space on row 1's remove button removes that row. The keyboard then lands on the item of the
    // row that moved up into index 1.
    QTest::keyClick(&list, Qt::Key_Space);
    ASSERT_EQ(model->queue().size(), 2u);
    EXPECT_TRUE(std::none_of(model->queue().begin(), model->queue().end(),
                             [&](const CleanupEntry& entry) { return entry.node.path == removed; }));
    EXPECT_EQ(list.keyboardTarget(), item(1)) << "on the item that took the removed row's place";
    EXPECT_EQ(press(Qt::Key_Right), remove(1));
    // This time the removed row was the last one, so the keyboard moves back to the item of the
    // new last row, index 0.
    QTest::keyClick(&list, Qt::Key_Return);
    ASSERT_EQ(model->queue().size(), 1u);
    EXPECT_EQ(list.keyboardTarget(), item(0)) << "on the last row's item once its own row went";

    // While a job keeps the remove buttons waiting, a keyboard on one goes to its row's item.
    EXPECT_EQ(press(Qt::Key_Right), remove(0));
    model->setStaging(true);
    settle();
    EXPECT_EQ(list.keyboardTarget(), item(0));
    model->setStaging(false);
}

TEST_F(CleanupViewTest, ALongQueuePaintsAndAsksAboutOnlyTheRowsInView) {
    makeScreenModel();
    std::vector<CleanupEntry> queue;
    for (int i = 0; i < 3000; ++i)
        queue.push_back(entryAt(folder.path() + "/gone/" + std::to_string(i), 1000));
    model->setQueue(std::move(queue));
    // The count is taken before the view is shown, so the asks counted below are those that
    // showing and scrolling start.
    const std::size_t before = runner->startedCount();
    CleanupView& view = show();
    CleanupQueueList& list = *view.queueList();
    // repaint paints at once, so lastPaintedRows reflects the current viewport rather than a
    // pending update.
    list.repaint();
    const auto [first, last] = list.lastPaintedRows();
    EXPECT_EQ(first, 0);
    EXPECT_LT(last, 20);
    const std::size_t asked = runner->startedCount() - before;
    EXPECT_GT(asked, 0u);
    // The bound of 200 out of 3000 leaves room for rows just outside the view, while still ruling
    // out asking about the whole queue.
    EXPECT_LT(asked, 200u) << "the policy is asked about the rows in view and around them";

    // Scrolling down asks about the rows that come into view.
    view.scrollArea()->verticalScrollBar()->setValue(list.rowRect(2000).top());
    settle();
    list.repaint();
    EXPECT_GE(list.lastPaintedRows().first, 1990);
    runner->runAll();
    settle();
    EXPECT_TRUE(model->cleanupRejection(list.rows()[2000].path).has_value()) << "asked and answered";
    // Across both rounds, fewer than 500 of the 3000 rows have been asked about.
    EXPECT_LT(runner->startedCount() - before, 500u);
}

// The trash history shows the file name, its parent folder, the date and the size. The backup
// history appears only once there is a backup.
TEST_F(CleanupViewTest, TheHistoriesShowBackupsAndTrashedItemsWithTheirButtons) {
    makeScreenModel();
    BackupReceipt backup;
    backup.id = Uuid::random();
    backup.directory = folder.path() + "/Backups/Ambertrove Backup 1234";
    backup.createdAt = Date::fromUnixSeconds(1'700'000'000);
    model->setReceipts({receiptOf("/home/u/old.zip", 3000), receiptOf("/home/u/Movies/clip.mov", 2'500'000)});
    CleanupView& view = show();
    EXPECT_FALSE(view.backupsSection()->isVisible()) << "no backup yet";
    ASSERT_TRUE(view.trashSection()->isVisible());
    CleanupHistoryList& trashed = *view.trashList();
    ASSERT_EQ(trashed.rowCount(), 2);
    EXPECT_EQ(trashed.row(0).title, QStringLiteral("old.zip"));
    // A row's place is the original path's parent folder, and its tooltip is the whole original
    // path.
    EXPECT_EQ(trashed.row(0).place, QStringLiteral("/home/u"));
    EXPECT_EQ(trashed.row(1).place, QStringLiteral("/home/u/Movies"));
    EXPECT_EQ(trashed.row(0).subtitle, QStringLiteral("11/14/23 10:13 PM"));
    // A receipt of 3000 bytes shows as "3 KB".
    EXPECT_EQ(trashed.row(0).figure, QStringLiteral("3 KB"));
    EXPECT_EQ(trashed.row(1).toolTip, QStringLiteral("/home/u/Movies/clip.mov"));
    EXPECT_EQ(trashed.buttonLabel(), QStringLiteral("Restore"));
    // A reader presses a row's button; the row's item does nothing, and the list has no menu to offer.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&trashed);
    ASSERT_NE(list, nullptr);
    QAccessibleInterface* button = list->child(trashed.accessibleItemOf(0, CleanupHistoryList::buttonTarget));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->actionInterface()->actionNames(),
              QStringList{QAccessibleActionInterface::pressAction()});
    QAccessibleInterface* item = list->child(trashed.accessibleItemOf(0, CleanupHistoryList::itemTarget));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->actionInterface()->actionNames(), QStringList());

    model->setBackups({backup});
    // Setting backups needs settle before the backups section becomes visible.
    settle();
    ASSERT_TRUE(view.backupsSection()->isVisible());
    CleanupHistoryList& backups = *view.backupList();
    ASSERT_EQ(backups.rowCount(), 1);
    EXPECT_EQ(backups.row(0).place, QString::fromStdString(backup.directory));
    // A backup row's subtitle is empty because its date is shown as the title.
    EXPECT_EQ(backups.row(0).subtitle, QString()) << "the date is the title";
    EXPECT_EQ(backups.buttonLabel(), QStringLiteral("Show in File Manager"));
    clickTarget(backups, 0, CleanupHistoryList::buttonTarget);
    // screen->revealed records each directory shown in the file manager. The button reveals the
    // backup's own directory.
    EXPECT_EQ(screen->revealed, std::vector<std::string>{backup.directory});
}

// Two items of one name trashed from two folders, and two backups made in one minute: each row shows the
// folder it is about under its title, a reader hears each row and its button with that folder (once), and
// the pointer over a row's texts shows its whole path.
TEST_F(CleanupViewTest, HistoryRowsOfOneNameAreToldApartByTheirFolders) {
    // Both receipts have the same name and size, and both backups have the same time. So only the
    // folder tells the rows apart.
    makeScreenModel();
    const QString home = QDir::homePath();
    const QString work = home + QStringLiteral("/Documents/work/notes.txt");
    const QString personal = home + QStringLiteral("/Documents/personal/notes.txt");
    model->setReceipts({receiptOf(work.toStdString(), 4000), receiptOf(personal.toStdString(), 4000)});
    // One backup lies outside the home folder and one inside it. The accessible description
    // shortens only the second with "~".
    const QString usb = QStringLiteral("/media/usb/Backups/Ambertrove Backup 2023-11-14 221320 1a2b3c4d");
    const QString local = home + QStringLiteral("/Backups/Ambertrove Backup 2023-11-14 221340 5e6f7a8b");
    std::vector<BackupReceipt> backups(2);
    for (std::size_t i = 0; i < backups.size(); ++i) {
        backups[i].id = Uuid::random();
        backups[i].directory = (i == 0 ? usb : local).toStdString();
        // Both backups get the same creation time, so the title date alone cannot distinguish
        // them.
        backups[i].createdAt = Date::fromUnixSeconds(1'700'000'000);
    }
    model->setBackups(backups);
    CleanupView& view = show();
    ASSERT_TRUE(view.trashSection()->isVisible());
    ASSERT_TRUE(view.backupsSection()->isVisible());

    struct Case {
        CleanupHistoryList* list;
        int row;
        QString name;
        QString description;
        QString path;
        // The muted line painted under the row's title, and what a reader hears of the row's item.
        QString line;
        QString itemName;
        QString itemDescription;
    };
    const QString restore = QStringLiteral("Restore — notes.txt");
    const QString show = QStringLiteral("Show in File Manager — 11/14/23 10:13 PM");
    const QString date = QStringLiteral("11/14/23 10:13 PM");
    const QString localShort = QStringLiteral("~/Backups/Ambertrove Backup 2023-11-14 221340 5e6f7a8b");
    for (const Case& c :
         {Case{view.trashList(), 0, restore, QStringLiteral("In ~/Documents/work"), work,
               QStringLiteral("~/Documents/work · ") + date, QStringLiteral("notes.txt"),
               QStringLiteral("In ~/Documents/work, ") + date + QStringLiteral(", 4 KB")},
          Case{view.trashList(), 1, restore, QStringLiteral("In ~/Documents/personal"), personal,
               QStringLiteral("~/Documents/personal · ") + date, QStringLiteral("notes.txt"),
               QStringLiteral("In ~/Documents/personal, ") + date + QStringLiteral(", 4 KB")},
          Case{view.backupList(), 0, show, QStringLiteral("In ") + usb, usb, usb, date,
               QStringLiteral("In ") + usb},
          Case{view.backupList(), 1, show, QStringLiteral("In ") + localShort, local, local, date,
               QStringLiteral("In ") + localShort}}) {
        CleanupHistoryList& list = *c.list;
        // What the row shows: its title, and the muted line under it.
        const CleanupHistoryList::Layout layout = list.layoutOf(c.row, list.rowRect(c.row));
        // paintedTexts captures each text drawn by the list with its rectangle. textsIn picks the
        // texts that fall inside a layout rectangle.
        const std::vector<PaintedText> painted = paintedTexts(list);
        EXPECT_EQ(textsIn(painted, layout.title), QStringList{c.itemName});
        // For trash rows, the painted line is the shortened folder, a dot and the date. For backup
        // rows, it is the full directory even under the home folder, while the description uses
        // "~".
        EXPECT_EQ(textsIn(painted, layout.subtitle), QStringList{c.line});
        QAccessibleInterface* canvas = QAccessible::queryAccessibleInterface(&list);
        ASSERT_NE(canvas, nullptr);
        QAccessibleInterface* item =
            canvas->child(list.accessibleItemOf(c.row, CleanupHistoryList::itemTarget));
        ASSERT_NE(item, nullptr) << c.path.toStdString();
        EXPECT_EQ(item->role(), QAccessible::ListItem);
        EXPECT_EQ(item->text(QAccessible::Name), c.itemName);
        // The description lists the folder, the date and the size, each only once, and leaves out
        // the name already given.
        EXPECT_EQ(item->text(QAccessible::Description), c.itemDescription) << "each text once";
        QAccessibleInterface* button =
            canvas->child(list.accessibleItemOf(c.row, CleanupHistoryList::buttonTarget));
        ASSERT_NE(button, nullptr) << c.path.toStdString();
        // The button's name joins its label to the row's title, and its description names the
        // folder.
        EXPECT_EQ(button->text(QAccessible::Name), c.name);
        EXPECT_EQ(button->text(QAccessible::Description), c.description);

        const QRect title = list.layoutOf(c.row, list.rowRect(c.row)).title;
        // A tooltip request over the title shows the whole path, through the same plain-text
        // wrapping ViewText uses.
        QHelpEvent hover(QEvent::ToolTip, title.center(), list.mapToGlobal(title.center()));
        QApplication::sendEvent(&list, &hover);
        EXPECT_TRUE(QToolTip::isVisible()) << c.path.toStdString();
        EXPECT_EQ(QToolTip::text(), ViewText::plainToolTip(c.path));
        // The tooltip is hidden so the next case checks a tooltip of its own.
        QToolTip::hideText();
    }
}

// A history row's muted line in less room: the folder gives up its middle first, so that its start and its
// end (the folder's own name) and the whole date stay; only a line too short for that is cut at its end.
TEST(CleanupHistoryLine, TheFolderIsShortenedInItsMiddleAndTheDateStaysWhole) {
    CleanupHistoryList::Row row;
    row.place = QStringLiteral("~/Documents/projects/2023/quarterly reports/work");
    row.subtitle = QStringLiteral("11/14/23 10:13 PM");
    const QString whole = row.place + QStringLiteral(" · ") + row.subtitle;
    // Widths are measured with ViewText::font(10). The assertions hold only if mutedLine fits its
    // text by this font's metrics.
    const QFontMetrics metrics(ViewText::font(10));
    const int full = metrics.horizontalAdvance(whole);
    // tail is the width of the separator and the date, which must always survive. full is the
    // width of the whole line.
    const int tail = metrics.horizontalAdvance(QStringLiteral(" · ") + row.subtitle);
    // One pixel more than the full width leaves the line unchanged.
    EXPECT_EQ(CleanupHistoryList::mutedLine(row, full + 1), whole);
    // The three widths run from slightly narrow, to half, to just room for "~/Docu…/work" plus the
    // tail. Each must keep the folder's start, its last name and the whole date, with an ellipsis
    // in between.
    for (const int width :
         {full - 20, full / 2, tail + metrics.horizontalAdvance(QStringLiteral("~/Docu…/work"))}) {
        const QString line = CleanupHistoryList::mutedLine(row, width);
        EXPECT_LE(metrics.horizontalAdvance(line), width) << width;
        EXPECT_TRUE(line.endsWith(QStringLiteral("work · 11/14/23 10:13 PM"))) << line.toStdString();
        EXPECT_TRUE(line.startsWith(QStringLiteral("~/"))) << line.toStdString();
        EXPECT_TRUE(line.contains(QChar(0x2026))) << line.toStdString();
    }
    // At exactly the tail's width there is no room for the folder's ends as well, so the line is
    // cut at its end. It still starts with "~/".
    const QString cut = CleanupHistoryList::mutedLine(row, tail);
    EXPECT_LE(metrics.horizontalAdvance(cut), tail);
    EXPECT_TRUE(cut.startsWith(QStringLiteral("~/"))) << "cut at its end: " << cut.toStdString();

    // A line of one part is that part, shortened as it is: a folder in its middle, a date at its end.
    CleanupHistoryList::Row folder;
    folder.place = row.place;
    EXPECT_EQ(CleanupHistoryList::mutedLine(folder, full), folder.place);
    EXPECT_TRUE(CleanupHistoryList::mutedLine(folder, full / 3).endsWith(QStringLiteral("work")));
    CleanupHistoryList::Row dated;
    dated.subtitle = row.subtitle;
    // A row with only a date shows the date alone.
    EXPECT_EQ(CleanupHistoryList::mutedLine(dated, full), row.subtitle);
}

TEST_F(CleanupViewTest, ALongHistoryShowsEachReceiptAndRestoresTheOneWhoseButtonWasClicked) {
    makeScreenModel();
    std::vector<TrashReceipt> receipts;
    for (int i = 0; i < 3000; ++i) {
        // Sizes cycle through 1 to 7 KB by i % 7 + 1. Row 0 gives 1 KB, row 1234 (remainder 2)
        // gives 3 KB, and row 2999 (remainder 3) gives 4 KB.
        TrashReceipt receipt =
            receiptOf(folder.path() + "/gone/item-" + std::to_string(i) + ".txt", 1000 * (i % 7 + 1));
        // Each receipt is one minute after the one before. Row 1234 is 20 h 34 min after row 0,
        // and row 2999 is 49 h 59 min after it, which the expected subtitles reflect.
        receipt.date = Date::fromUnixSeconds(1'700'000'000 + i * 60);
        receipts.push_back(receipt);
    }
    model->setReceipts(receipts);
    CleanupView& view = show();
    CleanupHistoryList& trashed = *view.trashList();
    ASSERT_EQ(trashed.rowCount(), 3000);
    // Three thousand history rows are still painted without any child widgets.
    EXPECT_TRUE(trashed.children().isEmpty()) << "rows are painted, not made of widgets";
    struct Case {
        int row;
        const char* subtitle;
        const char* figure;
    };
    for (const Case& c : {Case{0, "11/14/23 10:13 PM", "1 KB"}, Case{1234, "11/15/23 6:47 PM", "3 KB"},
                          Case{2999, "11/17/23 12:12 AM", "4 KB"}}) {
        const QString name = QStringLiteral("item-%1.txt").arg(c.row);
        const CleanupHistoryList::Row row = trashed.row(c.row);
        EXPECT_EQ(row.title, name);
        EXPECT_EQ(row.subtitle, QString::fromUtf8(c.subtitle)) << c.row;
        EXPECT_EQ(row.figure, QString::fromUtf8(c.figure)) << c.row;
        EXPECT_EQ(row.toolTip, QString::fromStdString(receipts[std::size_t(c.row)].originalPath));
        EXPECT_TRUE(row.buttonEnabled);
        EXPECT_EQ(
            trashed.accessibleItemText(trashed.accessibleItemOf(c.row, CleanupHistoryList::buttonTarget)),
            QStringLiteral("Restore — ") + name);
    }

    // Cleaning disables every Restore button, down to the last row.
    model->setCleaning(true);
    EXPECT_FALSE(trashed.row(2999).buttonEnabled);
    EXPECT_FALSE(trashed.target(2999, CleanupHistoryList::buttonTarget)->enabled);
    model->setCleaning(false);
    EXPECT_TRUE(trashed.target(2999, CleanupHistoryList::buttonTarget)->enabled);

    // Clicking row 1234 queues one restore job. The model records that receipt's id as restoring,
    // and only that row's button turns off.
    clickTarget(trashed, 1234, CleanupHistoryList::buttonTarget);
    ASSERT_EQ(runner->pending(), 1u);
    EXPECT_EQ(model->restoringReceipts(), std::set<Uuid>{receipts[1234].id});
    EXPECT_FALSE(trashed.row(1234).buttonEnabled) << "its restore runs";
    EXPECT_TRUE(trashed.row(1233).buttonEnabled);

    // The rows follow the controller's list.
    receipts.erase(receipts.begin());
    model->setReceipts(receipts);
    ASSERT_EQ(trashed.rowCount(), 2999);
    EXPECT_EQ(trashed.row(1233).title, QStringLiteral("item-1234.txt"));
    EXPECT_FALSE(trashed.row(1233).buttonEnabled) << "still restoring";
}

TEST_F(CleanupViewTest, RestoreWaitsWhileBusyAndWhileThatItemsRestoreRuns) {
    makeScreenModel();
    model->setReceipts({receiptOf(folder.path() + "/a.txt", 10), receiptOf(folder.path() + "/b.txt", 20)});
    CleanupView& view = show();
    CleanupHistoryList& trashed = *view.trashList();

    model->setCleaning(true);
    EXPECT_FALSE(trashed.row(0).buttonEnabled);
    // A click on a disabled button starts no job.
    clickTarget(trashed, 0, CleanupHistoryList::buttonTarget);
    EXPECT_EQ(runner->pending(), 0u) << "no restore while cleaning";
    model->setCleaning(false);
    EXPECT_TRUE(trashed.row(0).buttonEnabled);

    clickTarget(trashed, 0, CleanupHistoryList::buttonTarget);
    ASSERT_EQ(runner->pending(), 1u);
    EXPECT_FALSE(trashed.row(0).buttonEnabled) << "its restore runs";
    EXPECT_TRUE(trashed.row(1).buttonEnabled) << "another item may be restored meanwhile";
    // A second click on a row whose restore is still pending adds no job.
    clickTarget(trashed, 0, CleanupHistoryList::buttonTarget);
    EXPECT_EQ(runner->pending(), 1u) << "a second click starts nothing";

    // The item is not in any Trash: the restore fails, says so, and keeps the receipt.
    runner->runAll();
    settle();
    EXPECT_TRUE(model->error().has_value());
    EXPECT_EQ(trashed.rowCount(), 2);
    EXPECT_TRUE(trashed.row(0).buttonEnabled);
}

TEST_F(CleanupViewTest, AReaderFindsEachRowsRemoveButtonByItsNameAndPressesIt) {
    makeScreenModel();
    stageFromTree();
    CleanupView& view = show();
    CleanupQueueList& list = *view.queueList();
    QAccessibleInterface* canvas = QAccessible::queryAccessibleInterface(&list);
    ASSERT_NE(canvas, nullptr);
    // Each of the two rows contributes two accessible children: its item and its remove button.
    ASSERT_EQ(canvas->childCount(), 4) << "each row's item and its remove button";
    const auto element = [&](int row, CleanupQueueList::TargetKind kind) {
        return canvas->child(list.accessibleItemOf(row, kind));
    };
    for (int row = 0; row < 2; ++row) {
        const CleanupEntryRow& entry = list.rows()[std::size_t(row)];
        // Items of one name in two folders are told apart by the folder.
        const QString path = QString::fromStdString(entry.path);
        // The folder text is the entry's parent directory passed through readablePath, after "In
        // ".
        const QString folderText =
            QStringLiteral("In ") + readablePath(path.left(path.lastIndexOf(QLatin1Char('/'))));
        QAccessibleInterface* item = element(row, CleanupQueueList::itemTarget);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(QAccessible::Name), entry.name);
        EXPECT_EQ(item->text(QAccessible::Description), folderText + QStringLiteral(", ") + entry.size);
        EXPECT_EQ(item->role(), QAccessible::ListItem);
        // A row's item offers only the menu action, so a reader has nothing to press on it.
        EXPECT_EQ(item->actionInterface()->actionNames(),
                  QStringList{QAccessibleActionInterface::showMenuAction()})
            << "the row's item offers its menu and nothing to press";
        QAccessibleInterface* remove = element(row, CleanupQueueList::removeTarget);
        ASSERT_NE(remove, nullptr);
        EXPECT_EQ(remove->text(QAccessible::Name),
                  QStringLiteral("Remove ") + entry.name + QStringLiteral(" from Cleanup"));
        EXPECT_EQ(remove->text(QAccessible::Description), folderText);
        EXPECT_EQ(remove->role(), QAccessible::Button);
        const QRect target = list.target(row, CleanupQueueList::removeTarget)->rect;
        // The button's accessible rectangle is its target rectangle mapped to screen coordinates.
        EXPECT_EQ(remove->rect(), QRect(list.mapToGlobal(target.topLeft()), target.size()));
    }

    // Pressed while staging, as a click then, it does nothing.
    model->setStaging(true);
    // While staging, the remove element reports itself disabled, and pressing it leaves the queue
    // as it was.
    EXPECT_TRUE(element(0, CleanupQueueList::removeTarget)->state().disabled);
    element(0, CleanupQueueList::removeTarget)
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(model->queue().size(), 2u);
    model->setStaging(false);

    const std::string second = list.rows()[1].path;
    element(0, CleanupQueueList::removeTarget)
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(model->queue().size(), 1u);
    EXPECT_EQ(model->queue()[0].node.path, second);
    // Removing a row also removes its two accessible children, and the remaining elements describe
    // the rows as they now are.
    ASSERT_EQ(canvas->childCount(), 2) << "the elements follow the rows";
    EXPECT_EQ(element(0, CleanupQueueList::removeTarget)->text(QAccessible::Name),
              QStringLiteral("Remove ") + list.rows()[0].name + QStringLiteral(" from Cleanup"));

    // Its menu opens at the row, from a reader or from the keyboard.
    element(0, CleanupQueueList::itemTarget)
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::showMenuAction());
    // The menu opened through the item's menu action is found as a child of the list.
    auto* menu = list.findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().value(0)->text(), QStringLiteral("Copy Path"));
    menu->close();
    // The first menu is deleted so that findChild below returns the menu opened by the keyboard,
    // not this one.
    delete menu;
    list.setFocus(Qt::TabFocusReason);
    // Shift+F10 opens the menu for the row under the keyboard, row 0. After the removal, that row
    // holds the entry that was second.
    QTest::keyClick(&list, Qt::Key_F10, Qt::ShiftModifier);
    menu = list.findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    menu->actions().value(0)->trigger();
    EXPECT_EQ(screen->copied, std::vector<QString>{QString::fromStdString(second)});
    menu->close();
}

TEST_F(CleanupViewTest, EscapeInARowsMenuGivesTheKeyboardBackToTheList) {
    makeScreenModel();
    stageFromTree();
    CleanupView& view = show();
    CleanupQueueList& list = *view.queueList();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Tab reaches the list from the section's first control.
    view.moveButton()->setFocus(Qt::OtherFocusReason);
    for (int presses = 0; presses < 40 && QApplication::focusWidget() != &list; ++presses)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), &list) << "Tab never reached the queue";
    EXPECT_EQ(list.keyboardTarget(), std::pair(0, int(CleanupQueueList::itemTarget)))
        << "on the first row's item";
    QTest::keyClick(&list, Qt::Key_Down);
    ASSERT_EQ(list.keyboardTarget().first, 1);

    struct Case {
        const char* name;
        // Where the focus goes while the menu is open, as a window manager or the menu bar may move it.
        bool toMenuBar;
    };
    for (const Case& c : {Case{"plain", false}, Case{"focus taken by the menu bar", true}}) {
        // The Menu key opens the row's menu as a popup. The loop waits until it is the active
        // popup.
        QTest::keyClick(&list, Qt::Key_Menu);
        QMenu* menu = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }));
        if (c.toMenuBar)
            window->menuBar()->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(menu, Qt::Key_Escape);
        // The window's focus widget: the offscreen platform may leave the window inactive meanwhile.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return window->focusWidget() == &list && !QApplication::activePopupWidget();
        })) << c.name
            << ": the focus is on "
            << (window->focusWidget() ? window->focusWidget()->metaObject()->className() : "nothing");
        // Up moving back to row 0 shows the list handles keys again. Down then returns to row 1,
        // the starting point of the next case.
        QTest::keyClick(&list, Qt::Key_Up);
        EXPECT_EQ(list.keyboardTarget().first, 0) << c.name << ": the arrows move in the list again";
        QTest::keyClick(&list, Qt::Key_Down);
    }
}

} // namespace
} // namespace ambertrove::test
