#include "AppModelFixture.hpp"

#include "base/AmbertroveError.hpp"
#include "cleanup/CleanupJson.hpp"
#include "cleanup/TrashRecovery.hpp"
#include "controller/CleanupRequest.hpp"
#include "controller/StateFiles.hpp"
#include "platform/AtomicFile.hpp"
#include "platform/FreedesktopTrash.hpp"
#include "support/Checks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ambertrove {
namespace {

using test::AppModelFixture;

// A controller whose state folder holds a queue, over a Trash of the test's own.
class StartupStateTest : public AppModelFixture {
protected:
    StartupStateTest() { recoverFromTheTrash(); }

    // Starts recover receipts from the test's Trash.
    void recoverFromTheTrash() {
        services.recoverReceipts = [trash = trash](const std::vector<CleanupEntry>& queue,
                                                   const std::vector<TrashReceipt>& receipts) {
            return TrashRecovery::recover(queue, receipts, *trash);
        };
    }
    // Takes the record of the item the Trash holds as `name` out of it, as a Trash on a drive not mounted
    // yet keeps its records out of reach; putRecordBack() brings it back.
    void setRecordAside(const std::string& name) {
        record = trashFolder + "/info/" + name + ".trashinfo";
        ASSERT_EQ(std::rename(record.c_str(), (folder / "record-aside").c_str()), 0) << record;
    }
    void putRecordBack() { ASSERT_EQ(std::rename((folder / "record-aside").c_str(), record.c_str()), 0); }

    // An entry staged a minute ago for the item at `path` as it is now.
    static CleanupEntry staged(const std::string& path) {
        CleanupEntry e;
        e.node.path = path;
        e.node.parent = path.substr(0, path.rfind('/'));
        e.node.identity = FileIdentity::read(path).first;
        e.node.allocatedSize = 4096;
        e.identities[path] = e.node.identity;
        e.stagedAt = Date{Date::now().sinceReferenceDate - 60};
        e.reason = "Old downloads";
        return e;
    }

    void saveState(const std::vector<CleanupEntry>& queue, const std::vector<TrashReceipt>& receipts = {}) {
        StateFiles(stateDirectory(), clock).save(queue, receipts, {});
    }
    [[nodiscard]] StateFiles::Loaded stored() { return StateFiles(stateDirectory(), clock).load(); }
    [[nodiscard]] std::map<std::string, std::string> stateContents() const {
        std::map<std::string, std::string> contents;
        for (const std::string& name : test::listing(stateDirectory()))
            contents[name] = readWholeFile(stateDirectory() + "/" + name);
        return contents;
    }

    std::string home = folder.makeDir("home");
    std::string trashFolder = folder / "home/.local/share/Trash";
    std::shared_ptr<FreedesktopTrash> trash =
        std::make_shared<FreedesktopTrash>(FreedesktopTrash::Locations{trashFolder, ::getuid(), {}, {}});
    std::string record;
};

const QString kRecoveredOne = QStringLiteral(
    "Recovered 1 receipt from the Trash for items an interrupted cleanup moved; they can be restored from "
    "Cleanup.");

// The newest of the `receipts` receipts of `m` is the one recovered for `entry`'s item, moved to `trashed`.
void expectRecovered(const AppModel& m, std::size_t receipts, const CleanupEntry& entry,
                     const std::string& trashed) {
    ASSERT_EQ(m.receipts().size(), receipts);
    EXPECT_EQ(m.receipts()[0].originalPath, entry.node.path);
    EXPECT_EQ(m.receipts()[0].trashPath, trashed);
    EXPECT_EQ(m.receipts()[0].identity, entry.node.identity);
}

TEST_F(StartupStateTest, ItemsAKilledRunMovedGetTheirReceiptsBackAndLeaveTheQueue) {
    const std::string moved = folder.makeFile("home/Downloads/setup.iso", "iso");
    const std::string stays = folder.makeFile("home/Downloads/notes.txt", "notes");
    const CleanupEntry movedEntry = staged(moved);
    const CleanupEntry staysEntry = staged(stays);
    TrashReceipt earlier;
    earlier.originalPath = home + "/old.txt";
    earlier.trashPath = trashFolder + "/files/old.txt";
    earlier.date = Date::fromUnixSeconds(1'600'000'000);
    saveState({staysEntry, movedEntry}, {earlier});
    // The run was killed after this move and before it could save the receipt.
    const std::optional<std::string> trashed = trash->moveToTrash(moved);
    ASSERT_TRUE(trashed);

    AppModel& m = make();
    settle();

    ASSERT_EQ(m.receipts().size(), 2u);
    EXPECT_EQ(m.receipts()[0].originalPath, moved);
    EXPECT_EQ(m.receipts()[0].trashPath, *trashed);
    EXPECT_EQ(m.receipts()[0].identity, movedEntry.node.identity);
    EXPECT_EQ(m.receipts()[1], earlier);
    ASSERT_EQ(m.queue().size(), 1u);
    EXPECT_EQ(m.queue()[0].node.path, stays);
    EXPECT_EQ(m.notice(),
              QStringLiteral("Recovered 1 receipt from the Trash for items an interrupted cleanup "
                             "moved; they can be restored from Cleanup."));
    // Saved at once, so that a second start finds nothing more to recover.
    settle();
    const StateFiles::Loaded files = stored();
    EXPECT_EQ(files.receipts, m.receipts());
    EXPECT_EQ(files.queue, m.queue());
    // Only a receipt was made: the item is still in the Trash.
    EXPECT_EQ(readWholeFile(*trashed), "iso");
    EXPECT_FALSE(test::exists(moved));
}

// What the stored queue file names: the queue and every entry beside it, as they were written.
std::vector<std::string> storedPaths(const std::string& stateFolder) {
    std::vector<std::string> paths;
    for (const CleanupEntry& entry : CleanupJson::decodeEntries(readWholeFile(stateFolder + "/cleanup.json")))
        paths.push_back(entry.node.path);
    return paths;
}

// How the first start after a single move from inside a queued folder met the item's record.
enum class FirstStart {
    // It read it.
    recordRead,
    // The Trash's records could not be read then, nor at the start after (the record came back later, as
    // a drive mounted later).
    recordUnreadable,
    // It saved the state (it dropped a repeat) and was killed before it looked in the Trash.
    killedAfterItsFirstSave,
};

class CoveredEntryTest : public StartupStateTest, public ::testing::WithParamInterface<FirstStart> {};

// A track moved on its own from a queued album: the save before its move listed it after the queue, and
// the move ended without its receipt. Its entry is no repeat: every start looks for its record until one
// finds it, and only then does it leave the stored state.
TEST_P(CoveredEntryTest, EveryStartLooksForItsRecordUntilOneFindsIt) {
    const bool killed = GetParam() == FirstStart::killedAfterItsFirstSave;
    const int blindStarts = GetParam() == FirstStart::recordRead ? 0 : killed ? 1 : 2;
    const std::string album = folder.makeDir("home/Music/Album");
    const std::string track = folder.makeFile("home/Music/Album/Track 8.mp3", "mp3");
    folder.makeFile("home/Music/Album/Track 9.mp3", "mp3");
    const CleanupEntry albumEntry = staged(album);
    CleanupEntry trackEntry = staged(track);
    trackEntry.reason = "Move to Trash";
    std::vector<CleanupEntry> written{albumEntry, trackEntry};
    if (killed)
        written.push_back(albumEntry);
    saveState(written);
    const std::optional<std::string> trashed = trash->moveToTrash(track);
    ASSERT_TRUE(trashed);

    if (killed) {
        services.recoverReceipts = [](const std::vector<CleanupEntry>&,
                                      const std::vector<TrashReceipt>&) -> TrashRecovery::Result {
            throw AmbertroveError("killed before it looked");
        };
    } else if (blindStarts > 0) {
        ASSERT_NO_FATAL_FAILURE(setRecordAside("Track 8.mp3"));
    }
    for (int start = 0; start < blindStarts; ++start) {
        const AppModel& blind = make();
        settle();
        EXPECT_TRUE(blind.receipts().empty());
        EXPECT_EQ(test::pathsOf(blind.queue()), std::vector<std::string>{album});
        // Only the album listed twice is a repeat.
        EXPECT_EQ(blind.notice(),
                  killed ? std::optional(QStringLiteral("Dropped 1 repeated entry from the cleanup queue."))
                         : std::nullopt);
        model.reset();
        EXPECT_EQ(storedPaths(stateDirectory()), (std::vector<std::string>{album, track}));
    }
    if (blindStarts > 0 && !killed) {
        ASSERT_NO_FATAL_FAILURE(putRecordBack());
    }
    recoverFromTheTrash();

    const AppModel& next = make();
    settle();
    ASSERT_NO_FATAL_FAILURE(expectRecovered(next, 1, trackEntry, *trashed));
    EXPECT_EQ(test::pathsOf(next.queue()), std::vector<std::string>{album});
    EXPECT_EQ(next.notice(), kRecoveredOne);
    settle();
    EXPECT_EQ(stored().receipts, next.receipts());
    EXPECT_EQ(storedPaths(stateDirectory()), std::vector<std::string>{album});
}

INSTANTIATE_TEST_SUITE_P(FirstStarts, CoveredEntryTest,
                         ::testing::Values(FirstStart::recordRead, FirstStart::recordUnreadable,
                                           FirstStart::killedAfterItsFirstSave),
                         [](const ::testing::TestParamInfo<FirstStart>& row) {
                             return std::string(row.param == FirstStart::recordRead ? "RecordRead"
                                                : row.param == FirstStart::recordUnreadable
                                                    ? "RecordUnreadable"
                                                    : "KilledAfterItsFirstSave");
                         });

// A move of items the queue does not hold (an application's files, as an uninstall moves them) ended by a
// kill: the save before it listed them beside the queue, and the move had taken three of them. The next
// start gives the ones whose records it reads their receipts, the one whose place another file took since
// among them, and lets the two still in their places go, with a notice. It keeps the one whose record it
// cannot read for the start after: that item is in the Trash too. None is ever a queue entry.
TEST_F(StartupStateTest, AnInterruptedMoveIsNoCleanupEntryAtTheNextStart) {
    const std::string queued = folder.makeFile("home/Downloads/notes.txt", "notes");
    const std::string stays = folder.makeFile("home/Tool/tool", "tool");
    const std::string staysToo = folder.makeFile("home/Tool/tool.desktop", "desktop");
    const std::string moved = folder.makeFile("home/Tool/tool.conf", "conf");
    const std::string unread = folder.makeFile("home/Tool/tool.log", "log");
    const std::string replaced = folder.makeFile("home/Tool/tool.pid", "1");
    std::vector<CleanupEntry> tool;
    for (const std::string& path : {moved, unread, replaced, stays, staysToo}) {
        tool.push_back(staged(path));
        tool.back().reason = "Uninstall Tool";
    }
    saveState({staged(queued)});

    // The state on disk once the save before the move has landed: what a kill then leaves.
    std::map<std::string, std::string> atTheMove;
    services.cleanupRun = [&](const std::vector<CleanupEntry>&, const std::optional<std::string>&,
                              const ScanResultPtr&, SnapshotStore&, const CancellationFlag&,
                              const CleanupWorkflow::Progress&, const CleanupWorkflow::Batches&) {
        atTheMove = stateContents();
        return CleanupRunResult();
    };
    {
        AppModel& m = make();
        settle();
        auto request = std::make_shared<CleanupRequest>();
        request->entries = tool;
        request->uninstallName = "Tool";
        m.setBackupBeforeCleanup(false);
        m.setCleanupRequest(request);
        m.confirmTrash(*request);
        ASSERT_TRUE(m.cleaning());
        runner->runAll();
        settle();
        model.reset();
    }
    ASSERT_FALSE(atTheMove.empty());
    test::removeTree(stateDirectory());
    for (const auto& [name, contents] : atTheMove)
        folder.makeFile("state/" + name, contents);
    EXPECT_EQ(storedPaths(stateDirectory()),
              (std::vector<std::string>{queued, moved, unread, replaced, stays, staysToo}));
    const std::optional<std::string> trashedConf = trash->moveToTrash(moved);
    const std::optional<std::string> trashedLog = trash->moveToTrash(unread);
    ASSERT_TRUE(trashedConf && trashedLog && trash->moveToTrash(replaced));
    folder.makeFile("home/Tool/tool.pid", "2");
    ASSERT_NO_FATAL_FAILURE(setRecordAside("tool.log"));

    {
        AppModel& next = make();
        settle();
        EXPECT_EQ(test::pathsOf(next.queue()), std::vector<std::string>{queued});
        std::vector<std::pair<std::string, std::string>> receipted;
        for (const TrashReceipt& receipt : next.receipts())
            receipted.emplace_back(receipt.originalPath, receipt.trashPath);
        std::sort(receipted.begin(), receipted.end());
        EXPECT_EQ(receipted, (std::vector<std::pair<std::string, std::string>>{
                                 {moved, *trashedConf}, {replaced, trashFolder + "/files/tool.pid"}}));
        EXPECT_EQ(
            next.notice(),
            QStringLiteral("Recovered 2 receipts from the Trash for items an interrupted cleanup moved; "
                           "they can be restored from Cleanup. An interrupted move to the Trash had not "
                           "moved 2 items; they are still in their places."));
        settle();
        EXPECT_EQ(stored().receipts, next.receipts());
        EXPECT_EQ(storedPaths(stateDirectory()), (std::vector<std::string>{queued, unread}));
        EXPECT_EQ(readWholeFile(stays), "tool");
        EXPECT_EQ(readWholeFile(staysToo), "desktop");
        EXPECT_EQ(readWholeFile(replaced), "2");
        model.reset();
    }

    ASSERT_NO_FATAL_FAILURE(putRecordBack());
    AppModel& last = make();
    settle();
    EXPECT_EQ(test::pathsOf(last.queue()), std::vector<std::string>{queued});
    ASSERT_NO_FATAL_FAILURE(expectRecovered(last, 3, tool[1], *trashedLog));
    EXPECT_EQ(last.notice(), kRecoveredOne);
    settle();
    EXPECT_EQ(storedPaths(stateDirectory()), std::vector<std::string>{queued});
}

// How the Trash that would hold the items looks at the first start.
enum class TrashAtStart {
    // Read whole: it holds none of them.
    readable,
    // Open to others, so never read.
    openToOthers,
    // The items were on a drive that is not the one at their places now.
    driveNotMounted,
};

class GoneForGoodTest : public StartupStateTest, public ::testing::WithParamInterface<TrashAtStart> {};

// An uninstall's move listed three files beside the queue and was killed before it moved them; since then
// one went to the Trash and the Trash was emptied, and two were deleted. Nothing can ever receipt them:
// they are let go, with one line, once the Trash that would hold them is read and holds none of them.
// Until then they stay, as every start looks for them. Queued entries are the user's: they stay.
TEST_P(GoneForGoodTest, EntriesBesideTheQueueLeaveOnceTheirTrashIsReadAndHoldsThemNot) {
    const std::string queued = folder.makeFile("home/Downloads/setup.iso", "iso");
    const std::string queuedGone = folder.makeFile("home/Downloads/old.iso", "old");
    std::vector<CleanupEntry> beside;
    for (const char* name : {"tool.conf", "tool.log", "tool.pid"}) {
        beside.push_back(staged(folder.makeFile(std::string("home/Tool/") + name, name)));
        beside.back().reason = "Uninstall Tool";
        beside.back().unqueued = true;
        if (GetParam() == TrashAtStart::driveNotMounted)
            beside.back().node.identity.device += 1;
    }
    StateFiles(stateDirectory(), clock)
        .save(StateFiles::State{
            {staged(queuedGone), staged(queued)}, std::nullopt, {}, {}, std::nullopt, beside});
    const std::optional<std::string> trashed = trash->moveToTrash(beside[0].node.path);
    ASSERT_TRUE(trashed);
    test::removeTree(trashFolder + "/files");
    test::removeTree(trashFolder + "/info");
    for (const std::string& path : {beside[1].node.path, beside[2].node.path, queuedGone}) {
        ASSERT_EQ(std::remove(path.c_str()), 0) << path;
    }
    if (GetParam() == TrashAtStart::openToOthers) {
        ASSERT_EQ(::chmod(trashFolder.c_str(), 0777), 0);
    }
    const std::vector<std::string> all{queuedGone, queued, beside[0].node.path, beside[1].node.path,
                                       beside[2].node.path};
    const std::optional<QString> letGo = QStringLiteral(
        "An interrupted move to the Trash had listed 3 items that are no longer in their places or in the "
        "Trash; they are no longer looked for.");

    {
        const AppModel& first = make();
        settle();
        EXPECT_EQ(test::pathsOf(first.queue()), (std::vector<std::string>{queuedGone, queued}));
        EXPECT_TRUE(first.receipts().empty());
        settle();
        if (GetParam() == TrashAtStart::readable) {
            EXPECT_EQ(first.notice(), letGo);
            EXPECT_EQ(storedPaths(stateDirectory()), (std::vector<std::string>{queuedGone, queued}));
            return;
        }
        EXPECT_EQ(first.notice(), std::nullopt);
        EXPECT_EQ(storedPaths(stateDirectory()), all);
        model.reset();
    }
    if (GetParam() == TrashAtStart::driveNotMounted)
        return;
    ASSERT_EQ(::chmod(trashFolder.c_str(), 0700), 0);
    const AppModel& next = make();
    settle();
    EXPECT_EQ(next.notice(), letGo);
    settle();
    EXPECT_EQ(storedPaths(stateDirectory()), (std::vector<std::string>{queuedGone, queued}));
}

INSTANTIATE_TEST_SUITE_P(TrashesAtStart, GoneForGoodTest,
                         ::testing::Values(TrashAtStart::readable, TrashAtStart::openToOthers,
                                           TrashAtStart::driveNotMounted),
                         [](const ::testing::TestParamInfo<TrashAtStart>& row) {
                             return std::string(row.param == TrashAtStart::readable ? "Readable"
                                                : row.param == TrashAtStart::openToOthers
                                                    ? "OpenToOthers"
                                                    : "DriveNotMounted");
                         });

TEST_F(StartupStateTest, AQueueWhoseItemsAreInPlaceIsLeftAsItIs) {
    const std::string stays = folder.makeFile("home/Downloads/notes.txt", "notes");
    saveState({staged(stays)});
    const auto before = stateContents();

    AppModel& m = make();
    settle();

    EXPECT_EQ(m.queue().size(), 1u);
    EXPECT_TRUE(m.receipts().empty());
    EXPECT_FALSE(m.notice());
    EXPECT_EQ(stateContents(), before);
}

TEST_F(StartupStateTest, KeptInMemoryItReadsTheStateButWritesNothing) {
    const std::string moved = folder.makeFile("home/Downloads/setup.iso", "iso");
    const std::string stays = folder.makeFile("home/Downloads/notes.txt", "notes");
    saveState({staged(stays), staged(moved)});
    ASSERT_TRUE(trash->moveToTrash(moved));
    preferences->setValue("snapshotsEnabled", true);
    const PreferenceTable settingsBefore = preferences->values();
    const auto before = stateContents();

    AppEnvironment e = environment();
    e.memoryOnlyNotice = QStringLiteral("Kept in memory.");
    model = std::make_unique<AppModel>(std::move(e));
    AppModel& m = *model;
    settle();

    EXPECT_EQ(m.stateNotice(), QStringLiteral("Kept in memory."));
    // The other process recovers what is to be recovered.
    EXPECT_EQ(m.queue().size(), 2u);
    EXPECT_TRUE(m.receipts().empty());
    // Changes live in this window only.
    m.removeFromQueue(stays);
    m.setBackupBeforeCleanup(false);
    m.setDark(true);
    settle();
    EXPECT_EQ(m.queue().size(), 1u);
    EXPECT_FALSE(m.backupBeforeCleanup());
    EXPECT_TRUE(m.dark());
    EXPECT_EQ(stateContents(), before);
    EXPECT_EQ(preferences->values(), settingsBefore);
    EXPECT_TRUE(standard->values().empty());
    // Saved scans live in the state folder too: none is made before a cleanup.
    EXPECT_FALSE(m.snapshotsEnabled());
    m.setSnapshotsEnabled(true);
    EXPECT_FALSE(m.snapshotsEnabled());
}

TEST_F(StartupStateTest, KeptInMemoryAnUnreadableFileStaysWhereItIs) {
    folder.makeFile("state/cleanup.json", "[{");
    const auto before = stateContents();

    AppEnvironment e = environment();
    e.memoryOnlyNotice = QStringLiteral("Kept in memory.");
    model = std::make_unique<AppModel>(std::move(e));
    settle();

    ASSERT_TRUE(model->error());
    EXPECT_TRUE(model->error()->startsWith(QStringLiteral("Cleanup queue: ")))
        << model->error()->toStdString();
    EXPECT_EQ(stateContents(), before);
}

} // namespace
} // namespace ambertrove
