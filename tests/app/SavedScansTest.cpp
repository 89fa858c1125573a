/*
 * Tests how the application model saves, compares, opens and deletes saved scans, exports a CSV or
 * the scan's JSON through a save panel, and lists the system's local snapshots. Each test builds
 * an AppModel with start(), after replacing any fixture service it wants to fail or count, and a
 * RecordingPlatform holds each save panel's callback until the test answers it. Work goes to a
 * queued runner, so a test picks when a job runs (run, run(i) by queue position,
 * runWithoutDelivering then deliver), and settle() lets results posted back to the state thread
 * arrive. Most tests turn on the saved-scan slot, snapshotBusy, which admits one saved-scan job at
 * a time and is also refused while a scan or cleanup runs.
 */
#include "QueueFixture.hpp"

#include "analysis/CSVExport.hpp"
#include "base/AmbertroveError.hpp"
#include "model/ScanJson.hpp"
#include "platform/AtomicFile.hpp"
#include "support/Checks.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace ambertrove {
namespace {

using test::QueueFixture;

// Records every save panel and keeps its answer for the test to give.
class RecordingPlatform final : public PlatformServices {
public:
    // Folder panels answer at once with no choice, and copying, preview and reveal do nothing, so
    // only the save panel waits for the test.
    void chooseFolder(const std::string&, PathChosen done) override { done(std::nullopt); }
    void chooseBackupFolder(const std::string&, PathChosen done) override { done(std::nullopt); }
    void copyText(const QString&) override {}
    void preview(const std::string&) override {}
    void reveal(const std::string&) override {}
    // The callback is kept, not called; a second panel opened before the first is answered
    // replaces the kept callback.
    void chooseSaveFile(const QString& suggestedName, const std::string&, PathChosen done) override {
        suggested.push_back(suggestedName);
        pending = std::move(done);
    }
    // The callback is moved out and pending cleared before it is called, so a callback that opens
    // another panel keeps the new one instead of having it wiped afterwards.
    void answer(std::optional<std::string> path) {
        PathChosen done = std::move(pending);
        pending = nullptr;
        done(std::move(path));
    }

    // Every suggested name in order; an empty list shows that no panel was opened.
    QStringList suggested;
    PathChosen pending;
};

// 2024-03-01 12:00 UTC and a day, an hour and a half later.
const Date kFirstSave = Date::fromUnixSeconds(1'709'294'400);
const Date kSecondSave = Date::fromUnixSeconds(1'709'294'400 + 86'400 + 5'400);

class SavedScansTest : public QueueFixture {
protected:
    // The tree holds a 5000-byte file and a 100-byte file in a subfolder, and the platform is made
    // once per test, so it outlives each controller that start() builds and still receives answers
    // after model.reset().
    SavedScansTest() {
        folder.makeFileOfSize("home/tree/a.bin", 5000);
        folder.makeFileOfSize("home/tree/sub/x.log", 100);
        environmentPlatform = std::make_shared<RecordingPlatform>();
    }

    // A controller with a store whose records are dated kFirstSave, kSecondSave, ... in turn.
    AppModel& start() {
        // The date source counts calls through a shared_ptr, so every copy of the store, such as
        // the one saved() makes, counts together: the first save is dated kFirstSave, the second
        // and any later one kSecondSave, because the post-increment compares 0, then 1, 2, and so
        // on, with zero.
        AppEnvironment env = environment();
        auto saves = std::make_shared<int>(0);
        env.store = SnapshotStore(snapshotDirectory(), SnapshotStore::Sources{&Uuid::random, [saves] {
                                                                                  return (*saves)++ == 0
                                                                                             ? kFirstSave
                                                                                             : kSecondSave;
                                                                              }});
        env.platform = environmentPlatform;
        // Assigning here destroys any controller an earlier start() made, which tests that loop
        // over cases rely on.
        model = std::make_unique<AppModel>(std::move(env));
        return *model;
    }
    // A controller already showing a fresh scan of home/tree, with no job queued.
    AppModel& startShowing() {
        AppModel& m = start();
        m.setScan(scanOf("tree"));
        return m;
    }
    // Saves `scan` straight into the store, as an earlier session did.
    SnapshotRecord saved(const ScanResult& scan, const std::string& title = "tree") {
        // The save goes straight through a copy of the model's store rather than a model job, so
        // the runner's counts stay at zero and no busy flag is set.
        SnapshotStore store = model->store();
        return store.save(scan, title);
    }

    // Shared with every controller as env.platform; tests read its suggested names and answer its
    // pending panel.
    std::shared_ptr<RecordingPlatform> environmentPlatform;
};

// ---- The slot ----

TEST_F(SavedScansTest, SavedScanJobsAreRefusedWhileTheSlotIsBusyOrAScanOrCleanupRuns) {
    // Each case names a setter that marks one kind of busy work, called through a pointer to
    // member.
    struct Case {
        const char* name;
        void (AppModel::*set)(bool);
    };
    const Case cases[] = {
        {"saved-scan job", &AppModel::setSnapshotBusy},
        {"scan", &AppModel::setScanning},
        {"cleanup", &AppModel::setCleaning},
    };
    // Each case starts over with a record, a before snapshot and a duplicate report in place, so a
    // refused call that did anything would show as a queued job, a new status, a dropped report, a
    // cancelled scan, an error or a notice.
    for (const Case& c : cases) {
        AppModel& m = startShowing();
        m.setSnapshotsEnabled(true);
        const SnapshotRecord record = saved(*m.scan());
        m.setBeforeSnapshot(record);
        const auto report = std::make_shared<const DuplicateReport>();
        m.setDuplicateReport(report);
        (m.*c.set)(true);
        const QString status = m.snapshotStatus();

        // All four saved-scan calls are made while busy; the checks below require that none of
        // them takes effect.
        m.saveSnapshot();
        m.compareSnapshot(record);
        m.openSnapshot(record);
        m.compareSavedSnapshots(record);
        EXPECT_EQ(runner->startedCount(), 0u) << c.name;
        EXPECT_EQ(m.snapshotStatus(), status) << c.name;
        EXPECT_EQ(m.duplicateReport(), report) << c.name;
        EXPECT_FALSE(m.scanCancellation()->isCancelled()) << c.name;
        EXPECT_EQ(m.error(), std::nullopt) << c.name;
        EXPECT_EQ(m.notice(), std::nullopt) << c.name;
    }
}

// A refresh while busy leaves the list empty even after settle, and a deletion while busy leaves
// the scan file on disk.
TEST_F(SavedScansTest, RefreshAndDeleteWaitWhileTheSlotIsBusy) {
    AppModel& m = startShowing();
    const SnapshotRecord record = saved(*m.scan());
    m.setSnapshotBusy(true);
    m.refreshSnapshots();
    EXPECT_TRUE(m.snapshots().empty());
    settle();
    EXPECT_TRUE(m.snapshots().empty());
    m.setSnapshotBusy(false);
    m.refreshSnapshots();
    settle();
    ASSERT_EQ(m.snapshots().size(), 1u);
    m.setSnapshotBusy(true);
    m.deleteSnapshot(record);
    settle();
    EXPECT_TRUE(test::exists(m.store().scanPath(record)));
}

TEST_F(SavedScansTest, AFailedCatalogReadIsNamedAsTheSavedScans) {
    // The catalog read fails; the model shows the failure with "Saved scans: " in front of the
    // exception's message.
    services.snapshotCatalog = [](const SnapshotStore&) -> SnapshotCatalog {
        throw AmbertroveError("The folder could not be listed.");
    };
    AppModel& m = start();
    // Clears the error first, so the one checked comes only from the refresh.
    m.setError(std::nullopt);
    m.refreshSnapshots();
    settle();
    EXPECT_EQ(m.error(), QStringLiteral("Saved scans: The folder could not be listed."));
}

// ---- Saving ----

TEST_F(SavedScansTest, SavingWithSnapshotsOffOrWithoutAScanDoesNothing) {
    // The first save has no scan to store, the second has snapshots turned off; neither queues a
    // job or touches the slot, the status or the notice.
    AppModel& m = start();
    m.setSnapshotsEnabled(true);
    m.saveSnapshot();
    m.setScan(scanOf("tree"));
    m.setSnapshotsEnabled(false);
    m.saveSnapshot();
    EXPECT_EQ(runner->startedCount(), 0u);
    EXPECT_FALSE(m.snapshotBusy());
    EXPECT_EQ(m.snapshotStatus(), QString());
    EXPECT_EQ(m.notice(), std::nullopt);
}

TEST_F(SavedScansTest, SavingStoresTheScanUnderItsRootNameAndReadsTheCatalog) {
    AppModel& m = startShowing();
    m.setSnapshotsEnabled(true);
    // Saving takes the slot, shows its status, blocks cleaning and queues one long job; the
    // record's title is the scan root's name, here "tree".
    m.saveSnapshot();
    EXPECT_TRUE(m.snapshotBusy());
    EXPECT_EQ(m.snapshotStatus(), QStringLiteral("Saving snapshot…"));
    EXPECT_FALSE(m.canClean());
    ASSERT_EQ(runner->pending(), 1u);
    EXPECT_EQ(runner->kind(0), JobKind::longJob);
    runner->run();
    // The slot is held until the catalog, read on the state thread, shows the new scan.
    EXPECT_TRUE(m.snapshotBusy());
    // Delivers the catalog read, which lists the new record, posts the notice and frees the slot.
    settle();

    ASSERT_EQ(m.snapshots().size(), 1u);
    EXPECT_EQ(m.snapshots()[0].title, "tree");
    EXPECT_EQ(m.snapshots()[0].rootPath, m.scan()->rootPath);
    EXPECT_EQ(m.notice(), QStringLiteral("Snapshot saved."));
    EXPECT_FALSE(m.snapshotBusy());
    EXPECT_EQ(m.snapshotStatus(), QString());
}

TEST_F(SavedScansTest, AScanWithoutARootIsSavedAsScanAndAFailureIsShown) {
    // Collects the title of each save attempt; the shared_ptr lets the service's copy of the
    // lambda and the test see one vector.
    auto titles = std::make_shared<std::vector<std::string>>();
    services.saveSnapshot = [titles](SnapshotStore&, const ScanResult&,
                                     const std::string& title) -> SnapshotRecord {
        titles->push_back(title);
        throw AmbertroveError("The disk is full.");
    };
    AppModel& m = start();
    // A scan with a root path but no nodes; its title falls back to "Scan", and the thrown message
    // becomes the error with no notice.
    auto empty = std::make_shared<ScanResult>();
    empty->rootPath = inHome("gone");
    m.setScan(empty);
    m.setSnapshotsEnabled(true);
    m.saveSnapshot();
    runner->run();
    EXPECT_EQ(*titles, std::vector<std::string>{"Scan"});
    EXPECT_EQ(m.error(), QStringLiteral("The disk is full."));
    EXPECT_EQ(m.notice(), std::nullopt);
    EXPECT_FALSE(m.snapshotBusy());
}

TEST_F(SavedScansTest, AJobWhoseGenerationIsGoneChangesNothing) {
    services.saveSnapshot = [](SnapshotStore&, const ScanResult&, const std::string&) -> SnapshotRecord {
        throw AmbertroveError("The disk is full.");
    };
    AppModel& m = startShowing();
    m.setSnapshotsEnabled(true);
    m.saveSnapshot();
    // The failing job runs but its result is held back; the scan start below frees the slot, so
    // the later delivery belongs to a gone generation and is dropped, leaving no error.
    runner->runWithoutDelivering();
    // A scan start takes the slot back.
    m.startScan(inHome("tree"), false);
    EXPECT_FALSE(m.snapshotBusy());
    runner->deliver();
    EXPECT_EQ(m.error(), std::nullopt);
    EXPECT_FALSE(m.snapshotBusy());
    EXPECT_EQ(m.snapshotStatus(), QString());
}

// ---- Comparing with the current scan ----

TEST_F(SavedScansTest, ComparingWithoutAScanNamesTheRootToScan) {
    AppModel& m = start();
    SnapshotRecord record;
    record.rootPath = "/home/user/Projects";
    // With no current scan the model refuses at once, naming the record's root in the error and
    // queueing nothing.
    m.compareSnapshot(record);
    EXPECT_EQ(m.error(), QStringLiteral("Scan /home/user/Projects first, then compare."));
    EXPECT_EQ(runner->startedCount(), 0u);
    EXPECT_FALSE(m.snapshotBusy());
}

TEST_F(SavedScansTest, ComparingWithTheCurrentScanListsTheChangesUnderADatedTitle) {
    AppModel& m = start();
    m.setScan(scanOf("tree"));
    // The record is saved from the first scan; a 70000-byte file is then added and the tree
    // rescanned, so the comparison must report it as Added.
    const SnapshotRecord record = saved(*m.scan());
    folder.makeFileOfSize("home/tree/new.bin", 70000);
    m.setScan(scanOf("tree"));

    m.compareSnapshot(record);
    EXPECT_EQ(m.snapshotStatus(), QStringLiteral("Comparing snapshots…"));
    runner->run();
    EXPECT_FALSE(m.changes().empty());
    EXPECT_TRUE(std::any_of(m.changes().begin(), m.changes().end(), [&](const SnapshotChange& change) {
        return change.path == inHome("tree/new.bin") && change.status == "Added";
    }));
    // Against the current scan the title uses the record's date, kFirstSave from the store, in
    // long form, and the root is the current scan's.
    EXPECT_EQ(m.comparisonTitle(), QStringLiteral("Mar 1, 2024, 12:00 PM → current scan"));
    EXPECT_EQ(m.comparisonRoot(), m.scan()->rootPath);
    EXPECT_FALSE(m.snapshotBusy());
    EXPECT_EQ(m.snapshotStatus(), QString());
}

TEST_F(SavedScansTest, AComparisonOfDifferentRootsShowsTheCoresRefusal) {
    AppModel& m = start();
    // The record's root is tree/sub while the scan's is tree; the comparison fails with a
    // non-empty error and no changes, and the slot is freed.
    const SnapshotRecord record = saved(*scanOf("tree/sub"));
    m.setScan(scanOf("tree"));
    m.compareSnapshot(record);
    runner->run();
    ASSERT_TRUE(m.error());
    EXPECT_FALSE(m.error()->isEmpty());
    EXPECT_TRUE(m.changes().empty());
    EXPECT_FALSE(m.snapshotBusy());
}

// ---- Comparing two saved scans ----

TEST_F(SavedScansTest, TheFirstChoiceIsTheEarlierScanAndTheSecondComparesBoth) {
    AppModel& m = start();
    // The counter dates the first record kFirstSave and the second kSecondSave, and only the
    // second holds new.bin.
    const SnapshotRecord first = saved(*scanOf("tree"));
    folder.makeFileOfSize("home/tree/new.bin", 70000);
    const SnapshotRecord second = saved(*scanOf("tree"));

    // The first choice is only remembered as the before snapshot; nothing runs.
    m.compareSavedSnapshots(first);
    EXPECT_EQ(m.beforeSnapshot(), first);
    EXPECT_EQ(runner->startedCount(), 0u);
    EXPECT_FALSE(m.snapshotBusy());

    // The second choice compares the two records; the title shows both dates in short numeric
    // form, and the root comes from the before record.
    m.compareSavedSnapshots(second);
    EXPECT_EQ(m.snapshotStatus(), QStringLiteral("Comparing snapshots…"));
    runner->run();
    EXPECT_EQ(m.comparisonTitle(), QStringLiteral("3/1/2024, 12:00 PM → 3/2/2024, 1:30 PM"));
    EXPECT_EQ(m.comparisonRoot(), first.rootPath);
    ASSERT_FALSE(m.changes().empty());
    EXPECT_EQ(m.changes()[0].status == "Added" || m.changes()[0].status == "Changed", true);
    // The before choice stays after a comparison, so each further choice compares with it rather
    // than starting over.
    EXPECT_EQ(m.beforeSnapshot(), first);
    EXPECT_FALSE(m.snapshotBusy());

    // The same record again compares it with itself.
    m.compareSavedSnapshots(first);
    runner->run();
    EXPECT_TRUE(m.changes().empty());
    EXPECT_EQ(m.comparisonTitle(), QStringLiteral("3/1/2024, 12:00 PM → 3/1/2024, 12:00 PM"));
}

// ---- Opening ----

TEST_F(SavedScansTest, OpeningShowsTheSavedScanAsHistoricalAndForgetsTheDuplicateSearch) {
    AppModel& m = start();
    const ScanResultPtr earlier = scanOf("tree");
    const SnapshotRecord record = saved(*earlier);
    folder.makeFileOfSize("home/tree/new.bin", 70000);
    m.setScan(scanOf("tree"));
    m.setSection(AppSection::snapshots);
    m.setActiveQuickWin(QuickWinKind::caches);
    m.setDuplicateReport(std::make_shared<const DuplicateReport>());
    m.setFindingDuplicates(true);
    m.setDuplicateAfterScan(true);
    m.setDuplicateScopePath(inHome("tree"));
    // The flags are kept before opening so the test can see that the opening cancelled the work
    // they belonged to.
    const std::shared_ptr<CancellationFlag> duplicateFlag = m.duplicateCancellation();
    const std::shared_ptr<CancellationFlag> scanFlag = m.scanCancellation();

    // Before the job runs, opening cancels the scan and the duplicate search and clears every
    // piece of duplicate state.
    m.openSnapshot(record);
    EXPECT_EQ(m.snapshotStatus(), QStringLiteral("Opening saved scan…"));
    EXPECT_TRUE(duplicateFlag->isCancelled());
    EXPECT_TRUE(scanFlag->isCancelled());
    EXPECT_EQ(m.duplicateReport(), nullptr);
    EXPECT_FALSE(m.findingDuplicates());
    EXPECT_FALSE(m.duplicateAfterScan());
    EXPECT_EQ(m.duplicateScopePath(), std::nullopt);

    // After the job the shown scan is the saved one (same id, no new.bin), marked historical so
    // cleaning is off, with the section back on explore and the quick win cleared.
    runner->run();
    ASSERT_TRUE(m.scan());
    EXPECT_EQ(m.scan()->id, earlier->id);
    EXPECT_FALSE(m.scan()->nodes.node(inHome("tree/new.bin")));
    EXPECT_TRUE(m.isHistorical());
    EXPECT_FALSE(m.canClean());
    EXPECT_EQ(m.section(), AppSection::explore);
    EXPECT_EQ(m.activeQuickWin(), std::nullopt);
    EXPECT_EQ(m.notice(), QStringLiteral("Viewing a saved snapshot. Rescan before staging cleanup."));
    EXPECT_FALSE(m.snapshotBusy());
    EXPECT_EQ(m.snapshotStatus(), QString());
}

TEST_F(SavedScansTest, AScanStartedDuringAnOpenDropsTheOpenedScan) {
    AppModel& m = start();
    const ScanResultPtr shown = scanOf("tree");
    const SnapshotRecord record = saved(*shown);
    m.setScan(shown);
    m.openSnapshot(record);
    // The scan start frees the slot and queues its own job, so the open is at position 0 and the
    // scan at position 1.
    m.startScan(inHome("tree"), false);
    EXPECT_FALSE(m.snapshotBusy());
    EXPECT_EQ(m.snapshotStatus(), QString());
    ASSERT_EQ(runner->pending(), 2u);
    // The open finishes after the scan started, so its result is dropped: the earlier scan stays
    // shown and is not historical.
    runner->run(0);
    EXPECT_EQ(m.scan(), shown);
    EXPECT_FALSE(m.isHistorical());
    EXPECT_EQ(m.notice(), std::nullopt);
    EXPECT_TRUE(m.scanning());
}

TEST_F(SavedScansTest, OpeningASavedScanDropsTheStagingThatRuns) {
    AppModel& m = start();
    const SnapshotRecord record = saved(*scanOf("tree"));
    m.setScan(scanOf("tree"));
    // The staging job is at position 0 and the open at 1; running the open first makes the staging
    // finish against a changed scan, which drops it with its own notice.
    m.stagePaths({inHome("tree/a.bin")}, "Untouched");
    m.openSnapshot(record);
    runner->run(1);
    ASSERT_TRUE(m.isHistorical());
    runner->run(0);
    EXPECT_EQ(m.notice(), QStringLiteral("Scan changed — stage these files again."));
    EXPECT_TRUE(m.queue().empty());
    EXPECT_FALSE(m.staging());
}

TEST_F(SavedScansTest, AScanStartCancelsTheStagingThatRuns) {
    AppModel& m = startShowing();
    // A scan start cancels the staging job at position 0, which then reports a cancellation notice
    // instead of the changed-scan one.
    m.stagePaths({inHome("tree/a.bin")}, "Untouched");
    m.startScan(inHome("tree"), false);
    runner->run(0);
    EXPECT_EQ(m.notice(), QStringLiteral("Staging cancelled."));
    EXPECT_TRUE(m.queue().empty());
    EXPECT_FALSE(m.staging());
}

TEST_F(SavedScansTest, AFailedOpenReadsTheCatalogAgainAndThenShowsTheLoadError) {
    // Counts every catalog read, so the test can see that a failed open reads the catalog once
    // more.
    auto catalogReads = std::make_shared<std::atomic<int>>(0);
    services.snapshotCatalog = [catalogReads](const SnapshotStore& store) {
        ++*catalogReads;
        return store.catalog();
    };
    AppModel& m = start();
    const SnapshotRecord record = saved(*scanOf("tree"));
    m.refreshSnapshots();
    settle();
    ASSERT_EQ(m.snapshots().size(), 1u);
    // Removes the record's scan file but keeps its record, so the catalog still lists it and
    // loading fails.
    ASSERT_EQ(::unlink(m.store().scanPath(record).c_str()), 0);
    const int readsBefore = *catalogReads;

    // The failed open reads the catalog again, which reports the record as unavailable, and the
    // error is the system's reason with a period; no scan is shown.
    m.openSnapshot(record);
    runner->run();
    settle();
    EXPECT_EQ(*catalogReads, readsBefore + 1);
    ASSERT_EQ(m.snapshotIssues().size(), 1u);
    EXPECT_EQ(m.snapshotIssues()[0].message, "The saved scan is unavailable.");
    EXPECT_EQ(m.error(), QStringLiteral("No such file or directory."));
    EXPECT_EQ(m.scan(), nullptr);
    EXPECT_FALSE(m.isHistorical());
    EXPECT_FALSE(m.snapshotBusy());
    EXPECT_EQ(m.snapshotStatus(), QString());
}

// ---- Deleting ----

TEST_F(SavedScansTest, DeletingRemovesTheFilesAndForgetsTheLastComparison) {
    AppModel& m = start();
    const SnapshotRecord first = saved(*scanOf("tree"));
    const SnapshotRecord second = saved(*scanOf("tree"));
    m.refreshSnapshots();
    settle();
    m.setBeforeSnapshot(first);
    // The last comparison is set by hand, so the deletion must be the one that forgets it.
    m.setChanges({SnapshotChange{inHome("tree/a.bin"), 1, 2, "Changed"}});
    m.setComparisonTitle(QStringLiteral("A comparison"));
    m.setComparisonRoot(inHome("tree"));

    // Deleting the second record removes its scan and record files, rereads the catalog to one
    // record and clears the changes, title and root; the before choice, the first record, is kept.
    m.deleteSnapshot(second);
    settle();
    EXPECT_FALSE(test::exists(m.store().scanPath(second)));
    EXPECT_FALSE(test::exists(m.store().recordPath(second)));
    EXPECT_EQ(m.snapshots(), std::vector<SnapshotRecord>{first});
    EXPECT_TRUE(m.changes().empty());
    EXPECT_EQ(m.comparisonTitle(), std::nullopt);
    EXPECT_EQ(m.comparisonRoot(), std::nullopt);
    EXPECT_EQ(m.beforeSnapshot(), first);
}

TEST_F(SavedScansTest, AFailedDeletionShowsItsErrorAndKeepsTheComparison) {
    // The removal fails; the error comes from its message and the comparison stays, so an empty
    // record is enough.
    services.removeSnapshot = [](const SnapshotStore&, const SnapshotRecord&) {
        throw AmbertroveError("The file is locked.");
    };
    AppModel& m = start();
    m.setComparisonTitle(QStringLiteral("A comparison"));
    m.deleteSnapshot(SnapshotRecord{});
    settle();
    EXPECT_EQ(m.error(), QStringLiteral("The file is locked."));
    EXPECT_EQ(m.comparisonTitle(), QStringLiteral("A comparison"));
}

// ---- Exports ----

TEST_F(SavedScansTest, TheCSVExportWritesTheCoresRowsToTheChosenFile) {
    AppModel& m = startShowing();
    const std::vector<std::string> paths{inHome("tree/a.bin"), inHome("tree/sub")};
    // The export opens a panel with the suggested CSV name and queues nothing until it is
    // answered.
    m.exportCSV(paths);
    ASSERT_EQ(environmentPlatform->suggested, QStringList{QStringLiteral("Ambertrove-files.csv")});
    const std::string destination = folder / "out/files.csv";
    // The folder must exist before the write job runs; the panel's answer only names the path.
    folder.makeDir("out");
    environmentPlatform->answer(destination);
    ASSERT_EQ(runner->pending(), 1u);
    runner->run();

    const std::string expected = folder / "expected.csv";
    // The same rows written directly by CSVExport give the bytes the exported file must match.
    CSVExport::write(paths, *m.scan(), expected);
    EXPECT_EQ(readWholeFile(destination), readWholeFile(expected));
    EXPECT_EQ(m.notice(), QStringLiteral("CSV exported."));
    EXPECT_EQ(m.error(), std::nullopt);
}

TEST_F(SavedScansTest, TheScanExportWritesTheScansJsonToTheChosenFile) {
    AppModel& m = startShowing();
    m.exportScan();
    ASSERT_EQ(environmentPlatform->suggested, QStringList{QStringLiteral("Ambertrove-scan.json")});
    const std::string destination = folder / "scan.json";
    environmentPlatform->answer(destination);
    runner->run();
    // The file holds exactly the scan's JSON encoding.
    EXPECT_EQ(readWholeFile(destination), ScanJson::encode(*m.scan()));
    EXPECT_EQ(m.notice(), QStringLiteral("Scan exported."));
}

TEST_F(SavedScansTest, ACancelledPanelOrNoScanWritesNothing) {
    AppModel& m = start();
    // Without a scan neither export opens a panel.
    m.exportCSV({inHome("tree/a.bin")});
    m.exportScan();
    EXPECT_TRUE(environmentPlatform->suggested.isEmpty());

    m.setScan(scanOf("tree"));
    m.exportCSV({inHome("tree/a.bin")});
    // Each panel is cancelled before the next opens, since an unanswered panel's callback would be
    // replaced; cancelled panels queue no job.
    environmentPlatform->answer(std::nullopt);
    m.exportScan();
    environmentPlatform->answer(std::nullopt);
    EXPECT_EQ(runner->startedCount(), 0u);
    EXPECT_EQ(m.notice(), std::nullopt);
    EXPECT_EQ(m.error(), std::nullopt);
}

TEST_F(SavedScansTest, AFailedExportShowsTheError) {
    AppModel& m = startShowing();
    m.exportScan();
    // The folder named in the path does not exist, so the write fails; the error names the path in
    // quotes and gives the system's reason.
    const std::string destination = folder / "missing/scan.json";
    environmentPlatform->answer(destination);
    runner->run();
    EXPECT_EQ(m.error(), QStringLiteral("Ambertrove could not write “%1”. No such file or directory.")
                             .arg(QString::fromStdString(destination)));
    EXPECT_EQ(m.notice(), std::nullopt);
}

TEST_F(SavedScansTest, APanelAnsweredAfterTheControllerIsGoneDoesNothing) {
    AppModel& m = startShowing();
    m.exportScan();
    // The controller is destroyed while its panel is open; the late answer finds it gone and
    // writes no file.
    model.reset();
    environmentPlatform->answer(folder / "scan.json");
    EXPECT_FALSE(test::exists(folder / "scan.json"));
}

// ---- Time Machine ----

TEST_F(SavedScansTest, TheTimeMachineListingSaysWhatItFound) {
    // Each listing takes the next answer from the front: the first call returns one name, the
    // second none, and every call must ask about the root volume.
    auto answers = std::make_shared<std::vector<std::vector<std::string>>>(
        std::vector<std::vector<std::string>>{{"com.apple.TimeMachine.2024-03-01-120000.local"}, {}});
    services.timeMachineSnapshots = [answers](const std::string& volume, const TaskCancellation&) {
        EXPECT_EQ(volume, "/");
        std::vector<std::string> names = answers->front();
        answers->erase(answers->begin());
        return names;
    };
    AppModel& m = start();
    m.refreshTimeMachine();
    EXPECT_EQ(m.timeMachineStatus(), QStringLiteral("Reading local snapshots…"));
    runner->run();
    EXPECT_EQ(m.timeMachine(), QStringList{QStringLiteral("com.apple.TimeMachine.2024-03-01-120000.local")});
    EXPECT_EQ(m.timeMachineStatus(), QStringLiteral("The system manages these separately from your files."));
    // An empty listing changes the status to say none were found.
    m.refreshTimeMachine();
    runner->run();
    EXPECT_TRUE(m.timeMachine().isEmpty());
    EXPECT_EQ(m.timeMachineStatus(), QStringLiteral("No local Time Machine snapshots found."));
}

TEST_F(SavedScansTest, AFailedListingKeepsTheListAndShowsTheFailureAsTheStatus) {
    auto fail = std::make_shared<bool>(false);
    services.timeMachineSnapshots = [fail](const std::string&,
                                           const TaskCancellation&) -> std::vector<std::string> {
        // The first listing succeeds and the second throws, once the flag is set.
        if (*fail)
            throw AmbertroveError("The command could not be run.");
        return {"com.apple.TimeMachine.one"};
    };
    AppModel& m = start();
    m.refreshTimeMachine();
    runner->run();
    *fail = true;
    m.refreshTimeMachine();
    runner->run();
    // The failed listing keeps the earlier names and shows its message as the status, not as an
    // error.
    EXPECT_EQ(m.timeMachine(), QStringList{QStringLiteral("com.apple.TimeMachine.one")});
    EXPECT_EQ(m.timeMachineStatus(), QStringLiteral("The command could not be run."));
    EXPECT_EQ(m.error(), std::nullopt);
}

TEST_F(SavedScansTest, OverlappingListingsEachPublishAndTheLastToFinishWins) {
    auto calls = std::make_shared<int>(0);
    services.timeMachineSnapshots = [calls](const std::string&,
                                            const TaskCancellation&) -> std::vector<std::string> {
        // Each call returns a name numbered by call order, so the name shows which listing ran
        // first.
        return {"com.apple.TimeMachine." + std::to_string(++*calls)};
    };
    AppModel& m = start();
    m.refreshTimeMachine();
    m.refreshTimeMachine();
    // The second-queued listing runs first and gets number 1; the first-queued runs last, gets
    // number 2 and replaces it, so the last to finish wins whatever order they were queued in.
    runner->run(1);
    EXPECT_EQ(m.timeMachine(), QStringList{QStringLiteral("com.apple.TimeMachine.1")});
    runner->run(0);
    EXPECT_EQ(m.timeMachine(), QStringList{QStringLiteral("com.apple.TimeMachine.2")});
    EXPECT_EQ(m.timeMachineStatus(), QStringLiteral("The system manages these separately from your files."));
}

TEST_F(SavedScansTest, AMissingSnapshotUtilitySaysInOneSentenceThatThisSystemHasNoSnapshots) {
    const QString noSnapshots =
        QStringLiteral("Local Time Machine snapshots do not exist on Linux, and this system has none.");
    // How the listing fails: the utility cannot be launched (missing, a path through a file, not
    // executable) says the sentence; a utility that ran and failed keeps its own words.
    struct Case {
        const char* name;
        std::function<void()> fail;
        QString status;
    };
    // Launch failures of ENOENT, ENOTDIR and EACCES give the one sentence; the command's own error
    // and other errno values such as EAGAIN keep their own words.
    const Case cases[] = {
        {"missing", [] { throw std::system_error(ENOENT, std::generic_category(), "/usr/bin/tmutil"); },
         noSnapshots},
        {"not a folder", [] { throw std::system_error(ENOTDIR, std::generic_category(), "/usr/bin/tmutil"); },
         noSnapshots},
        {"not executable",
         [] { throw std::system_error(EACCES, std::generic_category(), "/usr/bin/tmutil"); }, noSnapshots},
        {"its own failure", [] { throw AmbertroveError("The command could not be run."); },
         QStringLiteral("The command could not be run.")},
        {"another launch failure", [] { throw std::system_error(EAGAIN, std::generic_category(), "spawn"); },
         QString::fromStdString(std::system_error(EAGAIN, std::generic_category(), "spawn").what())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The failure is copied into the service, so it stays valid after this iteration.
        services.timeMachineSnapshots = [fail = c.fail](const std::string&,
                                                        const TaskCancellation&) -> std::vector<std::string> {
            fail();
            return {};
        };
        AppModel& m = start();
        m.refreshTimeMachine();
        runner->run();
        // For cases that keep their own words, only that the status is not the sentence is
        // checked.
        if (c.status == noSnapshots)
            EXPECT_EQ(m.timeMachineStatus(), c.status);
        else
            EXPECT_NE(m.timeMachineStatus(), noSnapshots);
        EXPECT_TRUE(m.timeMachine().isEmpty());
        EXPECT_EQ(m.error(), std::nullopt);
        // Drops the controller before the next case builds a new one over the new service.
        model.reset();
    }
}

TEST_F(SavedScansTest, OnThisSystemTheListingSaysThereAreNoSnapshotsHere) {
    // Restores the default services, so the listing runs as it would on this system.
    services = Services();
    AppModel& m = start();
    m.refreshTimeMachine();
    runner->run();
    EXPECT_EQ(m.timeMachineStatus(),
              QStringLiteral("Local Time Machine snapshots do not exist on Linux, and this system has none."));
    EXPECT_TRUE(m.timeMachine().isEmpty());
    EXPECT_EQ(m.error(), std::nullopt);
}

} // namespace
} // namespace ambertrove
