/*
 * Drives AppModel's cleanup flow from start to end. A queue or a single item becomes a review
 * prepared on a long job, and the review is confirmed, after a backup-folder question when backups
 * are on. A run then moves items, reporting batches and progress, and its result updates receipts,
 * backups, the queue, the toast and errors. The model's services are replaced by lambdas that
 * record each call and return what the test set, and jobs wait in a manual runner, so each test
 * chooses when a job runs and when its result is delivered.
 */
#include "AppModelFixture.hpp"
#include "CleanupRecordsTestSupport.hpp"

#include "base/AmbertroveError.hpp"
#include "cleanup/CleanupJson.hpp"
#include "controller/CleanupRequest.hpp"
#include "controller/StateFiles.hpp"
#include "platform/AtomicFile.hpp"
#include "support/Checks.hpp"
#include "support/ModelFixture.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ambertrove {
namespace {

using test::AppModelFixture;

// Records the backup-folder questions; the test answers them.
class RecordingPlatform final : public PlatformServices {
public:
    // Every plain folder question is answered at once with no folder, as if the person had
    // cancelled it.
    void chooseFolder(const std::string&, PathChosen done) override { done(std::nullopt); }
    // This question alone is left open: the start folder is recorded and the callback kept, so a
    // test can look at the model while the panel is up and then call answer.
    void chooseBackupFolder(const std::string& start, PathChosen done) override {
        starts.push_back(start);
        pending = std::move(done);
    }
    // Save-file questions are likewise answered at once with no file.
    void chooseSaveFile(const QString&, const std::string&, PathChosen done) override { done(std::nullopt); }
    // Copying, previewing and revealing do nothing here.
    void copyText(const QString&) override {}
    void preview(const std::string&) override {}
    void reveal(const std::string&) override {}

    // The callback is moved out and pending cleared before it runs. If answering leads the model
    // to ask again, the callback that chooseBackupFolder stores is then not wiped afterwards. A
    // null pending is also how tests see that no question is open.
    void answer(std::optional<std::string> path) {
        PathChosen done = std::move(pending);
        pending = nullptr;
        done(std::move(path));
    }

    // Start folder of each backup-folder question, in the order asked. The platform outlives each
    // model the fixture makes, so a test that asks across several models clears this between them.
    std::vector<std::string> starts;
    // The open question's callback, or null when none is waiting.
    PathChosen pending;
};

using test::entryAt;
using test::receiptFor;

// Only the id and directory are set. The random id keeps two receipts with the same directory
// unequal, so list comparisons can tell them apart.
BackupReceipt backupNamed(const std::string& directory) {
    BackupReceipt backup;
    backup.id = Uuid::random();
    backup.directory = directory;
    return backup;
}

// What the run double was handed.
struct RunCall {
    // Paths of the entries, in the order the run was given them.
    std::vector<std::string> paths;
    // Empty when the run was started with backups off.
    std::optional<std::string> backupParent;
    // Tests expect this to be the current scan only when snapshots are on, and null otherwise.
    ScanResultPtr snapshot;
    std::string store;
    // Address of the flag the run was handed, compared with the model's current flag to show the
    // run watched that one.
    const CancellationFlag* flag = nullptr;
};

// The doubles read these members when they are called, not when they are installed. A test can
// therefore change runResult, duringRun or a failure after makeModel, and the next call sees the
// change.
class CleanupReviewTest : public AppModelFixture {
protected:
    CleanupReviewTest() {
        // home is the only folder the policy and the home service report; proc is handed to the
        // policy beside it.
        home = folder.makeDir("home");
        proc = folder.makeDir("proc");
        // When policyFailure holds a message, the policy throws it as an AmbertroveError, and
        // tests expect the review to show that message as its error. Otherwise a policy is built
        // from home, its .local/share folder and proc.
        services.policy = [this] {
            if (policyFailure)
                throw AmbertroveError(*policyFailure);
            return CleanupPolicy(home, home + "/.local/share", proc);
        };
        // The run double records its call, keeps the progress callback, replays progressReports in
        // order, hands the batches to duringRun, then returns runResult. runResult is read only
        // after duringRun returns, so duringRun may fill runResult.outcome with the receipts it
        // landed.
        services.cleanupRun =
            [this](const std::vector<CleanupEntry>& entries, const std::optional<std::string>& backupParent,
                   const ScanResultPtr& snapshot, SnapshotStore& store, const CancellationFlag& flag,
                   const CleanupWorkflow::Progress& progress, const CleanupWorkflow::Batches& batches) {
                RunCall call{{}, backupParent, snapshot, store.directory(), &flag};
                for (const CleanupEntry& entry : entries)
                    call.paths.push_back(entry.node.path);
                runs.push_back(call);
                // Kept so a test can send a report after the run's result was applied, or from an
                // older run while a newer one waits.
                runProgress = progress;
                for (const CleanupProgress& report : progressReports)
                    progress(report);
                if (duringRun)
                    duringRun(batches);
                return runResult;
            };
        services.restore = [this](const TrashReceipt& receipt) {
            // The path is recorded before any failure is thrown, so restored lists every restore
            // the service was asked for, refused ones included. A restore the model held back
            // never shows up here.
            restored.push_back(receipt.originalPath);
            if (restoreFailure)
                throw AmbertroveError(*restoreFailure);
        };
        services.applications = [this](const std::string&, const CancellationFlag&,
                                       const ApplicationInventory::ProgressCallback&) {
            // Each inventory returns an empty report.
            ++inventories;
            return ApplicationReport();
        };
        services.home = [this] {
            return home;
        };
        // Made once per fixture and shared by every model that makeModel builds.
        platform = std::make_shared<RecordingPlatform>();
    }

    // Each call replaces and destroys the previous model, so each case in a loop starts fresh. A
    // reference from an earlier call must not be used after the next call.
    AppModel& makeModel() {
        AppEnvironment env = environment();
        env.platform = platform;
        model = std::make_unique<AppModel>(std::move(env));
        return *model;
    }

    // Shows a review of `paths` as if its check had passed, and confirms it with backups off.
    void runCleanup(AppModel& m, const std::vector<std::string>& paths,
                    std::optional<std::string> uninstallName = std::nullopt) {
        // Only the request holds these paths; the queue stays as the test set it. Backups are
        // switched off, so confirming starts the run at once instead of asking for a folder.
        auto request = std::make_shared<CleanupRequest>();
        for (const std::string& path : paths)
            request->entries.push_back(entryAt(path));
        request->uninstallName = std::move(uninstallName);
        m.setBackupBeforeCleanup(false);
        m.setCleanupRequest(request);
        m.confirmTrash(*request);
        ASSERT_TRUE(m.cleaning());
        // A failed ASSERT here returns from this helper only; the calling test goes on with
        // whatever state the model is in.
        ASSERT_EQ(runner->pending(), 1u);
        // run() both runs the job and delivers its result to the model, unlike
        // runWithoutDelivering.
        runner->run();
    }

    // The state files once every write asked for has landed.
    StateFiles::Loaded saved() {
        // Settling first means a save that is still on its way is not missed when the files are
        // read.
        settle();
        return StateFiles(stateDirectory(), clock).load();
    }

    std::string home;
    std::string proc;
    // When set, the policy service throws this message instead of returning a policy.
    std::optional<std::string> policyFailure;
    std::shared_ptr<RecordingPlatform> platform;
    // One entry for each run the double was asked to make, in order.
    std::vector<RunCall> runs;
    CleanupWorkflow::Progress runProgress;
    // Reports the run double sends, in order, before duringRun is called.
    std::vector<CleanupProgress> progressReports;
    // Returned by every run. Tests that loop over cases reset or clear its parts between cases.
    CleanupRunResult runResult;
    // What the run double does while it runs, with the batches it was handed.
    std::function<void(const CleanupWorkflow::Batches&)> duringRun;
    // Original paths the restore service was asked to put back.
    std::vector<std::string> restored;
    // When set, the restore service throws this message after recording the path.
    std::optional<std::string> restoreFailure;
    // How many application inventories the service was asked for.
    int inventories = 0;
};

// ---- The review ----

TEST_F(CleanupReviewTest, AReviewStartsOnlyWithAQueueAndNothingBusyAndNoReviewShown) {
    {
        // With an empty queue, requestCleanup starts no job, sets no cleaning flag and shows no
        // progress.
        AppModel& m = makeModel();
        m.requestCleanup(); // empty queue
        EXPECT_EQ(runner->startedCount(), 0u);
        EXPECT_FALSE(m.cleaning());
        EXPECT_EQ(m.cleanupProgress(), std::nullopt);
    }
    // Each case makes one thing busy. While it is, neither a queue review nor an uninstall review
    // may start or change anything.
    struct Case {
        const char* name;
        std::function<void(AppModel&)> busy;
    };
    const std::vector<Case> cases{
        {"cleaning",
         [](AppModel& m) {
             m.setCleaning(true);
         }},
        {"staging",
         [](AppModel& m) {
             m.setStaging(true);
         }},
        {"scanning",
         [](AppModel& m) {
             m.setScanning(true);
         }},
        {"saved-scan job",
         [](AppModel& m) {
             m.setSnapshotBusy(true);
         }},
        {"review shown",
         [](AppModel& m) {
             m.setCleanupRequest(std::make_shared<CleanupRequest>());
         }},
    };
    // A fresh model for each case, so one case's busy flag cannot leak into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppModel& m = makeModel();
        m.setQueue({entryAt(home + "/a")});
        c.busy(m);
        // Captured before the two calls, so the checks below show that both calls left each value
        // untouched. This includes the cancellation flag, which a review that starts would
        // replace.
        const bool cleaning = m.cleaning();
        const auto request = m.cleanupRequest();
        const auto flag = m.cleanupCancellation();
        // Counting messagesChanged shows the refusals are silent: no error or notice is posted.
        QSignalSpy messages(&m, &AppModel::messagesChanged);
        m.requestCleanup();
        m.prepareCleanupReview({entryAt(home + "/b")}, "App");
        EXPECT_EQ(runner->startedCount(), 0u);
        EXPECT_EQ(m.cleaning(), cleaning);
        EXPECT_EQ(m.cleanupProgress(), std::nullopt);
        EXPECT_EQ(m.cleanupRequest(), request);
        EXPECT_EQ(m.cleanupCancellation(), flag);
        EXPECT_EQ(messages.count(), 0);
    }
}

TEST_F(CleanupReviewTest, AReviewChecksTheNormalizedEntriesOffTheGuiThreadAndPublishesOneRequest) {
    // A real file under home, inside the folder that is queued beside it.
    folder.makeFile("home/Movies/old/a.mov", "x");
    AppModel& m = makeModel();
    // Each entry lies inside the next: the file, then its folder, then home itself.
    const std::vector<CleanupEntry> entries{entryAt(home + "/Movies/old/a.mov"),
                                            entryAt(home + "/Movies/old"), entryAt(home)};
    m.setQueue(entries);
    // A review gets a cancellation flag of its own, which is compared below with this one.
    const auto formerFlag = m.cleanupCancellation();
    m.requestCleanup();
    EXPECT_TRUE(m.cleaning());
    // Progress shows as soon as the review is asked for, before its job has run.
    EXPECT_EQ(m.cleanupProgress(), (CleanupProgress{CleanupPhase::checking, "Preparing review…"}));
    EXPECT_NE(m.cleanupCancellation(), formerFlag);
    ASSERT_EQ(runner->pending(), 1u);
    // The check runs as a long job, and no request is published until its result is delivered.
    EXPECT_EQ(runner->kind(0), JobKind::longJob);
    EXPECT_EQ(m.cleanupRequest(), nullptr);

    runner->run();
    EXPECT_FALSE(m.cleaning());
    EXPECT_EQ(m.cleanupProgress(), std::nullopt);
    ASSERT_NE(m.cleanupRequest(), nullptr);
    const CleanupRequest& request = *m.cleanupRequest();
    // The home folder holds the rest: it alone is left, and it is refused.
    ASSERT_EQ(request.entries.size(), 1u);
    EXPECT_EQ(request.entries[0].node.path, home);
    ASSERT_EQ(request.blocked.size(), 1u);
    EXPECT_TRUE(request.blocked.contains(home));
    // canConfirm is false while any entry is blocked.
    EXPECT_FALSE(request.canConfirm());
    EXPECT_EQ(request.uninstallName, std::nullopt);
    // The queue is not changed by a review.
    EXPECT_EQ(m.queue(), entries);

    // A refused request is never confirmed.
    m.confirmTrash(request);
    // Confirming a blocked request starts nothing, and the same request stays on screen.
    EXPECT_EQ(runner->pending(), 0u);
    EXPECT_EQ(m.cleanupRequest()->id, request.id);
}

TEST_F(CleanupReviewTest, NestedEntriesLeaveTheFolderAloneAndPassingEntriesBlockNothing) {
    AppModel& m = makeModel();
    // The file lies inside the queued folder, so only the folder should remain. Both lie under
    // home, not at it, so neither is blocked.
    m.prepareCleanupReview({entryAt(home + "/old/a.mov"), entryAt(home + "/old")}, "Editor");
    runner->run();
    ASSERT_NE(m.cleanupRequest(), nullptr);
    ASSERT_EQ(m.cleanupRequest()->entries.size(), 1u);
    EXPECT_EQ(m.cleanupRequest()->entries[0].node.path, home + "/old");
    EXPECT_TRUE(m.cleanupRequest()->blocked.empty());
    // The name given to prepareCleanupReview is carried on the request.
    EXPECT_EQ(m.cleanupRequest()->uninstallName, "Editor");
}

TEST_F(CleanupReviewTest, ACancelledReviewLeavesNoTraceAndAFailedOneSaysWhy) {
    struct Case {
        const char* name;
        bool cancelBeforeTheJob;
        bool cancelAfterTheJob;
        std::optional<std::string> policyFailure;
        std::optional<QString> error;
    };
    // Two cancellations at different moments, and one policy failure whose message becomes the
    // error as it stands.
    const std::vector<Case> cases{
        {"cancelled before the check", true, false, std::nullopt, std::nullopt},
        {"cancelled while the answer travelled", false, true, std::nullopt, std::nullopt},
        {"policy failure", false, false, "The home folder could not be read.",
         "The home folder could not be read."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the model is made; the policy double reads it when the check job calls it.
        policyFailure = c.policyFailure;
        AppModel& m = makeModel();
        m.prepareCleanupReview({entryAt(home + "/a"), entryAt(home + "/b")});
        if (c.cancelBeforeTheJob)
            m.cleanupCancellation()->cancel();
        // Running the job without delivering it lets the second case cancel after the check has
        // finished but before its answer reaches the model.
        runner->runWithoutDelivering();
        if (c.cancelAfterTheJob)
            m.cleanupCancellation()->cancel();
        runner->deliver();
        EXPECT_EQ(m.cleanupRequest(), nullptr);
        // The cancelled cases leave no error; the failure case shows the policy's message.
        EXPECT_EQ(m.error(), c.error);
        EXPECT_FALSE(m.cleaning());
        EXPECT_EQ(m.cleanupProgress(), std::nullopt);
    }
}

TEST_F(CleanupReviewTest, ASingleItemReviewCarriesTheQueuesKeptCopiesFirstSeenWinning) {
    const std::string file = folder.makeFile("home/a.bin", "abc");
    const CancellationFlag flag;
    // A real scan of home, so requestTrash can be given a scanned node.
    auto scan = std::make_shared<const ScanResult>(DiskScanner().scan(home, flag));
    AppModel& m = makeModel();
    m.setScan(scan);
    // Only the inode is set, and the three values differ, so the comparison below shows whose
    // identity was kept for a path.
    FileIdentity first;
    first.inode = 11;
    FileIdentity second;
    second.inode = 22;
    FileIdentity other;
    other.inode = 33;
    CleanupEntry q1 = entryAt(home + "/x");
    // Both queued entries name /keep, each with a different identity; only the second names
    // /keep2.
    q1.retainedCopies = {{home + "/keep", first}};
    CleanupEntry q2 = entryAt(home + "/y");
    q2.retainedCopies = {{home + "/keep", second}, {home + "/keep2", other}};
    m.setQueue({q1, q2});

    // The single item gets a review of its own, with the queue's retained copies merged onto its
    // one entry.
    m.requestTrash(*scan->nodes.node(file));
    runner->run();
    ASSERT_NE(m.cleanupRequest(), nullptr);
    ASSERT_EQ(m.cleanupRequest()->entries.size(), 1u);
    const CleanupEntry& entry = m.cleanupRequest()->entries[0];
    EXPECT_EQ(entry.node.path, file);
    EXPECT_EQ(entry.reason, "Move to Trash");
    const std::map<std::string, FileIdentity> expected{{home + "/keep", first}, {home + "/keep2", other}};
    EXPECT_EQ(entry.retainedCopies, expected);
    // A single-item review leaves the queue as it was.
    EXPECT_EQ(m.queue().size(), 2u);
}

TEST_F(CleanupReviewTest, ASingleItemThatCannotBeStagedSetsTheErrorAndStartsNoReview) {
    const CancellationFlag flag;
    auto scan = std::make_shared<const ScanResult>(DiskScanner().scan(home, flag));
    AppModel& m = makeModel();
    m.setScan(scan);
    // The scan's root is home, which cannot be staged. The refusal is reported at once as an
    // error, and no job starts.
    m.requestTrash(*scan->root()); // the home folder itself
    EXPECT_TRUE(m.error().has_value());
    EXPECT_EQ(runner->startedCount(), 0u);

    // Not while the scan is historical either (nothing may be staged from it).
    m.setError(std::nullopt);
    // With a historical scan the same request is dropped silently: no error, and still no job.
    m.setIsHistorical(true);
    m.requestTrash(*scan->root());
    EXPECT_EQ(m.error(), std::nullopt);
    EXPECT_EQ(runner->startedCount(), 0u);
}

// ---- Confirming ----

TEST_F(CleanupReviewTest, AConfirmationOnlyRunsTheRequestOnScreenWithNothingBusy) {
    struct Case {
        const char* name;
        std::function<void(AppModel&, CleanupRequest&)> change;
    };
    // Each case changes one thing: the model's shown request, the confirmed copy's id or blocked
    // list, or one busy flag.
    const std::vector<Case> cases{
        {"no review shown",
         [](AppModel& m, CleanupRequest&) {
             m.setCleanupRequest(nullptr);
         }},
        {"another id",
         [](AppModel&, CleanupRequest& r) {
             r.id = Uuid::random();
         }},
        {"refused entry",
         [](AppModel&, CleanupRequest& r) {
             r.blocked["/a"] = "No.";
         }},
        {"cleaning",
         [](AppModel& m, CleanupRequest&) {
             m.setCleaning(true);
         }},
        {"staging",
         [](AppModel& m, CleanupRequest&) {
             m.setStaging(true);
         }},
        {"scanning",
         [](AppModel& m, CleanupRequest&) {
             m.setScanning(true);
         }},
        {"saved-scan job",
         [](AppModel& m, CleanupRequest&) {
             m.setSnapshotBusy(true);
         }},
    };
    // Run with backups both off and on, to show a refused confirmation neither starts a job nor
    // opens the backup-folder question.
    for (bool backups : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (backups ? " with backups" : ""));
            AppModel& m = makeModel();
            m.setBackupBeforeCleanup(backups);
            auto shown = std::make_shared<CleanupRequest>();
            shown->entries.push_back(entryAt("/a"));
            m.setCleanupRequest(shown);
            // The confirmed request is a copy. Cases that alter it leave the request on screen as
            // it was, so the model has to compare the two.
            CleanupRequest confirmed = *shown;
            c.change(m, confirmed);
            const auto request = m.cleanupRequest();
            // Nothing may change: no job, no open question, the same request shown, and the
            // section still explore.
            m.confirmTrash(confirmed);
            EXPECT_EQ(runner->startedCount(), 0u);
            EXPECT_EQ(platform->pending, nullptr);
            EXPECT_EQ(m.cleanupRequest(), request);
            EXPECT_EQ(m.section(), AppSection::explore);
            // The platform is shared across models, so its recorded start folders are cleared
            // between cases.
            platform->starts.clear();
        }
    }
}

TEST_F(CleanupReviewTest, CancellingTheBackupPanelKeepsTheReviewAndTheLastFolder) {
    AppModel& m = makeModel();
    // The last backup parent is where the folder question should start.
    m.setLastBackupParent("/media/disk/backups");
    auto request = std::make_shared<CleanupRequest>();
    request->entries.push_back(entryAt("/a"));
    m.setCleanupRequest(request);
    m.confirmTrash(*request);
    EXPECT_EQ(platform->starts, std::vector<std::string>{"/media/disk/backups"});
    ASSERT_NE(platform->pending, nullptr);
    EXPECT_EQ(m.cleanupRequest(), request);

    // No folder chosen: the review stays, the last parent is kept, and no run starts.
    platform->answer(std::nullopt);
    EXPECT_EQ(m.cleanupRequest(), request);
    EXPECT_EQ(m.lastBackupParent(), "/media/disk/backups");
    EXPECT_FALSE(m.cleaning());
    EXPECT_EQ(runner->startedCount(), 0u);

    // The review can be confirmed again; an empty answer is no folder either.
    m.confirmTrash(*request);
    // An empty path counts as no folder and has the same result.
    platform->answer(std::string());
    EXPECT_EQ(m.cleanupRequest(), request);
    EXPECT_EQ(runner->startedCount(), 0u);
}

TEST_F(CleanupReviewTest, AChosenBackupFolderIsStoredAndUsedEvenWhenTheRunFails) {
    // The run will fail before moving anything, to show that the chosen folder is kept whatever
    // the run does.
    runResult.preparationError = "The backup could not be verified.";
    AppModel& m = makeModel();
    auto request = std::make_shared<CleanupRequest>();
    request->entries.push_back(entryAt("/data/a"));
    m.setCleanupRequest(request);
    m.confirmTrash(*request);
    EXPECT_EQ(platform->starts, std::vector<std::string>{home}) << "the home folder the first time";
    // Choosing a folder stores it in the model and in the preferences before any run job has run.
    platform->answer("/media/backups");
    EXPECT_EQ(m.lastBackupParent(), "/media/backups");
    EXPECT_EQ(preferences->value(AppModel::kLastBackupParentKey),
              PreferenceValue(std::string("/media/backups")));
    // The run uses the chosen folder as its backup parent.
    runner->run();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].backupParent, "/media/backups");
    // A preparation error gets a second line saying nothing moved.
    EXPECT_EQ(m.error(), "The backup could not be verified.\nNothing was moved to Trash.");
    EXPECT_EQ(m.lastBackupParent(), "/media/backups");
}

TEST_F(CleanupReviewTest, TheRunStartsWithItsStateAndGetsTheSnapshotOnlyWhenSnapshotsAreOn) {
    // Snapshots off, then on. Everything except the snapshot handed to the run should be the same
    // in both.
    for (bool snapshots : {false, true}) {
        SCOPED_TRACE(snapshots);
        runs.clear();
        AppModel& m = makeModel();
        auto scan = std::make_shared<const ScanResult>(test::ModelFixture("/data").finish());
        m.setScan(scan);
        m.setSnapshotsEnabled(snapshots);
        m.setBackupBeforeCleanup(false);
        // A toast and a notice are set so the confirmation can be seen clearing both.
        m.showToast("Added to Cleanup", "1 item");
        m.setNotice("Something");
        auto request = std::make_shared<CleanupRequest>();
        request->entries = {entryAt("/data/a"), entryAt("/data/b")};
        m.setCleanupRequest(request);
        const auto formerFlag = m.cleanupCancellation();
        // With backups off, confirming starts the run at once. The request leaves the screen, the
        // section switches to cleanup, and a new cancellation flag replaces the former one.
        m.confirmTrash(*request);
        EXPECT_EQ(m.cleanupRequest(), nullptr);
        EXPECT_EQ(m.toast(), std::nullopt);
        EXPECT_EQ(m.notice(), std::nullopt);
        EXPECT_TRUE(m.cleaning());
        EXPECT_EQ(m.cleanupProgress(), (CleanupProgress{CleanupPhase::checking, "Checking files…"}));
        EXPECT_EQ(m.section(), AppSection::cleanup);
        EXPECT_NE(m.cleanupCancellation(), formerFlag);
        ASSERT_EQ(runner->pending(), 1u);
        EXPECT_EQ(runner->kind(0), JobKind::longJob);

        // While it runs, no review or second run starts.
        m.prepareCleanupReview({entryAt("/data/c")});
        // Still only the run's job; the review asked for meanwhile added none.
        EXPECT_EQ(runner->pending(), 1u);

        runner->run();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].paths, (std::vector<std::string>{"/data/a", "/data/b"}));
        EXPECT_EQ(runs[0].backupParent, std::nullopt);
        // The current scan is handed over only when snapshots are on.
        EXPECT_EQ(runs[0].snapshot, snapshots ? scan : nullptr);
        EXPECT_EQ(runs[0].store, snapshotDirectory());
        // The flag the run watched is still the model's current flag after the result is applied.
        EXPECT_EQ(runs[0].flag, m.cleanupCancellation().get());
        EXPECT_FALSE(m.cleaning());
        EXPECT_EQ(m.cleanupProgress(), std::nullopt);
    }
}

TEST_F(CleanupReviewTest, ProgressIsShownWhileTheRunRunsAndALateReportDoesNotReviveIt) {
    // Two reports the run double sends while it runs.
    progressReports = {{CleanupPhase::backingUp, "Copying a"}, {CleanupPhase::movingToTrash, "Moving a"}};
    AppModel& m = makeModel();
    std::vector<std::optional<CleanupProgress>> seen;
    // Records each distinct progress value as cleanupChanged fires. Repeats are skipped, and
    // nothing is recorded until progress first has a value.
    QObject::connect(&m, &AppModel::cleanupChanged, [&] {
        if (seen.empty() ? m.cleanupProgress().has_value() : seen.back() != m.cleanupProgress())
            seen.push_back(m.cleanupProgress());
    });
    runCleanup(m, {"/data/a"});
    // The checking text set on confirming, then each report in turn, then no progress once the
    // result is applied.
    const std::vector<std::optional<CleanupProgress>> expected{
        CleanupProgress{CleanupPhase::checking, "Checking files…"}, progressReports[0], progressReports[1],
        std::nullopt};
    EXPECT_EQ(seen, expected);

    // A report that arrives after the result was applied is dropped.
    runProgress(CleanupProgress{CleanupPhase::movingToTrash, "Late"});
    // Whatever the late report queued is delivered here, and progress must stay empty.
    runner->deliver();
    EXPECT_EQ(m.cleanupProgress(), std::nullopt);

    // So is one of an older run while a newer one runs.
    const auto oldProgress = runProgress;
    auto request = std::make_shared<CleanupRequest>();
    request->entries.push_back(entryAt("/data/b"));
    m.setCleanupRequest(request);
    m.confirmTrash(*request);
    // The old run's report arrives while the new run is only pending; the new run's checking text
    // must stay.
    oldProgress(CleanupProgress{CleanupPhase::backingUp, "Old"});
    runner->deliver();
    EXPECT_EQ(m.cleanupProgress(), (CleanupProgress{CleanupPhase::checking, "Checking files…"}));
}

// ---- Applying a run ----

TEST_F(CleanupReviewTest, AMoveRecordsReceiptsAndBackupFirstPrunesTheQueueAndSavesEverything) {
    // An older receipt and an older backup are already recorded; the run's new ones should come
    // before them.
    const TrashReceipt older = receiptFor("/old/x");
    const BackupReceipt olderBackup = backupNamed("/backups/old");
    runResult.outcome.receipts = {receiptFor("/a/b"), receiptFor("/d/e")};
    runResult.backup = backupNamed("/backups/new");
    AppModel& m = makeModel();
    m.setScan(std::make_shared<const ScanResult>(test::ModelFixture("/a").finish()));
    m.setReceipts({older});
    m.setBackups({olderBackup});
    // Shortest path first, as the queue is kept (and read back).
    m.setQueue({entryAt("/d"), entryAt("/a/b"), entryAt("/a/bc"), entryAt("/a/b/c"), entryAt("/d/e/f")});
    // A duplicate report, which a run that moved items should drop.
    m.setDuplicateReport(std::make_shared<const DuplicateReport>());

    runCleanup(m, {"/a/b", "/d/e"});
    // The new receipts in the run's order, then the older one.
    const std::vector<TrashReceipt> receipts{runResult.outcome.receipts[0], runResult.outcome.receipts[1],
                                             older};
    const std::vector<BackupReceipt> backups{*runResult.backup, olderBackup};
    EXPECT_EQ(m.receipts(), receipts);
    EXPECT_EQ(m.backups(), backups);
    std::vector<std::string> left;
    for (const CleanupEntry& entry : m.queue())
        left.push_back(entry.node.path);
    // /a/b/c and /d/e/f lie inside moved paths and go with them. /a/bc only shares a string prefix
    // with /a/b, and /d holds a moved path rather than lying inside one, so both stay.
    EXPECT_EQ(left, (std::vector<std::string>{"/d", "/a/bc"}));
    // The scan predates the move, so it becomes historical and the duplicate report is dropped.
    EXPECT_TRUE(m.isHistorical());
    EXPECT_EQ(m.duplicateReport(), nullptr);
    EXPECT_EQ(m.error(), std::nullopt);

    // The saved files match the model, and no messages are stored.
    const StateFiles::Loaded files = saved();
    EXPECT_TRUE(files.messages.isEmpty());
    EXPECT_EQ(files.receipts, receipts);
    EXPECT_EQ(files.backups, backups);
    EXPECT_EQ(files.queue, m.queue());
}

TEST_F(CleanupReviewTest, AMovedRootPrunesEveryEntryAndWithoutAScanNothingBecomesHistorical) {
    // A single receipt for the root, which lies over every queued path.
    runResult.outcome.receipts = {receiptFor("/")};
    AppModel& m = makeModel();
    m.setQueue({entryAt("/a"), entryAt("/b/c")});
    runCleanup(m, {"/"});
    EXPECT_TRUE(m.queue().empty());
    // With no scan set, there is nothing to mark historical.
    EXPECT_FALSE(m.isHistorical());
}

TEST_F(CleanupReviewTest, TheToastCountsDistinctMovedPathsWithGroupingAndNamesAnUninstall) {
    struct Case {
        const char* name;
        std::vector<std::string> moved;
        std::optional<std::string> uninstallName;
        QString title;
        QString detail;
    };
    std::vector<std::string> many;
    // 1234 paths, to show the count is written with a thousands separator.
    for (int i = 0; i < 1234; ++i)
        many.push_back("/data/f" + std::to_string(i));
    const std::vector<Case> cases{
        {"one item",
         {"/data/a"},
         std::nullopt,
         "Moved to Trash",
         "1 item — Restore is available in Cleanup."},
        {"the same path twice",
         {"/data/a", "/data/a"},
         std::nullopt,
         "Moved to Trash",
         "1 item — Restore is available in Cleanup."},
        {"two items",
         {"/data/a", "/data/b"},
         std::nullopt,
         "Moved to Trash",
         "2 items — Restore is available in Cleanup."},
        {"many items", many, std::nullopt, "Moved to Trash",
         "1,234 items — Restore is available in Cleanup."},
        {"an uninstall",
         {"/Applications/Editor.app"},
         "Editor",
         "Editor moved to Trash",
         "1 item — Restore is available in Cleanup."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // runResult is shared by the cases, so its receipts are rebuilt each time.
        runResult.outcome.receipts.clear();
        for (const std::string& path : c.moved)
            runResult.outcome.receipts.push_back(receiptFor(path));
        AppModel& m = makeModel();
        // The request is always /data. The toast counts the run's receipts, not the request's
        // entries.
        runCleanup(m, {"/data"}, c.uninstallName);
        ASSERT_TRUE(m.toast().has_value());
        EXPECT_EQ(m.toast()->title, c.title);
        EXPECT_EQ(m.toast()->detail, c.detail);
        // Every case's toast leads to Cleanup.
        EXPECT_EQ(m.toast()->action, TroveToastAction::cleanup);
        EXPECT_EQ(m.toast()->actionTitle, "View Cleanup");
    }
}

// A scan made before a cleanup moved files says why it stages nothing until a rescan; a saved scan stays a
// saved one; a scan not historical has no reason.
TEST_F(CleanupReviewTest, AScanFromBeforeACleanupSaysSoAndASavedScanStaysSaved) {
    runResult.outcome.receipts = {receiptFor("/a/b")};
    // The two reasons are read from the model's constants, so the test does not spell them out.
    const QString beforeCleanup = QString::fromUtf8(AppModel::kScanBeforeCleanupReason);
    const QString saved = QString::fromUtf8(AppModel::kSavedScanReason);
    // A fresh scan and a saved one, each of them then cleaned.
    for (const bool savedScan : {false, true}) {
        SCOPED_TRACE(savedScan);
        AppModel& m = makeModel();
        m.setScan(std::make_shared<const ScanResult>(test::ModelFixture("/a").finish()));
        m.setIsHistorical(savedScan);
        // Before any cleanup, a saved scan already has its reason and a fresh scan has none.
        EXPECT_EQ(m.historicalReason(), savedScan ? std::optional(saved) : std::nullopt);
        runCleanup(m, {"/a/b"});
        EXPECT_TRUE(m.isHistorical());
        // Only the fresh scan is marked as made before the cleanup; the saved one keeps its saved
        // reason.
        EXPECT_EQ(m.isScanBeforeCleanup(), !savedScan);
        EXPECT_EQ(m.historicalReason(), savedScan ? saved : beforeCleanup);
        // A scan that is not historical (a rescan's) has nothing to say.
        m.setIsHistorical(false);
        // Clearing historical clears the before-cleanup mark as well.
        EXPECT_EQ(m.historicalReason(), std::nullopt);
        EXPECT_FALSE(m.isScanBeforeCleanup());
        m.setIsHistorical(true);
        EXPECT_EQ(m.historicalReason(), saved) << "the reason goes with the scan it was about";
    }
}

// "Moved to Trash — 2 items — Restore is available" goes once both items are restored, not before; a
// notification about something else stays whatever is restored.
TEST_F(CleanupReviewTest, TheNotificationOfAMoveGoesOnceEveryItemItTellsOfIsRestored) {
    // A receipt from before the run, which the run's toast does not tell of.
    const TrashReceipt older = receiptFor("/old/x");
    runResult.outcome.receipts = {receiptFor("/data/a"), receiptFor("/data/b")};
    AppModel& m = makeModel();
    m.setReceipts({older});
    runCleanup(m, {"/data"});
    // The shown toast's id, or none, so a check can tell one notification from another.
    const auto shown = [&] {
        return m.toast() ? std::optional(m.toast()->id) : std::nullopt;
    };
    ASSERT_TRUE(m.toast().has_value());
    const Uuid moved = m.toast()->id;
    EXPECT_EQ(m.toast()->detail, "2 items — Restore is available in Cleanup.");
    // Finds the receipt for a path, restores it, runs its job, and checks that no receipt for that
    // path is left.
    const auto restore = [&](const std::string& path) {
        const auto found = std::find_if(m.receipts().begin(), m.receipts().end(),
                                        [&](const TrashReceipt& r) { return r.originalPath == path; });
        ASSERT_NE(found, m.receipts().end()) << path;
        m.restore(TrashReceipt(*found));
        runner->run();
        ASSERT_FALSE(std::any_of(m.receipts().begin(), m.receipts().end(), [&](const TrashReceipt& r) {
            return r.originalPath == path;
        })) << path;
    };
    restore("/old/x");
    // Restoring the older receipt leaves the run's toast up.
    EXPECT_EQ(shown(), moved) << "an item the notification does not tell of";
    restore("/data/a");
    EXPECT_EQ(shown(), moved) << "one of its two items is still in the Trash";
    restore("/data/b");
    EXPECT_EQ(shown(), std::nullopt);
    // The notice names the restored item by the last part of its path.
    EXPECT_EQ(m.notice(), "Restored b. Rescan to update storage.");

    // Another notification shown meanwhile is not this one's to take away.
    runResult.outcome.receipts = {receiptFor("/data/c")};
    runCleanup(m, {"/data"});
    // A different toast replaces the run's one before its item is restored.
    m.setToast(
        TroveToast{Uuid::random(), QStringLiteral("Added to Cleanup"), QStringLiteral("1 item"), {}, {}});
    const Uuid other = m.toast()->id;
    restore("/data/c");
    EXPECT_EQ(shown(), other);
}

TEST_F(CleanupReviewTest, ACancelledRunRecordsItsFinishedBackupAndSaysNothingMoved) {
    // The run was cancelled after its backup had finished.
    runResult.cancelled = true;
    runResult.backup = backupNamed("/backups/b1");
    AppModel& m = makeModel();
    const std::vector<CleanupEntry> queue{entryAt("/a"), entryAt("/b")};
    m.setQueue(queue);
    m.setScan(std::make_shared<const ScanResult>(test::ModelFixture("/a").finish()));
    runCleanup(m, {"/a"});
    // The finished backup is recorded, while the queue and the scan's status stay as they were.
    EXPECT_EQ(m.backups(), std::vector<BackupReceipt>{*runResult.backup});
    EXPECT_EQ(m.queue(), queue);
    EXPECT_FALSE(m.isHistorical());
    ASSERT_TRUE(m.toast().has_value());
    EXPECT_EQ(m.toast()->title, "Cleanup cancelled");
    EXPECT_EQ(m.toast()->detail, "Nothing was moved to Trash.");
    // The cancelled toast has no action, though it still carries an action title.
    EXPECT_EQ(m.toast()->action, std::nullopt);
    EXPECT_EQ(m.toast()->actionTitle, "Cleanup now");
    EXPECT_EQ(m.error(), std::nullopt);
    // Both the recorded backup and the unchanged queue reach disk.
    EXPECT_EQ(saved().backups, m.backups());
    EXPECT_EQ(saved().queue, queue);
}

TEST_F(CleanupReviewTest, ErrorsOfTheRunBecomeLinesAndAPreparationErrorSaysNothingMoved) {
    struct Case {
        const char* name;
        std::optional<std::string> preparationError;
        std::map<std::string, std::string> errors;
        std::vector<std::string> moved;
        std::optional<QString> error;
    };
    // A preparation error; two failed items beside one moved item; and a run with no errors.
    const std::vector<Case> cases{
        {"preparation",
         "“a” changed since it was scanned.",
         {},
         {},
         "“a” changed since it was scanned.\nNothing was moved to Trash."},
        {"two items failed, one moved",
         std::nullopt,
         {{"/data/b.txt", "Permission denied."}, {"/data/sub/c", "It is gone."}},
         {"/data/a"},
         "b.txt: Permission denied.\nc: It is gone."},
        {"all fine", std::nullopt, {}, {"/data/a"}, "previous"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh result for each case, since the cases set different parts of it.
        runResult = CleanupRunResult();
        runResult.preparationError = c.preparationError;
        runResult.outcome.errors = c.errors;
        for (const std::string& path : c.moved)
            runResult.outcome.receipts.push_back(receiptFor(path));
        AppModel& m = makeModel();
        m.setQueue({entryAt("/data/a"), entryAt("/data/b.txt")});
        // The queue holds both requested items, so its size afterwards shows how many were pruned.
        runCleanup(m, {"/data/a", "/data/b.txt"});
        // The run leaves an earlier error alone when it has none of its own.
        if (!c.error || *c.error == "previous") {
            EXPECT_EQ(m.error(), std::nullopt);
            continue;
        }
        // Each failed item gives one line, made of its file name and its message, in the map's
        // path order.
        EXPECT_EQ(m.error(), c.error);
        // A toast shows only when something moved, and the queue loses exactly the moved items.
        EXPECT_EQ(m.toast().has_value(), !c.moved.empty());
        EXPECT_EQ(m.queue().size(), 2 - c.moved.size());
    }
}

TEST_F(CleanupReviewTest, AnUninstallThatMovedSomethingInspectsTheApplicationsAfresh) {
    // The run moves the application itself.
    runResult.outcome.receipts = {receiptFor("/Applications/Editor.app")};
    AppModel& m = makeModel();
    // A report and a selection that a successful uninstall should clear.
    m.setAppReport(std::make_shared<const ApplicationReport>());
    m.setSelectedApp("/Applications/Editor.app");
    // An inventory began before the run: its result could still list the application.
    m.inspectApplications();
    // The inventory started just above, whose flag the uninstall should cancel.
    const auto oldFlag = m.appCancellation();
    ASSERT_EQ(runner->pending(), 1u);
    // The inventory waits (index 0), the run runs.
    auto request = std::make_shared<CleanupRequest>();
    // The run is queued behind the waiting inventory, at index 1.
    request->entries.push_back(entryAt("/Applications/Editor.app"));
    request->uninstallName = "Editor";
    m.setBackupBeforeCleanup(false);
    m.setCleanupRequest(request);
    m.confirmTrash(*request);
    runner->run(1);
    // Moving the application cancels the old inventory, clears the report and the selection, and
    // starts a new inventory at once.
    EXPECT_TRUE(oldFlag->isCancelled());
    EXPECT_EQ(m.appReport(), nullptr);
    EXPECT_EQ(m.selectedApp(), std::nullopt);
    EXPECT_TRUE(m.inspectingApps());
    EXPECT_EQ(m.appProgress(), "Discovering applications…");
    ASSERT_EQ(runner->pending(), 2u);
    // The old inventory's result arrives first and is dropped: still no report, and still
    // inspecting.
    runner->run(0); // the old inventory ends: dropped
    EXPECT_EQ(m.appReport(), nullptr);
    EXPECT_TRUE(m.inspectingApps());
    // Only the new inventory's result is applied.
    runner->run(0); // the new one applies
    EXPECT_NE(m.appReport(), nullptr);
    EXPECT_FALSE(m.inspectingApps());

    // An uninstall that moved nothing shows no toast and inspects nothing.
    runResult.outcome.receipts.clear();
    // This time nothing moves, and one error comes back.
    runResult.outcome.errors = {{"/Applications/Editor.app", "It is in use."}};
    m.setToast(std::nullopt);
    // Counted so the check below shows the run was the only job started.
    const std::size_t started = runner->startedCount();
    request = std::make_shared<CleanupRequest>();
    request->entries.push_back(entryAt("/Applications/Editor.app"));
    request->uninstallName = "Editor";
    m.setCleanupRequest(request);
    m.confirmTrash(*request);
    runner->run();
    EXPECT_EQ(runner->startedCount(), started + 1);
    EXPECT_EQ(m.toast(), std::nullopt);
    // The failure is shown as a line that names the application's file name.
    EXPECT_EQ(m.error(), "Editor.app: It is in use.");
}

TEST_F(CleanupReviewTest, ARunThatSavedTheScanReadsTheSavedScansAgain) {
    int catalogReads = 0;
    // Counts how often the saved-scan catalog is read.
    services.snapshotCatalog = [&](const SnapshotStore&) {
        ++catalogReads;
        return SnapshotCatalog();
    };
    for (bool saved : {false, true}) {
        SCOPED_TRACE(saved);
        // A result that carries a snapshot record stands for a run that saved the scan.
        runResult.snapshot = saved ? std::optional<SnapshotRecord>(SnapshotRecord()) : std::nullopt;
        AppModel& m = makeModel();
        // The count before this case, since the counter outlives the models.
        const int before = catalogReads;
        runCleanup(m, {"/data/a"});
        settle();
        // The catalog is read again once when the run saved a scan, and not at all otherwise.
        EXPECT_EQ(catalogReads - before, saved ? 1 : 0);
    }
}

// ---- A scan asked meanwhile ----

// A scan asked while the review is prepared, shown or the run moves (a later start hands its folder over,
// or the person asks) cannot start then: the latest one waits, the window says so, and it starts at the
// cleanup's end: the review closed, or the run it started ended. The review's confirmation, asked while
// the scan waits, runs.
TEST_F(CleanupReviewTest, AScanAskedDuringACleanupWaitsAndTheLatestStartsWhenItEnds) {
    // When the scan is asked: while the review job is pending, while the review is on screen, or
    // while the run is queued.
    enum class Asked { whilePrepared, whileShown, duringTheRun };
    struct Case {
        const char* name;
        Asked asked;
        bool confirmed;
    };
    const Case cases[] = {
        {"while the review is prepared, the review closed", Asked::whilePrepared, false},
        {"while the review is prepared, the review confirmed", Asked::whilePrepared, true},
        {"while the review is shown, the review closed", Asked::whileShown, false},
        {"while the review is shown, the review confirmed", Asked::whileShown, true},
        {"during the run", Asked::duringTheRun, true},
    };
    // The notice names the latest scan's folder by the last part of its path.
    const std::string waiting = "The scan of “other” starts when the cleanup ends.";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runs.clear();
        AppModel& m = makeModel();
        m.setBackupBeforeCleanup(false);
        auto request = std::make_shared<CleanupRequest>();
        request->entries.push_back(entryAt(home + "/a"));
        // Either the review job is pending, or the request is already shown.
        if (c.asked == Asked::whilePrepared) {
            m.prepareCleanupReview(request->entries);
            ASSERT_TRUE(m.cleaning());
        } else {
            m.setCleanupRequest(request);
        }
        if (c.asked == Asked::duringTheRun)
            m.confirmTrash(*request);
        // The jobs pending before the scans are asked, so the check below shows no scan job joined
        // them.
        const std::size_t jobs = runner->pending();

        // Two scans are asked; only the second should start at the end.
        m.startScan(home + "/first", false);
        m.startScan(home + "/Projects/other", false);
        EXPECT_FALSE(m.scanning());
        EXPECT_EQ(runner->pending(), jobs) << "no scan job starts while the cleanup runs";
        EXPECT_EQ(m.notice().value_or(QString()).toStdString(), waiting);

        if (c.asked == Asked::whilePrepared) {
            // The review's answer arrives while the scan waits: the review is shown, and the scan
            // still waits.
            runner->run();
            ASSERT_NE(m.cleanupRequest(), nullptr) << "the review is shown";
            EXPECT_FALSE(m.scanning()) << "the scan waits for the review too";
            EXPECT_EQ(runner->pending(), 0u);
        }
        if (c.asked != Asked::duringTheRun) {
            if (c.confirmed) {
                // Confirming the shown review starts its run while the scan keeps waiting.
                m.confirmTrash(*m.cleanupRequest());
                EXPECT_TRUE(m.cleaning()) << "the confirmation runs while the scan waits";
                EXPECT_FALSE(m.scanning());
                EXPECT_EQ(m.notice().value_or(QString()).toStdString(), waiting);
                ASSERT_EQ(runner->pending(), 1u);
            } else {
                // Closing the review ends the cleanup without a run.
                m.setCleanupRequest(nullptr);
            }
        }
        if (c.confirmed)
            runner->run();

        // At the cleanup's end there is no run unless one was confirmed. The waiting scan starts
        // with the latest folder, the notice clears, and exactly one scan job is pending.
        EXPECT_FALSE(m.cleaning());
        EXPECT_EQ(runs.size(), c.confirmed ? 1u : 0u);
        EXPECT_TRUE(m.scanning());
        EXPECT_EQ(m.scanRootPath(), home + "/Projects/other");
        EXPECT_EQ(m.notice(), std::nullopt);
        ASSERT_EQ(runner->pending(), 1u) << "one scan, the latest asked";
        EXPECT_EQ(runner->kind(0), JobKind::longJob);
        // The scan job is run so the runner is empty before the next case's model.
        runner->run();
    }
}

// A run refused because the queue naming its items could not be saved first ends there too: the scan
// asked meanwhile starts then, not at some later cleanup's end.
TEST_F(CleanupReviewTest, AScanWaitingForARunThatASaveRefusedStartsWhenItIsRefused) {
    // Every save fails.
    services.saveState = [](StateFiles&, const StateFiles::State&) {
        throw AmbertroveError("The disk is full.");
    };
    AppModel& m = makeModel();
    m.setBackupBeforeCleanup(false);
    // A single item, which the queue on disk does not name yet.
    auto request = std::make_shared<CleanupRequest>();
    // The save made before the run has to list this item, and that save fails.
    request->entries.push_back(entryAt(home + "/a"));
    m.setCleanupRequest(request);
    m.confirmTrash(*request);
    ASSERT_TRUE(m.cleaning());
    m.startScan(home + "/Projects/other", false);
    EXPECT_FALSE(m.scanning());
    // The queued job finds the save refused, so the run double is never called.
    runner->run();
    settle();
    EXPECT_TRUE(runs.empty()) << "nothing moves before its queue is on disk";
    EXPECT_FALSE(m.cleaning());
    ASSERT_TRUE(m.error());
    EXPECT_TRUE(m.error()->startsWith("Nothing was moved to Trash")) << m.error()->toStdString();
    // The waiting scan starts once the run has been refused.
    EXPECT_TRUE(m.scanning());
    EXPECT_EQ(m.scanRootPath(), home + "/Projects/other");
}

TEST_F(CleanupReviewTest, AScanWaitingForARunIsDroppedWhenTheProgramQuits) {
    // A run that moves one item.
    runResult.outcome.receipts = {receiptFor("/data/a")};
    AppModel& m = makeModel();
    m.setQueue({entryAt("/data/a")});
    auto request = std::make_shared<CleanupRequest>();
    request->entries.push_back(entryAt("/data/a"));
    m.setBackupBeforeCleanup(false);
    m.setCleanupRequest(request);
    m.confirmTrash(*request);
    // A scan asked while the run is queued, so it waits for the run's end.
    m.startScan(home, false);
    // The run has moved its item, but its result has not reached the model.
    runner->runWithoutDelivering();
    // Made after the run, so it counts only jobs started while the model goes away.
    const QSignalSpy started(runner, &ManualJobRunner::jobStarted);
    model.reset();
    // Destroying the model starts no job, so the waiting scan is dropped.
    EXPECT_EQ(started.count(), 0);
}

// ---- Saving during a run ----

using test::pathsOf;

// The items the run moves that the queue does not hold (/d/e, inside a queued folder, and /h) are listed
// after the queue, marked as listed for the run alone, until they have moved, so that every item that may
// move is named on disk.
TEST_F(CleanupReviewTest, EachBatchIsSavedWithItsReceiptsFirstAndTheQueueWithoutWhatMoved) {
    // Every batch that lands finds no save waiting, and saves.
    timing.runSavePause = 0;
    // An older receipt, which must stay last in every saved list.
    const TrashReceipt older = receiptFor("/old/x");
    // Shortest path first, as the queue is kept (and read back); then the run's items it does not hold.
    const std::vector<CleanupEntry> queue{entryAt("/d"),    entryAt("/g"),     entryAt("/a/b"),
                                          entryAt("/a/bc"), entryAt("/a/b/c"), entryAt("/d/e/f")};
    // The on-disk list the run starts from: the queue, then the run's items the queue does not
    // hold, marked unqueued.
    std::vector<CleanupEntry> listed = queue;
    for (const char* path : {"/d/e", "/h"}) {
        listed.push_back(entryAt(path));
        listed.back().unqueued = true;
    }
    // Three batches: /a/b; then /d/e and /g; then /h.
    const std::vector<std::vector<TrashReceipt>> batches{
        {receiptFor("/a/b")}, {receiptFor("/d/e"), receiptFor("/g")}, {receiptFor("/h")}};
    // What the state files hold after each batch.
    const std::vector<std::vector<std::string>> left{
        {"/d", "/g", "/a/bc", "/d/e/f", "/d/e", "/h"}, {"/d", "/a/bc", "/h"}, {"/d", "/a/bc"}};
    AppModel& m = makeModel();
    m.setReceipts({older});
    m.setQueue(queue);
    const std::string state = stateDirectory();
    // Lands the batches one by one. After each, it waits for the state thread and reads the files
    // back.
    duringRun = [&](const CleanupWorkflow::Batches& run) {
        // landed is given every receipt so far, not just the latest batch.
        CleanupOutcome sofar;
        for (std::size_t k = 0; k < batches.size(); ++k) {
            sofar.receipts.insert(sofar.receipts.end(), batches[k].begin(), batches[k].end());
            run.landed(sofar, std::nullopt);
            AppModelTestPeer::waitForStateThread(m);
            // The receipts expected on disk: every one landed so far, then the older one.
            std::vector<TrashReceipt> receipts = sofar.receipts;
            receipts.push_back(older);
            std::vector<CleanupEntry> rest;
            // The entries expected on disk, in the order they were listed, keeping only those
            // still left after this batch.
            for (const CleanupEntry& entry : listed)
                if (std::find(left[k].begin(), left[k].end(), entry.node.path) != left[k].end())
                    rest.push_back(entry);
            // The files as the lists themselves would be written, to the byte.
            EXPECT_EQ(readWholeFile(state + "/receipts.json"), CleanupJson::encodeReceipts(receipts))
                << "batch " << k;
            // After /a/b lands, /a/b and /a/b/c are gone. After /d/e and /g, /d/e/f goes with
            // /d/e. After /h, no unqueued item is left.
            EXPECT_EQ(readWholeFile(state + "/cleanup.json"), CleanupJson::encodeEntries(rest))
                << "batch " << k;
        }
        // The run's result carries every receipt that landed.
        runResult.outcome = sofar;
    };
    runCleanup(m, {"/a/b", "/d/e", "/g", "/h"});
    std::vector<TrashReceipt> receipts = runResult.outcome.receipts;
    receipts.push_back(older);
    EXPECT_EQ(m.receipts(), receipts);
    // At the run's end the queue keeps only /d and /a/bc.
    EXPECT_EQ(pathsOf(m.queue()), (std::vector<std::string>{"/d", "/a/bc"}));
    const StateFiles::Loaded files = saved();
    EXPECT_EQ(files.receipts, receipts);
    EXPECT_EQ(files.queue, m.queue());
}

// Entries stored beside the queue (an item a move listed, marked, and one an older version listed inside a
// queued folder, unmarked) are in every save of a run, whatever moves, since each waits for its own receipt.
// The unmarked one leans on the queue: it goes once the folder covering it has moved, or has left the queue.
TEST_F(CleanupReviewTest, EntriesBesideTheQueueAreKeptByEverySaveUntilTheirCoverMoves) {
    // Every batch's save is written at once.
    timing.runSavePause = 0;
    // /m is marked as listed for a run alone. /d/x is unmarked and lies inside the queued /d.
    CleanupEntry listed = entryAt("/m");
    listed.unqueued = true;
    const std::vector<CleanupEntry> queue{entryAt("/d"), entryAt("/g"), entryAt("/k")};
    std::vector<CleanupEntry> written = queue;
    written.push_back(entryAt("/d/x"));
    written.push_back(listed);
    // Written before the model loads, so the model starts from these five entries.
    folder.makeFile("state/cleanup.json", CleanupJson::encodeEntries(written));
    const auto stored = [&] {
        return pathsOf(CleanupJson::decodeEntries(readWholeFile(stateDirectory() + "/cleanup.json")));
    };
    AppModel& m = makeModel();
    settle();
    // The loaded queue is /d, /g and /k, and loading posts no notice. /d/x and /m are kept beside
    // the queue, as the saves below show.
    EXPECT_EQ(pathsOf(m.queue()), (std::vector<std::string>{"/d", "/g", "/k"}));
    EXPECT_EQ(m.notice(), std::nullopt);

    std::vector<std::vector<std::string>> duringTheRun;
    // Reads the stored list before and after one batch that moves the run's first item.
    duringRun = [&](const CleanupWorkflow::Batches& run) {
        AppModelTestPeer::waitForStateThread(m);
        duringTheRun.push_back(stored());
        CleanupOutcome sofar;
        // A receipt for the first path the run was handed.
        sofar.receipts.push_back(receiptFor(runs.back().paths.front()));
        run.landed(sofar, std::nullopt);
        AppModelTestPeer::waitForStateThread(m);
        duringTheRun.push_back(stored());
        runResult.outcome = sofar;
    };
    runCleanup(m, {"/g"});
    // Before the batch all five entries are listed; after it, only /g has gone.
    EXPECT_EQ(duringTheRun, (std::vector<std::vector<std::string>>{{"/d", "/g", "/k", "/d/x", "/m"},
                                                                   {"/d", "/k", "/d/x", "/m"}}));
    settle();
    // The save at the run's end lists the same.
    EXPECT_EQ(stored(), (std::vector<std::string>{"/d", "/k", "/d/x", "/m"}));

    duringTheRun.clear();
    // Running /d: the batch save still lists /d/x, which has no receipt of its own.
    runCleanup(m, {"/d"});
    EXPECT_EQ(duringTheRun,
              (std::vector<std::vector<std::string>>{{"/d", "/k", "/d/x", "/m"}, {"/k", "/d/x", "/m"}}));
    settle();
    // The save at the run's end drops /d/x now that /d has moved; /m stays.
    EXPECT_EQ(stored(), (std::vector<std::string>{"/k", "/m"}));
    // Only /k remains queued.
    EXPECT_EQ(pathsOf(m.queue()), std::vector<std::string>{"/k"});

    // The marked entry leans on no queued entry.
    m.removeFromQueue("/k");
    // Taking /k off the queue leaves only the marked /m on disk.
    settle();
    EXPECT_EQ(stored(), std::vector<std::string>{"/m"});
}

// An unmarked entry beside the queue goes as well when the entry covering it is taken off the queue.
TEST_F(CleanupReviewTest, AnUnmarkedEntryBesideTheQueueGoesWhenItsCoverIsTakenOffTheQueue) {
    // Written before the model loads: /d and /k are queued, with /d/x and /k/y unmarked inside
    // them.
    folder.makeFile("state/cleanup.json", CleanupJson::encodeEntries({entryAt("/d"), entryAt("/k"),
                                                                      entryAt("/d/x"), entryAt("/k/y")}));
    const auto stored = [&] {
        return pathsOf(CleanupJson::decodeEntries(readWholeFile(stateDirectory() + "/cleanup.json")));
    };
    AppModel& m = makeModel();
    // Taking /d off the queue takes /d/x with it, while /k/y stays with /k.
    m.removeFromQueue("/d");
    settle();
    EXPECT_EQ(stored(), (std::vector<std::string>{"/k", "/k/y"}));
    EXPECT_EQ(pathsOf(m.queue()), std::vector<std::string>{"/k"});
}

TEST_F(CleanupReviewTest, BatchesThatLandWhileASaveIsWrittenAskForNoOtherSave) {
    // Signalled once the held save has begun writing.
    std::promise<void> entered;
    std::promise<void> release;
    // Released once all three batches have landed.
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<int> saves = 0;
    // When set, the next save pauses until released. exchange clears the flag, so only one save is
    // ever held.
    std::atomic<bool> hold = false;
    // Counts every save, and pauses the one that finds hold set before it writes.
    services.saveState = [&](StateFiles& files, const StateFiles::State& state) {
        ++saves;
        if (hold.exchange(false)) {
            entered.set_value();
            gate.wait();
        }
        files.save(state);
    };
    AppModel& m = makeModel();
    m.setQueue({entryAt("/a"), entryAt("/b"), entryAt("/c"), entryAt("/d")});
    int savedDuringRun = 0;
    duringRun = [&](const CleanupWorkflow::Batches& run) {
        // Waits for the state thread, so saves asked for before the run are not counted.
        AppModelTestPeer::waitForStateThread(m);
        const int before = saves;
        hold = true;
        CleanupOutcome sofar;
        // Three batches. The second and third land while the first batch's save is held.
        for (const char* path : {"/a", "/b", "/c"}) {
            sofar.receipts.push_back(receiptFor(path));
            run.landed(sofar, std::nullopt);
            // The first batch's save is being written from here on.
            if (sofar.receipts.size() == 1)
                entered.get_future().wait();
        }
        // Lets the held save write, then waits for whatever the state thread was asked to do
        // meanwhile.
        release.set_value();
        AppModelTestPeer::waitForStateThread(m);
        // Only the held save ran during the run; the batches that landed while it was held asked
        // for no save of their own.
        savedDuringRun = saves - before;
        runResult.outcome = sofar;
    };
    runCleanup(m, {"/a", "/b", "/c"});
    EXPECT_EQ(savedDuringRun, 1);
    // The run's end saves everything.
    const StateFiles::Loaded files = saved();
    EXPECT_EQ(files.receipts, runResult.outcome.receipts);
    // The run's end writes every receipt and a queue left with only /d.
    EXPECT_EQ(pathsOf(files.queue), std::vector<std::string>{"/d"});
}

// A save that fails while items move (a full disk): the move stops at its next batch, since what moves
// after it would have a receipt in memory only; the run's result says so; the lists on disk stay as they
// were, so that the next start could give the moved items their receipts back from the Trash's records;
// and every receipt stays in memory until a later save writes them.
TEST_F(CleanupReviewTest, AFailedSaveStopsTheRunAtItsNextBatchAndALaterSaveWritesEveryReceipt) {
    // Every batch's save is asked for at once.
    timing.runSavePause = 0;
    // When set, every save fails as it would on a full disk.
    std::atomic<bool> full = false;
    services.saveState = [&](StateFiles& files, const StateFiles::State& state) {
        if (full)
            throw AmbertroveError("“receipts.json”: No space left on device.");
        files.save(state);
    };
    // An older receipt, written to disk below while there is still room.
    const TrashReceipt older = receiptFor("/old/x");
    const std::vector<CleanupEntry> queue{entryAt("/a"), entryAt("/b"), entryAt("/c"), entryAt("/d")};
    AppModel& m = makeModel();
    m.setReceipts({older});
    m.setQueue(queue);
    // Written while the disk has room, so the disk shows what was there before the run.
    m.persistState();
    settle();
    full = true;
    // The answer stop() gives before each batch.
    std::vector<bool> stops;
    duringRun = [&](const CleanupWorkflow::Batches& run) {
        CleanupOutcome sofar;
        for (const char* path : {"/a", "/b", "/c", "/d"}) {
            // Checked before each batch, the way a run would check before moving more.
            stops.push_back(run.stop());
            if (stops.back())
                break;
            sofar.receipts.push_back(receiptFor(path));
            // Waits for this batch's save, which fails, before stop is asked again.
            run.landed(sofar, std::nullopt);
            AppModelTestPeer::waitForStateThread(m);
        }
        runResult.outcome = sofar;
    };
    runCleanup(m, {"/a", "/b", "/c", "/d"});
    settle();
    // The first batch's save failed: the second batch does not move.
    EXPECT_EQ(stops, (std::vector<bool>{false, true}));
    // Only /a moved; the queue keeps the rest.
    EXPECT_EQ(pathsOf(m.queue()), (std::vector<std::string>{"/b", "/c", "/d"}));
    // The moved item's receipt is kept in memory, in front of the older one.
    EXPECT_EQ(m.receipts(), (std::vector<TrashReceipt>{runResult.outcome.receipts[0], older}));
    ASSERT_TRUE(m.error());
    // The failure as the model words it, including the state folder's path.
    const std::string failure = "The state folder “" + stateDirectory() +
                                "” cannot be written. “receipts.json”: No space left on device.";
    // One line for the failed save, and one for the run that stopped.
    EXPECT_EQ(*m.error(), QString::fromStdString(
                              "Could not save cleanup state: " + failure +
                              " Retry saves the cleanup state once the folder can be written.\n"
                              "The cleanup stopped after moving 1 item, because the Trash history could "
                              "not be saved: " +
                              failure +
                              " The receipts are kept in memory. Retry saves them once the folder can be "
                              "written. The items not moved stay in Cleanup."));
    EXPECT_TRUE(m.stateUnsaved());
    EXPECT_EQ(m.stateNotice(), QString::fromStdString("The cleanup state is not saved. " + failure +
                                                      " The queue, Trash history and backups are kept in "
                                                      "memory. Retry saves them once the folder can be "
                                                      "written."));
    // The same failure again is not told again: the notice stays meanwhile.
    m.setError(std::nullopt);
    // Another change asks for another save. That save fails the same way but posts no new error.
    m.removeFromQueue("/d");
    settle();
    EXPECT_FALSE(m.error());
    // The disk still holds what it held before the run.
    const StateFiles::Loaded onDisk = StateFiles(stateDirectory(), clock).load();
    EXPECT_EQ(onDisk.receipts, std::vector<TrashReceipt>{older});
    EXPECT_EQ(onDisk.queue, queue);

    // Asked again while the disk is still full, the failure is told again.
    m.retrySave();
    // An explicit retry posts the failure again.
    settle();
    EXPECT_TRUE(m.error());
    m.setError(std::nullopt);
    full = false;
    // With room again, the retry writes the receipts and the queue as they now stand, and the
    // notices clear.
    m.retrySave();
    const StateFiles::Loaded files = saved();
    EXPECT_EQ(files.receipts, m.receipts());
    EXPECT_EQ(pathsOf(files.queue), (std::vector<std::string>{"/b", "/c"}));
    EXPECT_FALSE(m.stateUnsaved());
    EXPECT_FALSE(m.stateNotice());
    EXPECT_FALSE(m.error());
}

TEST_F(CleanupReviewTest, AStateThatCouldNotBeSavedIsSavedOnceMoreAsTheControllerGoes) {
    // Every save fails until this is cleared.
    std::atomic<bool> full = true;
    services.saveState = [&](StateFiles& files, const StateFiles::State& state) {
        if (full)
            throw AmbertroveError("The disk is full.");
        files.save(state);
    };
    AppModel& m = makeModel();
    const TrashReceipt moved = receiptFor("/moved");
    m.setQueue({entryAt("/a")});
    m.setReceipts({moved});
    // This save fails, and the model marks its state as unsaved.
    m.persistState();
    settle();
    ASSERT_TRUE(m.stateUnsaved());
    full = false;
    // With room again, the model is destroyed; the state it could not save is written as it goes.
    model.reset();
    const StateFiles::Loaded files = saved();
    EXPECT_EQ(files.receipts, std::vector<TrashReceipt>{moved});
    EXPECT_EQ(pathsOf(files.queue), std::vector<std::string>{"/a"});
}

// The state folder moved away under the window: saves write nothing and make nothing, the notice says so
// and stays, and nothing is moved to the Trash, restored or saved as a scan until it is back; then Retry
// saves everything.
TEST_F(CleanupReviewTest, AStateFolderMovedAwayStopsSavingAndMovingUntilItIsBack) {
    const std::string state = folder.makeDir("state");
    // The lock file that the model is told it holds.
    const std::string lock = folder.makeFile("state/Ambertrove.lock");
    struct stat held {};
    ASSERT_EQ(::stat(lock.c_str(), &held), 0);
    AppEnvironment env = environment();
    env.platform = platform;
    // The held lock names the file along with its device and inode.
    env.stateLock = StateFiles::HeldLock{"Ambertrove.lock", held.st_dev, held.st_ino};
    model = std::make_unique<AppModel>(std::move(env));
    AppModel& m = *model;
    const TrashReceipt moved = receiptFor("/moved");
    m.setQueue({entryAt("/a")});
    m.setReceipts({moved});
    const std::string away = folder / "state.away";
    // The state folder is moved away before anything has been saved.
    ASSERT_EQ(::rename(state.c_str(), away.c_str()), 0);
    m.persistState();
    settle();
    EXPECT_FALSE(std::filesystem::exists(state)) << "a save made the folder again";
    const std::string lost =
        "The state folder “" + state + "” was moved or removed while Ambertrove was running.";
    EXPECT_EQ(m.error(), QString::fromStdString("Could not save cleanup state: " + lost +
                                                " Retry sets up the folder again and saves the cleanup state "
                                                "there."));
    EXPECT_EQ(
        m.stateNotice(),
        QString::fromStdString("The cleanup state is not saved. " + lost +
                               " The queue, Trash history and backups are kept in memory. Retry sets up the "
                               "folder again and saves them there."));
    EXPECT_TRUE(m.stateUnsaved());

    m.setError(std::nullopt);
    // Confirming a cleanup is refused at once, with its own message, while the folder is gone.
    m.requestCleanup();
    EXPECT_EQ(m.error(),
              QString::fromStdString("Nothing can be moved to Trash from this window: the state "
                                     "folder “" +
                                     state +
                                     "” was moved or removed while Ambertrove was running. Retry "
                                     "sets up the folder again and saves the cleanup state there."));
    EXPECT_FALSE(m.cleaning());
    // A restore waits for the save before it, which finds the folder gone: the item stays in the Trash.
    m.restore(moved);
    // The restore is queued, and its job finds that the save before it failed.
    ASSERT_EQ(runner->pending(), 1u);
    runner->run();
    settle();
    // The restore service is never called, and the receipt stays.
    EXPECT_TRUE(restored.empty());
    EXPECT_EQ(m.receipts(), std::vector<TrashReceipt>{moved});
    ASSERT_TRUE(m.error());
    EXPECT_TRUE(
        m.error()->startsWith(QStringLiteral("“moved” was not restored, because the cleanup state could "
                                             "not be saved first: ")))
        << m.error()->toStdString();
    // The notice stays beside the others.
    m.setNotice(QStringLiteral("Scan complete — 1 s"));
    // A later notice does not replace the state notice.
    EXPECT_TRUE(m.stateNotice());

    // The folder is put back, then Retry is asked.
    ASSERT_EQ(::rename(away.c_str(), state.c_str()), 0);
    m.setError(std::nullopt);
    m.retrySave();
    settle();
    EXPECT_FALSE(m.stateUnsaved());
    EXPECT_FALSE(m.stateNotice());
    EXPECT_FALSE(m.error());
    // The folder put back is written as before, and the restore that was refused is carried out.
    ASSERT_EQ(runner->pending(), 1u);
    // The restore refused earlier now runs.
    runner->run();
    EXPECT_EQ(restored, std::vector<std::string>{"/moved"});
    const StateFiles::Loaded files = saved();
    // The restored receipt is gone from disk, and the queue is saved as it was.
    EXPECT_TRUE(files.receipts.empty());
    EXPECT_EQ(pathsOf(files.queue), std::vector<std::string>{"/a"});
    // A cleanup may start again.
    m.requestCleanup();
    EXPECT_TRUE(m.cleaning());
}

// A state folder renamed or removed under a run, or its lock file removed: what moved after that could be
// neither saved nor found again by a later start, so the run stops before its next batch, not only once
// its next save (which may be seconds away) finds the folder gone.
TEST_F(CleanupReviewTest, ALockFileGoneFromItsPlaceStopsTheRunBeforeItsNextBatch) {
    // Saves far apart: only the first batch's save happens during the run.
    timing.runSavePause = 1000;
    // The longest pause is long as well, so no later save comes during the run.
    timing.runLongestSavePause = std::chrono::hours(1);
    // In one case the state folder is renamed; in the other, only its lock file is removed.
    for (const bool renamed : {false, true}) {
        SCOPED_TRACE(renamed ? "the folder renamed" : "the lock file removed");
        // Each case starts with no model and with no state folders left from the case before.
        model.reset();
        std::filesystem::remove_all(stateDirectory());
        std::filesystem::remove_all(stateDirectory() + ".away");
        runs.clear();
        const std::string state = folder.makeDir("state");
        const std::string lock = folder.makeFile("state/Ambertrove.lock");
        struct stat held {};
        ASSERT_EQ(::stat(lock.c_str(), &held), 0);
        AppEnvironment env = environment();
        env.platform = platform;
        // The model is told it holds this lock file.
        env.stateLock = StateFiles::HeldLock{"Ambertrove.lock", held.st_dev, held.st_ino};
        model = std::make_unique<AppModel>(std::move(env));
        AppModel& m = *model;
        m.setQueue({entryAt("/a"), entryAt("/b"), entryAt("/c")});
        // Written first, so the run starts from a saved queue.
        m.persistState();
        settle();
        std::vector<bool> stops;
        duringRun = [&](const CleanupWorkflow::Batches& run) {
            CleanupOutcome sofar;
            for (const char* path : {"/a", "/b", "/c"}) {
                // Asked before each batch.
                stops.push_back(run.stop());
                if (stops.back())
                    break;
                sofar.receipts.push_back(receiptFor(path));
                run.landed(sofar, std::nullopt);
                AppModelTestPeer::waitForStateThread(m);
                // After the first batch lands and its save is written, the folder or its lock file
                // is taken away.
                if (sofar.receipts.size() == 1) {
                    if (renamed)
                        ASSERT_EQ(::rename(state.c_str(), (state + ".away").c_str()), 0);
                    else
                        ASSERT_EQ(::unlink(lock.c_str()), 0);
                }
            }
            runResult.outcome = sofar;
        };
        runCleanup(m, {"/a", "/b", "/c"});
        settle();
        // stop() says yes before the second batch, although no save has failed by then.
        EXPECT_EQ(stops, (std::vector<bool>{false, true}));
        // Only /a moved.
        EXPECT_EQ(pathsOf(m.queue()), (std::vector<std::string>{"/b", "/c"}));
        const QString lost = QString::fromStdString("The state folder “" + state +
                                                    "” was moved or removed while Ambertrove was running.");
        // Both the run's message and the refusal below end with this wording.
        const QString retry = QStringLiteral("Retry sets up the folder again and saves ");
        // Told once, by the run; the save at its end found the same.
        EXPECT_EQ(m.error(),
                  QStringLiteral("The cleanup stopped after moving 1 item, because the Trash history "
                                 "could not be saved: ") +
                      lost + QStringLiteral(" The receipts are kept in memory. ") + retry +
                      QStringLiteral("them there. The items not moved stay in Cleanup."));
        // The state is marked unsaved, and the notice tells of the lost folder.
        EXPECT_TRUE(m.stateUnsaved());
        EXPECT_TRUE(m.stateNotice() && m.stateNotice()->contains(lost));
        // Nothing more moves until the folder is back.
        m.setError(std::nullopt);
        // No new cleanup starts until the folder is back.
        m.requestCleanup();
        EXPECT_FALSE(m.cleaning());
        EXPECT_TRUE(m.error() && m.error()->contains(retry));
        // With only the lock file removed, the folder itself is still there; a renamed folder must
        // not be made again.
        EXPECT_EQ(std::filesystem::exists(state), !renamed) << "nothing made the folder again";
    }
}

TEST_F(CleanupReviewTest, ARestoreThatEndsDuringARunIsKeptByTheRunsLists) {
    // The restore's result arrives while the run moves, or after the run has made its lists but before
    // they are applied.
    for (const bool whileMoving : {true, false}) {
        // In the first case the restore's result is delivered inside the run. In the second, both
        // jobs run first and both results are delivered together.
        SCOPED_TRACE(whileMoving ? "while moving" : "before the run's result");
        model.reset();
        std::filesystem::remove_all(stateDirectory());
        runs.clear();
        restored.clear();
        const TrashReceipt older = receiptFor("/old/x");
        const TrashReceipt other = receiptFor("/old/y");
        // The run's only receipt.
        const TrashReceipt moved = receiptFor("/a");
        runResult = CleanupRunResult();
        runResult.outcome.receipts = {moved};
        AppModel& m = makeModel();
        m.setReceipts({older, other});
        m.setQueue({entryAt("/a"), entryAt("/b")});
        // A restore of the older receipt, queued before the run.
        m.restore(older);
        auto request = std::make_shared<CleanupRequest>();
        request->entries.push_back(entryAt("/a"));
        m.setBackupBeforeCleanup(false);
        m.setCleanupRequest(request);
        m.confirmTrash(*request);
        // The restore is at index 0, the run at index 1.
        ASSERT_EQ(runner->pending(), 2u);
        if (whileMoving) {
            duringRun = [&](const CleanupWorkflow::Batches& run) {
                // The batch lands, then the restore runs and its result is delivered while the run
                // is still handing out batches.
                run.landed(runResult.outcome, std::nullopt);
                runner->run(0); // the restore, and its result
                EXPECT_EQ(restored, std::vector<std::string>{"/old/x"});
            };
            // Runs the run's job; the restore runs from inside it.
            runner->run(1);
        } else {
            duringRun = nullptr;
            // The restore runs first, then the run, which is now at index 0. Neither result is
            // delivered yet.
            runner->runWithoutDelivering(0);
            runner->runWithoutDelivering(0);
            runner->deliver();
        }
        EXPECT_EQ(restored, std::vector<std::string>{"/old/x"});
        EXPECT_FALSE(m.cleaning());
        // The run's receipt is added and the restored one stays gone, whichever result came first.
        EXPECT_EQ(m.receipts(), (std::vector<TrashReceipt>{moved, other}));
        EXPECT_EQ(pathsOf(m.queue()), std::vector<std::string>{"/b"});
        const StateFiles::Loaded files = saved();
        EXPECT_EQ(files.receipts, m.receipts());
        EXPECT_EQ(files.queue, m.queue());
    }
}

// ---- Restoring ----

TEST_F(CleanupReviewTest, ARestoreRemovesExactlyItsReceiptAndSaysWhatCameBack) {
    const TrashReceipt a = receiptFor("/data/photos/a.jpg");
    const TrashReceipt b = receiptFor("/data/b");
    AppModel& m = makeModel();
    m.setReceipts({a, b});
    // Marks the receipt as being restored and queues its job.
    m.restore(a);
    EXPECT_EQ(m.restoringReceipts(), std::set<Uuid>{a.id});
    ASSERT_EQ(runner->pending(), 1u);
    m.restore(a); // already being restored
    // Restoring the same receipt again adds nothing.
    EXPECT_EQ(runner->pending(), 1u);
    m.restore(b); // another receipt may go at the same time
    // A different receipt gets a job of its own at once.
    EXPECT_EQ(runner->pending(), 2u);
    // Runs only the first restore.
    runner->run(0);
    EXPECT_EQ(restored, std::vector<std::string>{"/data/photos/a.jpg"});
    // Only the finished receipt leaves the restoring set and the list.
    EXPECT_EQ(m.restoringReceipts(), std::set<Uuid>{b.id});
    EXPECT_EQ(m.receipts(), std::vector<TrashReceipt>{b});
    // The notice names the item by its file name.
    EXPECT_EQ(m.notice(), "Restored a.jpg. Rescan to update storage.");
    EXPECT_EQ(saved().receipts, std::vector<TrashReceipt>{b});
}

TEST_F(CleanupReviewTest, ARefusedRestoreKeepsTheReceiptAndARestoreWaitsForCleanupAndStaging) {
    // The restore service refuses with this message.
    restoreFailure = "An item already exists at the original location. Restore from your file manager to "
                     "choose another destination.";
    const TrashReceipt a = receiptFor("/data/a");
    AppModel& m = makeModel();
    m.setReceipts({a});
    m.restore(a);
    runner->run();
    // The refusal's message is shown as it stands, and the receipt, restoring set and notice are
    // left as before the restore.
    EXPECT_EQ(m.error(), QString::fromStdString(*restoreFailure));
    EXPECT_EQ(m.receipts(), std::vector<TrashReceipt>{a});
    EXPECT_TRUE(m.restoringReceipts().empty());
    EXPECT_EQ(m.notice(), std::nullopt);

    // Cleaning, then staging. A restore asked while either is set starts no job and marks nothing.
    for (bool cleaning : {true, false}) {
        m.setCleaning(cleaning);
        m.setStaging(!cleaning);
        m.restore(a);
        EXPECT_EQ(runner->pending(), 0u);
        EXPECT_TRUE(m.restoringReceipts().empty());
    }
}

// ---- Quitting ----

TEST_F(CleanupReviewTest, QuittingAfterTheRunMovedItemsStillSavesItsReceipts) {
    // The run moves /data/a.
    runResult.outcome.receipts = {receiptFor("/data/a")};
    AppModel& m = makeModel();
    m.setQueue({entryAt("/data/a"), entryAt("/data/b")});
    auto request = std::make_shared<CleanupRequest>();
    request->entries.push_back(entryAt("/data/a"));
    m.setBackupBeforeCleanup(false);
    m.setCleanupRequest(request);
    m.confirmTrash(*request);
    // Moved, but the result has not reached the model.
    runner->runWithoutDelivering(); // moved, but the result has not reached the model
    // Destroying the model still saves the run's receipt and takes /data/a off the queue.
    model.reset();
    const StateFiles::Loaded files = saved();
    EXPECT_EQ(files.receipts, runResult.outcome.receipts);
    ASSERT_EQ(files.queue.size(), 1u);
    EXPECT_EQ(files.queue[0].node.path, "/data/b");
}

TEST_F(CleanupReviewTest, QuittingBeforeTheRunBeganDoesNotWaitForIt) {
    AppModel& m = makeModel();
    // One queued item, which is not the item the request moves.
    m.setQueue({entryAt("/data/q")});
    // A single item, which the save before the run lists beside the queue.
    auto request = std::make_shared<CleanupRequest>();
    request->entries.push_back(entryAt("/data/a"));
    m.setBackupBeforeCleanup(false);
    m.setCleanupRequest(request);
    // The run's job is queued but never run.
    m.confirmTrash(*request);
    // Destroying the model does not wait for the queued job, and does not run it.
    model.reset();
    EXPECT_TRUE(runs.empty());
    // The item never moved, and is not left queued.
    EXPECT_EQ(pathsOf(saved().queue), std::vector<std::string>{"/data/q"});
}

} // namespace
} // namespace ambertrove
