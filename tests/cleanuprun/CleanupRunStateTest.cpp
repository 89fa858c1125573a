// The real program moving staged files to the Trash while what keeps its receipts gives way: the disk
// fills up during a save, the state folder is renamed under it, and the user quits with Ctrl+Q. Whatever
// happens, every item in the Trash ends up with a receipt and the rest stays queued.
#include "cleanup/CleanupJson.hpp"
#include "platform/AtomicFile.hpp"
#include "support/TempDir.hpp"
#include "support/TmpfsMount.hpp"
#include "window/ProbedWindow.hpp"
#include "window/VirtualDisplay.hpp"

#include "RunFolders.hpp"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sys/statvfs.h>
#include <unistd.h>

namespace ambertrove {
namespace {

using test::ProbedWindow;
using test::WalkFailure;

QJsonObject modelOf(const QJsonObject& state) {
    return state[QStringLiteral("model")].toObject();
}

std::string text(const QJsonObject& model, const char* key) {
    return model[QString::fromLatin1(key)].toString().toStdString();
}

// Started by its test hook, the program reviews and confirms its queue at once; the run's result is in
// when the window no longer cleans and holds receipts beyond the `earlier` ones.
bool runEnded(const QJsonObject& state, qsizetype earlier = 0) {
    return !modelOf(state).isEmpty() && !modelOf(state)[QStringLiteral("cleaning")].toBool() &&
           modelOf(state)[QStringLiteral("receipts")].toArray().size() > earlier;
}

// A home, its Trash and the state folder of the program's own, in `root`.
struct RunFolderSet {
    explicit RunFolderSet(const std::string& root, const std::string& runFolder)
        : home(root + "/home")
        , data(home + "/.local/share")
        , docs(home + "/docs")
        , state(root + "/state")
        , runtime(runFolder) {
        ::mkdir(home.c_str(), 0755);
        ::mkdir((home + "/.local").c_str(), 0755);
        ::mkdir(data.c_str(), 0755);
        ::mkdir(runtime.c_str(), 0700);
        if (test::SessionBus::available(&why))
            bus = std::make_unique<test::SessionBus>(QString::fromStdString(root), 30000);
    }

    [[nodiscard]] QProcessEnvironment environment(bool run) const {
        QProcessEnvironment e = test::programEnvironment(home, data, runtime, state, *bus);
        if (run)
            e.insert(QStringLiteral("AmbertroveTestCleanupRun"), QStringLiteral("queue"));
        return e;
    }
    [[nodiscard]] std::size_t trashed() const { return test::listing(data + "/Trash/files").size(); }

    std::string home, data, docs, state, runtime;
    // The program's own session bus; none (and `why`) where dbus-daemon is missing.
    std::unique_ptr<test::SessionBus> bus;
    QString why;
};

// ---- The disk fills up during the save of the receipts ----

// HOME, the Trash and the state folder on one small file system that has room for the moves' Trash
// records but not for the receipts list, which many earlier receipts make the larger file.
constexpr int kFullDiskItems = 300;
constexpr int kEarlierReceipts = 10000;
constexpr std::int64_t kRoomLeft = 1'600'000;

class CleanupRunFullDiskTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        disk = folder.makeDir("disk");
        mount.emplace(disk, "24m");
        if (!mount->made())
            GTEST_SKIP() << mount->why();
        run.emplace(disk, folder / "run");
        if (!run->bus)
            GTEST_SKIP() << run->why.toStdString();
        std::vector<TrashReceipt> earlier;
        for (int i = 0; i < kEarlierReceipts; ++i) {
            TrashReceipt receipt;
            receipt.originalPath = "/elsewhere/earlier/old-download-" + std::to_string(i) + ".iso";
            receipt.trashPath = "/elsewhere/.Trash-1000/files/old-download-" + std::to_string(i) + ".iso";
            receipt.date = Date{7.0e8 + i};
            receipt.bytes = 123456789;
            earlier.push_back(receipt);
        }
        ASSERT_NO_FATAL_FAILURE(
            test::stageFiles(run->docs, kFullDiskItems, run->home, run->data, run->state, earlier));
        ASSERT_GT(std::filesystem::file_size(run->state + "/receipts.json"), std::uintmax_t(2 * kRoomLeft));
        // Everything else is taken by one file.
        struct statvfs volume {};
        ASSERT_EQ(::statvfs(disk.c_str(), &volume), 0);
        const std::int64_t free = std::int64_t(volume.f_bavail) * std::int64_t(volume.f_frsize);
        filler = disk + "/filler";
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::posix_fallocate(fd, 0, free - kRoomLeft), 0);
        ::close(fd);
    }

    test::TempDir folder;
    std::string disk;
    std::optional<test::TmpfsMount> mount;
    std::optional<RunFolderSet> run;
    std::string filler;
};

// With the disk still full at quit, the next start (once there is room) matches the items moved after the
// last save that landed with their Trash records; with room made before the quit, the quit's own save
// writes every receipt the run kept.
TEST_P(CleanupRunFullDiskTest, EveryItemInTheTrashEndsUpWithItsReceipt) {
    const bool roomBeforeQuitting = GetParam();
    {
        ProbedWindow program(QStringLiteral(AMBERTROVE_EXECUTABLE), {}, run->environment(true));
        // The run's result and the failed save's word, which may come in either order.
        const QJsonObject ended = program.waitFor(
            QStringLiteral("the run to end and its saves to fail"),
            [](const auto& s) { return runEnded(s, kEarlierReceipts) && !text(modelOf(s), "error").empty(); },
            60000);
        EXPECT_NE(text(modelOf(ended), "error").find("No space left on device"), std::string::npos)
            << text(modelOf(ended), "error");
        ASSERT_GT(run->trashed(), 0u);
        std::cout << "The full disk: " << run->trashed() << " of " << kFullDiskItems
                  << " items moved; the window said:\n"
                  << text(modelOf(ended), "error") << std::endl;
        // Nothing was written over the lists on disk: the queue still names every item, moved or not.
        const StateFiles::Loaded onDisk = test::reloaded(run->state);
        EXPECT_EQ(onDisk.receipts.size(), std::size_t(kEarlierReceipts));
        EXPECT_EQ(onDisk.queue.size(), std::size_t(kFullDiskItems));
        if (roomBeforeQuitting) {
            ASSERT_EQ(::unlink(filler.c_str()), 0);
        }
        program.stop();
        EXPECT_EQ(program.waitForExit(30000), std::optional<int>(0));
    }
    if (roomBeforeQuitting) {
        test::expectEveryTrashedItemReceipted(test::reloaded(run->state), run->data, run->docs,
                                              kFullDiskItems, kEarlierReceipts);
        return;
    }
    ASSERT_EQ(::unlink(filler.c_str()), 0);
    ProbedWindow next(QStringLiteral(AMBERTROVE_EXECUTABLE), {}, run->environment(false));
    const std::size_t trashed = run->trashed();
    const QJsonObject recovered =
        next.waitFor(QStringLiteral("the receipts to be recovered"), [&](const auto& s) {
            return modelOf(s)[QStringLiteral("receipts")].toArray().size() ==
                   qsizetype(kEarlierReceipts + trashed);
        });
    EXPECT_EQ(modelOf(recovered)[QStringLiteral("queue")].toArray().size(),
              qsizetype(kFullDiskItems - trashed));
    next.stop();
    EXPECT_EQ(next.waitForExit(30000), std::optional<int>(0));
    test::expectEveryTrashedItemReceipted(test::reloaded(run->state), run->data, run->docs, kFullDiskItems,
                                          kEarlierReceipts);
}

INSTANTIATE_TEST_SUITE_P(Room, CleanupRunFullDiskTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& row) {
                             return std::string(row.param ? "MadeBeforeQuitting" : "MadeAfterQuitting");
                         });

// ---- Quitting with Ctrl+Q during a run ----

// The program is asked to quit once this many items are in the Trash.
constexpr std::size_t kQuitAfter = 400;

TEST(CleanupRunQuitTest, CtrlQEndsTheRunAtABatchWithEveryMovedItemNoted) {
    if (!test::VirtualDisplay::available())
        GTEST_SKIP() << "xvfb-run is not installed (scripts/install-deps.sh installs it)";
    // AMBERTROVE_QUIT_RUN_ITEMS measures the quit over longer runs.
    const int items = qEnvironmentVariableIntValue("AMBERTROVE_QUIT_RUN_ITEMS") > 0
                          ? qEnvironmentVariableIntValue("AMBERTROVE_QUIT_RUN_ITEMS")
                          : 5000;
    test::TempDir folder;
    const RunFolderSet run(folder.path(), folder / "run");
    if (!run.bus)
        GTEST_SKIP() << run.why.toStdString();
    ASSERT_NO_FATAL_FAILURE(test::stageFiles(run.docs, items, run.home, run.data, run.state));
    test::VirtualDisplay display(1440, 1000, 30000);
    QProcessEnvironment environment = run.environment(true);
    environment.insert(QStringLiteral("DISPLAY"), display.display());
    environment.insert(QStringLiteral("XAUTHORITY"), display.authority());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

    ProbedWindow program(QStringLiteral(AMBERTROVE_EXECUTABLE), {}, environment);
    program.waitFor(QStringLiteral("the main window to be active while items move"), [&](const auto& state) {
        for (const QJsonValue& window : state[QStringLiteral("windows")].toArray())
            if (window[QStringLiteral("main")].toBool())
                return window[QStringLiteral("active")].toBool() && run.trashed() >= kQuitAfter;
        return false;
    });
    const std::size_t atQuit = run.trashed();
    QElapsedTimer clock;
    clock.start();
    program.key(QStringLiteral("ctrl+q"));
    // Until the run has stopped the window stays up, showing the run.
    std::optional<int> exit;
    while (!(exit = program.waitForExit(0))) {
        QJsonObject state;
        try {
            state = program.state();
        } catch (const WalkFailure&) {
            continue; // it ended meanwhile
        }
        if (modelOf(state)[QStringLiteral("cleaning")].toBool()) {
            bool shown = false;
            for (const QJsonValue& window : state[QStringLiteral("windows")].toArray())
                shown = shown || window[QStringLiteral("main")].toBool();
            EXPECT_TRUE(shown) << "the window went while the run still moves items";
            EXPECT_EQ(state[QStringLiteral("content")][QStringLiteral("section")].toString(), "Cleanup");
        }
        QTest::qWait(20);
        if (clock.elapsed() > 60000)
            break;
    }
    exit = program.waitForExit(30000);
    const qint64 took = clock.elapsed();
    EXPECT_EQ(exit, std::optional<int>(0)) << program.errors().toStdString();

    const std::size_t trashed = run.trashed();
    std::cout << "Ctrl+Q with " << atQuit << " of " << items << " items moved: the program ended " << took
              << " ms later with " << trashed << " moved." << std::endl;
    EXPECT_LT(trashed, std::size_t(items)) << "The run went on to its end.";
    const StateFiles::Loaded loaded = test::reloaded(run.state);
    EXPECT_TRUE(loaded.messages.isEmpty()) << loaded.messages.join(u'\n').toStdString();
    test::expectEveryTrashedItemReceipted(loaded, run.data, run.docs, std::size_t(items));
    // The quit saved the queue itself without the moved items.
    EXPECT_EQ(CleanupJson::decodeEntries(readWholeFile(run.state + "/cleanup.json")).size(),
              loaded.queue.size());
}

// ---- The state folder renamed under a running window ----

TEST(CleanupRunStateFolderTest, RenamedUnderTheHolderNothingIsWrittenElsewhereAndANewStartOwnsThePlace) {
    constexpr int kItems = 3000;
    test::TempDir folder;
    const RunFolderSet run(folder.path(), folder / "run");
    if (!run.bus)
        GTEST_SKIP() << run.why.toStdString();
    ASSERT_NO_FATAL_FAILURE(test::stageFiles(run.docs, kItems, run.home, run.data, run.state));
    const std::string moved = run.state + ".moved";

    ProbedWindow holder(QStringLiteral(AMBERTROVE_EXECUTABLE), {}, run.environment(true));
    holder.waitFor(
        QStringLiteral("a save of the run"),
        [&](const auto&) {
            struct stat receipts {};
            return run.trashed() >= kQuitAfter &&
                   ::stat((run.state + "/receipts.json").c_str(), &receipts) == 0 && receipts.st_size > 2;
        },
        60000);
    ASSERT_EQ(::rename(run.state.c_str(), moved.c_str()), 0);

    // The next save finds another lock, or none, at the folder's place: it writes nothing and the run
    // stops there.
    const QJsonObject stopped = holder.waitFor(
        QStringLiteral("the run to end"), [](const auto& s) { return runEnded(s); }, 60000);
    EXPECT_FALSE(test::exists(run.state)) << "a save made the folder again";
    EXPECT_NE(text(modelOf(stopped), "stateNotice").find("was moved or removed"), std::string::npos)
        << text(modelOf(stopped), "stateNotice");

    // A new start owns the place: it keeps nothing in memory only, and the first window writes nothing into
    // its folder.
    {
        ProbedWindow owner(QStringLiteral(AMBERTROVE_EXECUTABLE), {}, run.environment(false));
        const QJsonObject started = owner.waitFor(QStringLiteral("the new start"),
                                                  [](const auto& s) { return !modelOf(s).isEmpty(); });
        EXPECT_EQ(text(modelOf(started), "stateNotice"), "");
        EXPECT_TRUE(modelOf(started)[QStringLiteral("queue")].toArray().isEmpty());
        EXPECT_FALSE(holder.state().isEmpty()) << "the first window goes on as it was";
        owner.stop();
        EXPECT_EQ(owner.waitForExit(30000), std::optional<int>(0));
    }
    EXPECT_EQ(test::listing(run.state), std::vector<std::string>{"Ambertrove.lock"});

    // Put back, the folder is the first window's again: its quit saves what it kept in memory.
    test::removeTree(run.state);
    ASSERT_EQ(::rename(moved.c_str(), run.state.c_str()), 0);
    holder.stop();
    EXPECT_EQ(holder.waitForExit(30000), std::optional<int>(0));
    test::expectEveryTrashedItemReceipted(test::reloaded(run.state), run.data, run.docs, kItems);
}

} // namespace
} // namespace ambertrove
