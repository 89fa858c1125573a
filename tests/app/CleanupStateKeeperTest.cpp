// The cleanup state's life on disk as the window lives it: a state folder removed (or emptied) while the
// window is idle is noticed when the window comes to the front and written again at quit, an older copy of
// the folder put back is merged only for what the window never dealt with, and saved scans are never written
// into a folder that is no longer the window's.
#include "AppModelFixture.hpp"
#include "CleanupRecordsTestSupport.hpp"

#include "base/AmbertroveError.hpp"
#include "base/Uuid.hpp"
#include "cleanup/CleanupJson.hpp"
#include "controller/StateFiles.hpp"
#include "model/FileIdentity.hpp"
#include "platform/AtomicFile.hpp"
#include "scan/DiskScanner.hpp"
#include "snapshots/SnapshotStore.hpp"
#include "support/Checks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace ambertrove {
namespace {

using test::AppModelFixture;
using test::entryAt;
using test::pathsOf;

// The copy a backup or a sync puts back: the folder as it was, its lock file a copy (another file).
void copyFolder(const std::string& from, const std::string& to) {
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
    ::chmod(to.c_str(), 0700);
}

class CleanupStateKeeperTest : public AppModelFixture {
protected:
    CleanupStateKeeperTest() {
        docs = folder.makeDir("docs");
        trash = folder.makeDir("trash");
        services.policy = [home = folder.path(), proc = folder.makeDir("proc")] {
            return CleanupPolicy(home, home + "/.local/share", proc);
        };
        // A restore puts the item back from the Trash folder of the test.
        services.restore = [](const TrashReceipt& receipt) {
            if (::rename(receipt.trashPath.c_str(), receipt.originalPath.c_str()) != 0)
                throw AmbertroveError("The item is not in the Trash.");
        };
    }
    ~CleanupStateKeeperTest() override {
        model.reset();
        if (heldOpen >= 0)
            ::close(heldOpen);
    }

    // A controller that holds the lock file of a state folder made here (the saved scans in it, as in the
    // program), with the lists given, saved.
    AppModel& makeHolder(std::vector<CleanupEntry> queue, std::vector<TrashReceipt> receipts) {
        state = folder.makeDir("state");
        const std::string lock = folder.makeFile("state/Ambertrove.lock");
        struct stat held {};
        EXPECT_EQ(::stat(lock.c_str(), &held), 0);
        AppEnvironment env = environment();
        env.store = SnapshotStore::inStateFolder(state);
        env.stateLock = StateFiles::HeldLock{"Ambertrove.lock", held.st_dev, held.st_ino};
        // Held open, as the process holds its lock file: its inode is not given to a file made later.
        heldOpen = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
        model = std::make_unique<AppModel>(std::move(env));
        model->setQueue(std::move(queue));
        model->setReceipts(std::move(receipts));
        model->persistState();
        settle();
        return *model;
    }

    // A file of the test's, its entry as staged.
    CleanupEntry staged(const std::string& name) {
        CleanupEntry entry = entryAt(folder.makeFile("docs/" + name, "contents of " + name));
        entry.node.identity = FileIdentity::read(entry.node.path).first;
        return entry;
    }
    // A file of the test's moved into the Trash, and its receipt.
    TrashReceipt trashed(const std::string& name) {
        const CleanupEntry entry = staged(name);
        TrashReceipt receipt;
        receipt.originalPath = entry.node.path;
        receipt.trashPath = trash + "/" + name;
        receipt.identity = entry.node.identity;
        receipt.bytes = 1000;
        EXPECT_EQ(::rename(receipt.originalPath.c_str(), receipt.trashPath.c_str()), 0);
        return receipt;
    }

    // Reviews the queue and confirms the review without a backup, as "Move to Trash…" and the review's "Move
    // to Trash" do, and lets the run's job and its saves go.
    void confirmQueue(AppModel& m) {
        m.setBackupBeforeCleanup(false);
        m.requestCleanup();
        runner->run();
        ASSERT_TRUE(m.cleanupRequest());
        m.confirmTrash(*m.cleanupRequest());
        settle();
        runner->run();
        settle();
    }

    // Lets the state thread and the GUI thread hand work to each other until neither has any left.
    void settleAll() {
        for (int round = 0; round < 6; ++round)
            settle();
    }

    // A window and a copy of its state folder made at one time: the window held a queue of three and two
    // receipts, and the copy holds them too, with `theirs`, what another start moved meanwhile (the window
    // never had it). Since then the window restored one item and took the first two queued entries off.
    struct DealtSinceACopy {
        std::vector<CleanupEntry> queue;
        TrashReceipt kept;
        TrashReceipt theirs;
        std::string older;
    };
    DealtSinceACopy dealWithSinceACopy() {
        DealtSinceACopy since{
            {staged("a.txt"), staged("b.txt"), staged("c.txt")}, trashed("kept.iso"), {}, folder / "older"};
        const TrashReceipt restored = trashed("restored.iso");
        AppModel& m = makeHolder(since.queue, {restored, since.kept});
        copyFolder(state, since.older);
        since.theirs = trashed("theirs.iso");
        StateFiles(since.older, clock).save(since.queue, {since.theirs, restored, since.kept}, {});
        m.restore(restored);
        runner->run();
        settle();
        EXPECT_EQ(m.receipts(), std::vector<TrashReceipt>{since.kept});
        m.removeFromQueue(since.queue[0].node.path);
        m.removeFromQueue(since.queue[1].node.path);
        settle();
        return since;
    }

    // The state as the next start reads it, once every write asked for has landed.
    StateFiles::Loaded saved() {
        settle();
        return StateFiles(state, clock).load();
    }

    std::string docs;
    std::string trash;
    std::string state;
    int heldOpen = -1;
};

// ---- A folder removed or emptied while the window is idle ----

class IdleLossTest : public CleanupStateKeeperTest, public ::testing::WithParamInterface<bool> {};

// Nothing was saved since the folder went, so no save failed: the quit finds the lock gone from the folder's
// path all the same, takes the folder back and writes every receipt and queued entry there.
TEST_P(IdleLossTest, TheQuitWritesTheWholeStateIntoTheFolderAgain) {
    const bool emptied = GetParam();
    const std::vector<TrashReceipt> receipts = {trashed("one.iso"), trashed("two.iso"), trashed("three.iso")};
    makeHolder({staged("a.txt"), staged("b.txt")}, receipts);
    test::removeTree(state);
    if (emptied) {
        ASSERT_EQ(::mkdir(state.c_str(), 0700), 0);
    }
    model.reset();
    const StateFiles::Loaded next = saved();
    EXPECT_EQ(next.receipts, receipts);
    EXPECT_EQ(next.queue.size(), 2U);
    EXPECT_TRUE(next.messages.isEmpty()) << next.messages.join(u'\n').toStdString();
    EXPECT_EQ(test::permissionsOf(state), 0700);
}

// Coming to the front, the window looks whether the folder is still its own: one removed, or emptied, is
// set up again at once and the whole state written there, while the user can still act, and before a kill,
// a crash or a power cut could take what the window keeps in memory.
TEST_P(IdleLossTest, TheWindowComingToTheFrontSetsTheFolderUpAgainAtOnce) {
    const bool emptied = GetParam();
    const std::vector<TrashReceipt> receipts = {trashed("one.iso"), trashed("two.iso")};
    AppModel& m = makeHolder({staged("a.txt")}, receipts);
    m.checkStateFolder();
    settleAll();
    EXPECT_FALSE(m.stateUnsaved()) << "a folder in its place is not a loss";
    EXPECT_EQ(m.notice(), std::nullopt);

    test::removeTree(state);
    if (emptied) {
        ASSERT_EQ(::mkdir(state.c_str(), 0700), 0);
    }
    m.checkStateFolder();
    settleAll();
    EXPECT_FALSE(m.stateUnsaved());
    EXPECT_EQ(m.stateNotice(), std::nullopt);
    EXPECT_EQ(m.notice(),
              QString::fromStdString(
                  emptied ? "The cleanup state is saved in the state folder now at “" + state + "”."
                          : "The state folder “" + state +
                                "” was made again, and the cleanup state is saved in it."));
    // On disk before the program ends, however it ends.
    const StateFiles::Loaded now = StateFiles(state, clock).load();
    EXPECT_EQ(now.receipts, receipts);
    EXPECT_EQ(now.queue.size(), 1U);
    EXPECT_EQ(test::permissionsOf(state), 0700);
}

INSTANTIATE_TEST_SUITE_P(Way, IdleLossTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& row) {
    return std::string(row.param ? "EmptiedInItsPlace" : "Removed");
});

// Something other than a folder at the folder's path, while the window is idle: a file, or a link to a
// folder of the user's. Nothing is written there or through it; the window says so with Retry, the question
// before it closes names what quitting loses, and once the path is clear Retry makes the folder again.
class NotAFolderTest : public CleanupStateKeeperTest, public ::testing::WithParamInterface<bool> {};

TEST_P(NotAFolderTest, NothingIsWrittenThereAndTheQuitSaysWhatItLoses) {
    const bool link = GetParam();
    AppModel& m = makeHolder({staged("a.txt")}, {trashed("one.iso")});
    const std::string elsewhere = folder.makeDir("elsewhere");
    test::removeTree(state);
    if (link) {
        ASSERT_EQ(::symlink(elsewhere.c_str(), state.c_str()), 0);
    } else {
        folder.makeFile("state", "not a folder");
    }

    m.checkStateFolder();
    settleAll();
    ASSERT_TRUE(m.stateUnsaved());
    ASSERT_TRUE(m.stateNotice());
    EXPECT_TRUE(m.stateNotice()->startsWith(QStringLiteral("The cleanup state is not saved.")))
        << m.stateNotice()->toStdString();
    std::optional<std::optional<QString>> told;
    m.saveBeforeQuit([&](const std::optional<QString>& loss) { told = loss; });
    settle();
    settle();
    ASSERT_TRUE(told.has_value()) << "the window was never told whether it may close";
    ASSERT_TRUE(told->has_value()) << "the window would close without a word";
    EXPECT_TRUE((*told)->contains(QStringLiteral("Quitting now loses 1 receipt and 1 queued item.")))
        << (*told)->toStdString();
    EXPECT_TRUE(test::listing(elsewhere).empty()) << "a save wrote through the link";
    if (!link) {
        EXPECT_EQ(readWholeFile(state), "not a folder");
    }

    ASSERT_EQ(::unlink(state.c_str()), 0);
    m.retrySave();
    const StateFiles::Loaded next = saved();
    EXPECT_FALSE(m.stateUnsaved());
    EXPECT_EQ(next.queue.size(), 1U);
    EXPECT_EQ(next.receipts.size(), 1U);
    EXPECT_TRUE(test::listing(elsewhere).empty());
}

INSTANTIATE_TEST_SUITE_P(Way, NotAFolderTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& row) {
                             return std::string(row.param ? "ALink" : "AFile");
                         });

// Another start made the folder again and holds it: a save says so, with what Retry really does (it cannot
// make the folder again: that start holds it). Once that start has quit, Retry saves there.
TEST_F(CleanupStateKeeperTest, AnotherStartHoldingTheFolderIsToldWithWhatRetryDoes) {
    const CleanupEntry a = staged("a.txt");
    AppModel& m = makeHolder({a, staged("b.txt")}, {trashed("one.iso")});
    test::removeTree(state);
    StateFiles(state, clock).save({}, {}, {});
    const std::string theirs = folder.makeFile("state/Ambertrove.lock");
    const int held = ::open(theirs.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    m.removeFromQueue(a.node.path);
    settle();
    EXPECT_TRUE(m.error() && m.error()->endsWith(QStringLiteral(
                                 "Retry saves the cleanup state there once that Ambertrove has quit.")))
        << m.error().value_or(QString()).toStdString();
    ASSERT_TRUE(m.stateNotice());
    EXPECT_TRUE(
        m.stateNotice()->contains(QStringLiteral("another Ambertrove now uses the folder in its place")))
        << m.stateNotice()->toStdString();
    EXPECT_TRUE(
        m.stateNotice()->endsWith(QStringLiteral("Retry saves them there once that Ambertrove has quit.")))
        << m.stateNotice()->toStdString();
    EXPECT_TRUE(StateFiles(state, clock).load().queue.empty()) << "the other start's folder was written";

    ::close(held);
    m.retrySave();
    const StateFiles::Loaded next = saved();
    EXPECT_FALSE(m.stateUnsaved());
    EXPECT_EQ(next.queue.size(), 1U);
    EXPECT_EQ(next.receipts.size(), 1U);
}

// ---- An older copy of the folder put back ----

// What a folder found in the place holds is left out when the window dealt with it, and a receipt when its
// item is surely no longer in the Trash: not when the Trash folder itself is missing, as on a drive that is
// not mounted now.
TEST_F(CleanupStateKeeperTest, AFolderFoundInThePlaceLeavesOutOnlyWhatIsSurelyDealtWith) {
    const TrashReceipt inTrash = trashed("in.iso");
    TrashReceipt restored = trashed("restored.iso");
    ASSERT_EQ(::rename(restored.trashPath.c_str(), restored.originalPath.c_str()), 0);
    TrashReceipt elsewhere = inTrash;
    elsewhere.id = Uuid::random();
    elsewhere.trashPath = folder / "unmounted/.Trash-1000/files/in.iso";
    const TrashReceipt dealtReceipt = trashed("dealt.iso");
    const CleanupEntry removed = staged("removed.txt");
    const CleanupEntry kept = staged("kept.txt");
    StateFiles::Loaded found;
    found.receipts = {inTrash, restored, elsewhere, dealtReceipt};
    found.queue = {removed, kept};
    StateFiles::DealtWith dealt;
    dealt.receipts.insert(dealtReceipt.id);
    dealt.entries.emplace(removed.node.path, removed.node.identity);

    StateFiles::leaveOut(found, dealt, true);
    EXPECT_EQ(found.receipts, (std::vector<TrashReceipt>{inTrash, elsewhere}));
    EXPECT_EQ(pathsOf(found.queue), std::vector<std::string>{kept.node.path});
}

class PutBackTest : public CleanupStateKeeperTest, public ::testing::WithParamInterface<bool> {};

// After the copy was made the window restored one item and removed two queued entries. The copy put back in
// the folder's place is merged at the next save that takes the folder back (Retry, or the quit): what it
// holds of those is what the window already dealt with, and is left out; what the window never had is kept.
TEST_P(PutBackTest, OnlyWhatTheWindowNeverDealtWithIsMerged) {
    const bool atQuit = GetParam();
    const DealtSinceACopy since = dealWithSinceACopy();
    ASSERT_FALSE(HasFatalFailure());
    AppModel& m = *model;
    const auto& [queue, kept, theirs, older] = since;

    test::removeTree(state);
    ASSERT_EQ(::rename(older.c_str(), state.c_str()), 0);
    if (atQuit) {
        model.reset();
    } else {
        m.retrySave();
        settle();
        EXPECT_EQ(pathsOf(m.queue()), std::vector<std::string>{queue[2].node.path});
        EXPECT_EQ(m.receipts(), (std::vector<TrashReceipt>{kept, theirs}));
        EXPECT_EQ(m.notice(),
                  QString::fromStdString("The cleanup state is saved in the state folder now at “" + state +
                                         "”, together with 1 receipt that folder held."));
    }
    const StateFiles::Loaded next = saved();
    EXPECT_EQ(pathsOf(next.queue), std::vector<std::string>{queue[2].node.path});
    EXPECT_EQ(next.receipts, (std::vector<TrashReceipt>{kept, theirs}));

    // The next start says what a merge at quit added; a merge the window told is not told again.
    model.reset();
    AppEnvironment env = environment();
    env.store = SnapshotStore::inStateFolder(state);
    model = std::make_unique<AppModel>(std::move(env));
    if (atQuit) {
        EXPECT_EQ(model->notice(),
                  QStringLiteral("When Ambertrove last quit, it added 1 receipt from the state "
                                 "folder found in its place."));
    } else {
        EXPECT_EQ(model->notice(), std::nullopt);
    }
    model.reset();
    model = std::make_unique<AppModel>(environment());
    EXPECT_EQ(model->notice(), std::nullopt) << "told once";
}

INSTANTIATE_TEST_SUITE_P(When, PutBackTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& row) {
    return std::string(row.param ? "AtQuit" : "ByRetry");
});

// A queued file taken into its folder's entry as the folder is queued, then the folder removed: the file
// left the queue with the folder. An older copy of the state folder put back still lists the file on its
// own, and must not bring it back.
TEST_P(PutBackTest, AnEntryTakenIntoAQueuedFolderLeavesWithThatFolder) {
    const bool atQuit = GetParam();
    const CleanupEntry file = staged("a.txt");
    AppModel& m = makeHolder({file}, {});
    const std::string older = folder / "older";
    copyFolder(state, older);

    CancellationFlag flag;
    const auto scan = std::make_shared<const ScanResult>(DiskScanner().scan(docs, flag));
    m.setScan(scan);
    m.stage({*scan->nodes.node(docs)}, nullptr, "Test");
    settle();
    ASSERT_EQ(pathsOf(m.queue()), std::vector<std::string>{docs});
    m.removeFromQueue(docs);
    settle();
    ASSERT_TRUE(m.queue().empty());

    test::removeTree(state);
    ASSERT_EQ(::rename(older.c_str(), state.c_str()), 0);
    if (atQuit) {
        model.reset();
    } else {
        m.retrySave();
        settle();
        EXPECT_EQ(pathsOf(m.queue()), std::vector<std::string>{}) << "the file came back";
    }
    const StateFiles::Loaded next = saved();
    EXPECT_EQ(pathsOf(next.queue), std::vector<std::string>{});
    EXPECT_EQ(pathsOf(next.besideQueue), std::vector<std::string>{});
}

// ---- Saved scans ----

// A scan of a small folder of the test's.
ScanResultPtr smallScan(const std::string& folder) {
    CancellationFlag flag;
    return std::make_shared<const ScanResult>(DiskScanner().scan(folder, flag));
}

// The saved scans live in the state folder: with it removed, neither the save of a scan nor a cleanup run
// that saves one first makes a folder in its place, which would hold no lock.
TEST_F(CleanupStateKeeperTest, NoSavedScanMakesAFolderWithoutItsLock) {
    AppModel& m = makeHolder({staged("a.txt")}, {});
    test::removeTree(state);

    SnapshotStore store = m.store();
    try {
        (void)store.save(*smallScan(docs), "docs");
        ADD_FAILURE() << "a scan was saved";
    } catch (const StateFiles::FolderLost& lost) {
        EXPECT_NE(std::string(lost.what()).find("was moved or removed"), std::string::npos) << lost.what();
    }
    EXPECT_FALSE(test::exists(state)) << "the save of a scan made the state folder again";
}

// A run whose first save finds the folder gone moves nothing and says so, whatever the run would have saved
// first; the window's lists were saved before, so the save before the run needs no write, and still looks.
TEST_F(CleanupStateKeeperTest, ARunAfterTheFolderWentMovesNothingAndSaysSo) {
    bool ran = false;
    services.cleanupRun = [&](const std::vector<CleanupEntry>&, const std::optional<std::string>&,
                              const ScanResultPtr&, SnapshotStore&, const CancellationFlag&,
                              const CleanupWorkflow::Progress&, const CleanupWorkflow::Batches&) {
        ran = true;
        return CleanupRunResult();
    };
    AppModel& m = makeHolder({staged("a.txt")}, {});
    test::removeTree(state);

    ASSERT_NO_FATAL_FAILURE(confirmQueue(m));
    EXPECT_FALSE(ran) << "the run began without a saved queue";
    ASSERT_TRUE(m.error());
    EXPECT_TRUE(m.error()->startsWith(QStringLiteral("Nothing was moved to Trash")))
        << m.error()->toStdString();
    EXPECT_FALSE(m.error()->contains(QStringLiteral("after moving 0"))) << m.error()->toStdString();
    EXPECT_FALSE(test::exists(state));
}

// A run whose save before it landed, but whose state folder goes before its first batch: the run stops there
// by its own check, moves nothing, and says so.
TEST_F(CleanupStateKeeperTest, ARunStoppedByItsOwnSaveBeforeItsFirstBatchSaysNothingWasMoved) {
    services.cleanupRun = [&](const std::vector<CleanupEntry>&, const std::optional<std::string>&,
                              const ScanResultPtr&, SnapshotStore&, const CancellationFlag&,
                              const CleanupWorkflow::Progress&, const CleanupWorkflow::Batches& batches) {
        test::removeTree(state);
        EXPECT_TRUE(batches.stop()) << "the first batch would move with the state folder gone";
        return CleanupRunResult();
    };
    AppModel& m = makeHolder({staged("a.txt")}, {});

    ASSERT_NO_FATAL_FAILURE(confirmQueue(m));
    EXPECT_EQ(m.error(),
              QString::fromStdString("Nothing was moved to Trash, because the Trash history could "
                                     "not be saved: The state folder “" +
                                     state +
                                     "” was moved or removed while Ambertrove was running. Retry sets "
                                     "up the folder again and saves the cleanup state there. The items "
                                     "stay in Cleanup."));
    EXPECT_EQ(m.queue().size(), 1U);
    EXPECT_TRUE(m.receipts().empty());
}

// ---- A state folder not as the window left it, its lock in place ----

// How the state files come to differ from what the window last wrote there while the lock stays: removed
// (as a cleaner tool removes an application's lists), an older copy written over them in place (`cp -a
// OLD/. FOLDER/`: the same files, the older modification times), or an older copy put in their place.
enum class Road { filesRemoved, olderCopyWrittenInPlace, olderCopyPutInPlace };
// When the window meets it: coming to the front, at its next save, before it closes, or at the quit (which
// a logout's signal ends in too).
enum class Meeting { activation, nextSave, close, quit };

const std::vector<std::string> kStateFiles = {"cleanup.json", "receipts.json", "backups.json"};

// The original paths of `receipts`, sorted: merged lists keep no one order.
std::vector<std::string> movedFrom(const std::vector<TrashReceipt>& receipts) {
    std::vector<std::string> paths;
    for (const TrashReceipt& receipt : receipts)
        paths.push_back(receipt.originalPath);
    std::sort(paths.begin(), paths.end());
    return paths;
}

[[maybe_unused]] void PrintTo(Road road, std::ostream* out) {
    *out << (road == Road::filesRemoved              ? "files removed"
             : road == Road::olderCopyWrittenInPlace ? "an older copy written in place"
                                                     : "an older copy put in place");
}

[[maybe_unused]] void PrintTo(Meeting meeting, std::ostream* out) {
    *out << (meeting == Meeting::activation ? "at activation"
             : meeting == Meeting::nextSave ? "at the next save"
             : meeting == Meeting::close    ? "before closing"
                                            : "at quit");
}

class NotAsLeftTest : public CleanupStateKeeperTest,
                      public ::testing::WithParamInterface<std::tuple<Road, Meeting>> {};

// After the copy was made the window restored an item, removed two queued ones and moved one more. Whenever
// the window meets the changed files, it merges what they hold and writes at once: every item it moved that
// is in the Trash has its receipt on disk, with what only the copy held (another start's move), and nothing
// the window dealt with comes back.
TEST_P(NotAsLeftTest, EveryReceiptLandsAndNothingDealtWithComesBack) {
    const auto [road, meeting] = GetParam();
    const DealtSinceACopy since = dealWithSinceACopy();
    ASSERT_FALSE(HasFatalFailure());
    AppModel& m = *model;
    const auto& [queue, kept, theirs, older] = since;
    const TrashReceipt later = trashed("later.iso");
    m.setReceipts({later, kept});
    m.persistState();
    settle();

    for (const std::string& name : kStateFiles) {
        const std::string file = state + "/" + name;
        switch (road) {
        case Road::filesRemoved:
            ASSERT_EQ(::unlink(file.c_str()), 0);
            break;
        case Road::olderCopyPutInPlace:
            ASSERT_EQ(::rename((older + "/" + name).c_str(), file.c_str()), 0);
            break;
        case Road::olderCopyWrittenInPlace:
            ASSERT_TRUE(test::copyOverInPlace(older + "/" + name, file));
            break;
        }
    }

    std::optional<std::optional<QString>> told;
    switch (meeting) {
    case Meeting::activation:
        m.checkStateFolder();
        break;
    case Meeting::nextSave:
        m.persistState();
        break;
    case Meeting::close:
        m.saveBeforeQuit([&](const std::optional<QString>& loss) { told = loss; });
        break;
    case Meeting::quit:
        model.reset();
        break;
    }
    settleAll();
    if (meeting == Meeting::close) {
        ASSERT_TRUE(told.has_value()) << "the window was never told whether it may close";
        EXPECT_EQ(*told, std::nullopt) << "the window asked with its state on disk";
    }

    // On disk now, before the program ends, however it ends.
    std::vector<TrashReceipt> expected = {later, kept};
    if (road != Road::filesRemoved)
        expected.push_back(theirs);
    const StateFiles::Loaded now = StateFiles(state, clock).load();
    EXPECT_EQ(movedFrom(now.receipts), movedFrom(expected));
    EXPECT_EQ(pathsOf(now.queue), std::vector<std::string>{queue[2].node.path});
    EXPECT_TRUE(now.besideQueue.empty());
    if (meeting == Meeting::activation || meeting == Meeting::nextSave) {
        EXPECT_EQ(movedFrom(m.receipts()), movedFrom(expected));
        EXPECT_EQ(pathsOf(m.queue()), std::vector<std::string>{queue[2].node.path});
        ASSERT_TRUE(m.notice());
        EXPECT_TRUE(m.notice()->startsWith(
            QString::fromStdString("The cleanup state files in “" + state +
                                   "” were removed or replaced while Ambertrove was running.")))
            << m.notice()->toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, NotAsLeftTest,
                         ::testing::Combine(::testing::Values(Road::filesRemoved,
                                                              Road::olderCopyWrittenInPlace,
                                                              Road::olderCopyPutInPlace),
                                            ::testing::Values(Meeting::activation, Meeting::nextSave,
                                                              Meeting::close, Meeting::quit)),
                         [](const ::testing::TestParamInfo<std::tuple<Road, Meeting>>& row) {
                             const Road road = std::get<0>(row.param);
                             const Meeting meeting = std::get<1>(row.param);
                             return std::string(road == Road::filesRemoved ? "FilesRemoved"
                                                : road == Road::olderCopyWrittenInPlace
                                                    ? "OlderCopyWrittenInPlace"
                                                    : "OlderCopyPutInPlace") +
                                    (meeting == Meeting::activation ? "AtActivation"
                                     : meeting == Meeting::nextSave ? "AtTheNextSave"
                                     : meeting == Meeting::close    ? "BeforeClosing"
                                                                    : "AtQuit");
                         });

// Retry on a folder put back that holds many more receipts, and a change to the queue at once: the change's
// save, asked for before the window holds what that folder held, writes it too, so that a kill at any
// moment leaves every receipt on disk.
TEST_F(CleanupStateKeeperTest, NoSaveAfterAMergeWritesLessThanIt) {
    auto written = std::make_shared<std::vector<std::size_t>>();
    services.saveState = [written](StateFiles& files, const StateFiles::State& lists) {
        written->push_back(lists.receiptsJson ? CleanupJson::decodeReceipts(*lists.receiptsJson).size()
                                              : lists.receipts.size());
        files.save(lists);
    };
    const std::vector<CleanupEntry> queue = {staged("a.txt"), staged("b.txt")};
    AppModel& m = makeHolder(queue, {trashed("mine.iso")});
    // What another start moved to the Trash of a drive not mounted now.
    constexpr std::size_t kTheirs = 2000;
    std::vector<TrashReceipt> theirs;
    for (std::size_t i = 0; i < kTheirs; ++i) {
        TrashReceipt receipt = test::receiptFor("/elsewhere/" + std::to_string(i) + ".iso");
        receipt.trashPath = folder / ("unmounted/.Trash-1000/files/" + std::to_string(i) + ".iso");
        theirs.push_back(receipt);
    }
    const std::string older = folder / "older";
    copyFolder(state, older);
    StateFiles(older, clock).save({}, theirs, {});
    test::removeTree(state);
    ASSERT_EQ(::rename(older.c_str(), state.c_str()), 0);

    m.retrySave();
    m.removeFromQueue(queue[0].node.path);
    // What a kill now would leave: both saves have run, and the window has not taken in the merge yet.
    AppModelTestPeer::waitForStateThread(m);
    constexpr std::size_t kMerged = kTheirs + 1;
    EXPECT_EQ(StateFiles(state, clock).load().receipts.size(), kMerged);
    settleAll();
    const auto merged = std::find(written->begin(), written->end(), kMerged);
    ASSERT_NE(merged, written->end()) << "the merge was never written";
    EXPECT_TRUE(std::all_of(merged, written->end(), [](std::size_t count) { return count >= kMerged; }))
        << "a save after the merge wrote fewer receipts";
    EXPECT_EQ(m.receipts().size(), kMerged);
    const StateFiles::Loaded next = saved();
    EXPECT_EQ(next.receipts.size(), kMerged);
    EXPECT_EQ(pathsOf(next.queue), std::vector<std::string>{queue[1].node.path});
}

// ---- The window coming to the front, when the folder cannot be mended at once ----

enum class Unmendable { takenByAnotherStart, fullDisk };

[[maybe_unused]] void PrintTo(Unmendable way, std::ostream* out) {
    *out << (way == Unmendable::takenByAnotherStart ? "taken by another start" : "a full disk");
}

class UnmendableTest : public CleanupStateKeeperTest, public ::testing::WithParamInterface<Unmendable> {};

// The folder removed, then made again by another start that holds it, or made again here on a full disk:
// coming to the front, the window says so in its notice with what Retry does, and writes nothing into the
// other start's folder.
TEST_P(UnmendableTest, TheNoticeSaysSoWithRetry) {
    auto full = std::make_shared<std::atomic<bool>>(false);
    services.saveState = [full](StateFiles& files, const StateFiles::State& lists) {
        if (*full)
            throw AmbertroveError("“receipts.json”: No space left on device.");
        files.save(lists);
    };
    AppModel& m = makeHolder({staged("a.txt")}, {trashed("one.iso")});
    test::removeTree(state);
    int theirs = -1;
    if (GetParam() == Unmendable::takenByAnotherStart) {
        StateFiles(state, clock).save({}, {}, {});
        theirs = ::open(folder.makeFile("state/Ambertrove.lock").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_EQ(::flock(theirs, LOCK_EX | LOCK_NB), 0);
    } else {
        *full = true;
    }

    m.checkStateFolder();
    settleAll();
    EXPECT_TRUE(m.stateUnsaved());
    ASSERT_TRUE(m.stateNotice());
    EXPECT_TRUE(m.stateNotice()->endsWith(
        GetParam() == Unmendable::takenByAnotherStart
            ? QStringLiteral("Retry saves them there once that Ambertrove has quit.")
            : QStringLiteral("Retry saves them once the folder can be written.")))
        << m.stateNotice()->toStdString();
    EXPECT_EQ(m.error(), std::nullopt) << "the window coming to the front is told in the notice";
    if (theirs >= 0) {
        EXPECT_TRUE(StateFiles(state, clock).load().receipts.empty())
            << "the other start's folder was written";
        ::close(theirs);
    }
}

INSTANTIATE_TEST_SUITE_P(Way, UnmendableTest,
                         ::testing::Values(Unmendable::takenByAnotherStart, Unmendable::fullDisk),
                         [](const ::testing::TestParamInfo<Unmendable>& row) {
                             return std::string(row.param == Unmendable::takenByAnotherStart
                                                    ? "TakenByAnotherStart"
                                                    : "FullDisk");
                         });

// ---- What quitting without a save loses ----

// What changed since the last save that landed.
enum class Change { nothing, removedFromTheQueue, addedToTheQueue, movedToTheTrash, restored };

struct LossRow {
    Change change;
    const char* name;
    // What the question before quitting says is lost, and what the program says on its error output when it
    // quits (after the failure and "The state folder keeps it as it was last saved."); nothing: no question.
    const char* asked;
    const char* quitWith;
};

const LossRow kLossRows[] = {
    {Change::nothing, "Nothing", nullptr, nullptr},
    {Change::removedFromTheQueue, "RemovedFromTheQueue",
     "If you quit now, 1 item you removed from the queue comes back.",
     "At the next start, 1 item you removed from the queue comes back."},
    {Change::addedToTheQueue, "AddedToTheQueue", "Quitting now loses 1 item added to the queue since.",
     "Not saved: 1 item added to the queue since."},
    {Change::movedToTheTrash, "MovedToTheTrash",
     "Quitting now loses 1 receipt of an item moved since. The items in the Trash stay there, and only your "
     "file manager's Restore command can put them back.",
     "Not saved: 1 receipt of an item moved since. The items in the Trash stay there, and only your file "
     "manager's Restore command can put them back."},
    {Change::restored, "Restored", "If you quit now, 1 receipt of an item you restored comes back.",
     "At the next start, 1 receipt of an item you restored comes back."},
};

[[maybe_unused]] void PrintTo(const LossRow& row, std::ostream* out) {
    *out << row.name;
}

// What the program writes on its error output, caught.
QStringList g_criticals;
void keepCritical(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg)
        g_criticals.push_back(message);
}

class FullDiskLossTest : public CleanupStateKeeperTest, public ::testing::WithParamInterface<LossRow> {};

// The disk full with the folder in place (a folder made read-only fails the same way): the last save's
// files stay, so the question before quitting, and the program's last word when a signal ends it, name
// only what differs from them.
TEST_P(FullDiskLossTest, TheQuestionNamesOnlyWhatDiffersFromTheLastSave) {
    const LossRow& row = GetParam();
    auto full = std::make_shared<std::atomic<bool>>(false);
    services.saveState = [full](StateFiles& files, const StateFiles::State& lists) {
        if (*full)
            throw AmbertroveError("“receipts.json”: No space left on device.");
        files.save(lists);
    };
    const std::vector<CleanupEntry> queue = {staged("a.txt"), staged("b.txt")};
    const std::vector<TrashReceipt> receipts = {trashed("one.iso"), trashed("two.iso")};
    AppModel& m = makeHolder(queue, receipts);
    *full = true;
    switch (row.change) {
    case Change::nothing:
        m.persistState();
        break;
    case Change::removedFromTheQueue:
        m.removeFromQueue(queue[0].node.path);
        break;
    case Change::addedToTheQueue:
        m.setQueue({queue[0], queue[1], staged("c.txt")});
        m.persistState();
        break;
    case Change::movedToTheTrash:
        m.setReceipts({trashed("three.iso"), receipts[0], receipts[1]});
        m.persistState();
        break;
    case Change::restored:
        m.setReceipts({receipts[1]});
        m.persistState();
        break;
    }
    settle();
    ASSERT_TRUE(m.stateUnsaved());

    std::optional<std::optional<QString>> told;
    m.saveBeforeQuit([&](const std::optional<QString>& loss) { told = loss; });
    settleAll();
    ASSERT_TRUE(told.has_value()) << "the window was never told whether it may close";
    const std::string failure =
        "The state folder “" + state + "” cannot be written. “receipts.json”: No space left on device.";
    if (row.asked) {
        EXPECT_EQ(*told,
                  QString::fromStdString("The cleanup state cannot be saved. " + failure +
                                         " The state folder keeps it as it was last saved. " + row.asked +
                                         " Retry saves them once the folder can be written."));
    } else {
        EXPECT_EQ(*told, std::nullopt) << "nothing would be lost";
    }

    g_criticals.clear();
    const QtMessageHandler before = qInstallMessageHandler(keepCritical);
    model.reset();
    qInstallMessageHandler(before);
    if (row.quitWith) {
        EXPECT_EQ(g_criticals, QStringList{QString::fromStdString(
                                   "Ambertrove quit without saving its cleanup state. " + failure +
                                   " The state folder keeps it as it was last saved. " + row.quitWith)});
    } else {
        EXPECT_TRUE(g_criticals.isEmpty()) << g_criticals.join(u'\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, FullDiskLossTest, ::testing::ValuesIn(kLossRows),
                         [](const ::testing::TestParamInfo<LossRow>& row) {
                             return std::string(row.param.name);
                         });

// ---- What a save stopped by a kill leaves ----

class LeftTemporariesTest : public CleanupStateKeeperTest, public ::testing::WithParamInterface<bool> {};

// A save killed before its rename leaves its temporary file (megabytes, for a long Trash history). The start
// that holds the folder removes those the state's saves leave, by their names, and nothing else; a start
// that keeps its state in memory, while another holds the folder, removes nothing.
TEST_P(LeftTemporariesTest, AStartRemovesOnlyWhatItsOwnSavesLeft) {
    const bool holds = GetParam();
    const std::string id = Uuid::random().text();
    const std::vector<std::string> left = {".receipts.json." + id + ".tmp", ".cleanup.json." + id + ".tmp",
                                           ".backups.json." + id + ".tmp", ".note.txt." + id + ".tmp"};
    std::vector<std::string> others = {"receipts.json.tmp",
                                       ".receipts.json.tmp",
                                       "receipts.json." + id + ".tmp",
                                       ".receipts.json." + id + ".tmp.keep",
                                       ".receipts.json." + id.substr(0, 35) + ".tmp",
                                       ".settings.json." + id + ".tmp",
                                       "notes.txt"};
    for (const std::string& name : left)
        folder.makeFile("state/" + name, std::string(1000, '['));
    for (const std::string& name : others)
        folder.makeFile("state/" + name, "theirs");
    // Named as a save's temporary, but not a file.
    const std::string otherId = Uuid::random().text();
    folder.makeDir("state/.receipts.json." + otherId + ".tmp");
    folder.makeSymlink("state/.cleanup.json." + otherId + ".tmp",
                       folder.makeFile("elsewhere/kept.json", "[]"));
    others.push_back(".receipts.json." + otherId + ".tmp");
    others.push_back(".cleanup.json." + otherId + ".tmp");

    if (holds) {
        makeHolder({}, {});
    } else {
        AppEnvironment env = environment();
        env.memoryOnlyNotice = QStringLiteral("Another Ambertrove is using the same state folder.");
        env.stateHeldElsewhere = true;
        model = std::make_unique<AppModel>(std::move(env));
        settle();
    }
    settle();
    const std::vector<std::string> listed = test::listing(folder / "state");
    for (const std::string& name : left)
        EXPECT_EQ(std::count(listed.begin(), listed.end(), name), holds ? 0 : 1) << name;
    for (const std::string& name : others)
        EXPECT_EQ(std::count(listed.begin(), listed.end(), name), 1) << name << " was removed";
    EXPECT_EQ(readWholeFile(folder / "elsewhere/kept.json"), "[]");
}

INSTANTIATE_TEST_SUITE_P(Start, LeftTemporariesTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& row) {
                             return std::string(row.param ? "HoldingTheFolder" : "KeptInMemory");
                         });

} // namespace
} // namespace ambertrove
