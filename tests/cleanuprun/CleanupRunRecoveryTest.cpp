// What the real program's next start makes of a move that ended without its receipts: the entries that the
// save before the move listed beside the queue are looked for in the Trash at every start until a receipt is
// recovered, and are never shown as queued items.
#include "cleanup/CleanupJson.hpp"
#include "platform/AtomicFile.hpp"
#include "platform/FreedesktopTrash.hpp"
#include "support/LoopDisk.hpp"
#include "support/TempDir.hpp"
#include "window/ProbedWindow.hpp"

#include "RunFolders.hpp"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ambertrove {
namespace {

using test::ProbedWindow;

QJsonObject modelOf(const QJsonObject& state) {
    return state[QStringLiteral("model")].toObject();
}

std::vector<std::string> queueOf(const QJsonObject& state) {
    std::vector<std::string> paths;
    for (const QJsonValue& path : modelOf(state)[QStringLiteral("queue")].toArray())
        paths.push_back(path.toString().toStdString());
    return paths;
}

// A home with an album of two tracks, its Trash and the program's state folder, in a folder of the test's.
class CleanupRunRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString why;
        if (!test::SessionBus::available(&why))
            GTEST_SKIP() << why.toStdString();
        bus = std::make_unique<test::SessionBus>(QString::fromStdString(folder.path()), 30000);
        ::chmod(runtime.c_str(), 0700);
    }

    [[nodiscard]] QProcessEnvironment environment() const {
        return test::programEnvironment(home, data, runtime, state, *bus);
    }

    // The album and the track as staging records them now.
    [[nodiscard]] std::vector<CleanupEntry> staged() const {
        CancellationFlag flag;
        const ScanResult scan = DiskScanner().scan(album, flag);
        const CleanupPolicy policy(home, data);
        std::vector<CleanupEntry> entries;
        for (const std::string& path : {album, track})
            entries.emplace_back(scan.nodes.makeNode(scan.nodes.find(path)), scan, "Test", policy);
        return entries;
    }

    // Starts the program on `scanned` with the run hook's `what` ("killed:PATH", "moved:PATH", …) and waits
    // until the hook has killed it.
    void runUntilKilled(const std::string& what, const std::string& scanned) {
        QProcessEnvironment killed = environment();
        killed.insert(QStringLiteral("AmbertroveTestCleanupRun"), QString::fromStdString(what));
        ProbedWindow program(QStringLiteral(AMBERTROVE_EXECUTABLE),
                             {QStringLiteral("--scan"), QString::fromStdString(scanned)}, killed);
        EXPECT_EQ(program.waitForExit(60000), std::optional<int>(-1)) << program.errors().toStdString();
    }

    // What the program shows once it has recovered a receipt at its start.
    static QJsonObject recoveredAtStart(ProbedWindow& next) {
        return next.waitFor(QStringLiteral("the receipt to be recovered"), [](const auto& s) {
            return !modelOf(s)[QStringLiteral("receipts")].toArray().isEmpty();
        });
    }

    // The state `shown` holds one receipt, that of `original`, in the Trash at `trashed`.
    static void expectOneReceipt(const QJsonObject& shown, const std::string& original,
                                 const std::string& trashed) {
        const QJsonArray receipts = modelOf(shown)[QStringLiteral("receipts")].toArray();
        ASSERT_EQ(receipts.size(), 1);
        EXPECT_EQ(receipts[0][QStringLiteral("originalPath")].toString().toStdString(), original);
        EXPECT_EQ(receipts[0][QStringLiteral("trashPath")].toString().toStdString(), trashed);
    }

    // What the stored queue file names, in its order, and which of its entries only a move listed.
    [[nodiscard]] std::vector<std::string> storedPaths() const {
        std::vector<std::string> paths;
        for (const CleanupEntry& entry : CleanupJson::decodeEntries(readWholeFile(state + "/cleanup.json")))
            paths.push_back(entry.node.path + (entry.unqueued ? " (unqueued)" : ""));
        return paths;
    }

    test::TempDir folder;
    std::unique_ptr<test::SessionBus> bus;
    std::string home = folder.makeDir("home");
    std::string data = folder.makeDir("home/.local/share");
    std::string runtime = folder.makeDir("run");
    std::string state = folder / "state";
    std::string music = folder.makeDir("home/Music");
    std::string album = folder.makeDir("home/Music/Album");
    std::string track = folder.makeFile("home/Music/Album/Track 8.mp3", "mp3");
    std::string other = folder.makeFile("home/Music/Album/Track 9.mp3", "mp3");
    FreedesktopTrash trash{FreedesktopTrash::Locations{data + "/Trash", ::getuid(), {}, {}}};
};

// The track was moved on its own while its album was queued, and the move ended before its receipt was
// saved: the queue file lists the album and, after it, the track. A start that cannot read the track's
// record (a Trash on a drive not mounted yet) keeps the track's entry on disk; the next start that reads the
// record gives the receipt back.
TEST_F(CleanupRunRecoveryTest, AnItemMovedFromAQueuedFolderIsReceiptedByTheStartThatReadsItsRecord) {
    const std::vector<CleanupEntry> entries = staged();
    StateFiles(state, std::make_shared<SystemClock>()).save(entries, {}, {});
    const std::optional<std::string> trashed = trash.moveToTrash(track);
    ASSERT_TRUE(trashed);
    const std::string record = data + "/Trash/info/Track 8.mp3.trashinfo";
    const std::string aside = folder / "record-aside";
    ASSERT_EQ(std::rename(record.c_str(), aside.c_str()), 0);
    {
        ProbedWindow first(QStringLiteral(AMBERTROVE_EXECUTABLE), {}, environment());
        const QJsonObject started = first.waitFor(QStringLiteral("the first start"),
                                                  [](const auto& s) { return !modelOf(s).isEmpty(); });
        EXPECT_EQ(queueOf(started), std::vector<std::string>{album});
        EXPECT_TRUE(modelOf(started)[QStringLiteral("receipts")].toArray().isEmpty());
        EXPECT_FALSE(
            modelOf(started)[QStringLiteral("notice")].toString().contains(QStringLiteral("repeated")))
            << modelOf(started)[QStringLiteral("notice")].toString().toStdString();
        // An orderly quit runs every task of the state thread, the look into the Trash among them.
        first.stop();
        EXPECT_EQ(first.waitForExit(30000), std::optional<int>(0)) << first.errors().toStdString();
    }
    EXPECT_EQ(storedPaths(), (std::vector<std::string>{album, track}));

    ASSERT_EQ(std::rename(aside.c_str(), record.c_str()), 0);
    ProbedWindow next(QStringLiteral(AMBERTROVE_EXECUTABLE), {}, environment());
    const QJsonObject recovered = recoveredAtStart(next);
    ASSERT_NO_FATAL_FAILURE(expectOneReceipt(recovered, track, *trashed));
    EXPECT_EQ(queueOf(recovered), std::vector<std::string>{album});
    EXPECT_TRUE(modelOf(recovered)[QStringLiteral("notice")].toString().startsWith(
        QStringLiteral("Recovered 1 receipt from the Trash")));
    next.stop();
    EXPECT_EQ(next.waitForExit(30000), std::optional<int>(0)) << next.errors().toStdString();
    const StateFiles::Loaded loaded = test::reloaded(state);
    ASSERT_EQ(loaded.receipts.size(), 1u);
    EXPECT_EQ(loaded.receipts[0].trashPath, *trashed);
    EXPECT_EQ(storedPaths(), std::vector<std::string>{album});
}

// "Move to Trash…" of one track, and the program killed once the save before the move has landed: the queue
// file names the track, marked as listed only for that move. The next start finds the track in its place:
// it does not show it as a queued item, and its notice says what became of the move.
TEST_F(CleanupRunRecoveryTest, AMoveOfOneItemKilledBeforeItMovedIsNotQueuedAtTheNextStart) {
    runUntilKilled("killed:" + track, music);
    EXPECT_EQ(storedPaths(), std::vector<std::string>{track + " (unqueued)"});
    EXPECT_EQ(readWholeFile(track), "mp3");
    EXPECT_TRUE(test::listing(data + "/Trash/files").empty());

    ProbedWindow next(QStringLiteral(AMBERTROVE_EXECUTABLE), {}, environment());
    const QJsonObject told =
        next.waitFor(QStringLiteral("the notice of the interrupted move"), [](const auto& s) {
            return !modelOf(s)[QStringLiteral("notice")].toString().isEmpty();
        });
    EXPECT_EQ(modelOf(told)[QStringLiteral("notice")].toString().toStdString(),
              "An interrupted move to the Trash had not moved 1 item; it is still in its place.");
    EXPECT_TRUE(queueOf(told).empty());
    EXPECT_TRUE(modelOf(told)[QStringLiteral("receipts")].toArray().isEmpty());
    next.stop();
    EXPECT_EQ(next.waitForExit(30000), std::optional<int>(0)) << next.errors().toStdString();
    EXPECT_TRUE(storedPaths().empty());
    EXPECT_EQ(readWholeFile(track), "mp3");
}

// The program killed once an item has moved, as the save of its receipt begins, and the item's place made
// again before the next start (a cache or a log its program writes at once): the next start finds the item
// in the Trash all the same and gives its receipt back, whichever road moved it.
class MovedAndMadeAgainTest : public CleanupRunRecoveryTest, public ::testing::WithParamInterface<bool> {};

TEST_P(MovedAndMadeAgainTest, TheItemIsReceiptedAtTheNextStart) {
    const bool queued = GetParam();
    if (queued)
        StateFiles(state, std::make_shared<SystemClock>()).save({staged()[1]}, {}, {});
    runUntilKilled((queued ? "queue-moved:" : "moved:") + track, music);
    EXPECT_EQ(storedPaths(), std::vector<std::string>{queued ? track : track + " (unqueued)"});
    const std::string trashed = data + "/Trash/files/Track 8.mp3";
    ASSERT_EQ(readWholeFile(trashed), "mp3");
    EXPECT_TRUE(test::reloaded(state).receipts.empty());
    folder.makeFile("home/Music/Album/Track 8.mp3", "mp3, written again");

    ProbedWindow next(QStringLiteral(AMBERTROVE_EXECUTABLE), {}, environment());
    const QJsonObject recovered = recoveredAtStart(next);
    ASSERT_NO_FATAL_FAILURE(expectOneReceipt(recovered, track, trashed));
    EXPECT_TRUE(queueOf(recovered).empty());
    EXPECT_EQ(modelOf(recovered)[QStringLiteral("notice")].toString().toStdString(),
              "Recovered 1 receipt from the Trash for items an interrupted cleanup moved; they can be "
              "restored from Cleanup.");
    next.stop();
    EXPECT_EQ(next.waitForExit(30000), std::optional<int>(0)) << next.errors().toStdString();
    const StateFiles::Loaded loaded = test::reloaded(state);
    ASSERT_EQ(loaded.receipts.size(), 1u);
    EXPECT_EQ(loaded.receipts[0].trashPath, trashed);
    EXPECT_TRUE(storedPaths().empty());
    EXPECT_EQ(readWholeFile(track), "mp3, written again");
    EXPECT_EQ(readWholeFile(trashed), "mp3");
}

INSTANTIATE_TEST_SUITE_P(Roads, MovedAndMadeAgainTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& row) {
                             return std::string(row.param ? "Queued" : "SingleItem");
                         });

// A single move killed before it moved, and the track deleted and made again since (its inode number may be
// the freed one): the track in its place is not the one the move listed, and no Trash holds that one. The
// next start says so and lets the entry go; it never calls the new file the item still in its place.
TEST_F(CleanupRunRecoveryTest, AnItemDeletedAndMadeAgainAfterAKilledMoveIsNotStillInItsPlace) {
    runUntilKilled("killed:" + track, music);
    EXPECT_EQ(storedPaths(), std::vector<std::string>{track + " (unqueued)"});
    ASSERT_EQ(std::remove(track.c_str()), 0);
    folder.makeFile("home/Music/Album/Track 8.mp3", "mp3, made again");

    ProbedWindow next(QStringLiteral(AMBERTROVE_EXECUTABLE), {}, environment());
    const QJsonObject told =
        next.waitFor(QStringLiteral("the notice of the interrupted move"), [](const auto& s) {
            return !modelOf(s)[QStringLiteral("notice")].toString().isEmpty();
        });
    EXPECT_EQ(modelOf(told)[QStringLiteral("notice")].toString().toStdString(),
              "An interrupted move to the Trash had listed 1 item that is no longer in its place or in the "
              "Trash; it is no longer looked for.");
    EXPECT_TRUE(queueOf(told).empty());
    EXPECT_TRUE(modelOf(told)[QStringLiteral("receipts")].toArray().isEmpty());
    next.stop();
    EXPECT_EQ(next.waitForExit(30000), std::optional<int>(0)) << next.errors().toStdString();
    EXPECT_TRUE(storedPaths().empty());
    EXPECT_EQ(readWholeFile(track), "mp3, made again");
}

// A move of one photo from a disk killed once the photo has moved, as its receipt's save begins; at the next
// start another disk is at the disk's place with the same device number (two disks that each become the
// first loop device, or rotating backup disks), with a Trash of its own that holds nothing of the photo. That
// start keeps the photo's entry; the start after it, with the photo's own disk back, gives its receipt back.
TEST_F(CleanupRunRecoveryTest, AnItemOfADiskSwappedForAnotherWithItsDeviceNumberIsReceiptedOnceItIsBack) {
    const std::string place = folder.makeDir("media/disk");
    const std::string photos = folder / "photos.img";
    const std::string backups = folder / "backups.img";
    for (const std::string& image : {photos, backups})
        if (const std::optional<std::string> why = test::makeExt4Image(image))
            GTEST_SKIP() << *why;
    auto disk = std::make_unique<test::LoopDisk>(photos, place);
    if (!disk->made())
        GTEST_SKIP() << disk->why();
    const int number = disk->number();
    // Another disk attached at the same number, or the reason it could not be.
    const auto swapTo = [&](const std::string& image) -> std::optional<std::string> {
        disk.reset();
        disk = std::make_unique<test::LoopDisk>(image, place, number);
        if (disk->made())
            return std::nullopt;
        return "the loop device could not be taken again (" + disk->why() + ")";
    };
    const std::string photo = folder.makeFile("media/disk/p.jpg", "jpeg");
    const std::string trashFolder = place + "/.Trash-" + std::to_string(::getuid());
    const std::string trashed = trashFolder + "/files/p.jpg";
    runUntilKilled("moved:" + photo, place);
    EXPECT_EQ(storedPaths(), std::vector<std::string>{photo + " (unqueued)"});
    ASSERT_EQ(readWholeFile(trashed), "jpeg");

    if (const std::optional<std::string> why = swapTo(backups))
        GTEST_SKIP() << *why;
    for (const std::string& made : {trashFolder, trashFolder + "/files", trashFolder + "/info"})
        ASSERT_EQ(::mkdir(made.c_str(), 0700), 0);
    {
        ProbedWindow first(QStringLiteral(AMBERTROVE_EXECUTABLE), {}, environment());
        const QJsonObject started = first.waitFor(QStringLiteral("the start with the other disk"),
                                                  [](const auto& s) { return !modelOf(s).isEmpty(); });
        EXPECT_TRUE(modelOf(started)[QStringLiteral("receipts")].toArray().isEmpty());
        // An orderly quit runs every task of the state thread, the look into the Trash among them.
        first.stop();
        EXPECT_EQ(first.waitForExit(30000), std::optional<int>(0)) << first.errors().toStdString();
    }
    // Still listed: the look found no trace of the photo, and let nothing go on that.
    EXPECT_EQ(storedPaths(), std::vector<std::string>{photo + " (unqueued)"});

    if (const std::optional<std::string> why = swapTo(photos))
        GTEST_SKIP() << *why;
    ProbedWindow next(QStringLiteral(AMBERTROVE_EXECUTABLE), {}, environment());
    const QJsonObject recovered = recoveredAtStart(next);
    ASSERT_NO_FATAL_FAILURE(expectOneReceipt(recovered, photo, trashed));
    EXPECT_EQ(modelOf(recovered)[QStringLiteral("notice")].toString().toStdString(),
              "Recovered 1 receipt from the Trash for items an interrupted cleanup moved; they can be "
              "restored from Cleanup.");
    next.stop();
    EXPECT_EQ(next.waitForExit(30000), std::optional<int>(0)) << next.errors().toStdString();
    EXPECT_TRUE(storedPaths().empty());
    const StateFiles::Loaded loaded = test::reloaded(state);
    ASSERT_EQ(loaded.receipts.size(), 1u);
    EXPECT_EQ(loaded.receipts[0].trashPath, trashed);
    EXPECT_EQ(readWholeFile(trashed), "jpeg");
}

} // namespace
} // namespace ambertrove
