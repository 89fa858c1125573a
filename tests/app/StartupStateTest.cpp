#include "AppModelFixture.hpp"

#include "cleanup/TrashRecovery.hpp"
#include "controller/StateFiles.hpp"
#include "platform/AtomicFile.hpp"
#include "platform/FreedesktopTrash.hpp"
#include "support/Checks.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace ambertrove {
namespace {

using test::AppModelFixture;

// A controller whose state folder holds a queue, over a Trash of the test's own.
class StartupStateTest : public AppModelFixture {
protected:
    StartupStateTest() {
        services.recoverReceipts = [trash = trash](const std::vector<CleanupEntry>& queue,
                                                   const std::vector<TrashReceipt>& receipts) {
            return TrashRecovery::recover(queue, receipts, *trash);
        };
    }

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
};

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

// A single item moved from inside a queued folder: the run listed it after the queue, and the load keeps
// only the folder, but the killed run's move is still found and receipted.
TEST_F(StartupStateTest, AnItemListedInsideAQueuedFolderGetsItsReceiptBack) {
    const std::string album = folder.makeDir("home/Music/Album");
    const std::string track = folder.makeFile("home/Music/Album/Track 8.mp3", "mp3");
    folder.makeFile("home/Music/Album/Track 9.mp3", "mp3");
    const CleanupEntry albumEntry = staged(album);
    CleanupEntry trackEntry = staged(track);
    trackEntry.reason = "Move to Trash";
    saveState({albumEntry, trackEntry});
    const std::optional<std::string> trashed = trash->moveToTrash(track);
    ASSERT_TRUE(trashed);

    AppModel& m = make();
    settle();

    ASSERT_EQ(m.receipts().size(), 1u);
    EXPECT_EQ(m.receipts()[0].originalPath, track);
    EXPECT_EQ(m.receipts()[0].trashPath, *trashed);
    EXPECT_EQ(m.receipts()[0].identity, trackEntry.node.identity);
    ASSERT_EQ(m.queue().size(), 1u);
    EXPECT_EQ(m.queue()[0].node.path, album);
    settle();
    EXPECT_EQ(stored().receipts, m.receipts());
}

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
