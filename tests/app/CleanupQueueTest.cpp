/*
 * Drives the controller's cleanup queue through staging, duplicate staging, removal and saving.
 * Each outcome is checked three ways: against the in-memory queue, against the toast, notice and
 * error texts, and against the JSON state files on disk. Every test starts from one tree, built by
 * the constructor, holding two sized files, a subfolder of two logs and a symbolic link. show()
 * replaces the controller and wipes the state folder, so no saved state leaks between cases.
 * stored() calls settle() before it reads, so file checks follow the save the step asked for. Path
 * staging runs as a job that the tests step through the runner, which lets them cancel or change
 * the scan between the work and its delivery.
 */
#include "QueueFixture.hpp"

#include "base/AmbertroveError.hpp"
#include "cleanup/CleanupJson.hpp"
#include "controller/StateFiles.hpp"
#include "platform/AtomicFile.hpp"
#include "support/Checks.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace ambertrove {
namespace {

using test::QueueFixture;

// Prefix of every save-failure error. Tests match errors with startsWith on it, and strip it with
// mid() to rebuild the rest of the expected text.
const QString kSaveFailure = QStringLiteral("Could not save cleanup state: ");

class CleanupQueueTest : public QueueFixture {
protected:
    // a.bin (5000) and b.bin (9000) are the large files. The link uses the relative target a.bin,
    // so it lies inside the scanned tree and is the item staging refuses.
    CleanupQueueTest() {
        folder.makeFileOfSize("home/tree/a.bin", 5000);
        folder.makeFileOfSize("home/tree/b.bin", 9000);
        folder.makeFileOfSize("home/tree/sub/x.log", 100);
        folder.makeFileOfSize("home/tree/sub/y.log", 200);
        folder.makeSymlink("home/tree/link", "a.bin");
    }

    // A fresh controller over an empty state folder, showing a scan of the tree.
    AppModel& show() {
        // The old controller is dropped before its state folder is removed, so the controller made
        // next reads no saved queue, receipts or backups.
        model.reset();
        test::removeTree(stateDirectory());
        AppModel& m = make();
        // A shown, current scan is what canClean and node staging need, as the gate test below
        // shows.
        m.setScan(scanOf("tree"));
        return m;
    }
    [[nodiscard]] std::string statePath(std::string_view name) const {
        return stateDirectory() + "/" + std::string(name);
    }
    // A state file once every write asked for has landed.
    [[nodiscard]] std::string stored(std::string_view name) {
        // Saves land after the call that asks for them, so reading without settling could see the
        // old file or none.
        settle();
        return readWholeFile(statePath(name));
    }
    [[nodiscard]] std::vector<CleanupEntry> storedQueue() {
        // Decodes the file as entries, so tests compare whole entries with m.queue() rather than
        // JSON text.
        return CleanupJson::decodeEntries(stored(StateFiles::kQueueFile));
    }
    // The start of the error of a save that failed.
    [[nodiscard]] QString cannotWrite() const {
        // The message carries this test's own state folder path, so it only matches a failure
        // about that folder.
        return kSaveFailure + QStringLiteral("The state folder “%1” cannot be written. ")
                                  .arg(QString::fromStdString(stateDirectory()));
    }
    // Puts a folder in the place of each of `names` as every save writes, once it has looked at the state
    // folder: those files cannot be written.
    void takePlacesAsTheSaveWrites(std::vector<std::string_view> names) {
        // Writing a file under "state/<name>/" turns that name into a directory at write time.
        // Because this happens after the save has inspected the folder, that one file cannot be
        // written.
        services.saveState = [this, names](StateFiles& files, const StateFiles::State& lists) {
            for (const std::string_view name : names)
                folder.makeFile("state/" + std::string(name) + "/inside", "a folder in the file's place");
            // The real save still runs, so files that were not replaced are written normally and
            // tests can check them.
            files.save(lists);
        };
    }
    // Empty when no toast is shown, so a title can be compared without first checking the
    // optional.
    [[nodiscard]] QString toastTitle() const { return model->toast() ? model->toast()->title : QString(); }
    [[nodiscard]] QString toastDetail() const { return model->toast() ? model->toast()->detail : QString(); }
};

// ---- The gate and the sum ----

TEST_F(CleanupQueueTest, CanCleanNeedsAShownCurrentScanAndNoJob) {
    AppModel& m = make();
    // make() sets no scan, so cleaning is off from the start.
    EXPECT_FALSE(m.canClean());
    m.setScan(scanOf("tree"));
    EXPECT_TRUE(m.canClean());

    struct Case {
        const char* name;
        // Setter of one busy or historical flag, so one loop can flip each state in turn.
        void (AppModel::*set)(bool);
    };
    const Case cases[] = {
        {"historical", &AppModel::setIsHistorical},     {"scanning", &AppModel::setScanning},
        {"cleaning", &AppModel::setCleaning},           {"staging", &AppModel::setStaging},
        {"saved-scan job", &AppModel::setSnapshotBusy},
    };
    for (const Case& c : cases) {
        (m.*c.set)(true);
        // Each flag alone must block cleaning. Clearing it must restore cleaning, so no flag
        // sticks or depends on another.
        EXPECT_FALSE(m.canClean()) << c.name;
        (m.*c.set)(false);
        EXPECT_TRUE(m.canClean()) << c.name;
    }
}

TEST_F(CleanupQueueTest, QueueBytesSumsTheAllocatedSizesAndIsZeroWhenEmpty) {
    AppModel& m = show();
    // An empty queue sums to zero.
    EXPECT_EQ(m.queueBytes(), 0);
    m.stage(nodes({"tree/a.bin", "tree/sub"}), nullptr, "Large");
    // The sum uses each entry node's allocatedSize as the scan reports it. The folder adds its own
    // node's figure once.
    EXPECT_EQ(m.queueBytes(), node("tree/a.bin").allocatedSize + node("tree/sub").allocatedSize);
    // Guards against both sides being zero, which would let the equality above pass without
    // proving anything.
    EXPECT_GT(m.queueBytes(), 0);
}

// ---- Staging nodes ----

TEST_F(CleanupQueueTest, ThreeNodesWithOneRefusedStageTwoAndNameTheThird) {
    AppModel& m = show();
    // Counts toastChanged emissions, to show the toast was set exactly once.
    QSignalSpy toasts(&m, &AppModel::toastChanged);
    // A notice set before staging must be cleared by it.
    m.setNotice(QStringLiteral("Earlier notice"));
    // The link sits between the two files: the queue keeps the accepted nodes in order around the
    // refusal.
    m.stage(nodes({"tree/a.bin", "tree/link", "tree/b.bin"}), nullptr, "Large files");

    EXPECT_EQ(queued(), (std::vector<std::string>{"tree/a.bin", "tree/b.bin"}));
    EXPECT_EQ(m.queue()[0].reason, "Large files");
    EXPECT_EQ(toastTitle(), QStringLiteral("Added to Cleanup"));
    EXPECT_EQ(toastDetail(), QStringLiteral("2 items"));
    EXPECT_EQ(m.toast()->actionTitle, QStringLiteral("Cleanup now"));
    EXPECT_EQ(m.toast()->action, TroveToastAction::cleanup);
    EXPECT_EQ(toasts.count(), 1);
    EXPECT_EQ(m.notice(), std::nullopt);
    // A refusal goes to the error, prefixed by the item's name. The toast counts only what was
    // queued.
    EXPECT_EQ(m.error(),
              QStringLiteral("link: Symbolic links and paths through symbolic links cannot be staged."));
    // The saved file decodes to exactly the in-memory queue.
    EXPECT_EQ(storedQueue(), m.queue());
}

TEST_F(CleanupQueueTest, AtMostEightRefusalsAreShown) {
    // Ten links give ten refusals, more than the error will list.
    for (int i = 0; i < 10; ++i)
        folder.makeSymlink("home/tree/l" + std::to_string(i), "a.bin");
    AppModel& m = show();
    std::vector<std::string> links;
    for (int i = 0; i < 10; ++i)
        links.push_back("tree/l" + std::to_string(i));
    m.stage(nodes(links), nullptr, "Links");
    ASSERT_TRUE(m.error());
    // Ten refusals produce an error of exactly eight lines.
    EXPECT_EQ(m.error()->split(u'\n').size(), 8);
    EXPECT_TRUE(m.queue().empty());
    // Nothing was queued, so no toast appears, unlike the partial case above.
    EXPECT_EQ(m.toast(), std::nullopt);
}

TEST_F(CleanupQueueTest, AnItemAlreadyCoveredReadsAlreadyInCleanup) {
    struct Case {
        const char* second;
    };
    // One case stages the queued folder again, the other a file inside it. Both count as already
    // covered.
    for (const Case c : {Case{"tree/sub"}, Case{"tree/sub/x.log"}}) {
        AppModel& m = show();
        m.stage(nodes({"tree/sub"}), nullptr, "Folder");
        // Clears the first toast, so the checks below see only the second stage's toast.
        m.setToast(std::nullopt);
        m.stage(nodes({c.second}), nullptr, "Again");
        EXPECT_EQ(queued(), (std::vector<std::string>{"tree/sub"})) << c.second;
        EXPECT_EQ(toastTitle(), QStringLiteral("Already in Cleanup")) << c.second;
        // The already-covered toast carries no count.
        EXPECT_EQ(toastDetail(), QString()) << c.second;
    }
}

TEST_F(CleanupQueueTest, AFolderStagedOverQueuedItemsTakesTheirPlace) {
    AppModel& m = show();
    // Three separate items, two of them inside tree/sub.
    m.stage(nodes({"tree/sub/x.log", "tree/sub/y.log", "tree/a.bin"}), nullptr, "Files");
    EXPECT_EQ(toastDetail(), QStringLiteral("3 items"));
    m.stage(nodes({"tree/sub"}), nullptr, "Folder");
    // The folder takes the place of the first entry it covers (x.log), so it comes before a.bin.
    // Both log entries are dropped.
    EXPECT_EQ(queued(), (std::vector<std::string>{"tree/sub", "tree/a.bin"}));
    EXPECT_EQ(toastTitle(), QStringLiteral("Added to Cleanup"));
    // The count is of new entries: one folder, not the two files it absorbed, hence the singular
    // "item".
    EXPECT_EQ(toastDetail(), QStringLiteral("1 item"));
    EXPECT_EQ(storedQueue(), m.queue());
}

TEST_F(CleanupQueueTest, TheCountUsesTheLocaleGrouping) {
    // 1234 files make a count large enough to need a group separator.
    for (int i = 0; i < 1234; ++i)
        folder.makeFile("home/many/f" + std::to_string(i));
    AppModel& m = make();
    m.setScan(scanOf("many"));
    // Every file under many, staged directly rather than through nodes().
    std::vector<DiskNode> files = m.scan()->descendants(inHome("many"));
    ASSERT_EQ(files.size(), 1234u);
    m.stage(files, nullptr, "Many");
    // 1234 is shown with comma grouping.
    EXPECT_EQ(toastDetail(), QStringLiteral("1,234 items"));
}

TEST_F(CleanupQueueTest, AnEmptyListSavesTheQueueAndShowsNoNotification) {
    AppModel& m = show();
    // The file is absent first, so the read below proves that this stage wrote it.
    ASSERT_FALSE(test::exists(statePath(StateFiles::kQueueFile)));
    m.stage({}, nullptr, "Nothing");
    // An empty stage still writes the queue, as an empty JSON array.
    EXPECT_EQ(stored(StateFiles::kQueueFile), "[]");
    EXPECT_EQ(m.toast(), std::nullopt);
}

TEST_F(CleanupQueueTest, TheGatesOfNodeStaging) {
    AppModel& m = show();
    // A separate scan rooted at tree/sub, passed as the source scan together with its node.
    const ScanResultPtr own = scanOf("tree/sub");
    const DiskNode x = *own->nodes.node(inHome("tree/sub/x.log"));

    // A saved scan is shown: only staging with a source scan goes on.
    m.setIsHistorical(true);
    // With no source scan, the historical flag stops the stage.
    m.stage(nodes({"tree/a.bin"}), nullptr, "Large");
    EXPECT_TRUE(m.queue().empty());
    // Passing own as the source lets staging go on despite the saved scan being shown.
    m.stage({x}, own, "Leftover");
    EXPECT_EQ(queued(), (std::vector<std::string>{"tree/sub/x.log"}));

    // Neither form while staging or cleaning.
    for (void (AppModel::*busy)(bool) : {&AppModel::setStaging, &AppModel::setCleaning}) {
        // Each round starts from an empty queue, so any stage that slipped through would show.
        m.setQueue({});
        (m.*busy)(true);
        // Tried with a source scan while historical, then without one after historical is cleared.
        // The busy flag alone must refuse both.
        m.stage({x}, own, "Leftover");
        m.setIsHistorical(false);
        m.stage(nodes({"tree/a.bin"}), nullptr, "Large");
        EXPECT_TRUE(m.queue().empty());
        (m.*busy)(false);
        // Restores the historical state the next round expects.
        m.setIsHistorical(true);
    }
}

// ---- Staging paths in the background ----

TEST_F(CleanupQueueTest, PathsAreStagedInTheBackgroundAndTheFailuresShown) {
    AppModel& m = show();
    // The middle path is not in the scan, so the job ends partly failed.
    m.stagePaths({inHome("tree/a.bin"), inHome("tree/gone.txt"), inHome("tree/sub/x.log")}, "Untouched");
    EXPECT_TRUE(m.staging());
    EXPECT_FALSE(m.canClean());
    // stagePaths only queues one long job. Nothing is staged until the runner executes it.
    ASSERT_EQ(runner->pending(), 1u);
    EXPECT_EQ(runner->kind(0), JobKind::longJob);
    EXPECT_TRUE(m.queue().empty());

    // run() executes the job and delivers its result, which clears staging and applies the
    // entries.
    runner->run();
    EXPECT_FALSE(m.staging());
    EXPECT_EQ(queued(), (std::vector<std::string>{"tree/a.bin", "tree/sub/x.log"}));
    EXPECT_EQ(m.queue()[0].reason, "Untouched");
    EXPECT_EQ(toastTitle(), QStringLiteral("Added to Cleanup"));
    EXPECT_EQ(toastDetail(), QStringLiteral("2 items"));
    // The missing path is reported by its file name.
    EXPECT_EQ(m.error(), QStringLiteral("gone.txt: Item is no longer in this scan."));
    EXPECT_EQ(storedQueue(), m.queue());
}

TEST_F(CleanupQueueTest, PathStagingDoesNothingWithoutPathsOrWhileASavedScanIsShown) {
    AppModel& m = show();
    // An empty path list starts no job.
    m.stagePaths({}, "Untouched");
    m.setIsHistorical(true);
    // A shown saved scan also blocks path staging.
    m.stagePaths({inHome("tree/a.bin")}, "Untouched");
    // Counts both calls: neither started a job.
    EXPECT_EQ(runner->startedCount(), 0u);
    EXPECT_FALSE(m.staging());
}

TEST_F(CleanupQueueTest, AResultForAChangedScanIsDropped) {
    struct Case {
        const char* name;
        std::function<void(AppModel&, QueueFixture&)> change;
    };
    // A rescan of the same folder has a new identifier.
    const auto newScan = [this](AppModel& m, QueueFixture&) {
        // A new ScanResult of the same folder. The pending job's result belongs to the old one.
        m.setScan(scanOf("tree"));
    };
    const Case cases[] = {
        {"new scan of the same folder", newScan},
        {"saved scan shown",
         [](AppModel& m, QueueFixture&) {
             m.setIsHistorical(true);
         }},
        {"scan running",
         [](AppModel& m, QueueFixture&) {
             m.setScanning(true);
         }},
        {"saved-scan job running",
         [](AppModel& m, QueueFixture&) {
             m.setSnapshotBusy(true);
         }},
        {"no scan",
         [](AppModel& m, QueueFixture&) {
             m.setScan(nullptr);
         }},
    };
    for (const Case& c : cases) {
        AppModel& m = show();
        // b.bin is staged first, so the queue a dropped result must leave alone is not empty.
        m.stage(nodes({"tree/b.bin"}), nullptr, "First");
        const std::vector<CleanupEntry> before = m.queue();
        // Clears the first toast, so the final check shows the dropped result set none.
        m.setToast(std::nullopt);
        m.stagePaths({inHome("tree/a.bin")}, "Untouched");
        // The change lands between the start of the job and its delivery, which is when a result
        // can go stale.
        c.change(m, *this);
        runner->run();
        // A dropped result shows as a notice. Neither the queue nor its saved file changes.
        EXPECT_EQ(m.notice(), QStringLiteral("Scan changed — stage these files again.")) << c.name;
        EXPECT_EQ(m.queue(), before) << c.name;
        EXPECT_EQ(storedQueue(), before) << c.name;
        EXPECT_FALSE(m.staging()) << c.name;
        EXPECT_EQ(m.toast(), std::nullopt) << c.name;
    }
}

TEST_F(CleanupQueueTest, CancellingStagingDropsTheResult) {
    struct Case {
        const char* name;
        bool afterTheWork;
    };
    for (const Case c : {Case{"before the work", false}, Case{"after the work, before its result", true}}) {
        AppModel& m = show();
        m.stagePaths({inHome("tree/a.bin")}, "Untouched");
        // The job's own stop flag, taken before the job runs.
        const std::shared_ptr<CancellationFlag> flag = m.stagingCancellation();
        if (c.afterTheWork) {
            // The work runs but its result is held, so the cancel comes while the result waits for
            // delivery.
            runner->runWithoutDelivering();
            flag->cancel();
            runner->deliver();
        } else {
            // Cancelled before the work runs at all.
            flag->cancel();
            runner->run();
        }
        EXPECT_EQ(m.notice(), QStringLiteral("Staging cancelled.")) << c.name;
        EXPECT_TRUE(m.queue().empty()) << c.name;
        EXPECT_FALSE(m.staging()) << c.name;
        EXPECT_EQ(m.toast(), std::nullopt) << c.name;
        // A cancel saves nothing, so the queue file never appears in the fresh state folder.
        EXPECT_FALSE(test::exists(statePath(StateFiles::kQueueFile))) << c.name;
    }
}

TEST_F(CleanupQueueTest, EveryStagingJobHasAFreshStopFlag) {
    AppModel& m = show();
    m.stagePaths({inHome("tree/a.bin")}, "Untouched");
    // Kept so it can be cancelled after its job has finished.
    const std::shared_ptr<CancellationFlag> first = m.stagingCancellation();
    runner->run();
    m.stagePaths({inHome("tree/b.bin")}, "Untouched");
    // Each stagePaths call gets a new flag, so the flag of a finished job cannot stop a later one.
    EXPECT_NE(m.stagingCancellation(), first);
    first->cancel();
    runner->run();
    // Both files are queued: the stale cancel did not reach the second job.
    EXPECT_EQ(queued(), (std::vector<std::string>{"tree/a.bin", "tree/b.bin"}));
}

TEST_F(CleanupQueueTest, AFailedStagingJobShowsItsError) {
    // The staging work is made to throw, so the job ends in failure instead of a batch.
    services.batch = [](const std::vector<std::string>&, const ScanResult&, const std::string&,
                        const CancellationFlag&) -> CleanupBatch {
        throw AmbertroveError("The policy could not be read.");
    };
    AppModel& m = show();
    m.stagePaths({inHome("tree/a.bin")}, "Untouched");
    runner->run();
    // The thrown message becomes the error word for word, and staging ends.
    EXPECT_EQ(m.error(), QStringLiteral("The policy could not be read."));
    EXPECT_TRUE(m.queue().empty());
    EXPECT_FALSE(m.staging());
}

// ---- Duplicate copies ----

class DuplicateStagingTest : public CleanupQueueTest {
protected:
    DuplicateStagingTest() {
        // Three files of the same content in tree/dup, used to build duplicate groups.
        folder.makeFile("home/tree/dup/one.txt", "same");
        folder.makeFile("home/tree/dup/two.txt", "same");
        folder.makeFile("home/tree/dup/three.txt", "same");
    }
    [[nodiscard]] DuplicateGroup group(const std::vector<std::string>& files) const {
        DuplicateGroup g;
        // The tests only look at the group's files; the id is any 64-character string.
        g.id = std::string(64, 'a');
        g.files = nodes(files);
        return g;
    }
};

TEST_F(DuplicateStagingTest, EveryCopyButTheKeeperIsStagedWithTheKeepersIdentity) {
    AppModel& m = show();
    const DiskNode keeper = node("tree/dup/two.txt");
    // two.txt, in the middle of the group, is kept.
    m.stageDuplicates(group({"tree/dup/one.txt", "tree/dup/two.txt", "tree/dup/three.txt"}), keeper.path);

    // The keeper is left out, and the other copies keep group order.
    EXPECT_EQ(queued(), (std::vector<std::string>{"tree/dup/one.txt", "tree/dup/three.txt"}));
    // Each staged copy records the keeper's path and identity as its retained copy.
    const std::map<std::string, FileIdentity> retained{{keeper.path, keeper.identity}};
    for (const CleanupEntry& entry : m.queue()) {
        // The reason names the keeper's file name.
        EXPECT_EQ(entry.reason, "Duplicate · keeping two.txt");
        EXPECT_EQ(entry.retainedCopies, retained);
    }
    EXPECT_EQ(toastTitle(), QStringLiteral("Added to Cleanup"));
    EXPECT_EQ(toastDetail(), QStringLiteral("2 items"));
    EXPECT_EQ(storedQueue(), m.queue());
}

TEST_F(DuplicateStagingTest, OneRefusedCopyStagesNothing) {
    // A link in the group makes one copy refusable.
    folder.makeSymlink("home/tree/dup/four.txt", "one.txt");
    AppModel& m = show();
    m.stageDuplicates(group({"tree/dup/one.txt", "tree/dup/four.txt", "tree/dup/three.txt"}),
                      inHome("tree/dup/one.txt"));
    // The whole group is refused. The error is the bare refusal with no name prefix, and the valid
    // copies are not staged either.
    EXPECT_EQ(m.error(), QStringLiteral("Symbolic links and paths through symbolic links cannot be staged."));
    EXPECT_TRUE(m.queue().empty());
    EXPECT_EQ(m.toast(), std::nullopt);
    // A refused group saves nothing.
    EXPECT_FALSE(test::exists(statePath(StateFiles::kQueueFile)));
}

TEST_F(DuplicateStagingTest, AKeeperOutsideTheGroupDoesNothingAndALoneKeeperOnlySaves) {
    AppModel& m = show();
    // three.txt is not in the group, so the call is ignored and nothing is saved.
    m.stageDuplicates(group({"tree/dup/one.txt", "tree/dup/two.txt"}), inHome("tree/dup/three.txt"));
    EXPECT_TRUE(m.queue().empty());
    EXPECT_FALSE(test::exists(statePath(StateFiles::kQueueFile)));

    // A group holding only the keeper leaves nothing to stage, yet the queue is still saved as an
    // empty array, with no toast.
    m.stageDuplicates(group({"tree/dup/one.txt"}), inHome("tree/dup/one.txt"));
    EXPECT_TRUE(m.queue().empty());
    EXPECT_EQ(stored(StateFiles::kQueueFile), "[]");
    EXPECT_EQ(m.toast(), std::nullopt);

    // A shown saved scan blocks duplicate staging too.
    m.setIsHistorical(true);
    m.stageDuplicates(group({"tree/dup/one.txt", "tree/dup/two.txt"}), inHome("tree/dup/one.txt"));
    EXPECT_TRUE(m.queue().empty());
}

// ---- Removal ----

TEST_F(CleanupQueueTest, RemovingDropsTheEntryAndAlwaysSaves) {
    AppModel& m = show();
    m.stage(nodes({"tree/a.bin", "tree/b.bin"}), nullptr, "Large");
    // Removal is by path, not by node.
    m.removeFromQueue(inHome("tree/a.bin"));
    EXPECT_EQ(queued(), (std::vector<std::string>{"tree/b.bin"}));
    EXPECT_EQ(storedQueue(), m.queue());

    // A path that is not queued rewrites the files unchanged.
    for (std::string_view name :
         {StateFiles::kQueueFile, StateFiles::kReceiptsFile, StateFiles::kBackupsFile})
        ASSERT_EQ(::unlink(statePath(name).c_str()), 0);
    // The three files were just deleted, so each one reappearing proves that every state file is
    // written, not just the queue.
    m.removeFromQueue(inHome("tree/nothing"));
    EXPECT_EQ(storedQueue(), m.queue());
    EXPECT_EQ(stored(StateFiles::kReceiptsFile), "[]");
    EXPECT_EQ(stored(StateFiles::kBackupsFile), "[]");

    // While staging or cleaning, removal is ignored.
    for (void (AppModel::*busy)(bool) : {&AppModel::setStaging, &AppModel::setCleaning}) {
        (m.*busy)(true);
        m.removeFromQueue(inHome("tree/b.bin"));
        EXPECT_EQ(queued(), (std::vector<std::string>{"tree/b.bin"}));
        (m.*busy)(false);
    }
}

TEST_F(CleanupQueueTest, SettingTheQueueDoesNotSave) {
    AppModel& m = show();
    m.stage(nodes({"tree/a.bin"}), nullptr, "Large");
    // setQueue changes memory only. The file keeps its one entry until persistState.
    m.setQueue({});
    EXPECT_EQ(storedQueue().size(), 1u);
    // persistState writes the current in-memory state.
    m.persistState();
    EXPECT_TRUE(storedQueue().empty());
}

// ---- The state files ----

TEST_F(CleanupQueueTest, TheThreeFilesAreJsonArraysThatReadBack) {
    AppModel& m = show();
    TrashReceipt receipt;
    receipt.originalPath = inHome("tree/old");
    receipt.trashPath = "files/old";
    // Fixed epoch seconds give dates that must read back equal.
    receipt.date = Date::fromUnixSeconds(1'700'000'000);
    receipt.bytes = 12;
    BackupReceipt backup;
    // A random id still round-trips, since it is read back from the file.
    backup.id = Uuid::random();
    backup.directory = "/media/backup";
    backup.createdAt = Date::fromUnixSeconds(1'700'000'100);
    m.setReceipts({receipt});
    m.setBackups({backup});
    m.stage(nodes({"tree/a.bin", "tree/sub"}), nullptr, "Large");

    for (std::string_view name :
         {StateFiles::kQueueFile, StateFiles::kReceiptsFile, StateFiles::kBackupsFile}) {
        const std::string text = stored(name);
        // Each file's text is a JSON array.
        EXPECT_TRUE(text.starts_with('[') && text.ends_with(']')) << name << ": " << text;
    }
    // A second controller built on the same environment reads the files back. Equal lists and no
    // error show the encoding round-trips.
    AppModel reread(environment());
    EXPECT_EQ(reread.queue(), m.queue());
    EXPECT_EQ(reread.receipts(), m.receipts());
    EXPECT_EQ(reread.backups(), m.backups());
    EXPECT_EQ(reread.error(), std::nullopt);
}

TEST_F(CleanupQueueTest, AStateFolderThatCannotBeMadeKeepsTheChangeInMemory) {
    AppModel& m = show();
    // A plain file at the state folder's path means the folder cannot be created.
    folder.makeFile("state", "a file where the folder should be");
    m.stage(nodes({"tree/a.bin"}), nullptr, "Large");
    // The change is kept in memory even though the save fails.
    EXPECT_EQ(queued(), (std::vector<std::string>{"tree/a.bin"}));
    // The error appears only after the save has run.
    settle();
    ASSERT_TRUE(m.error());
    EXPECT_TRUE(m.error()->startsWith(kSaveFailure)) << m.error()->toStdString();
    EXPECT_EQ(toastTitle(), QStringLiteral("Added to Cleanup"));
}

// An addition whose save fails is kept in memory: its toast says so beside the notice rather than
// contradicting it, the error names the folder and what Retry does, and once a save lands the toast reads as
// any other.
TEST_F(CleanupQueueTest, AnAdditionThatCannotBeSavedSaysItIsKeptUntilTheStateCanBe) {
    // Read by the save hook and flipped by the test, hence atomic.
    std::atomic<bool> unwritable = true;
    // While unwritable, the hook throws instead of writing; otherwise it calls the real save.
    services.saveState = [&unwritable](StateFiles& files, const StateFiles::State& state) {
        if (unwritable)
            throw AmbertroveError("“cleanup.json”: Permission denied.");
        files.save(state);
    };
    AppModel& m = show();
    m.stage(nodes({"tree/a.bin"}), nullptr, "Large");
    // Before the save runs, the toast reads as a plain addition.
    EXPECT_EQ(toastTitle(), QStringLiteral("Added to Cleanup"));
    settle();
    const QString kept = QStringLiteral("1 item — kept until the cleanup state can be saved");
    EXPECT_EQ(toastTitle(), QStringLiteral("Added to Cleanup"));
    EXPECT_EQ(toastDetail(), kept);
    // The middle of the error: cannotWrite without its prefix, then the thrown text. The same part
    // appears in the error and in the state notice.
    const QString failure =
        cannotWrite().mid(kSaveFailure.size()) + QStringLiteral("“cleanup.json”: Permission denied.");
    EXPECT_EQ(m.error(),
              kSaveFailure + failure +
                  QStringLiteral(" Retry saves the cleanup state once the folder can be written."));
    // stateNotice gives the standing message, naming what is kept in memory.
    EXPECT_EQ(m.stateNotice(),
              QStringLiteral("The cleanup state is not saved. ") + failure +
                  QStringLiteral(" The queue, Trash history and backups are kept in memory. Retry "
                                 "saves them once the folder can be written."));

    // Added while the state is known not to be saved: the toast says so from the start.
    m.stage(nodes({"tree/b.bin"}), nullptr, "Large");
    EXPECT_EQ(toastDetail(), kept);
    settle();
    // A second failed save leaves the kept wording in place.
    EXPECT_EQ(toastDetail(), kept);
    // Kept to show that a successful retry rewrites this toast rather than making a new one.
    const Uuid shown = m.toast()->id;

    unwritable = false;
    // retrySave asks for another save. Once it lands, stateUnsaved clears.
    m.retrySave();
    settle();
    EXPECT_FALSE(m.stateUnsaved());
    ASSERT_TRUE(m.toast());
    EXPECT_EQ(m.toast()->id, shown);
    // The detail goes back to the plain count. It reads "1 item" because the second stage added
    // only b.bin.
    EXPECT_EQ(toastDetail(), QStringLiteral("1 item"));

    // A toast of something else is left as it is.
    unwritable = true;
    // b.bin is already queued, so the toast is the already-covered one, with no count.
    m.stage(nodes({"tree/b.bin"}), nullptr, "Large");
    EXPECT_EQ(toastTitle(), QStringLiteral("Already in Cleanup"));
    settle();
    // A failed save adds no kept wording to a toast that is not an addition.
    EXPECT_EQ(toastDetail(), QString());
}

// A folder put in a state file's place before a save looks is set aside, as an unreadable file is at a
// start; one put there after the look, as the save writes, keeps that file from being written.
TEST_F(CleanupQueueTest, OneFileThatCannotBeWrittenDoesNotStopTheOthers) {
    // Installed before show() builds the controller.
    takePlacesAsTheSaveWrites({StateFiles::kQueueFile});
    AppModel& m = show();
    TrashReceipt receipt;
    receipt.originalPath = inHome("tree/old");
    receipt.trashPath = "files/old";
    m.setReceipts({receipt});
    // Removing an unqueued path still saves all three files.
    m.removeFromQueue(inHome("tree/nothing"));

    settle();
    ASSERT_TRUE(m.error());
    // The error names the folder first, then the queue file.
    EXPECT_TRUE(m.error()->startsWith(cannotWrite() + QStringLiteral("“cleanup.json”: ")))
        << m.error()->toStdString();
    // The receipts file was written, so it is not named.
    EXPECT_FALSE(m.error()->contains(QStringLiteral("receipts.json")));
    // The receipts file holds exactly the in-memory receipts.
    EXPECT_EQ(CleanupJson::decodeReceipts(stored(StateFiles::kReceiptsFile)), m.receipts());
    EXPECT_EQ(stored(StateFiles::kBackupsFile), "[]");
}

TEST_F(CleanupQueueTest, AFolderPutInAStateFilesPlaceIsSetAsideAndTheSaveLands) {
    AppModel& m = show();
    // Made before the save inspects the folder, so the save sets it aside instead of failing.
    folder.makeFile("state/cleanup.json/inside", "a folder in the file's place");
    m.persistState();
    settle();
    EXPECT_EQ(m.error(), QStringLiteral("Cleanup queue: Is a directory. The file was kept as "
                                        "“cleanup.json.unreadable-20240301-120000”."));
    // Setting a file aside still counts as a landed save: the state is not unsaved, and the error
    // only reports the move.
    EXPECT_FALSE(m.stateUnsaved());
    EXPECT_EQ(stored(StateFiles::kQueueFile), "[]");
    // The folder's content is kept under its new name.
    EXPECT_EQ(readWholeFile(statePath("cleanup.json.unreadable-20240301-120000/inside")),
              "a folder in the file's place");
}

TEST_F(CleanupQueueTest, EveryFileThatCannotBeWrittenIsNamedInOneMessage) {
    takePlacesAsTheSaveWrites({StateFiles::kQueueFile, StateFiles::kBackupsFile});
    AppModel& m = show();
    m.persistState();
    settle();
    ASSERT_TRUE(m.error());
    const QString text = *m.error();
    // Every failing file is named on a single line.
    EXPECT_EQ(text.count(u'\n'), 0) << text.toStdString();
    EXPECT_TRUE(text.startsWith(cannotWrite() + QStringLiteral("“cleanup.json”: "))) << text.toStdString();
    // The backups file is named after the queue file in the same message.
    EXPECT_TRUE(text.contains(QStringLiteral(" “backups.json”: "))) << text.toStdString();
    // Receipts, which were not replaced, were still written.
    EXPECT_EQ(stored(StateFiles::kReceiptsFile), "[]");
}

TEST_F(CleanupQueueTest, ASaveFailureIsNotHiddenByTheRefusalsBesideIt) {
    AppModel& m = show();
    // Made after show() removed the state folder, so the save cannot create it.
    folder.makeFile("state", "a file where the folder should be");
    m.stage(nodes({"tree/a.bin", "tree/link"}), nullptr, "Large");
    // The refusals are told at once, the failed save below them once it failed.
    settle();
    ASSERT_TRUE(m.error());
    const QStringList lines = m.error()->split(u'\n');
    // Two lines: the refusal first, then the save failure. Neither replaces the other.
    ASSERT_EQ(lines.size(), 2) << m.error()->toStdString();
    EXPECT_EQ(lines[0],
              QStringLiteral("link: Symbolic links and paths through symbolic links cannot be staged."));
    EXPECT_TRUE(lines[1].startsWith(kSaveFailure));
}

} // namespace
} // namespace ambertrove
