// The window and the cleanup state's fate: a window that keeps its state in memory only, a save that
// fails, and a window closed while a cleanup run moves items.
#include "WindowTestSupport.hpp"

#include "base/AmbertroveError.hpp"
#include "cleanup/CleanupJson.hpp"
#include "controller/CleanupRequest.hpp"
#include "controller/HandIns.hpp"
#include "shell/MenuCommands.hpp"
#include "shell/NoticeBanner.hpp"
#include "widgets/PlainButton.hpp"

#include <QAction>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ambertrove {
namespace {

class CleanupStateWindowTest : public test::WindowTest {
protected:
    // A receipt of an item moved earlier.
    static const TrashReceipt& movedEarlier() {
        static const TrashReceipt receipt = [] {
            TrashReceipt r;
            r.originalPath = "/home/user/old.iso";
            r.trashPath = "/home/user/.local/share/Trash/files/old.iso";
            return r;
        }();
        return receipt;
    }

    // A controller that holds the lock file of a state folder made here, as the program does (the lock
    // file held open, so that its inode is not given to a file made later).
    void makeHolderModel() {
        const std::string lock = folder.makeFile("state/Ambertrove.lock");
        struct stat status {};
        ASSERT_EQ(::stat(lock.c_str(), &status), 0);
        heldOpen = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
        AppEnvironment e = environment(false);
        e.stateLock = StateFiles::HeldLock{"Ambertrove.lock", status.st_dev, status.st_ino};
        model = std::make_unique<AppModel>(std::move(e));
    }
    void TearDown() override {
        test::WindowTest::TearDown();
        if (heldOpen >= 0)
            ::close(heldOpen);
    }
    // A window on a state folder whose lock it holds, with 2 receipts and 1 queued item saved there.
    void holdSavedState();
    // The question the window asks before it closes with its state on no disk, while it shows.
    [[nodiscard]] QMessageBox* quitQuestion() const;

    [[nodiscard]] NoticeBanner& banner() const { return *content().noticeBanner(); }
    [[nodiscard]] QString alertText() const {
        return content().errorAlert() ? content().errorAlert()->text() : QString();
    }

    int heldOpen = -1;
};

TEST_F(CleanupStateWindowTest, AWindowKeptInMemoryMovesRestoresAndUninstallsNothingAndKeepsSayingSo) {
    const QString kept =
        QStringLiteral("Another Ambertrove is using the same state folder and did not respond. "
                       "This window saves nothing.");
    AppEnvironment e = environment(false);
    e.memoryOnlyNotice = kept;
    e.stateHeldElsewhere = true;
    model = std::make_unique<AppModel>(std::move(e));
    model->setReceipts({movedEarlier()});
    makeWindow();
    EXPECT_TRUE(banner().isVisible());
    EXPECT_EQ(banner().stateText(), kept);
    EXPECT_FALSE(banner().retryButton()->isVisible()) << "nothing here can be saved again";

    // Scanning and staging work, and the scan's notice shows beside the window's.
    const std::string root = makeTree();
    finishScan(root);
    ASSERT_TRUE(model->notice());
    EXPECT_TRUE(model->notice()->startsWith(QStringLiteral("Scan complete")))
        << model->notice()->toStdString();
    EXPECT_EQ(model->stateNotice(), kept);
    EXPECT_EQ(banner().stateText(), kept);
    EXPECT_EQ(banner().text(), *model->notice());
    test::savePicture(test::settledPicture(*window), QStringLiteral("memory-only-notice-beside-scan-notice"));
    model->stage({*model->scan()->nodes.node(root + "/big.bin")}, nullptr, "Large");
    ASSERT_EQ(model->queue().size(), 1u);
    // The notice closed by the user is the scan's; the window's stays.
    model->setNotice(QStringLiteral("Scan complete — 1 s"));
    QTest::mouseClick(banner().closeButton(), Qt::LeftButton);
    EXPECT_FALSE(model->notice());
    EXPECT_TRUE(banner().isVisible());
    EXPECT_EQ(banner().stateText(), kept);

    const QString why =
        QStringLiteral("the state folder is held by another Ambertrove, and this window cannot "
                       "save its Trash history. Close the other Ambertrove, or quit this one.");
    model->requestCleanup();
    settle();
    EXPECT_EQ(model->error(), QStringLiteral("Nothing can be moved to Trash from this window: ") + why);
    EXPECT_EQ(alertText(), *model->error());
    model->setError(std::nullopt);
    model->requestTrash(*model->scan()->nodes.node(root + "/docs/a.txt"));
    EXPECT_EQ(model->error(), QStringLiteral("Nothing can be moved to Trash from this window: ") + why);
    model->setError(std::nullopt);
    model->restore(movedEarlier());
    EXPECT_EQ(model->error(), QStringLiteral("Nothing can be restored from this window: ") + why);
    model->setError(std::nullopt);
    InstalledApplication app;
    app.path = root + "/docs";
    app.name = "Editor";
    model->uninstall(app);
    EXPECT_EQ(model->error(), QStringLiteral("Applications cannot be uninstalled from this window: ") + why);
    EXPECT_EQ(runner->pending(), 0u);
    EXPECT_FALSE(model->cleaning());
    EXPECT_FALSE(model->cleanupRequest());
    EXPECT_TRUE(std::filesystem::exists(root + "/big.bin"));
    EXPECT_FALSE(std::filesystem::exists(folder / "state/receipts.json"));
}

TEST_F(CleanupStateWindowTest, AFailedSaveShowsANoticeWithRetryUntilASaveLands) {
    auto full = std::make_shared<std::atomic<bool>>(true);
    services.saveState = [full](StateFiles& files, const StateFiles::State& state) {
        if (*full)
            throw AmbertroveError("“receipts.json”: No space left on device.");
        files.save(state);
    };
    makeModel();
    makeWindow();
    model->setReceipts({movedEarlier()});
    model->persistState();
    finishStateWork();
    // Both name the state folder, what kept it from being written, and what Retry does.
    const QString failure =
        QStringLiteral("The state folder “%1” cannot be written. “receipts.json”: No space "
                       "left on device.")
            .arg(QString::fromStdString(folder / "state"));
    EXPECT_EQ(alertText(),
              QStringLiteral("Could not save cleanup state: ") + failure +
                  QStringLiteral(" Retry saves the cleanup state once the folder can be written."));
    ASSERT_TRUE(banner().isVisible());
    EXPECT_EQ(banner().stateText(),
              QStringLiteral("The cleanup state is not saved. ") + failure +
                  QStringLiteral(" The queue, Trash history and backups are kept in memory. "
                                 "Retry saves them once the folder can be written."));
    ASSERT_TRUE(banner().retryButton()->isVisible());
    test::savePicture(*window, QStringLiteral("state-not-saved-notice"));
    model->setError(std::nullopt);
    settle();

    *full = false;
    QTest::mouseClick(banner().retryButton(), Qt::LeftButton);
    finishStateWork();
    EXPECT_FALSE(banner().isVisible());
    EXPECT_FALSE(model->error());
    EXPECT_EQ(CleanupJson::decodeReceipts(readWholeFile(folder / "state/receipts.json")),
              std::vector<TrashReceipt>{movedEarlier()});
}

// An addition whose save fails: its toast says that it is kept until the state can be saved, beside the
// notice that says why and offers Retry, rather than announcing a plain success.
TEST_F(CleanupStateWindowTest, AnAdditionThatCannotBeSavedIsToldAsKeptBesideTheNotice) {
    services.saveState = [](StateFiles&, const StateFiles::State&) {
        throw AmbertroveError("“cleanup.json”: Permission denied.");
    };
    makeModel();
    makeWindow();
    const std::string root = makeTree();
    finishScan(root);
    model->stage({*model->scan()->nodes.node(root + "/big.bin")}, nullptr, "Large");
    finishStateWork();
    ASSERT_TRUE(model->toast());
    EXPECT_EQ(model->toast()->title, QStringLiteral("Added to Cleanup"));
    EXPECT_EQ(model->toast()->detail, QStringLiteral("1 item — kept until the cleanup state can be saved"));
    ASSERT_TRUE(banner().isVisible());
    EXPECT_TRUE(banner().retryButton()->isVisible());
    // The alert read and closed, as a person would.
    model->setError(std::nullopt);
    settle();
    test::savePicture(test::settledPicture(*window), QStringLiteral("addition-kept-until-saved"));
}

// Closing the window, or "Quit Ambertrove", while items move: the run stops at its next batch, as a
// logout's signal stops it, and the window stays with the run until its result is in; then it closes, and
// what moved is saved with its receipts while the rest stays queued.
TEST_F(CleanupStateWindowTest, AWindowClosedDuringARunStaysUntilTheRunStopsThenCloses) {
    for (const bool byQuit : {false, true}) {
        SCOPED_TRACE(byQuit ? "Quit Ambertrove" : "the window closed");
        window.reset();
        model.reset();
        std::filesystem::remove_all(folder / "state");
        std::vector<bool> stops;
        // One item per batch; the window is asked to close after the first.
        services.cleanupRun = [&](const std::vector<CleanupEntry>& entries, const std::optional<std::string>&,
                                  const ScanResultPtr&, SnapshotStore&, const CancellationFlag&,
                                  const CleanupWorkflow::Progress&, const CleanupWorkflow::Batches& batches) {
            CleanupRunResult result;
            for (const CleanupEntry& entry : entries) {
                stops.push_back(batches.stop());
                if (stops.back())
                    break;
                TrashReceipt receipt;
                receipt.originalPath = entry.node.path;
                receipt.trashPath = "/trash" + entry.node.path;
                result.outcome.receipts.push_back(receipt);
                batches.landed(result.outcome, std::nullopt);
                if (result.outcome.receipts.size() > 1)
                    continue;
                if (byQuit)
                    window->commands()->action(QStringLiteral("Quit Ambertrove"))->trigger();
                else
                    window->close();
                settle();
                EXPECT_TRUE(window->isVisible()) << "the window went while items move";
                EXPECT_EQ(model->section(), AppSection::cleanup);
                EXPECT_EQ(model->cleanupProgress()->message, "Stopping after the items being moved now…");
                // Asked again meanwhile, it still waits.
                window->close();
                settle();
                EXPECT_TRUE(window->isVisible());
            }
            return result;
        };
        makeModel();
        makeWindow();
        std::vector<CleanupEntry> queue;
        for (const char* path : {"/data/a", "/data/b", "/data/c"}) {
            CleanupEntry entry;
            entry.node.path = path;
            queue.push_back(entry);
        }
        model->setQueue(queue);
        model->setBackupBeforeCleanup(false);
        model->setCleanupRequest(
            std::make_shared<CleanupRequest>(CleanupRequest{Uuid::random(), queue, {}, {}}));
        model->confirmTrash(*model->cleanupRequest());
        ASSERT_TRUE(model->cleanupRunning());
        model->setSection(AppSection::explore);

        runner->runAll();
        settle();
        EXPECT_EQ(stops, (std::vector<bool>{false, true})) << "the run did not stop at its next batch";
        EXPECT_FALSE(model->cleanupRunning());
        // It closes once the state is on disk, which the state thread tells.
        finishStateWork();
        EXPECT_FALSE(window->isVisible()) << "the window stayed after the run stopped";
        const StateFiles::Loaded files = StateFiles(folder / "state", std::make_shared<SystemClock>()).load();
        ASSERT_EQ(files.receipts.size(), 1u);
        EXPECT_EQ(files.receipts[0].originalPath, "/data/a");
        ASSERT_EQ(files.queue.size(), 2u);
        EXPECT_EQ(files.queue[0].node.path, "/data/b");
    }
}

// ---- Quitting with a state that cannot be saved ----

// A window on a state folder made before, holding 2 receipts and 1 queued item, all saved.
void CleanupStateWindowTest::holdSavedState() {
    ASSERT_NO_FATAL_FAILURE(makeHolderModel());
    TrashReceipt other = movedEarlier();
    other.id = Uuid::random();
    model->setReceipts({movedEarlier(), other});
    CleanupEntry queued;
    queued.node.path = "/data/queued.log";
    model->setQueue({queued});
    model->persistState();
    makeWindow();
    finishStateWork();
}

QMessageBox* CleanupStateWindowTest::quitQuestion() const {
    for (QMessageBox* box : window->findChildren<QMessageBox*>())
        if (box->isVisible() &&
            box->windowTitle() == QStringLiteral("Quit without saving the cleanup state?"))
            return box;
    return nullptr;
}

// The disk is full: closing the window saves the state first, which cannot be, so the window asks before it
// goes, naming what would be lost against what the folder keeps of the last save (a receipt of an item
// moved since), and what Retry does. Cancel keeps it; once the disk has room, the close saves and goes.
TEST_F(CleanupStateWindowTest, AQuitThatCannotSaveTheStateAsksFirstNamingWhatWouldBeLost) {
    std::atomic<bool> unwritable = false;
    services.saveState = [&](StateFiles& files, const StateFiles::State& lists) {
        if (unwritable)
            throw AmbertroveError("“receipts.json”: No space left on device.");
        files.save(lists);
    };
    ASSERT_NO_FATAL_FAILURE(holdSavedState());
    const std::string state = folder / "state";
    unwritable = true;
    TrashReceipt since = movedEarlier();
    since.id = Uuid::random();
    since.originalPath = "/home/user/since.iso";
    std::vector<TrashReceipt> receipts = model->receipts();
    receipts.insert(receipts.begin(), since);
    model->setReceipts(receipts);
    model->persistState();
    finishStateWork();
    model->setError(std::nullopt);

    // The folder is looked at, then the state written there, which cannot be.
    window->close();
    finishStateWork();
    finishStateWork();
    EXPECT_TRUE(window->isVisible()) << "the window went with its state on no disk";
    ASSERT_TRUE(quitQuestion());
    const QString asked = quitQuestion()->text();
    EXPECT_TRUE(
        asked.contains(QStringLiteral("cannot be written. “receipts.json”: No space left on device.")))
        << asked.toStdString();
    EXPECT_TRUE(asked.contains(QStringLiteral("The state folder keeps it as it was last saved. Quitting now "
                                              "loses 1 receipt of an item moved since.")))
        << asked.toStdString();
    EXPECT_TRUE(asked.endsWith(QStringLiteral("Retry saves them once the folder can be written.")))
        << asked.toStdString();
    test::savePicture(test::settledPicture(*quitQuestion()), QStringLiteral("quit-question-light"));
    model->setDark(true);
    settle();
    ASSERT_TRUE(quitQuestion());
    test::savePicture(test::settledPicture(*quitQuestion()), QStringLiteral("quit-question-dark"));
    EXPECT_FALSE(qobject_cast<QPushButton*>(quitQuestion()->button(QMessageBox::Cancel))->isDefault());
    QPushButton* quitAnyway = nullptr;
    for (QAbstractButton* button : quitQuestion()->buttons())
        if (button->text() == QStringLiteral("Quit Anyway"))
            quitAnyway = qobject_cast<QPushButton*>(button);
    ASSERT_TRUE(quitAnyway);
    EXPECT_FALSE(quitAnyway->isDefault()) << "a destructive button is never the default";

    quitQuestion()->button(QMessageBox::Cancel)->click();
    finishStateWork();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(quitQuestion());

    // Once the folder can be written, the close saves there and goes.
    unwritable = false;
    window->close();
    finishStateWork();
    finishStateWork();
    EXPECT_FALSE(quitQuestion());
    EXPECT_FALSE(window->isVisible());
    const StateFiles::Loaded files = StateFiles(state, std::make_shared<SystemClock>()).load();
    EXPECT_EQ(files.receipts.size(), 3u);
    EXPECT_EQ(files.queue.size(), 1u);
}

// Another start made the folder again and holds it: nothing is written over its state, and the window asks
// nothing either. It leaves its own state there for that start, whole, and goes.
TEST_F(CleanupStateWindowTest, AWindowWhoseFolderAnotherStartHoldsLeavesItsStateThereAndCloses) {
    ASSERT_NO_FATAL_FAILURE(holdSavedState());
    const std::string state = folder / "state";
    std::filesystem::remove_all(state);
    StateFiles(state, std::make_shared<SystemClock>()).save({}, {}, {});
    const std::string theirs = folder.makeFile("state/Ambertrove.lock");
    const int held = ::open(theirs.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    window->close();
    finishStateWork();
    finishStateWork();
    EXPECT_FALSE(quitQuestion());
    EXPECT_FALSE(window->isVisible()) << "the window stayed, or asked, with its state on disk";
    const StateFiles::Loaded files = StateFiles(state, std::make_shared<SystemClock>()).load();
    EXPECT_TRUE(files.receipts.empty() && files.queue.empty()) << "that start's state was written over";
    const int open = ::open(state.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::vector<std::string> handIns = HandIns::names(open);
    ASSERT_EQ(handIns.size(), 1u);
    const StateFiles::Loaded handedIn = HandIns::read(open, handIns.front());
    EXPECT_EQ(handedIn.receipts, model->receipts());
    EXPECT_EQ(handedIn.queue, model->queue());
    ::close(open);
    ::close(held);
}

// ---- The window coming to the front ----

// Each time the window comes to the front it looks at its state folder: one removed while it was behind
// another window is set up again at once, with the whole state in it.
TEST_F(CleanupStateWindowTest, TheWindowComingToTheFrontSetsUpAStateFolderRemovedMeanwhile) {
    const std::string state = folder / "state";
    ASSERT_NO_FATAL_FAILURE(makeHolderModel());
    model->setReceipts({movedEarlier()});
    model->persistState();
    makeWindow();
    finishStateWork();

    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    std::filesystem::remove_all(state);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    for (int round = 0; round < 4; ++round)
        finishStateWork();
    EXPECT_EQ(CleanupJson::decodeReceipts(readWholeFile(state + "/receipts.json")),
              std::vector<TrashReceipt>{movedEarlier()});
    EXPECT_FALSE(model->stateUnsaved());
}

} // namespace
} // namespace ambertrove
