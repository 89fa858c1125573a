// The cleanup state's life on disk as the window lives it: a state folder removed (or emptied) while the
// window is idle is noticed when the window comes to the front and written again at quit, an older copy of
// the folder put back is merged only for what the window never dealt with, and saved scans are never written
// into a folder that is no longer the window's.
#include "AppModelFixture.hpp"
#include "CleanupRecordsTestSupport.hpp"

#include "base/AmbertroveError.hpp"
#include "base/Uuid.hpp"
#include "controller/StateFiles.hpp"
#include "model/FileIdentity.hpp"
#include "platform/AtomicFile.hpp"
#include "scan/DiskScanner.hpp"
#include "snapshots/SnapshotStore.hpp"
#include "support/Checks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ambertrove {
namespace {

using test::AppModelFixture;
using test::entryAt;
using test::pathsOf;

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

// Coming to the front, the window looks whether the folder is still its own: the loss is told with Retry
// while the user can act, and nothing is made in the folder's place until Retry or the quit.
TEST_P(IdleLossTest, TheWindowComingToTheFrontTellsTheLossWithRetry) {
    const bool emptied = GetParam();
    AppModel& m = makeHolder({staged("a.txt")}, {trashed("one.iso")});
    m.checkStateFolder();
    settle();
    EXPECT_FALSE(m.stateUnsaved()) << "a folder in its place is not a loss";

    test::removeTree(state);
    if (emptied) {
        ASSERT_EQ(::mkdir(state.c_str(), 0700), 0);
    }
    m.checkStateFolder();
    settle();
    ASSERT_TRUE(m.stateUnsaved());
    ASSERT_TRUE(m.stateNotice());
    EXPECT_TRUE(
        m.stateNotice()->contains(QStringLiteral("was moved or removed while Ambertrove was running")))
        << m.stateNotice()->toStdString();
    EXPECT_TRUE(
        m.stateNotice()->endsWith(QStringLiteral("Retry sets up the folder again and saves them there.")))
        << m.stateNotice()->toStdString();
    if (emptied) {
        EXPECT_TRUE(test::listing(state).empty());
    } else {
        EXPECT_FALSE(test::exists(state));
    }
    // Nothing moves to the Trash meanwhile: its receipt could not be saved.
    m.requestCleanup();
    EXPECT_FALSE(m.cleaning());

    m.retrySave();
    const StateFiles::Loaded next = saved();
    EXPECT_FALSE(m.stateUnsaved());
    EXPECT_EQ(next.receipts.size(), 1U);
    EXPECT_EQ(next.queue.size(), 1U);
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
    settle();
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

// The copy a backup or a sync puts back: the folder as it was, its lock file a copy (another file).
void copyFolder(const std::string& from, const std::string& to) {
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
    ::chmod(to.c_str(), 0700);
}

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
    const TrashReceipt restored = trashed("restored.iso");
    const TrashReceipt kept = trashed("kept.iso");
    const std::vector<CleanupEntry> queue = {staged("a.txt"), staged("b.txt"), staged("c.txt")};
    AppModel& m = makeHolder(queue, {restored, kept});
    const std::string older = folder / "older";
    copyFolder(state, older);
    // What another start moved meanwhile, in the copy only: the window never had it.
    const TrashReceipt theirs = trashed("theirs.iso");
    StateFiles(older, clock).save(queue, {theirs, restored, kept}, {});

    m.restore(restored);
    runner->run();
    settle();
    ASSERT_EQ(m.receipts(), std::vector<TrashReceipt>{kept});
    m.removeFromQueue(queue[0].node.path);
    m.removeFromQueue(queue[1].node.path);
    settle();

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
    m.setBackupBeforeCleanup(false);
    test::removeTree(state);

    m.requestCleanup();
    runner->run();
    ASSERT_TRUE(m.cleanupRequest());
    m.confirmTrash(*m.cleanupRequest());
    settle();
    runner->run();
    settle();
    EXPECT_FALSE(ran) << "the run began without a saved queue";
    ASSERT_TRUE(m.error());
    EXPECT_TRUE(m.error()->startsWith(QStringLiteral("Nothing was moved to the Trash")))
        << m.error()->toStdString();
    EXPECT_FALSE(m.error()->contains(QStringLiteral("after moving 0"))) << m.error()->toStdString();
    EXPECT_FALSE(test::exists(state));
}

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
