// The cleanup state kept in memory because its folder cannot be used: a state folder removed, replaced or
// taken by another start under the window, Retry and the save at quit that take it back, and a restore that
// waits for the save before it.
#include "AppModelFixture.hpp"
#include "CleanupRecordsTestSupport.hpp"

#include "base/AmbertroveError.hpp"
#include "controller/HandIns.hpp"
#include "controller/StateFiles.hpp"
#include "model/FileIdentity.hpp"
#include "platform/AtomicFile.hpp"
#include "support/Checks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ambertrove {
namespace {

using test::AppModelFixture;
using test::pathsOf;

using test::entryAt;
using test::receiptFor;

// Whether another open of the lock file at `path` could take its lock now (nobody holds it).
bool lockFree(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// Where the window listens for later starts, as its lock file says.
const std::string kListensAt = "/run/user/1000/ambertrove-0123456789abcdef01234567\n";

class CleanupStateFolderTest : public AppModelFixture {
protected:
    CleanupStateFolderTest() {
        services.restore = [this](const TrashReceipt& receipt) {
            if (duringRestore)
                duringRestore(receipt);
            restored.push_back(receipt.originalPath);
        };
        services.saveState = [this](StateFiles& files, const StateFiles::State& lists) {
            if (unwritable)
                throw AmbertroveError("“receipts.json”: Permission denied.");
            files.save(lists);
        };
    }

    // A controller that holds the lock file of a state folder made here, with a queue and a receipt.
    AppModel& makeHolder() {
        state = folder.makeDir("state");
        lock = folder.makeFile("state/Ambertrove.lock");
        struct stat held {};
        EXPECT_EQ(::stat(lock.c_str(), &held), 0);
        AppEnvironment env = environment();
        env.stateLock = StateFiles::HeldLock{"Ambertrove.lock", held.st_dev, held.st_ino, kListensAt};
        // Held open, as the process holds its lock file: its inode is not given to a file made later.
        heldOpen = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
        model = std::make_unique<AppModel>(std::move(env));
        model->setQueue({entryAt("/data/a"), entryAt("/data/b")});
        model->setReceipts({moved});
        model->persistState();
        settle();
        return *model;
    }
    ~CleanupStateFolderTest() override {
        model.reset();
        if (heldOpen >= 0)
            ::close(heldOpen);
    }

    // The state files once every write asked for has landed.
    StateFiles::Loaded saved() {
        settle();
        return StateFiles(stateDirectory(), clock).load();
    }

    std::string state;
    std::string lock;
    int heldOpen = -1;
    const TrashReceipt moved = receiptFor("/data/moved");
    std::atomic<bool> unwritable = false;
    std::vector<std::string> restored;
    std::function<void(const TrashReceipt&)> duringRestore;
};

// The state of a folder found in the place is written with the window's: the entries either kept beside its
// queue (a move's, or one inside a queued folder) stay beside the merged queue until their receipts are
// found.
TEST(StateFilesAdoptTest, AFolderFoundInThePlaceKeepsTheEntriesBesideEitherQueue) {
    const auto marked = [](const std::string& path) {
        CleanupEntry entry = entryAt(path);
        entry.unqueued = true;
        return entry;
    };
    StateFiles::State state{{entryAt("/data/a")}, std::nullopt, {}, {}, std::nullopt, {marked("/data/mine")}};
    StateFiles::Loaded found;
    found.queue = {entryAt("/data/f")};
    found.besideQueue = {marked("/data/f/x"), entryAt("/data/f/y"), marked("/data/moved")};
    found.receipts = {receiptFor("/data/moved")};

    ASSERT_TRUE(StateFiles::adopt(state, found));
    EXPECT_EQ(pathsOf(state.queue), (std::vector<std::string>{"/data/a", "/data/f"}));
    std::vector<std::string> beside = pathsOf(state.besideQueue);
    std::sort(beside.begin(), beside.end());
    // The one its receipt names as moved is no longer looked for.
    EXPECT_EQ(beside, (std::vector<std::string>{"/data/f/x", "/data/f/y", "/data/mine"}));
    EXPECT_EQ(state.receipts.size(), 1U);
}

// What a folder found in the place added is counted against the window's lists as they were before the
// merge, whatever the merge puts where in them: an entry the window kept beside its queue is not counted.
TEST(StateFilesAdoptTest, OnlyWhatTheFolderFoundAddedIsCounted) {
    CleanupEntry mine = entryAt("/mine");
    mine.unqueued = true;
    StateFiles::State state{{entryAt("/q")}, std::nullopt, {}, {}, std::nullopt, {mine}};
    // Room for the merged list where the window's own stood.
    state.besideQueue.reserve(8);
    StateFiles::Loaded found;
    // "/f/y" lies inside "/f": it is kept beside the merged queue, ahead of the window's own entry.
    found.queue = {entryAt("/f"), entryAt("/f/y")};

    StateFiles::Added added;
    ASSERT_TRUE(StateFiles::adopt(state, found, &added));
    EXPECT_EQ(pathsOf(state.queue), (std::vector<std::string>{"/q", "/f"}));
    EXPECT_EQ(pathsOf(state.besideQueue), (std::vector<std::string>{"/f/y", "/mine"}));
    EXPECT_EQ(added.entries, 2U);
    EXPECT_EQ(added.receipts, 0U);
    EXPECT_EQ(added.backups, 0U);
}

// ---- A state folder removed or replaced under the window ----

enum class Loss { removed, replacedByAnEmptyFolder, lockFileRemoved };

std::string lossName(Loss loss) {
    switch (loss) {
    case Loss::removed:
        return "Removed";
    case Loss::replacedByAnEmptyFolder:
        return "ReplacedByAnEmptyFolder";
    case Loss::lockFileRemoved:
        return "LockFileRemoved";
    }
    return "?";
}

[[maybe_unused]] void PrintTo(Loss loss, std::ostream* out) {
    *out << lossName(loss);
}

class StateFolderLossTest : public CleanupStateFolderTest, public ::testing::WithParamInterface<Loss> {};

// The folder's path holds no folder, or one whose lock nobody holds: saves write nothing there, and Retry
// makes the folder (private), takes its lock from then on and writes the whole state into it.
TEST_P(StateFolderLossTest, RetryMakesTheFolderTakesItsLockAndWritesTheWholeState) {
    AppModel& m = makeHolder();
    test::removeTree(state);
    if (GetParam() == Loss::replacedByAnEmptyFolder) {
        ASSERT_EQ(::mkdir(state.c_str(), 0700), 0);
    }
    if (GetParam() == Loss::lockFileRemoved) {
        folder.makeDir("state");
        folder.makeFile("state/receipts.json", "[]");
    }
    m.removeFromQueue("/data/b");
    settle();
    ASSERT_TRUE(m.stateUnsaved());
    const std::string lost =
        "The state folder “" + state + "” was moved or removed while Ambertrove was running.";
    EXPECT_EQ(m.stateNotice(), QString::fromStdString("The cleanup state is not saved. " + lost +
                                                      " The queue, Trash history and backups are kept in "
                                                      "memory. Retry sets up the folder again and saves them "
                                                      "there."));
    EXPECT_EQ(m.error(), QString::fromStdString("Could not save cleanup state: " + lost +
                                                " Retry sets up the folder again and saves the cleanup state "
                                                "there."));
    EXPECT_EQ(test::exists(state), GetParam() != Loss::removed) << "a save made the folder again";

    m.setError(std::nullopt);
    m.retrySave();
    const StateFiles::Loaded files = saved();
    EXPECT_EQ(pathsOf(files.queue), std::vector<std::string>{"/data/a"});
    EXPECT_EQ(files.receipts, std::vector<TrashReceipt>{moved});
    EXPECT_FALSE(m.stateUnsaved());
    EXPECT_FALSE(m.stateNotice());
    EXPECT_FALSE(m.error());
    EXPECT_EQ(
        m.notice(),
        QString::fromStdString(
            GetParam() == Loss::removed
                ? "The state folder “" + state + "” was made again, and the cleanup state is saved in it."
                : "The cleanup state is saved in the state folder now at “" + state + "”."));
    EXPECT_EQ(test::permissionsOf(state), 0700);
    EXPECT_FALSE(lockFree(lock)) << "the window holds the new lock";
    EXPECT_EQ(readWholeFile(lock), kListensAt) << "later starts read where the window listens";

    // The new lock is the one the later saves ask after: the folder moved away again is lost again.
    ASSERT_EQ(::rename(state.c_str(), (state + ".away").c_str()), 0);
    m.removeFromQueue("/data/a");
    settle();
    EXPECT_TRUE(m.stateUnsaved());
    EXPECT_FALSE(test::exists(state));
}

INSTANTIATE_TEST_SUITE_P(Loss, StateFolderLossTest,
                         ::testing::Values(Loss::removed, Loss::replacedByAnEmptyFolder,
                                           Loss::lockFileRemoved),
                         [](const ::testing::TestParamInfo<Loss>& row) { return lossName(row.param); });

// Without Retry, the save at quit takes the folder back.
TEST_F(CleanupStateFolderTest, TheSaveAtQuitMakesARemovedFolderAgain) {
    AppModel& m = makeHolder();
    test::removeTree(state);
    m.removeFromQueue("/data/b");
    settle();
    ASSERT_TRUE(m.stateUnsaved());
    model.reset();
    const StateFiles::Loaded files = saved();
    EXPECT_EQ(pathsOf(files.queue), std::vector<std::string>{"/data/a"});
    EXPECT_EQ(files.receipts, std::vector<TrashReceipt>{moved});
    EXPECT_EQ(test::permissionsOf(state), 0700);
}

// A folder at the path whose lock another live process holds is that start's state: nothing is written into
// it, the notice says so and what Retry does. Once that process has let it go, Retry takes the folder and
// keeps what it holds beside this window's state.
TEST_F(CleanupStateFolderTest, AFolderInThePlaceThatAnotherStartHoldsIsNeverWritten) {
    AppModel& m = makeHolder();
    test::removeTree(state);
    // Another start made the folder again, holds its lock, and moved an item of its own (it lies in the
    // Trash as moved: a receipt of an item no longer there would not be kept).
    TrashReceipt theirs = receiptFor(folder.makeFile("data/theirs", "theirs"));
    theirs.identity = FileIdentity::read(theirs.originalPath).first;
    theirs.trashPath = folder.makeDir("trash") + "/theirs";
    ASSERT_EQ(::rename(theirs.originalPath.c_str(), theirs.trashPath.c_str()), 0);
    StateFiles(state, clock).save({entryAt("/data/c")}, {theirs}, {});
    const std::string otherLock = folder.makeFile("state/Ambertrove.lock");
    const int held = ::open(otherLock.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const std::vector<std::string> before = test::listing(state);

    m.retrySave();
    settle();
    EXPECT_EQ(test::listing(state), before);
    EXPECT_EQ(StateFiles(state, clock).load().receipts, std::vector<TrashReceipt>{theirs});
    const std::string taken =
        "The state folder “" + state +
        "” was moved or removed while Ambertrove was running, and another Ambertrove now "
        "uses the folder in its place.";
    EXPECT_EQ(m.stateNotice(), QString::fromStdString("The cleanup state is not saved. " + taken +
                                                      " The queue, Trash history and backups are kept in "
                                                      "memory. Retry saves them there once that Ambertrove "
                                                      "has quit."));
    EXPECT_TRUE(m.error() && m.error()->endsWith(QStringLiteral(
                                 "Retry saves the cleanup state there once that Ambertrove has quit.")))
        << m.error().value_or(QString()).toStdString();
    // Nothing moves meanwhile.
    m.setError(std::nullopt);
    m.requestCleanup();
    EXPECT_FALSE(m.cleaning());
    EXPECT_TRUE(m.error() && m.error()->contains(QStringLiteral("once that Ambertrove has quit")));

    ::close(held);
    m.setError(std::nullopt);
    m.retrySave();
    const StateFiles::Loaded files = saved();
    EXPECT_FALSE(m.stateUnsaved());
    EXPECT_EQ(m.receipts(), (std::vector<TrashReceipt>{moved, theirs}));
    EXPECT_EQ(pathsOf(m.queue()), (std::vector<std::string>{"/data/a", "/data/b", "/data/c"}));
    EXPECT_EQ(files.receipts, m.receipts());
    EXPECT_EQ(files.queue, m.queue());
    EXPECT_EQ(m.notice(),
              QString::fromStdString("The cleanup state is saved in the state folder now at “" + state +
                                     "”, together with 1 receipt and 1 queued item that folder held."));
    EXPECT_FALSE(lockFree(otherLock));
}

// The folder put back after Retry made another: it holds a lock this process holds already, and the saves
// go there again.
TEST_F(CleanupStateFolderTest, TheFirstFolderPutBackIsWrittenAgain) {
    AppModel& m = makeHolder();
    const std::string away = state + ".away";
    ASSERT_EQ(::rename(state.c_str(), away.c_str()), 0);
    m.retrySave();
    settle();
    ASSERT_FALSE(m.stateUnsaved());
    test::removeTree(state);
    ASSERT_EQ(::rename(away.c_str(), state.c_str()), 0);
    m.removeFromQueue("/data/b");
    settle();
    ASSERT_TRUE(m.stateUnsaved());
    m.retrySave();
    const StateFiles::Loaded files = saved();
    EXPECT_FALSE(m.stateUnsaved());
    EXPECT_EQ(pathsOf(files.queue), std::vector<std::string>{"/data/a"});
}

// ---- Restoring with a state that cannot be saved ----

// The state saved before the restore still names the item: it lands before the item leaves the Trash. When
// it cannot land, nothing leaves the Trash, and Retry carries the restore out once the state can be saved.
TEST_F(CleanupStateFolderTest, ARestoreWaitsForTheSaveBeforeItAndRetryCarriesOutOneItRefused) {
    AppModel& m = makeHolder();
    const TrashReceipt other = receiptFor("/data/other");
    m.setReceipts({moved, other});
    duringRestore = [&](const TrashReceipt& receipt) {
        // What a stop now would leave: the receipt on disk, and the other one set just before.
        EXPECT_EQ(StateFiles(state, clock).load().receipts, (std::vector<TrashReceipt>{receipt, other}));
    };
    unwritable = true;
    m.restore(moved);
    EXPECT_EQ(m.restoringReceipts(), std::set<Uuid>{moved.id});
    runner->run();
    settle();
    EXPECT_TRUE(restored.empty()) << "an item left the Trash with its state unsaved";
    EXPECT_EQ(m.receipts(), (std::vector<TrashReceipt>{moved, other}));
    EXPECT_TRUE(m.restoringReceipts().empty());
    EXPECT_EQ(m.notice(), std::nullopt);
    const std::string failure =
        "The state folder “" + state + "” cannot be written. “receipts.json”: Permission denied.";
    EXPECT_EQ(m.error(),
              QString::fromStdString("“moved” was not restored, because the cleanup state could not "
                                     "be saved first: " +
                                     failure +
                                     " An item leaves the Trash only once the state that names it is "
                                     "saved, so that its receipt is never lost. Retry saves the "
                                     "cleanup state once the folder can be written. Then “moved” is "
                                     "restored."));
    EXPECT_TRUE(m.stateUnsaved());
    EXPECT_EQ(
        m.stateNotice(),
        QString::fromStdString("The cleanup state is not saved. " + failure +
                               " The queue, Trash history and backups are kept in memory. Retry saves them "
                               "once the folder can be written."));

    // Still unwritable: Retry tells the failure again and restores nothing.
    m.setError(std::nullopt);
    m.retrySave();
    settle();
    EXPECT_EQ(runner->pending(), 0u);
    EXPECT_TRUE(m.error());

    unwritable = false;
    m.setError(std::nullopt);
    m.retrySave();
    settle();
    ASSERT_EQ(runner->pending(), 1u) << "Retry carries out the restore it refused";
    runner->run();
    EXPECT_EQ(restored, std::vector<std::string>{"/data/moved"});
    EXPECT_EQ(m.receipts(), std::vector<TrashReceipt>{other});
    EXPECT_EQ(m.notice(), QStringLiteral("Restored moved. Rescan to update storage."));
    EXPECT_FALSE(m.stateUnsaved());
    EXPECT_FALSE(m.error());
    EXPECT_EQ(saved().receipts, std::vector<TrashReceipt>{other});
}

// With the folder removed, the restore's save finds it gone; Retry makes it again and then restores.
TEST_F(CleanupStateFolderTest, ARestoreRefusedByARemovedFolderIsCarriedOutOnceRetryMadeIt) {
    AppModel& m = makeHolder();
    test::removeTree(state);
    m.restore(moved);
    runner->run();
    settle();
    EXPECT_TRUE(restored.empty());
    ASSERT_TRUE(m.error());
    EXPECT_TRUE(m.error()->contains(QStringLiteral("Retry sets up the folder again and saves the cleanup state "
                                                   "there. Then “moved” is restored.")))
        << m.error()->toStdString();
    m.retrySave();
    settle();
    ASSERT_EQ(runner->pending(), 1u);
    runner->run();
    EXPECT_EQ(restored, std::vector<std::string>{"/data/moved"});
    EXPECT_TRUE(saved().receipts.empty());
}

// A restore asked for again by hand is not carried out twice by a later Retry.
TEST_F(CleanupStateFolderTest, ARefusedRestoreAskedForAgainIsNotRepeatedByRetry) {
    AppModel& m = makeHolder();
    unwritable = true;
    m.restore(moved);
    runner->run();
    settle();
    ASSERT_TRUE(restored.empty());
    unwritable = false;
    m.restore(moved);
    runner->run();
    settle();
    EXPECT_EQ(restored, std::vector<std::string>{"/data/moved"});
    m.retrySave();
    settle();
    EXPECT_EQ(runner->pending(), 0u);
}

// ---- State handed in by a window whose folder another start holds ----

// Another start made the folder again at the path and holds it, with a receipt and a queued entry of its own.
struct TakenFolder {
    int held = -1;
    std::vector<std::string> before;
    ~TakenFolder() {
        if (held >= 0)
            ::close(held);
    }
};

// The paths of `entries` in byte order: a merge keeps no order among paths of one length.
std::vector<std::string> sortedPathsOf(const std::vector<CleanupEntry>& entries) {
    std::vector<std::string> paths = pathsOf(entries);
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The hand-ins in `state`, as a holder reads them.
std::vector<StateFiles::Loaded> handInsIn(const std::string& state) {
    std::vector<StateFiles::Loaded> read;
    const int folder = ::open(state.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return read;
    for (const std::string& name : HandIns::names(folder))
        read.push_back(HandIns::read(folder, name));
    ::close(folder);
    return read;
}

class HandInTest : public CleanupStateFolderTest {
protected:
    void takeFolder(TakenFolder& taken) {
        test::removeTree(state);
        StateFiles(state, clock).save({entryAt("/data/c")}, {theirs}, {});
        const std::string otherLock = folder.makeFile("state/Ambertrove.lock");
        taken.held = ::open(otherLock.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(taken.held, 0);
        ASSERT_EQ(::flock(taken.held, LOCK_EX | LOCK_NB), 0);
        taken.before = test::listing(state);
    }
    // Leaves a hand-in of `queue` and `receipts` in the state folder, as a window that quit would.
    std::string handIn(const std::vector<CleanupEntry>& queue, const std::vector<TrashReceipt>& receipts) {
        const int open = ::open(state.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const std::string name =
            HandIns::write(open, StateFiles::State{queue, std::nullopt, receipts, {}, std::nullopt, {}});
        ::close(open);
        return name;
    }

    const TrashReceipt theirs = receiptFor("/data/theirs");
};

// Whether the window closes (asking first when its state would be lost) or the program quits at once (a
// logout's signal).
enum class End { close, quit };

class HandInAtEndTest : public HandInTest, public ::testing::WithParamInterface<End> {};

// Its own save cannot land where another start holds the folder: the state is left there as a hand-in,
// whole, so that the window goes without a question and without a loss. That start's files stay as they
// were, and closing then quitting leaves one hand-in, not two. The holder's next load takes it in with what
// it held, and it goes once that is saved.
TEST_P(HandInAtEndTest, TheStateIsLeftForTheStartThatHoldsTheFolderAndItsLoadTakesItIn) {
    AppModel& m = makeHolder();
    TakenFolder taken;
    ASSERT_NO_FATAL_FAILURE(takeFolder(taken));
    if (GetParam() == End::close) {
        std::optional<std::optional<QString>> told;
        m.saveBeforeQuit([&](const std::optional<QString>& loss) { told = loss; });
        settle();
        settle();
        ASSERT_TRUE(told.has_value()) << "the window was never told whether it may close";
        EXPECT_EQ(*told, std::nullopt) << "the window asked before closing: " << told->value().toStdString();
        EXPECT_FALSE(m.error()) << m.error()->toStdString();
    }
    model.reset();

    const std::vector<StateFiles::Loaded> handedIn = handInsIn(state);
    ASSERT_EQ(handedIn.size(), 1U);
    EXPECT_EQ(pathsOf(handedIn[0].queue), (std::vector<std::string>{"/data/a", "/data/b"}));
    EXPECT_EQ(handedIn[0].receipts, std::vector<TrashReceipt>{moved});
    std::vector<std::string> now = test::listing(state);
    std::erase_if(now, [](const std::string& name) { return HandIns::isHandIn(name); });
    EXPECT_EQ(now, taken.before);
    EXPECT_EQ(StateFiles(state, clock).load().receipts, std::vector<TrashReceipt>{theirs});

    // That start ends; the next one loads both states.
    ::close(std::exchange(taken.held, -1));
    AppModel& next = make();
    EXPECT_EQ(next.receipts(), (std::vector<TrashReceipt>{theirs, moved}));
    EXPECT_EQ(sortedPathsOf(next.queue()), (std::vector<std::string>{"/data/a", "/data/b", "/data/c"}));
    EXPECT_EQ(next.notice(), QStringLiteral("Added 1 receipt and 2 queued items that another Ambertrove left "
                                            "in the state folder as it quit."));
    EXPECT_FALSE(next.error());
    const StateFiles::Loaded files = saved();
    EXPECT_EQ(files.receipts, next.receipts());
    EXPECT_EQ(files.queue, next.queue());
    EXPECT_TRUE(handInsIn(state).empty()) << "the hand-in stayed once its state was saved";
}

INSTANTIATE_TEST_SUITE_P(End, HandInAtEndTest, ::testing::Values(End::close, End::quit),
                         [](const ::testing::TestParamInfo<End>& row) {
                             return std::string(row.param == End::close ? "Close" : "Quit");
                         });

// When the holder looks for hand-ins: as it comes to the front (or a later start asks it something), or
// before a save of its own.
enum class Look { activation, save };

class HandInPickedUpTest : public HandInTest, public ::testing::WithParamInterface<Look> {};

// A hand-in left while the window runs is taken in, without what the window dealt with since it started
// (an entry it removed, an item it restored), and goes once the lists that hold it are saved.
TEST_P(HandInPickedUpTest, ItIsTakenInWithoutWhatTheWindowDealtWithAndGoesOnceSaved) {
    AppModel& m = makeHolder();
    const TrashReceipt other = receiptFor("/data/other");
    m.setReceipts({moved, other});
    m.persistState();
    settle();
    m.restore(other);
    runner->run();
    settle();
    ASSERT_EQ(restored, std::vector<std::string>{"/data/other"});
    m.removeFromQueue("/data/b");
    settle();
    const std::string name = handIn({entryAt("/data/b"), entryAt("/data/d")}, {other, theirs});

    if (GetParam() == Look::activation)
        m.checkStateFolder();
    else
        m.removeFromQueue("/data/none");
    settle();
    settle();
    EXPECT_EQ(sortedPathsOf(m.queue()), (std::vector<std::string>{"/data/a", "/data/d"}));
    EXPECT_EQ(m.receipts(), (std::vector<TrashReceipt>{moved, theirs}));
    EXPECT_EQ(m.notice(), QStringLiteral("Added 1 receipt and 1 queued item that another Ambertrove left in "
                                         "the state folder as it quit."));
    const StateFiles::Loaded files = saved();
    EXPECT_EQ(files.queue, m.queue());
    EXPECT_EQ(files.receipts, m.receipts());
    EXPECT_FALSE(test::exists(state + "/" + name)) << "the hand-in stayed once its state was saved";
}

INSTANTIATE_TEST_SUITE_P(Look, HandInPickedUpTest, ::testing::Values(Look::activation, Look::save),
                         [](const ::testing::TestParamInfo<Look>& row) {
                             return std::string(row.param == Look::activation ? "AtActivation"
                                                                              : "BeforeASave");
                         });

// A hand-in stays in the folder until a save that holds it has landed, and it is taken in once: an entry
// of it the user removed meanwhile does not come back from it.
TEST_F(HandInTest, AHandInStaysUntilItsStateIsSavedAndIsTakenInOnce) {
    AppModel& m = makeHolder();
    const std::string name = handIn({entryAt("/data/d")}, {});
    unwritable = true;
    m.checkStateFolder();
    settle();
    settle();
    ASSERT_EQ(sortedPathsOf(m.queue()), (std::vector<std::string>{"/data/a", "/data/b", "/data/d"}));
    EXPECT_TRUE(m.stateUnsaved());
    EXPECT_TRUE(test::exists(state + "/" + name)) << "the hand-in went before its state was on disk";

    m.removeFromQueue("/data/d");
    m.checkStateFolder();
    settle();
    settle();
    EXPECT_EQ(pathsOf(m.queue()), (std::vector<std::string>{"/data/a", "/data/b"}));

    unwritable = false;
    m.retrySave();
    settle();
    settle();
    EXPECT_FALSE(m.stateUnsaved());
    EXPECT_FALSE(test::exists(state + "/" + name));
    EXPECT_EQ(pathsOf(saved().queue), (std::vector<std::string>{"/data/a", "/data/b"}));
}

// One that cannot be read is set aside beside it and told, at the load as while the window runs; the rest
// of the state is read all the same.
TEST_F(HandInTest, AHandInThatCannotBeReadIsSetAsideAndTold) {
    state = folder.makeDir("state");
    const std::string broken = "handed-in-" + Uuid::random().text() + ".jsonl";
    folder.makeFile("state/" + broken, "[]\n[{\"bytes\":1}]\n");
    StateFiles(state, clock).save({entryAt("/data/a")}, {}, {});
    const std::string aside = broken + ".unreadable-20240301-120000";

    AppModel& m = make();
    ASSERT_TRUE(m.error());
    EXPECT_TRUE(m.error()->startsWith(QStringLiteral("Handed-in cleanup state: ")))
        << m.error()->toStdString();
    EXPECT_TRUE(m.error()->endsWith(QString::fromStdString(" The file was kept as “" + aside + "”.")))
        << m.error()->toStdString();
    EXPECT_EQ(pathsOf(m.queue()), std::vector<std::string>{"/data/a"});
    EXPECT_FALSE(test::exists(state + "/" + broken));
    EXPECT_EQ(readWholeFile(state + "/" + aside), "[]\n[{\"bytes\":1}]\n");

    // Left while the window runs.
    m.setError(std::nullopt);
    const std::string later = "handed-in-" + Uuid::random().text() + ".jsonl";
    folder.makeFile("state/" + later, "not a hand-in\n");
    m.checkStateFolder();
    settle();
    settle();
    ASSERT_TRUE(m.error());
    EXPECT_TRUE(m.error()->startsWith(QStringLiteral("Handed-in cleanup state: ")))
        << m.error()->toStdString();
    EXPECT_TRUE(m.error()->endsWith(
        QString::fromStdString(" The file was kept as “" + later + ".unreadable-20240301-120000”.")))
        << m.error()->toStdString();
    EXPECT_FALSE(test::exists(state + "/" + later));
    EXPECT_EQ(pathsOf(m.queue()), std::vector<std::string>{"/data/a"});
}

} // namespace
} // namespace ambertrove
