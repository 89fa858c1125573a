// The real program moving staged files to the Trash while what keeps its receipts gives way: the disk
// fills up during a save, the state folder is renamed under it or its lock file removed, the user quits with
// Ctrl+Q, or the state folder cannot be written before anything moves. Whatever happens, every item in the
// Trash ends up with a receipt and the rest stays queued, and nothing moves that no queue on disk names.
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

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace ambertrove {
namespace {

using test::ProbedWindow;
using test::RunFolderSet;
using test::WalkFailure;
using ::testing::HasSubstr;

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

// Receipts of items moved long ago from elsewhere: they make the receipts list, and each save of it,
// large.
std::vector<TrashReceipt> earlierReceipts(int count) {
    std::vector<TrashReceipt> earlier;
    for (int i = 0; i < count; ++i) {
        TrashReceipt receipt;
        receipt.originalPath = "/elsewhere/earlier/old-download-" + std::to_string(i) + ".iso";
        receipt.trashPath = "/elsewhere/.Trash-1000/files/old-download-" + std::to_string(i) + ".iso";
        receipt.date = Date{7.0e8 + i};
        receipt.bytes = 123456789;
        earlier.push_back(receipt);
    }
    return earlier;
}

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
        ASSERT_NO_FATAL_FAILURE(test::stageFiles(run->docs, kFullDiskItems, run->home, run->data, run->state,
                                                 earlierReceipts(kEarlierReceipts)));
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
        EXPECT_THAT(text(modelOf(ended), "error"), HasSubstr("No space left on device"));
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
// What one batch of the move holds at most.
constexpr std::size_t kBatch = 128;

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

TEST(CleanupRunStateFolderTest, RenamedUnderTheHolderNothingIsWrittenElsewhereAndANewStartHandsOverToIt) {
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
        QStringLiteral("the run to end and the folder found gone"),
        [](const auto& s) { return runEnded(s) && !text(modelOf(s), "stateNotice").empty(); }, 60000);
    EXPECT_FALSE(test::exists(run.state)) << "a save made the folder again";
    EXPECT_THAT(text(modelOf(stopped), "stateNotice"), HasSubstr("was moved or removed"));

    // A new start hands over to the first window, whose socket still answers, and ends: a second window on
    // the folder would start without what the first one keeps in memory. The new start left only its lock
    // file at the path, which nobody holds: the first window, asked, takes that folder and writes its whole
    // state there at once.
    {
        ProbedWindow later(QStringLiteral(AMBERTROVE_EXECUTABLE), {}, run.environment(false));
        EXPECT_EQ(later.waitForExit(30000), std::optional<int>(0))
            << "the new start opened a window of its own";
        EXPECT_FALSE(holder.state().isEmpty()) << "the first window goes on as it was";
    }
    holder.waitFor(QStringLiteral("the state written into the folder at the path"), [&](const auto& s) {
        return !modelOf(s)[QStringLiteral("stateUnsaved")].toBool() &&
               test::exists(run.state + "/cleanup.json");
    });
    test::expectEveryTrashedItemReceipted(test::reloaded(run.state), run.data, run.docs, kItems);

    // The first folder put back is the first window's again: its quit saves what it holds there.
    test::removeTree(run.state);
    ASSERT_EQ(::rename(moved.c_str(), run.state.c_str()), 0);
    holder.stop();
    EXPECT_EQ(holder.waitForExit(30000), std::optional<int>(0));
    test::expectEveryTrashedItemReceipted(test::reloaded(run.state), run.data, run.docs, kItems);
}

// The lock file removed under a running window (as a folder removed or renamed takes it away): the run stops
// before its next batch, not at its next save, which many earlier receipts put seconds apart. The next start
// gives every moved item its receipt from the Trash's records, since no save could land after the removal.
TEST(CleanupRunStateFolderTest, ALockFileRemovedUnderARunStopsItWithinOneBatch) {
    constexpr int kItems = 6000;
    constexpr int kEarlier = 20000;
    test::TempDir folder;
    const RunFolderSet run(folder.path(), folder / "run");
    if (!run.bus)
        GTEST_SKIP() << run.why.toStdString();
    ASSERT_NO_FATAL_FAILURE(
        test::stageFiles(run.docs, kItems, run.home, run.data, run.state, earlierReceipts(kEarlier)));
    const std::string receipts = run.state + "/receipts.json";
    const auto sizeOf = [](const std::string& path) {
        struct stat status {};
        return ::stat(path.c_str(), &status) == 0 ? std::int64_t(status.st_size) : std::int64_t(-1);
    };
    const std::int64_t earlierSize = sizeOf(receipts);

    ProbedWindow holder(QStringLiteral(AMBERTROVE_EXECUTABLE), {}, run.environment(true));
    holder.waitFor(
        QStringLiteral("a save of the run"),
        [&](const auto&) { return run.trashed() >= kQuitAfter && sizeOf(receipts) > earlierSize; }, 60000);
    ASSERT_EQ(::unlink((run.state + "/Ambertrove.lock").c_str()), 0);
    const std::size_t atRemoval = run.trashed();

    const QJsonObject stopped = holder.waitFor(
        QStringLiteral("the run to end"), [&](const auto& s) { return runEnded(s, kEarlier); }, 60000);
    const std::size_t moved = run.trashed();
    std::cout << "The lock file removed with " << atRemoval << " of " << kItems << " items moved; the run "
              << "ended with " << moved << " moved." << std::endl;
    EXPECT_LE(moved, atRemoval + kBatch) << "the run went on past the batch it was moving";
    EXPECT_THAT(text(modelOf(stopped), "error"), HasSubstr("was moved or removed"));
    holder.stop();
    EXPECT_EQ(holder.waitForExit(30000), std::optional<int>(0));

    ProbedWindow next(QStringLiteral(AMBERTROVE_EXECUTABLE), {}, run.environment(false));
    next.waitFor(QStringLiteral("the receipts to be recovered"), [&](const auto& s) {
        return modelOf(s)[QStringLiteral("receipts")].toArray().size() == qsizetype(kEarlier + moved);
    });
    next.stop();
    EXPECT_EQ(next.waitForExit(30000), std::optional<int>(0));
    test::expectEveryTrashedItemReceipted(test::reloaded(run.state), run.data, run.docs, kItems, kEarlier);
}

// ---- The state folder removed under a running window ----

// The state folder removed (`rm -rf`) during a long run, or replaced by an empty one: the run stops within
// the batch it was moving, nothing makes the folder again meanwhile, and the notice says what happened and
// what Retry does. The quit makes the folder, takes its lock and writes the whole state there: every moved
// item has its receipt, and the queue holds what is left, as the next start reads it.
class CleanupRunRemovedStateTest : public ::testing::TestWithParam<bool> {};

TEST_P(CleanupRunRemovedStateTest, TheQuitMakesTheFolderAgainWithEveryReceiptAndTheRestQueued) {
    const bool replaced = GetParam();
    constexpr int kItems = 20000;
    test::TempDir folder;
    const RunFolderSet run(folder.path(), folder / "run");
    if (!run.bus)
        GTEST_SKIP() << run.why.toStdString();
    ASSERT_NO_FATAL_FAILURE(test::stageFiles(run.docs, kItems, run.home, run.data, run.state));

    ProbedWindow holder(QStringLiteral(AMBERTROVE_EXECUTABLE), {}, run.environment(true));
    holder.waitFor(
        QStringLiteral("items moving"), [&](const auto&) { return run.trashed() >= kQuitAfter; }, 60000);
    // Gone from its path at once, as the end of an `rm -rf` leaves it, whatever is written into it meanwhile.
    const std::string removed = run.state + ".removed";
    ASSERT_EQ(::rename(run.state.c_str(), removed.c_str()), 0);
    test::removeTree(removed);
    if (replaced) {
        ASSERT_EQ(::mkdir(run.state.c_str(), 0700), 0);
    }
    const std::size_t atRemoval = run.trashed();

    const QJsonObject stopped = holder.waitFor(
        QStringLiteral("the run to end and the folder found gone"),
        [](const auto& s) { return runEnded(s) && !text(modelOf(s), "stateNotice").empty(); }, 60000);
    const std::size_t moved = run.trashed();
    std::cout << "The state folder " << (replaced ? "replaced" : "removed") << " with " << atRemoval << " of "
              << kItems << " items moved; the run ended with " << moved << " moved." << std::endl;
    EXPECT_LE(moved, atRemoval + kBatch) << "the run went on past the batch it was moving";
    EXPECT_EQ(modelOf(stopped)[QStringLiteral("receipts")].toArray().size(), qsizetype(moved));
    const std::string notice = text(modelOf(stopped), "stateNotice");
    EXPECT_NE(notice.find("was moved or removed while Ambertrove was running"), std::string::npos) << notice;
    EXPECT_NE(notice.find("Retry sets up the folder again and saves them there."), std::string::npos) << notice;
    if (replaced) {
        EXPECT_TRUE(test::listing(run.state).empty())
            << "a save wrote into the folder before Retry or the quit";
    } else {
        EXPECT_FALSE(test::exists(run.state)) << "a save made the folder before Retry or the quit";
    }

    holder.stop();
    EXPECT_EQ(holder.waitForExit(30000), std::optional<int>(0)) << holder.errors().toStdString();
    EXPECT_EQ(test::permissionsOf(run.state), 0700);
    test::expectEveryTrashedItemReceipted(test::reloaded(run.state), run.data, run.docs, kItems);

    ProbedWindow next(QStringLiteral(AMBERTROVE_EXECUTABLE), {}, run.environment(false));
    const QJsonObject started =
        next.waitFor(QStringLiteral("the next start"), [](const auto& s) { return !modelOf(s).isEmpty(); });
    EXPECT_EQ(modelOf(started)[QStringLiteral("receipts")].toArray().size(), qsizetype(moved));
    EXPECT_EQ(modelOf(started)[QStringLiteral("queue")].toArray().size(), qsizetype(kItems - moved));
    EXPECT_EQ(text(modelOf(started), "stateNotice"), "");
    next.stop();
    EXPECT_EQ(next.waitForExit(30000), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(Way, CleanupRunRemovedStateTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& row) {
                             return std::string(row.param ? "ReplacedByAnEmptyFolder" : "Removed");
                         });

// ---- The state files changed under a running window, its lock left in place ----

// The three files removed during a long run, or an older copy from before anything was queued written over
// them in place (as `cp -a OLD/. FOLDER/` does): they no longer name what the run moves next. Nothing more
// moves before a save has written the whole state there again, so that a kill soon after leaves every
// moved item with its receipt, or queued where the next start finds it in the Trash.
class CleanupRunChangedFilesTest : public ::testing::TestWithParam<bool> {};

TEST_P(CleanupRunChangedFilesTest, AKillSoonAfterLeavesEveryMovedItemToTheNextStart) {
    const bool olderCopy = GetParam();
    constexpr int kItems = 20000;
    test::TempDir folder;
    const RunFolderSet run(folder.path(), folder / "run");
    if (!run.bus)
        GTEST_SKIP() << run.why.toStdString();
    ASSERT_NO_FATAL_FAILURE(test::stageFiles(run.docs, kItems, run.home, run.data, run.state));
    const std::string older = folder.makeDir("older");
    StateFiles(older, std::make_shared<SystemClock>()).save({}, {}, {});

    ProbedWindow holder(QStringLiteral(AMBERTROVE_EXECUTABLE), {}, run.environment(true));
    holder.waitFor(
        QStringLiteral("items moving"), [&](const auto&) { return run.trashed() >= kQuitAfter; }, 60000);
    for (const char* name : {"cleanup.json", "receipts.json", "backups.json"}) {
        const std::string file = run.state + "/" + name;
        if (olderCopy)
            ASSERT_TRUE(test::copyOverInPlace(older + "/" + name, file));
        else
            ASSERT_EQ(::unlink(file.c_str()), 0);
    }
    const std::size_t atChange = run.trashed();
    holder.waitFor(
        QStringLiteral("more items moving"),
        [&](const auto&) { return run.trashed() >= atChange + 2 * kBatch; }, 60000);
    holder.send(SIGKILL);
    EXPECT_EQ(holder.waitForExit(30000), std::optional<int>(-1));
    const std::size_t moved = run.trashed();
    ASSERT_LT(moved, std::size_t(kItems)) << "the run ended before the kill";

    ProbedWindow next(QStringLiteral(AMBERTROVE_EXECUTABLE), {}, run.environment(false));
    // Each moved item has its receipt at once, or is found in the Trash by what the queue says of it.
    next.waitFor(QStringLiteral("a receipt for every moved item"), [&](const auto& s) {
        return modelOf(s)[QStringLiteral("receipts")].toArray().size() == qsizetype(moved);
    });
    next.stop();
    EXPECT_EQ(next.waitForExit(30000), std::optional<int>(0));
    test::expectEveryTrashedItemReceipted(test::reloaded(run.state), run.data, run.docs, kItems);
}

INSTANTIATE_TEST_SUITE_P(Way, CleanupRunChangedFilesTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& row) {
                             return std::string(row.param ? "OlderCopyWrittenInPlace" : "FilesRemoved");
                         });

// ---- A state folder that cannot be written ----

// A person's walk in the real window, clicking what the probe reports, while the state folder's file system
// is full.
class WalkInTheWindow : public ::testing::Test {
protected:
    // A display to click in, the program's folders and its state folder on a small file system of its own.
    void SetUp() override {
        if (!test::VirtualDisplay::available())
            GTEST_SKIP() << "xvfb-run is not installed (scripts/install-deps.sh installs it)";
        run.emplace(folder.path(), folder / "run");
        if (!run->bus)
            GTEST_SKIP() << run->why.toStdString();
        ASSERT_NO_FATAL_FAILURE(mountState());
        if (!mount->made())
            GTEST_SKIP() << mount->why();
    }

    // The reported widget that `matches`, once it is there and enabled.
    QJsonObject widget(ProbedWindow& window, const QString& what,
                       const std::function<bool(const QJsonObject&)>& matches) {
        std::optional<QJsonObject> found;
        window.waitFor(what, [&](const QJsonObject& state) {
            found = test::findWidget(state, matches);
            return found && (*found)[QStringLiteral("enabled")].toBool();
        });
        return *found;
    }
    QJsonObject widget(ProbedWindow& window, const QString& className, const QString& label) {
        return widget(window, className + u' ' + label, [&](const QJsonObject& each) {
            return each[QStringLiteral("class")].toString() == className &&
                   (each[QStringLiteral("text")].toString() == label ||
                    each[QStringLiteral("accessible")].toString() == label);
        });
    }
    void click(ProbedWindow& window, const QJsonObject& widget, int button = 1) {
        window.click(test::centreOf(widget), button);
    }
    // Chooses `item` in the menu of the table's row of `name`.
    void fromTheTable(ProbedWindow& window, const QString& name, const QString& item) {
        click(window, widget(window, QStringLiteral("QAbstractButton"), QStringLiteral("Table")));
        QJsonObject row;
        widget(window, QStringLiteral("the table's row of ") + name, [&](const QJsonObject& each) {
            if (!each[QStringLiteral("class")].toString().contains(QStringLiteral("Table")))
                return false;
            for (const QJsonValue& value : each[QStringLiteral("rows")].toArray())
                if (value[QStringLiteral("text")].toString() == name) {
                    row = value.toObject();
                    return true;
                }
            return false;
        });
        click(window, row, 3);
        std::optional<QJsonObject> chosen;
        window.waitFor(QStringLiteral("the row's menu item ") + item, [&](const QJsonObject& state) {
            chosen = test::findMenuItem(state, item);
            return chosen && (*chosen)[QStringLiteral("enabled")].toBool();
        });
        click(window, *chosen);
    }
    // Puts the state folder on a small file system of its own (the home folder and its Trash stay
    // writable), the user's own as a state folder must be: a new tmpfs is open to everyone. `mount` says
    // whether it was made, and why not.
    void mountState() {
        ASSERT_EQ(::mkdir(run->state.c_str(), 0700), 0);
        mount.emplace(run->state, "1m");
        if (mount->made()) {
            ASSERT_EQ(::chmod(run->state.c_str(), 0700), 0);
        }
    }
    // Takes everything left on the file system of `folder` with one file, "filler".
    static void fillUp(const std::string& folder) {
        struct statvfs volume {};
        ASSERT_EQ(::statvfs(folder.c_str(), &volume), 0);
        const int filler = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(filler, 0);
        ASSERT_EQ(::posix_fallocate(filler, 0, off_t(volume.f_bavail) * off_t(volume.f_frsize)), 0);
        ::close(filler);
    }
    // `environment` for a program shown on `display`, where the walk clicks.
    static QProcessEnvironment shownOn(QProcessEnvironment environment, const test::VirtualDisplay& display) {
        environment.insert(QStringLiteral("DISPLAY"), display.display());
        environment.insert(QStringLiteral("XAUTHORITY"), display.authority());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return environment;
    }
    // Closes the alert, when one is shown.
    void closeAlert(ProbedWindow& window) {
        if (!window.state()[QStringLiteral("content")].toObject().contains(QStringLiteral("alert")))
            return;
        window.key(QStringLiteral("Return"));
        window.waitFor(QStringLiteral("the alert to close"), [](const auto& s) {
            return !s[QStringLiteral("content")].toObject().contains(QStringLiteral("alert"));
        });
    }

    test::TempDir folder;
    std::optional<RunFolderSet> run;
    std::optional<test::TmpfsMount> mount;
};

// The scan of a music folder is shown, the state folder's file system fills up, and "Track 8.mp3" goes to
// the Trash from the table, through the Cleanup queue or on its own. The queue naming it cannot be saved, so
// nothing moves: the window says why and offers Retry, and the next start finds the track in its place and
// nothing in the Trash.
class CleanupRunUnwritableStateTest : public WalkInTheWindow, public ::testing::WithParamInterface<bool> {};

TEST_P(CleanupRunUnwritableStateTest, NothingMovesAndTheWindowOffersRetry) {
    const bool alone = GetParam();
    // Only the rule keeps the track out of the Trash: the Trash stays writable.
    ASSERT_EQ(::mkdir((run->home + "/Music").c_str(), 0755), 0);
    for (const char* name : {"Track 7.mp3", "Track 8.mp3", "Track 9.mp3"})
        std::ofstream(run->home + "/Music/" + name) << std::string(40000, 'm');
    const std::string track = run->home + "/Music/Track 8.mp3";
    // The user moves without a backup.
    ::mkdir((run->runtime + "/config").c_str(), 0700);
    ::mkdir((run->runtime + "/config/Ambertrove").c_str(), 0700);
    std::ofstream(run->runtime + "/config/Ambertrove/Ambertrove.ini")
        << "[General]\nbackupBeforeCleanup=false\n";

    test::VirtualDisplay display(1440, 1000, 30000);
    {
        ProbedWindow program(QStringLiteral(AMBERTROVE_EXECUTABLE),
                             {QStringLiteral("--scan"), QString::fromStdString(run->home + "/Music")},
                             shownOn(run->environment(false), display));
        program.waitFor(QStringLiteral("the scan in the explorer"), [](const auto& s) {
            const QJsonObject content = s[QStringLiteral("content")].toObject();
            return modelOf(s)[QStringLiteral("hasScan")].toBool() &&
                   !modelOf(s)[QStringLiteral("scanning")].toBool() &&
                   content[QStringLiteral("explore")] == QStringLiteral("explorer");
        });
        ASSERT_NO_FATAL_FAILURE(fillUp(run->state));

        if (alone) {
            fromTheTable(program, QStringLiteral("Track 8.mp3"), QStringLiteral("Move to Trash…"));
        } else {
            fromTheTable(program, QStringLiteral("Track 8.mp3"), QStringLiteral("Add to Cleanup"));
            program.waitFor(QStringLiteral("the track queued, its save failed"), [&](const auto& s) {
                return modelOf(s)[QStringLiteral("queue")].toArray() ==
                           QJsonArray{QString::fromStdString(track)} &&
                       modelOf(s)[QStringLiteral("stateUnsaved")].toBool() &&
                       s[QStringLiteral("content")].toObject().contains(QStringLiteral("alert"));
            });
            // The alert that says so is read and closed.
            closeAlert(program);
            click(program, widget(program, QStringLiteral("SectionTab"), QStringLiteral("Cleanup")));
            program.waitFor(QStringLiteral("the Cleanup screen"), [](const auto& s) {
                return s[QStringLiteral("content")][QStringLiteral("screen")] ==
                       QStringLiteral("CleanupView");
            });
            click(program, widget(program, QStringLiteral("TroveButton"), QStringLiteral("Move to Trash…")));
        }
        program.waitFor(QStringLiteral("the review sheet"), [](const auto& s) {
            return s[QStringLiteral("content")][QStringLiteral("review")].toBool() &&
                   modelOf(s)[QStringLiteral("request")][QStringLiteral("entries")] == 1;
        });
        click(program, widget(program, QStringLiteral("TroveButton"), QStringLiteral("Move to Trash")));

        const QJsonObject refused = program.waitFor(QStringLiteral("the move to end"), [](const auto& s) {
            return !modelOf(s)[QStringLiteral("cleaning")].toBool() &&
                   !s[QStringLiteral("content")][QStringLiteral("review")].toBool() &&
                   (!text(modelOf(s), "error").empty() ||
                    !modelOf(s)[QStringLiteral("receipts")].toArray().isEmpty());
        });
        const std::string error = text(modelOf(refused), "error");
        EXPECT_THAT(error, HasSubstr("Nothing was moved to Trash, because the cleanup queue could not be "
                                     "saved first: "));
        EXPECT_THAT(error, HasSubstr("No space left on device"));
        EXPECT_TRUE(modelOf(refused)[QStringLiteral("stateUnsaved")].toBool());
        EXPECT_TRUE(test::findWidget(refused, QStringLiteral("PlainButton"), QStringLiteral("Retry")))
            << "the notice offers Retry";
        EXPECT_EQ(run->trashed(), 0u);
        EXPECT_TRUE(test::exists(track));
        // The alert is closed, and the window quit with Ctrl+Q once it has the keyboard again.
        closeAlert(program);
        click(program, widget(program, QStringLiteral("SectionTab"), QStringLiteral("Cleanup")));
        program.waitFor(QStringLiteral("the main window to be active"), [](const auto& s) {
            for (const QJsonValue& window : s[QStringLiteral("windows")].toArray())
                if (window[QStringLiteral("main")].toBool())
                    return window[QStringLiteral("active")].toBool();
            return false;
        });
        program.key(QStringLiteral("ctrl+q"));
        if (!alone) {
            // The queued track is on no disk, and the quit's save cannot land either: the window asks before
            // it goes, naming what would be lost, with Retry. The person quits anyway.
            const QJsonObject asked =
                widget(program, QStringLiteral("the question before quitting"), [](const QJsonObject& each) {
                    return each[QStringLiteral("text")].toString().contains(
                        QStringLiteral("Quitting now loses 1 queued item."));
                });
            EXPECT_THAT(asked[QStringLiteral("text")].toString().toStdString(),
                        HasSubstr("Retry saves them once the folder can be written."));
            click(program, widget(program, QStringLiteral("QPushButton"), QStringLiteral("Quit Anyway")));
        }
        EXPECT_EQ(program.waitForExit(30000), std::optional<int>(0)) << program.errors().toStdString();
    }
    EXPECT_EQ(run->trashed(), 0u);
    EXPECT_TRUE(test::exists(track));

    // Room again: the next start has nothing to recover, and the track is where it was.
    ASSERT_EQ(::unlink((run->state + "/filler").c_str()), 0);
    ProbedWindow next(QStringLiteral(AMBERTROVE_EXECUTABLE), {}, run->environment(false));
    const QJsonObject started =
        next.waitFor(QStringLiteral("the next start"), [](const auto& s) { return !modelOf(s).isEmpty(); });
    EXPECT_TRUE(modelOf(started)[QStringLiteral("receipts")].toArray().isEmpty());
    next.stop();
    EXPECT_EQ(next.waitForExit(30000), std::optional<int>(0));
    EXPECT_EQ(run->trashed(), 0u);
    EXPECT_TRUE(test::exists(track));
}

// A restore in the real window while the state folder's file system is full: the state naming the item
// cannot be saved first, so the item stays in the Trash, and the window says why and offers Retry. Once there
// is room, Retry saves the state and restores the item, and its receipt leaves the state on disk.
class CleanupRunUnwritableStateRestoreTest : public WalkInTheWindow {};

TEST_F(CleanupRunUnwritableStateRestoreTest, NothingLeavesTheTrashAndRetryRestoresOnceTheStateIsSaved) {
    ASSERT_NO_FATAL_FAILURE(test::stageFiles(run->docs, 1, run->home, run->data, run->state));
    const std::string item = run->docs + "/file-0.txt";

    test::VirtualDisplay display(1440, 1000, 30000);
    ProbedWindow program(QStringLiteral(AMBERTROVE_EXECUTABLE), {}, shownOn(run->environment(true), display));
    program.waitFor(QStringLiteral("the item moved to the Trash and its receipt saved"), [&](const auto& s) {
        return runEnded(s) && test::reloaded(run->state).receipts.size() == 1;
    });
    ASSERT_EQ(run->trashed(), 1u);

    ASSERT_NO_FATAL_FAILURE(fillUp(run->state));

    closeAlert(program);
    click(program, widget(program, QStringLiteral("SectionTab"), QStringLiteral("Cleanup")));
    QJsonObject restore;
    widget(program, QStringLiteral("Restore in the list of trashed items"), [&](const QJsonObject& each) {
        if (each[QStringLiteral("button")] != QStringLiteral("Restore"))
            return false;
        for (const QJsonValue& row : each[QStringLiteral("rows")].toArray()) {
            // The row's button stands at its trailing edge, after the row's item.
            QJsonObject trailing;
            for (const QJsonValue& target : row[QStringLiteral("targets")].toArray())
                if (trailing.isEmpty() ||
                    target[QStringLiteral("rect")][0].toInt() > trailing[QStringLiteral("rect")][0].toInt())
                    trailing = target.toObject();
            if (trailing[QStringLiteral("enabled")].toBool()) {
                restore = trailing;
                return true;
            }
        }
        return false;
    });
    click(program, restore);
    const QJsonObject refused = program.waitFor(QStringLiteral("the restore refused"), [](const auto& s) {
        return modelOf(s)[QStringLiteral("restoring")] == 0 && !text(modelOf(s), "error").empty();
    });
    const std::string error = text(modelOf(refused), "error");
    EXPECT_NE(error.find("“file-0.txt” was not restored, because the cleanup state could not be saved first: "
                         "The state folder “" +
                         run->state + "” cannot be written."),
              std::string::npos)
        << error;
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
    EXPECT_NE(error.find("Retry saves the cleanup state once the folder can be written. Then “file-0.txt” is "
                         "restored."),
              std::string::npos)
        << error;
    EXPECT_EQ(modelOf(refused)[QStringLiteral("receipts")].toArray().size(), 1);
    EXPECT_EQ(run->trashed(), 1u) << "the item left the Trash with its state unsaved";
    EXPECT_FALSE(test::exists(item));

    // Room again: Retry saves the state, then restores the item.
    ASSERT_EQ(::unlink((run->state + "/filler").c_str()), 0);
    closeAlert(program);
    click(program, widget(program, QStringLiteral("PlainButton"), QStringLiteral("Retry")));
    const QJsonObject restored = program.waitFor(QStringLiteral("the item restored"), [](const auto& s) {
        return modelOf(s)[QStringLiteral("receipts")].toArray().isEmpty() &&
               modelOf(s)[QStringLiteral("restoring")] == 0 &&
               !modelOf(s)[QStringLiteral("stateUnsaved")].toBool();
    });
    EXPECT_EQ(text(modelOf(restored), "notice"), "Restored file-0.txt. Rescan to update storage.");
    EXPECT_TRUE(test::exists(item));
    EXPECT_EQ(run->trashed(), 0u);
    program.stop();
    EXPECT_EQ(program.waitForExit(30000), std::optional<int>(0)) << program.errors().toStdString();
    EXPECT_TRUE(test::reloaded(run->state).receipts.empty());
}

INSTANTIATE_TEST_SUITE_P(Way, CleanupRunUnwritableStateTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& row) {
                             return std::string(row.param ? "ASingleItem" : "TheCleanupQueue");
                         });

} // namespace
} // namespace ambertrove
