/*
 * Tests the controller's scan job through ScanFixture, whose scanner follows `script` or returns
 * `results[root]`, with a manual runner that holds each job until `runScan` runs it and delivers
 * its outcome. Most tests follow the same order: `makeModel`, then `startScan`, which queues a job
 * and changes the model's state at once, then `runScan`, which installs the result or reports the
 * end. Fixture state (`results`, `script`, the preference stores, `platform->answer`) must be set
 * before the call that reads it. The tests cover superseded, cancelled and failed jobs, stale
 * progress, recent folders, the folder dialogs and settings held back during a scan.
 */
#include "ScanTestSupport.hpp"

#include "base/AmbertroveError.hpp"
#include "scan/ScanPaths.hpp"
#include "support/TempDir.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ambertrove {
namespace {

using test::ScanFixture;

// Empty subclass so that every TEST_F below gets a fresh ScanFixture with its own runner, stores
// and recording platform.
class ScanJobTest : public ScanFixture {};

// Chosen by `cancelScan` when an installed scan is still shown; the next constant is chosen when
// none is.
const QString kCancelledWithScan = QStringLiteral("Scan cancelled. Your previous result is still available.");
const QString kCancelledWithoutScan = QStringLiteral("Scan cancelled. Choose a location to start again.");

TEST_F(ScanJobTest, StartScanPublishesTheRunningStateAtOnceAndKeepsThePreviousResult) {
    // With this entry, `resultFor` returns the seven-entry sample scan instead of a one-folder
    // scan of "/r".
    results["/r"] = test::sampleScan();
    AppModel& m = makeModel();
    m.startScan("/r", false);
    runScan();
    const ScanResultPtr previous = m.scan();
    ASSERT_NE(previous, nullptr);
    // Each setter below changes state that the second `startScan` is expected either to reset or
    // to leave alone.
    m.setFocusPath("/r/x");
    m.setSelection("/r/x/g.png");
    m.setStorageView(StorageView::table);
    m.setSection(AppSection::cleanup);
    m.setActiveQuickWin(QuickWinKind::downloads);
    m.setFilter("abc");
    m.setNotice(QStringLiteral("old"));
    m.setSnapshotBusy(true);
    m.setSnapshotStatus(QStringLiteral("Saving…"));
    // The old tokens are kept so the test can check that they end up cancelled and that the scan
    // flag and navigation are replaced.
    const auto oldStaging = m.stagingCancellation();
    const auto oldScanFlag = m.scanCancellation();
    const auto oldDuplicates = m.duplicateCancellation();
    const auto oldNavigation = m.scanNavigation();

    // Started but never run, so every check below sees the model while the new job is still
    // pending.
    m.startScan("/s/t", false);

    EXPECT_TRUE(oldStaging->isCancelled());
    EXPECT_TRUE(oldScanFlag->isCancelled());
    EXPECT_TRUE(oldDuplicates->isCancelled());
    // A new flag is required because the old one is already cancelled, and the new job would
    // otherwise stop at its first check.
    EXPECT_NE(m.scanCancellation(), oldScanFlag);
    EXPECT_FALSE(m.scanCancellation()->isCancelled());
    EXPECT_NE(m.scanNavigation(), oldNavigation);
    EXPECT_FALSE(m.snapshotBusy());
    EXPECT_EQ(m.snapshotStatus(), "");
    EXPECT_TRUE(m.scanning());
    EXPECT_EQ(m.scanProgress(), nullptr);
    // The title is the last component of "/s/t".
    EXPECT_EQ(m.scanRootName(), "t");
    EXPECT_EQ(m.scanRootPath(), "/s/t");
    EXPECT_EQ(m.liveFocusPath(), std::nullopt);
    // The live navigation starts over at the new root with no back history, while the shown focus
    // and selection below still belong to the previous scan.
    EXPECT_EQ(m.liveNavigation().current, "/s/t");
    EXPECT_TRUE(m.liveNavigation().back.empty());
    EXPECT_EQ(m.storageView(), StorageView::treemap);
    EXPECT_EQ(m.section(), AppSection::explore);
    EXPECT_EQ(m.activeQuickWin(), std::nullopt);
    EXPECT_FALSE(m.duplicateAfterScan());
    EXPECT_TRUE(m.filter().isEmpty());
    EXPECT_EQ(m.notice(), std::nullopt);
    // The previous result stays until the new one is installed.
    EXPECT_EQ(m.scan(), previous);
    EXPECT_EQ(m.focusPath(), "/r/x");
    EXPECT_EQ(m.selection(), "/r/x/g.png");
    // The first job has already run, so the single pending job is the new long job.
    EXPECT_EQ(runner->pending(), 1u);
    EXPECT_EQ(runner->kind(0), JobKind::longJob);
}

// Cases: table, topSizes and ageMap switch to treemap; folders, sunburst, mindMap and treemap are
// kept.
TEST_F(ScanJobTest, TheStorageViewBecomesTreemapUnlessItIsAChartOrTheFolders) {
    struct Case {
        StorageView before;
        StorageView after;
    };
    const std::vector<Case> cases{
        {StorageView::table, StorageView::treemap},     {StorageView::topSizes, StorageView::treemap},
        {StorageView::ageMap, StorageView::treemap},    {StorageView::folders, StorageView::folders},
        {StorageView::sunburst, StorageView::sunburst}, {StorageView::mindMap, StorageView::mindMap},
        {StorageView::treemap, StorageView::treemap},
    };
    AppModel& m = makeModel();
    // One model serves every case; the view is set right before each `startScan`, so each unrun
    // job left behind does not affect the next case.
    for (const Case& c : cases) {
        m.setStorageView(c.before);
        m.startScan("/r", false);
        // `rawValue` names the starting view in the failure output.
        EXPECT_EQ(m.storageView(), c.after) << rawValue(c.before).toStdString();
    }
}

TEST_F(ScanJobTest, TheScanIsTitledByItsLocation) {
    struct Case {
        std::string path;
        QString title;
    };
    // Traced cases: the system root is titled "Entire Computer", kHome "/home/user" is titled
    // "Home", a trailing slash is ignored ("/srv/data/" gives "data"), and an empty path gives
    // "Computer".
    const std::vector<Case> cases{
        {std::string(ScanPaths::systemRoot), "Entire Computer"},
        {test::kHome, "Home"},
        {"/media/user/USB", "USB"},
        {"/srv/data/", "data"},
        {"", "Computer"},
    };
    AppModel& m = makeModel();
    for (const Case& c : cases) {
        m.startScan(c.path, false);
        EXPECT_EQ(m.scanRootName(), c.title) << c.path;
    }
}

// Each case starts "/first" and then "/second", runs the superseded first job and ends it in one
// of three ways, and checks that none of its progress or outcome reaches the model.
TEST_F(ScanJobTest, OfTwoScansOnlyTheSecondAppliesItsProgressAndResultAndTheFirstEndsSilently) {
    struct Case {
        const char* name;
        // How the superseded job ends: with its result, with the cancellation it polled, or with a failure.
        std::function<ScanResult(const std::string&, const CancellationFlag&)> firstEnd;
    };
    const std::vector<Case> cases{
        {"result",
         [this](const std::string& root, const CancellationFlag&) {
             return resultFor(root);
         }},
        {"cancellation",
         [](const std::string& root, const CancellationFlag& flag) {
             flag.check();
             ScanResult unfinished;
             unfinished.rootPath = root;
             return unfinished;
         }},
        {"failure",
         [](const std::string&, const CancellationFlag&) -> ScanResult {
             throw AmbertroveError("The disk went away.");
         }},
    };
    // Every iteration builds a new model and resets it at the end, so the signal connection and
    // spy below belong to that iteration only.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        results["/second"] = test::sampleScan("/second");
        // Each job reports one progress whose file count names the job (1 for "/first", 2 for
        // "/second"); only the first job takes the case's ending.
        script = [&](const std::string& root, const CancellationFlag& flag, const ScanNavigation*,
                     const DiskScanner::ProgressCallback& report) {
            ScanProgress progress;
            progress.path = root + "/file";
            progress.files = root == "/first" ? 1 : 2;
            report(progress);
            if (root == "/first")
                return c.firstEnd(root, flag);
            return resultFor(root);
        };
        AppModel& m = makeModel();
        std::vector<std::int64_t> shownProgress;
        // Records the shown file count on every progressChanged, or -1 when the progress has been
        // cleared.
        QObject::connect(&m, &AppModel::progressChanged,
                         [&] { shownProgress.push_back(m.scanProgress() ? m.scanProgress()->files : -1); });
        QSignalSpy messages(&m, &AppModel::messagesChanged);

        m.startScan("/first", false);
        m.startScan("/second", false);
        ASSERT_EQ(runner->pending(), 2u);
        // Running a job removes it from the queue, so afterwards the second job is at index 0 as
        // well.
        runScan(0); // the first, superseded
        // Whether the first job returns, stops on its cancelled flag or throws, nothing changes:
        // no progress, no scan, still scanning, no messages.
        EXPECT_TRUE(shownProgress.empty());
        EXPECT_EQ(m.scan(), nullptr);
        EXPECT_TRUE(m.scanning());
        EXPECT_EQ(m.notice(), std::nullopt);
        EXPECT_EQ(m.error(), std::nullopt);
        EXPECT_EQ(messages.count(), 0);

        runScan(0);
        // 2 is the second job's progress; -1 is the clearing of progress when its result was
        // installed.
        EXPECT_EQ(shownProgress, (std::vector<std::int64_t>{2, -1}));
        ASSERT_NE(m.scan(), nullptr);
        EXPECT_EQ(m.scan()->rootPath, "/second");
        EXPECT_FALSE(m.scanning());
        EXPECT_EQ(m.notice(), "Scan complete — 1.5 seconds.");
        // Only the completed "/second" enters the recent list; the superseded "/first" never does.
        EXPECT_EQ(m.recent(), (std::vector<std::string>{"/second"}));
        // Destroys the model while `shownProgress` and `messages` are still alive, since the
        // connected lambda refers to them.
        model.reset();
    }
}

TEST_F(ScanJobTest, CancelScanTellsWhetherThePreviousResultIsStillShown) {
    AppModel& m = makeModel();
    // `startScan` with true sets the duplicate hand-off as well; cancelling must clear it.
    m.setDuplicateAfterScan(true);
    m.startScan("/r", true);
    const auto flag = m.scanCancellation();
    m.cancelScan();
    EXPECT_TRUE(flag->isCancelled());
    EXPECT_FALSE(m.scanning());
    EXPECT_FALSE(m.duplicateAfterScan());
    // No scan was ever installed, so the notice asks for a new location.
    EXPECT_EQ(m.notice(), kCancelledWithoutScan);
    // The cancelled job's result is dropped.
    runScan();
    EXPECT_EQ(m.scan(), nullptr);
    EXPECT_EQ(m.notice(), kCancelledWithoutScan);

    m.startScan("/r", false);
    runScan();
    const ScanResultPtr previous = m.scan();
    ASSERT_NE(previous, nullptr);
    // This time a completed scan is shown, so cancelling picks the other notice, and the later
    // delivery of the cancelled job leaves that scan in place.
    m.startScan("/r", false);
    m.cancelScan();
    EXPECT_EQ(m.notice(), kCancelledWithScan);
    runScan();
    EXPECT_EQ(m.scan(), previous);
    EXPECT_EQ(m.notice(), kCancelledWithScan);
}

// The job throws CancellationError without `cancelScan` being called; because the job is still
// current, the model handles the end as a cancellation and reports it.
TEST_F(ScanJobTest, AJobThatStopsOnItsOwnCancellationReportsItWhenItIsStillCurrent) {
    script = [](const std::string&, const CancellationFlag&, const ScanNavigation*,
                const DiskScanner::ProgressCallback&) -> ScanResult {
        throw CancellationError();
    };
    AppModel& m = makeModel();
    m.startScan("/r", true);
    runScan();
    EXPECT_FALSE(m.scanning());
    EXPECT_FALSE(m.duplicateAfterScan());
    EXPECT_EQ(m.notice(), kCancelledWithoutScan);
}

// A failed scan that was started for duplicates: the error joins the root path with the
// exception's message, the hand-off is cleared and the earlier result stays installed.
TEST_F(ScanJobTest, AFailedScanShowsTheErrorAndKeepsThePreviousResult) {
    results["/r"] = test::sampleScan();
    AppModel& m = makeModel();
    m.startScan("/r", false);
    runScan();
    const ScanResultPtr previous = m.scan();
    script = [](const std::string&, const CancellationFlag&, const ScanNavigation*,
                const DiskScanner::ProgressCallback&) -> ScanResult {
        throw AmbertroveError("The folder “r” could not be read.");
    };
    m.startScan("/r", true);
    runScan();
    EXPECT_FALSE(m.scanning());
    EXPECT_FALSE(m.duplicateAfterScan());
    EXPECT_EQ(m.error(), "Ambertrove could not scan “/r”. The folder “r” could not be read.");
    EXPECT_EQ(m.scan(), previous);
}

TEST_F(ScanJobTest, ProgressArrivingAfterCancellationOrCompletionIsDropped) {
    // Holds on to the job's progress callback so it can be called after the job has ended.
    DiskScanner::ProgressCallback kept;
    script = [&](const std::string& root, const CancellationFlag&, const ScanNavigation*,
                 const DiskScanner::ProgressCallback& report) {
        kept = report;
        return resultFor(root);
    };
    AppModel& m = makeModel();
    QSignalSpy progress(&m, &AppModel::progressChanged);

    // After completion.
    m.startScan("/r", false);
    runScan();
    ASSERT_FALSE(m.scanning());
    // The stale report is queued and then flushed by `deliver`; it must neither set progress nor
    // emit progressChanged.
    kept(ScanProgress{});
    runner->deliver();
    EXPECT_EQ(m.scanProgress(), nullptr);
    EXPECT_EQ(progress.count(), 0);

    // After cancellation, while the cancelled job still runs.
    m.startScan("/r", false);
    // Runs the job but holds back its delivery, so the model still counts it as running when
    // `cancelScan` is called.
    runner->runWithoutDelivering(0);
    m.cancelScan();
    kept(ScanProgress{});
    runner->deliver();
    EXPECT_EQ(m.scanProgress(), nullptr);
    EXPECT_EQ(progress.count(), 0);
}

// The scan waits for the cleanup's end (CleanupReviewTest plays that out); until then nothing of the scan
// changes, and the notice says it waits.
TEST_F(ScanJobTest, NothingStartsWhileCleaning) {
    AppModel& m = makeModel();
    // While cleaning, `startScan` only records the request and posts the waiting notice.
    m.setCleaning(true);
    const auto flag = m.scanCancellation();
    QSignalSpy scanSignals(&m, &AppModel::scanChanged);
    QSignalSpy messages(&m, &AppModel::messagesChanged);
    m.startScan("/r", false);
    EXPECT_EQ(runner->startedCount(), 0u);
    EXPECT_FALSE(m.scanning());
    // The scan flag is not replaced, so any job waiting on the current flag is left undisturbed.
    EXPECT_EQ(m.scanCancellation(), flag);
    EXPECT_EQ(scanSignals.count(), 0);
    // Exactly one messagesChanged, for the waiting notice, which names the root by its last
    // component "r".
    EXPECT_EQ(messages.count(), 1);
    EXPECT_EQ(m.notice().value_or(QString()).toStdString(), "The scan of “r” starts when the cleanup ends.");
}

TEST_F(ScanJobTest, TheCompletionNoticeGivesTheSecondsOrTheSkippedPaths) {
    struct Case {
        double duration;
        std::int64_t skipped;
        QString notice;
    };
    // Cases: with nothing skipped, the duration is shown to one decimal (12.34 gives 12.3, 0.04
    // gives 0.0); with any paths skipped, their count is shown in place of the duration.
    const std::vector<Case> cases{
        {12.34, 0, "Scan complete — 12.3 seconds."},
        {0.04, 0, "Scan complete — 0.0 seconds."},
        {12.34, 3, "Scan complete — 3 paths skipped."},
        {1.0, 1, "Scan complete — 1 paths skipped."},
    };
    AppModel& m = makeModel();
    // `results` is set before each start, so each run installs a result that carries that case's
    // duration and skip count.
    for (const Case& c : cases) {
        ScanResult result = test::sampleScan();
        result.duration = c.duration;
        result.skippedCount = c.skipped;
        results["/r"] = result;
        m.startScan("/r", false);
        runScan();
        EXPECT_EQ(m.notice(), c.notice);
    }
}

TEST_F(ScanJobTest, RecentFoldersPutTheScanFirstWithoutRepeatsAndKeepSix) {
    const std::vector<std::string> seven{"/1", "/2", "/3", "/4", "/5", "/6", "/7"};
    // Seven recent folders are written to the standard store before the model is built, so it
    // starts with them.
    standard->setValue(AppModel::kRecentFoldersKey, seven);
    AppModel& m = makeModel();
    m.startScan("/3", false);
    runScan();
    // "/3" moves to the front with no repeat, and the list is cut to six, which drops "/7".
    const std::vector<std::string> expected{"/3", "/1", "/2", "/4", "/5", "/6"};
    EXPECT_EQ(m.recent(), expected);
    // The trimmed list is written back to the store as well.
    EXPECT_EQ(standard->value(AppModel::kRecentFoldersKey), PreferenceValue(expected));

    // A new folder is put first, and the sixth entry ("/6") falls off.
    m.startScan("/8", false);
    runScan();
    EXPECT_EQ(m.recent(), (std::vector<std::string>{"/8", "/3", "/1", "/2", "/4", "/5"}));
}

TEST_F(ScanJobTest, TheCompletedScanIsInstalledOnItsRootWithItsPresentation) {
    results["/r"] = test::sampleScan();
    AppModel& m = makeModel();
    // Comparison state set before the scan, to check that installing a fresh scan clears all of
    // it.
    m.setChanges({SnapshotChange{}});
    m.setComparisonTitle(QStringLiteral("Before"));
    m.setComparisonRoot("/r");
    m.startScan("/r", false);
    runScan();
    ASSERT_NE(m.scan(), nullptr);
    // The expected presentation is recomputed from the installed scan with default arguments and
    // compared field by field.
    const ScanPresentation expected = ScanPresentation::make(*m.scan());
    EXPECT_EQ(m.focusPath(), "/r");
    EXPECT_EQ(m.selection(), std::nullopt);
    EXPECT_EQ(m.navigation().current, "/r");
    EXPECT_TRUE(m.navigation().back.empty());
    EXPECT_EQ(m.typeTotals(), expected.types);
    EXPECT_EQ(m.quickWins(), expected.quickWins);
    EXPECT_EQ(m.folderTypes(), expected.folderTypes);
    EXPECT_FALSE(m.folderTypes().empty());
    EXPECT_FALSE(m.isHistorical());
    EXPECT_TRUE(m.changes().empty());
    EXPECT_EQ(m.comparisonTitle(), std::nullopt);
    EXPECT_EQ(m.comparisonRoot(), std::nullopt);
    EXPECT_EQ(m.scanProgress(), nullptr);
    // Nothing else was started: the root's folder totals come with the scan.
    EXPECT_EQ(runner->pending(), 0u);
}

// A real scan: its totals and quick wins are found once, from the whole walked scan while the scanner
// makes its path index, and equal those of the finished scan; cancelled meanwhile, the scan ends cancelled.
TEST_F(ScanJobTest, TheRealScansPresentationIsFoundOnceFromTheWholeWalkedScan) {
    // A real temporary tree walked by the real DiskScanner, not the scripted one.
    test::TempDir dir;
    const std::string root = dir.makeDir("r");
    // Sixty files with sizes 100 to 159, spread over d0–d3 and sub0–sub2 by i%4 and i%3,
    // alternating between .txt and .png.
    for (int i = 0; i < 60; ++i)
        dir.makeFileOfSize("r/d" + std::to_string(i % 4) + "/sub" + std::to_string(i % 3) + "/f" +
                               std::to_string(i) + (i % 2 ? ".txt" : ".png"),
                           100 + i);
    // Two more top-level folders, node_modules and Downloads, so r has six direct subfolders in
    // all.
    dir.makeFileOfSize("r/node_modules/pkg/index.js", 4000);
    dir.makeFileOfSize("r/Downloads/big.iso", 9000);
    // The tree is scanned twice: once to completion, and once with `cancelScan` called from inside
    // the presentation step.
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled while presenting" : "completed");
        int walkedCalls = 0;
        int presentations = 0;
        std::size_t presentedNodes = 0;
        // Wraps the real scanner to count its walked callbacks while still forwarding each one to
        // the model's callback.
        services.scan = [&](const std::string& path, const CancellationFlag& cancellation,
                            const ScanNavigation* navigation, const DiskScanner::ProgressCallback& progress,
                            const DiskScanner::WalkedCallback& walked) {
            return DiskScanner().scan(path, cancellation, navigation, progress, [&](const ScanResult& whole) {
                ++walkedCalls;
                walked(whole);
            });
        };
        // Counts presentations and records the node count of the scan it was given; in the
        // cancelled run it cancels the scan here and passes the token on to `make`.
        services.presentation = [&](const ScanResult& scan, const TaskCancellation& cancellation) {
            ++presentations;
            presentedNodes = scan.nodes.size();
            if (cancelled)
                model->cancelScan();
            return ScanPresentation::make(scan, {}, cancellation);
        };
        AppModel& m = makeModel();
        m.startScan(root, false);
        runScan();
        // In both runs the walk is reported once and the presentation is made once, so the
        // presentation is not recomputed after the walk.
        EXPECT_EQ(walkedCalls, 1);
        EXPECT_EQ(presentations, 1);
        EXPECT_FALSE(m.scanning());
        // Cancelled during presentation with no earlier scan, so nothing is installed and the
        // no-scan notice is shown.
        if (cancelled) {
            EXPECT_EQ(m.scan(), nullptr);
            EXPECT_EQ(m.notice(), kCancelledWithoutScan);
            continue;
        }
        ASSERT_NE(m.scan(), nullptr);
        // The presentation saw as many nodes as the installed scan holds.
        EXPECT_EQ(presentedNodes, m.scan()->nodes.size());
        const ScanPresentation expected = ScanPresentation::make(*m.scan());
        EXPECT_EQ(m.typeTotals(), expected.types);
        EXPECT_EQ(m.quickWins(), expected.quickWins);
        EXPECT_EQ(m.folderTypes(), expected.folderTypes);
        EXPECT_EQ(m.uniqueQuickWinBytes(), expected.uniqueQuickWinBytes);
        EXPECT_EQ(m.folderTypes().size(), 6u);
        EXPECT_GT(m.uniqueQuickWinBytes(), 0);
    }
}

TEST_F(ScanJobTest, AScanStartedForDuplicatesHandsOverToTheDuplicateSearchWhenItCompletes) {
    AppModel& m = makeModel();
    std::vector<std::optional<std::string>> searches;
    // Replaces the model's duplicate search with a recorder of the scopes it is given.
    ScanTestPeer::setFindDuplicates(
        m, [&](const std::optional<std::string>& scope) { searches.push_back(scope); });
    m.startScan("/r", true);
    // The section switches to duplicates as soon as the scan starts.
    EXPECT_EQ(m.section(), AppSection::duplicates);
    EXPECT_TRUE(m.duplicateAfterScan());
    // Moving away while the job waits shows that completion switches the section back.
    m.setSection(AppSection::explore);
    runScan();
    EXPECT_FALSE(m.duplicateAfterScan());
    EXPECT_EQ(m.section(), AppSection::duplicates);
    // One search, with no scope.
    EXPECT_EQ(searches, (std::vector<std::optional<std::string>>{std::nullopt}));

    // Without it, nothing follows.
    m.startScan("/r", false);
    runScan();
    EXPECT_EQ(searches.size(), 1u);
}

TEST_F(ScanJobTest, RefreshScansTheShownRootAgainAndDoesNothingWithoutAScan) {
    AppModel& m = makeModel();
    m.refresh();
    // With no scan shown, `refresh` starts nothing.
    EXPECT_EQ(runner->startedCount(), 0u);
    m.startScan("/r", false);
    runScan();
    m.refresh();
    EXPECT_TRUE(m.scanning());
    runScan();
    // `scanned` records each root passed to the scanner, so the refresh scanned "/r" a second
    // time.
    EXPECT_EQ(scanned, (std::vector<std::string>{"/r", "/r"}));
}

TEST_F(ScanJobTest, ChooseFolderActsOnTheChosenFolder) {
    results["/r"] = test::sampleScan();
    AppModel& m = makeModel();
    std::vector<std::optional<std::string>> searches;
    ScanTestPeer::setFindDuplicates(
        m, [&](const std::optional<std::string>& scope) { searches.push_back(scope); });
    const QString notInScan =
        QStringLiteral("This folder isn’t in the current scan — use Scan Entire Computer or Scan Folder.");

    // Cancelled: nothing happens.
    platform->answer = std::nullopt;
    m.chooseFolder(false, true);
    EXPECT_EQ(runner->startedCount(), 0u);

    // Duplicates with no scan shown.
    platform->answer = "/anything";
    // Duplicates are asked for with no scan shown, so the notice is set and no search runs.
    m.chooseFolder(true, false);
    EXPECT_EQ(m.notice(), notInScan);
    EXPECT_TRUE(searches.empty());

    // A new scan, never followed by duplicates.
    platform->answer = "/r";
    // Asking for a new scan with the duplicates flag set still gives a plain scan: no hand-off,
    // section explore.
    m.chooseFolder(true, true);
    EXPECT_TRUE(m.scanning());
    EXPECT_FALSE(m.duplicateAfterScan());
    EXPECT_EQ(m.section(), AppSection::explore);
    runScan();

    // Duplicates of a folder of the scan, in another form of its path.
    platform->answer = "/r/x/./y";
    m.chooseFolder(true, false);
    EXPECT_EQ(searches, (std::vector<std::optional<std::string>>{"/r/x/y"}));
    // A file of the scan is not accepted as a duplicate scope; the notice is set again and no
    // second search runs.
    platform->answer = "/r/a.txt";
    m.setNotice(std::nullopt);
    m.chooseFolder(true, false);
    EXPECT_EQ(m.notice(), notInScan);
    EXPECT_EQ(searches.size(), 1u);

    // Open a folder of the scan.
    platform->answer = "/r/z";
    m.setSection(AppSection::cleanup);
    // Opening a folder of the scan moves to explore and focuses it without starting a job; the
    // started count is still the one from the new scan.
    m.chooseFolder(false, false);
    EXPECT_EQ(m.section(), AppSection::explore);
    EXPECT_EQ(m.focusPath(), "/r/z");
    EXPECT_EQ(runner->startedCount(), 1u);

    // One prompt per dialog above, in the order the calls were made.
    const std::vector<QString> prompts{"Scan folder",     "Find duplicates", "Scan folder",
                                       "Find duplicates", "Find duplicates", "Open folder"};
    EXPECT_EQ(platform->prompts, prompts);
    EXPECT_EQ(platform->messages.front(), "Scan a folder or mounted drive.");
    EXPECT_EQ(platform->messages.back(), "Open a folder from the current scan.");

    // Each dialog opens in the home folder, or in the folder in view when it acts on the scan; never in
    // the process's working folder.
    m.chooseFolder(false, false);
    m.chooseFolder(false, true);
    m.exportCSV({"/r/a.txt"});
    // Traced: the first three dialogs open in kHome (no scan is shown, or a new scan is asked
    // for); the dialogs at 465, 469 and 476 open in "/r", the focus then; the next opens in
    // "/r/z", the focus after 476; the new-scan dialog and the CSV save dialog open in kHome.
    const std::vector<std::string> starts{test::kHome, test::kHome, test::kHome, "/r",       "/r",
                                          "/r",        "/r/z",      test::kHome, test::kHome};
    EXPECT_EQ(platform->starts, starts);
}

TEST_F(ScanJobTest, DisplayNameTitlesHomeTheWholeDiskAndOtherNodesByName) {
    AppModel& m = makeModel();
    struct Case {
        std::string path;
        QString title;
    };
    // Cases: kHome, with or without the data root in front, is titled "Home"; "/" and the data
    // root alone are titled "Computer"; any other path is titled by its last component.
    const std::vector<Case> cases{
        {test::kHome, "Home"},
        {std::string(ScanPaths::dataRoot) + test::kHome, "Home"},
        {"/", "Computer"},
        {std::string(ScanPaths::dataRoot), "Computer"},
        {"/home/user/Documents", "Documents"},
        {"/home/username", "username"},
    };
    for (const Case& c : cases) {
        // Only the path is set; the title is expected to come from it alone.
        DiskNode node;
        node.path = c.path;
        EXPECT_EQ(m.displayName(node), c.title) << c.path;
    }
}

// A settings file and its writer's lock file may lie inside the folder a scan reads: the settings changed
// during a scan are written when it ends, however it ends, each with its last value, and none is lost.
TEST_F(ScanJobTest, SettingsChangedDuringAScanAreWrittenWhenItEndsAndNoneIsLost) {
    // The three ways a scan can end; in controllerGone the model is destroyed while the scan is
    // still pending.
    enum class End { finished, cancelled, controllerGone };
    for (const End end : {End::finished, End::cancelled, End::controllerGone}) {
        SCOPED_TRACE(int(end));
        // Fresh stores each iteration, created before `makeModel` so the new model uses them.
        standard = std::make_shared<MemoryPreferenceStore>();
        preferences = std::make_shared<MemoryPreferenceStore>();
        AppModel& m = makeModel();
        // Before a scan a setting is written at once.
        m.setDark(true);
        EXPECT_EQ(standard->value(AppModel::kDarkAppearanceKey), PreferenceValue(true));
        // Reads from the other store, where the cleanup, snapshot and backup settings are kept.
        const auto before = [&](const char* key) {
            return preferences->value(key);
        };
        const auto backupBefore = before(AppModel::kBackupBeforeCleanupKey);
        const auto snapshotsBefore = before(AppModel::kSnapshotsEnabledKey);

        // From here until the scan ends, setters update the model but hold back their writes.
        m.startScan("/r", false);
        ASSERT_TRUE(m.scanning());
        m.setDark(false);
        // The theme is set twice, so the six setter calls cover five keys and only the last theme
        // is kept.
        m.setTheme(AppTheme::sage);
        m.setTheme(AppTheme::slate);
        m.setBackupBeforeCleanup(false);
        m.setSnapshotsEnabled(true);
        m.setLastBackupParent("/media/backups");
        // Nothing reaches the stores while the scan runs; the controller already shows the new values.
        EXPECT_EQ(standard->value(AppModel::kDarkAppearanceKey), PreferenceValue(true));
        EXPECT_EQ(standard->value(AppModel::kColorThemeKey), std::nullopt);
        EXPECT_EQ(before(AppModel::kBackupBeforeCleanupKey), backupBefore);
        EXPECT_EQ(before(AppModel::kSnapshotsEnabledKey), snapshotsBefore);
        // The backup parent still has its stored value, an empty string, while the scan runs.
        EXPECT_EQ(before(AppModel::kLastBackupParentKey), PreferenceValue(std::string()));
        EXPECT_EQ(m.pendingSettingCount(), 5u) << "one per key, the last value";
        EXPECT_EQ(m.theme(), AppTheme::slate);
        EXPECT_FALSE(m.dark());

        // However the scan ends, all five held settings are written with their last values.
        switch (end) {
        case End::finished:
            runScan();
            EXPECT_FALSE(m.scanning());
            break;
        case End::cancelled:
            m.cancelScan();
            EXPECT_FALSE(m.scanning());
            break;
        case End::controllerGone:
            // Destroying the controller mid-scan still writes the held settings.
            model.reset();
            break;
        }
        EXPECT_EQ(standard->value(AppModel::kDarkAppearanceKey), PreferenceValue(false));
        EXPECT_EQ(standard->value(AppModel::kColorThemeKey), PreferenceValue(std::string("Slate")));
        EXPECT_EQ(before(AppModel::kBackupBeforeCleanupKey), PreferenceValue(false));
        EXPECT_EQ(before(AppModel::kSnapshotsEnabledKey), PreferenceValue(true));
        EXPECT_EQ(before(AppModel::kLastBackupParentKey), PreferenceValue(std::string("/media/backups")));
        // The model is only null in the controllerGone case, which has nothing left to check.
        if (model) {
            EXPECT_EQ(model->pendingSettingCount(), 0u);
            // After the scan a setting is written at once again.
            model->setDark(true);
            EXPECT_EQ(standard->value(AppModel::kDarkAppearanceKey), PreferenceValue(true));
            model.reset();
        }
        runner = nullptr;
    }
}

} // namespace
} // namespace ambertrove
