/*
 * Tests a cleanup run that checks staged entries, can back them up and save a scan snapshot, then
 * moves them to a Trash, reporting progress at each phase. RunFixture builds a home folder with a
 * short text file, a 5000-byte file and a symlink in a subfolder, and stages entries against a
 * scan. It wraps CleanupWorkflow so that each policy the run asks for is counted and every status
 * read is recorded, which lets tests tell how many policies and checks a run used. Tests compare
 * the progress reports, the result's backup, snapshot and outcome, and the files on disk. Stops
 * are driven through the shared CancellationFlag from hooks on reports, status reads or snapshot
 * id creation, to show where a stop takes effect.
 */
#include "cleanup/CleanupWorkflow.hpp"
#include "base/AmbertroveError.hpp"
#include "base/PathText.hpp"
#include "platform/AtomicFile.hpp"
#include "support/CleanupFixture.hpp"
#include "support/ModelFixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace ambertrove {
namespace {

using test::CleanupFixture;
using test::exists;
using test::listing;

// Messages that open the checking, snapshot and move phases. Reports are compared by exact text,
// so these must match the run's wording character for character, ellipsis included.
const std::string kChecking = "Checking files…";
const std::string kSaving = "Saving scan snapshot…";
const std::string kMoving = "Moving to Trash…";

// The fixture's Trash, except that items whose name ends with "stuck.txt" are refused.
class RefusingTrash final : public Trash {
public:
    explicit RefusingTrash(std::shared_ptr<const Trash> trash)
        : m_trash(std::move(trash)) {}
    // The refusal is decided by the path suffix alone, before the wrapped Trash sees the item.
    // This lets one staged item fail while the others still reach the real Trash.
    std::optional<std::string> moveToTrash(const std::string& path, const ItemCheck& check) const override {
        if (path.ends_with("stuck.txt"))
            throw std::system_error(EACCES, std::generic_category());
        return m_trash->moveToTrash(path, check);
    }
    // Restores are passed through unchanged, so only moves can be refused.
    void restore(const std::string& trashPath, const std::string& originalPath,
                 const ItemCheck& check) const override {
        m_trash->restore(trashPath, originalPath, check);
    }

private:
    // Held shared, so the wrapped Trash lives as long as this wrapper.
    std::shared_ptr<const Trash> m_trash;
};

// Staged items in a home folder, a backup folder and a snapshot folder beside it, and a run over the
// fixture's Trash that counts the policies it asks for and sees what they read.
struct RunFixture : CleanupFixture {
    // The backup folder exists before any run. The snapshot folder is only named, so tests can
    // check that it stays absent when no snapshot is saved.
    std::string backups = dir.makeDir("backups");
    std::string snapshots = dir / "snapshots";
    // Shared by every run from this fixture. Tests set it before a run, or from a hook during one,
    // to ask for a stop.
    CancellationFlag flag;
    // Reports are kept only after onReport returns, so a report whose hook throws is missing from
    // this list.
    std::vector<CleanupProgress> reports;
    // Called with the report before it is kept, with the number of each policy made, and with every
    // path whose status a policy reads (an entry's own path when it is checked).
    std::function<void(const CleanupProgress&)> onReport;
    std::function<void(int)> onPolicy;
    std::function<void(const std::string&)> onStatus;
    // Counts calls to the policy factory handed to CleanupWorkflow. A run that stops before
    // checking leaves this at zero.
    int policies = 0;
    // Paths in the order their status was read, across staging and runs, until stageAll clears it.
    std::vector<std::string> statusesRead;
    // The mount table the run's policies read, when not the system's.
    std::optional<std::string> mountTable;

    RunFixture() {
        dir.makeFile("home/docs/report.txt", "report");
        dir.makeFileOfSize("home/docs/box/inner.bin", 5000, 'i');
        dir.makeSymlink("home/docs/box/link", "inner.bin");
        // Every policy status read goes through here: it records the path, fires onStatus, then
        // reads the real status relative to the current directory. workflow() copies this hook
        // into each policy it builds, so runs are observed the same way as staging.
        policy.statusOf = [this](const std::string& path, FileStatus& out) {
            statusesRead.push_back(path);
            if (onStatus)
                onStatus(path);
            return readFileStatus(AT_FDCWD, path.c_str(), out);
        };
    }
    // How often a policy read the status of `relative` inside the home folder.
    [[nodiscard]] std::ptrdiff_t timesRead(const std::string& relative) const {
        // Compares whole paths, so reads of files inside a folder do not count toward the folder
        // itself.
        return std::count(statusesRead.begin(), statusesRead.end(), home + "/" + relative);
    }

    [[nodiscard]] CleanupEntry stage(const ScanResult& scan, const std::string& relative) const {
        // The node is dereferenced unchecked, so `relative` must name something inside the scanned
        // tree. Every entry gets the same "Large files" label.
        return CleanupEntry(*scan.nodes.node(home + "/" + relative), scan, "Large files", policy);
    }
    // Stages each of `relative`, then forgets what the staging read.
    [[nodiscard]] std::vector<CleanupEntry> stageAll(const ScanResult& scan,
                                                     const std::vector<std::string>& relative) {
        std::vector<CleanupEntry> entries;
        for (const std::string& r : relative)
            entries.push_back(stage(scan, r));
        // Staging reads statuses through the same hook. Clearing here keeps those reads out of
        // timesRead, so counts reflect only the run.
        statusesRead.clear();
        return entries;
    }
    [[nodiscard]] CleanupWorkflow workflow(std::shared_ptr<const Trash> over = nullptr) {
        // A new policy each time, as for the current user: nothing it reads is shared with another.
        return CleanupWorkflow(over ? std::move(over) : trash, [this] {
            ++policies;
            if (onPolicy)
                onPolicy(policies);
            CleanupPolicy made(home, dataHome, proc);
            // Without this copy, the run's reads would bypass the recording hook and timesRead
            // would stay at zero.
            made.statusOf = policy.statusOf;
            // The mount table is replaced only when a test set one; otherwise the policy keeps its
            // default.
            if (mountTable)
                made.mountTable = *mountTable;
            return made;
        });
    }
    CleanupRunResult run(const std::vector<CleanupEntry>& entries, bool backup, const ScanResultPtr& snapshot,
                         SnapshotStore& store, std::shared_ptr<const Trash> over = nullptr) {
        // The backup folder is passed only when `backup` is true. The progress callback runs
        // onReport first, so a throw there reaches the workflow before the report is kept.
        return workflow(std::move(over))
            .run(entries, backup ? std::optional<std::string>(backups) : std::nullopt, snapshot, store, flag,
                 [this](const CleanupProgress& p) {
                     if (onReport)
                         onReport(p);
                     reports.push_back(p);
                 });
    }
    [[nodiscard]] std::vector<std::string> messages() const {
        std::vector<std::string> texts;
        for (const CleanupProgress& p : reports)
            texts.push_back(p.message);
        return texts;
    }
    // True when both regular files still hold their original contents, which shows nothing was
    // moved or cut short.
    [[nodiscard]] bool originalsInPlace() const {
        return readWholeFile(home + "/docs/report.txt") == "report" &&
               readWholeFile(home + "/docs/box/inner.bin") == std::string(5000, 'i');
    }
};

bool untouched(const CleanupOutcome& outcome) {
    // True when the run moved nothing and recorded no failed move.
    return outcome.receipts.empty() && outcome.errors.empty();
}

// ---- whole runs -------------------------------------------------------------------------------------------

TEST(CleanupWorkflow, BacksUpSavesTheScanAndMovesEveryItemOnce) {
    RunFixture f;
    // inner.bin lies inside box, so three entries name only two separate items. Backups, receipts
    // and reports come out in the order box then report.txt, not in the staged order.
    const auto scan = std::make_shared<const ScanResult>(f.scan("docs"));
    SnapshotStore store(f.snapshots);
    // The file inside the staged folder goes with its folder, once.
    const std::vector<CleanupEntry> entries{f.stage(*scan, "docs/report.txt"),
                                            f.stage(*scan, "docs/box/inner.bin"), f.stage(*scan, "docs/box")};

    const CleanupRunResult result = f.run(entries, true, scan, store);

    EXPECT_EQ(result.preparationError, std::nullopt);
    EXPECT_FALSE(result.cancelled);
    // Each backed-up item gets one report before its copy and one after, while verifying. The
    // snapshot and move phases each report once.
    const std::vector<CleanupProgress> expected{
        {CleanupPhase::checking, kChecking},
        {CleanupPhase::backingUp, "Backing up box…"},
        {CleanupPhase::backingUp, "Verifying box…"},
        {CleanupPhase::backingUp, "Backing up report.txt…"},
        {CleanupPhase::backingUp, "Verifying report.txt…"},
        {CleanupPhase::savingSnapshot, kSaving},
        {CleanupPhase::movingToTrash, kMoving},
    };
    EXPECT_EQ(f.reports, expected);

    ASSERT_TRUE(result.backup.has_value());
    // Items are numbered from 0001 in backup order. box's size comes from its scan node, while
    // report.txt's is 6, the length of "report".
    const std::vector<BackupItem> items{
        {f.home + "/docs/box", "Files/0001/box", scan->nodes.node(f.home + "/docs/box")->logicalSize},
        {f.home + "/docs/report.txt", "Files/0002/report.txt", 6},
    };
    EXPECT_EQ(result.backup->items, items);
    // One run makes exactly one folder under the backup folder, and the receipt names it.
    EXPECT_EQ(listing(f.backups),
              std::vector<std::string>{std::string(PathText::name(result.backup->directory))});
    // The manifest written to disk decodes back to the same receipt the run returned.
    EXPECT_EQ(BackupReceipt::decode(readWholeFile(result.backup->directory + "/Manifest.json")),
              *result.backup);
    // The folder copy includes its nested contents, byte for byte.
    EXPECT_EQ(readWholeFile(result.backup->directory + "/Files/0001/box/inner.bin"), std::string(5000, 'i'));

    ASSERT_TRUE(result.snapshot.has_value());
    // The title takes the name of the scan's root folder, "docs".
    EXPECT_EQ(result.snapshot->title, "Before cleanup — docs");
    EXPECT_EQ(result.snapshot->rootPath, f.home + "/docs");
    EXPECT_EQ(store.list(), std::vector<SnapshotRecord>{*result.snapshot});

    EXPECT_TRUE(result.outcome.errors.empty());
    ASSERT_EQ(result.outcome.receipts.size(), 2u);
    EXPECT_EQ(result.outcome.receipts[0].originalPath, f.home + "/docs/box");
    // Trashed items keep their own names under the Trash's files folder.
    EXPECT_EQ(result.outcome.receipts[0].trashPath, f.trashFolder + "/files/box");
    EXPECT_EQ(result.outcome.receipts[1].originalPath, f.home + "/docs/report.txt");
    EXPECT_EQ(result.outcome.receipts[1].trashPath, f.trashFolder + "/files/report.txt");
    EXPECT_FALSE(exists(f.home + "/docs/box"));
    EXPECT_FALSE(exists(f.home + "/docs/report.txt"));
    EXPECT_EQ(readWholeFile(f.trashFolder + "/files/report.txt"), "report");
}

// With no backup folder and a null snapshot, only the checking and moving reports appear, and the
// snapshot folder is never created.
TEST(CleanupWorkflow, WithoutBackupOrSnapshotOnlyChecksAndMoves) {
    RunFixture f;
    const ScanResult scan = f.scan("docs");
    SnapshotStore store(f.snapshots);
    const CleanupRunResult result = f.run({f.stage(scan, "docs/report.txt")}, false, nullptr, store);
    EXPECT_EQ(f.reports, (std::vector<CleanupProgress>{{CleanupPhase::checking, kChecking},
                                                       {CleanupPhase::movingToTrash, kMoving}}));
    EXPECT_EQ(result.backup, std::nullopt);
    EXPECT_EQ(result.snapshot, std::nullopt);
    EXPECT_EQ(result.outcome.receipts.size(), 1u);
    EXPECT_TRUE(listing(f.backups).empty());
    EXPECT_FALSE(exists(f.snapshots));
}

TEST(CleanupWorkflow, OneStaleEntryStopsTheRunBeforeAnythingIsCopiedOrMoved) {
    RunFixture f;
    // Staged after box and report.txt, so the checks reach it only if report.txt passes.
    f.dir.makeFile("home/docs/later-and-longer.txt", "later");
    const auto scan = std::make_shared<const ScanResult>(f.scan("docs"));
    SnapshotStore store(f.snapshots);
    const std::vector<CleanupEntry> entries =
        f.stageAll(*scan, {"docs/box", "docs/report.txt", "docs/later-and-longer.txt"});
    // Appending makes report.txt 14 bytes ("report changed") instead of the 6 the scan saw. The
    // checks catch this change.
    std::ofstream(f.home + "/docs/report.txt", std::ios::app) << " changed";

    const CleanupRunResult result = f.run(entries, true, scan, store);

    EXPECT_EQ(result.preparationError, "report.txt changed since the scan. Rescan and stage it again.");
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(result.backup, std::nullopt);
    EXPECT_EQ(result.snapshot, std::nullopt);
    EXPECT_TRUE(untouched(result.outcome));
    // Checking stops at the first failing entry: box passes, report.txt fails, and only the
    // checking report appears.
    EXPECT_EQ(f.messages(), std::vector<std::string>{kChecking});
    // The entry after the stale one was never validated.
    EXPECT_EQ(f.policies, 1);
    EXPECT_GT(f.timesRead("docs/report.txt"), 0);
    EXPECT_EQ(f.timesRead("docs/later-and-longer.txt"), 0);
    EXPECT_TRUE(listing(f.backups).empty());
    EXPECT_FALSE(exists(f.snapshots));
    EXPECT_TRUE(listing(f.trashFolder + "/files").empty());
    EXPECT_EQ(readWholeFile(f.home + "/docs/report.txt"), "report changed");
    EXPECT_TRUE(exists(f.home + "/docs/box/inner.bin"));
    EXPECT_TRUE(exists(f.home + "/docs/later-and-longer.txt"));
}

// The running program uses a file inside box, yet the error names box, the staged entry that holds
// it.
TEST(CleanupWorkflow, AProgramRunningFromAnItemStopsTheRunBeforeAnythingIsCopiedOrMoved) {
    RunFixture f;
    const auto scan = std::make_shared<const ScanResult>(f.scan("docs"));
    SnapshotStore store(f.snapshots);
    const std::vector<CleanupEntry> entries = f.stageAll(*scan, {"docs/box", "docs/report.txt"});
    // Set after staging, so only the run's checks can see it.
    f.runProgram("4242", f.home + "/docs/box/inner.bin");

    const CleanupRunResult result = f.run(entries, true, scan, store);

    EXPECT_EQ(result.preparationError, "Quit box before moving it to Trash.");
    EXPECT_EQ(result.backup, std::nullopt);
    EXPECT_TRUE(untouched(result.outcome));
    EXPECT_TRUE(listing(f.backups).empty());
    EXPECT_TRUE(f.originalsInPlace());
}

TEST(CleanupWorkflow, OnePolicyJudgesEveryCheckOfARun) {
    RunFixture f;
    SnapshotStore store(f.snapshots);
    const auto docs = std::make_shared<const ScanResult>(f.scan("docs"));
    // Each entry is checked five times: before the backup, by the backup before and after its copy, and
    // by the move before it begins and just before the entry goes.
    const CleanupRunResult result =
        f.run(f.stageAll(*docs, {"docs/box", "docs/report.txt"}), true, docs, store);

    EXPECT_EQ(result.preparationError, std::nullopt);
    EXPECT_EQ(result.outcome.receipts.size(), 2u);
    // One policy is made for the whole run, however many times its entries are checked.
    EXPECT_EQ(f.policies, 1);
    EXPECT_EQ(f.timesRead("docs/report.txt"), 5);
    // What the policy reads about the protected places, it read once for the run.
    EXPECT_EQ(f.timesRead(".ssh"), 1);
}

TEST(CleanupWorkflow, AMountMadeBeforeTheNextRunIsSeenByIt) {
    RunFixture f;
    // The protected folder's key file exists so that a mount exposing it gives the policy
    // something to refuse.
    f.dir.makeFile("home/.ssh/id_ed25519", "secret");
    f.dir.makeFile("home/docs/keys/id_ed25519", "a key shown through a mount");
    // The table starts with only the root mount, so docs/keys is not yet tied to .ssh.
    const std::string table = f.dir.makeFile("mountinfo", "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n");
    f.mountTable = table;
    const auto scan = std::make_shared<const ScanResult>(f.scan("docs"));
    SnapshotStore store(f.snapshots);
    // Staged before the table changes, so only the second run's new policy can notice the mount.
    const CleanupEntry key = f.stage(*scan, "docs/keys/id_ed25519");

    EXPECT_EQ(f.run({f.stage(*scan, "docs/report.txt")}, false, nullptr, store).outcome.receipts.size(), 1u);
    // Between the runs, the key folder becomes a view of the protected one.
    writeFileAtomically(table, "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n2 1 8:1 " + f.home + "/.ssh " + f.home +
                                   "/docs/keys rw - ext4 /dev/sda1 rw\n");
    const CleanupRunResult second = f.run({key}, false, nullptr, store);

    EXPECT_EQ(second.preparationError,
              "Protected system or account data — Ambertrove cannot move this to Trash.");
    EXPECT_TRUE(untouched(second.outcome));
    // Each run builds its own policy, which rereads the table. The second run therefore sees the
    // mount that the first run never saw.
    EXPECT_EQ(f.policies, 2);
    EXPECT_EQ(readWholeFile(f.home + "/docs/keys/id_ed25519"), "a key shown through a mount");
}

// One start condition: whether the selection is empty, whether the flag is set before the run, and
// what the result must then say.
struct StopBeforeStartCase {
    const char* name;
    bool empty;
    bool flagSet;
    std::optional<std::string> preparationError;
    bool cancelled;
};

TEST(CleanupWorkflow, NothingSelectedOrStoppedBeforeTheStartReportsNothing) {
    // An empty selection wins over a set flag: "empty and stopped" reports "No files selected."
    // and is not marked cancelled.
    const std::vector<StopBeforeStartCase> cases{
        {"empty", true, false, "No files selected.", false},
        {"empty and stopped", true, true, "No files selected.", false},
        {"stopped", false, true, std::nullopt, true},
    };
    for (const StopBeforeStartCase& c : cases) {
        SCOPED_TRACE(c.name);
        RunFixture f;
        const auto scan = std::make_shared<const ScanResult>(f.scan("docs"));
        SnapshotStore store(f.snapshots);
        if (c.flagSet)
            f.flag.cancel();
        std::vector<CleanupEntry> entries;
        if (!c.empty)
            entries.push_back(f.stage(*scan, "docs/report.txt"));
        const CleanupRunResult result = f.run(entries, true, scan, store);
        EXPECT_EQ(result.preparationError, c.preparationError);
        EXPECT_EQ(result.cancelled, c.cancelled);
        EXPECT_EQ(result.backup, std::nullopt);
        EXPECT_EQ(result.snapshot, std::nullopt);
        EXPECT_TRUE(untouched(result.outcome));
        // None of the cases sends a report or builds a policy.
        EXPECT_TRUE(f.reports.empty());
        EXPECT_EQ(f.policies, 0);
        EXPECT_TRUE(f.originalsInPlace());
    }
}

TEST(CleanupWorkflow, AKeptDuplicateAmongTheItemsStopsTheRunBeforeAnyCheck) {
    RunFixture f;
    const ScanResult scan = f.scan("docs");
    SnapshotStore store(f.snapshots);
    CleanupEntry report = f.stage(scan, "docs/report.txt");
    // The copy kept for report.txt is inner.bin, which lies inside the staged box. Keeping it and
    // moving box together is impossible.
    report.retainedCopies[f.home + "/docs/box/inner.bin"] =
        scan.nodes.node(f.home + "/docs/box/inner.bin")->identity;
    const CleanupRunResult result = f.run({report, f.stage(scan, "docs/box")}, true, nullptr, store);
    EXPECT_EQ(result.preparationError,
              "A duplicate marked to keep is selected for cleanup. Remove it first.");
    // This conflict is found from the entries alone: the checking report is sent, but no policy is
    // built.
    EXPECT_EQ(f.policies, 0);
    EXPECT_EQ(f.messages(), std::vector<std::string>{kChecking});
    EXPECT_TRUE(untouched(result.outcome));
    EXPECT_TRUE(listing(f.backups).empty());
    EXPECT_TRUE(f.originalsInPlace());
}

TEST(CleanupWorkflow, AnExtraCopyWhoseKeptCopyIsInTheTrashIsRefusedAndNothingMoves) {
    // A live file staged as the extra copy of one that was moved to the Trash: moving it would leave the
    // only copy in the Trash, and emptying the Trash would lose it.
    RunFixture f;
    // The kept copy sits in the Trash's files folder under the home folder's data area.
    const std::string kept = f.dir.makeFile("home/.local/share/Trash/files/report.txt", "report");
    // Scanning the whole home folder puts the Trash file into the scan, so it has a node and an
    // identity.
    const ScanResult scan = f.scan("");
    SnapshotStore store(f.snapshots);
    CleanupEntry report = f.stage(scan, "docs/report.txt");
    report.retainedCopies[kept] = scan.nodes.node(kept)->identity;
    const CleanupRunResult result = f.run({report, f.stage(scan, "docs/box")}, true, nullptr, store);
    EXPECT_EQ(result.preparationError,
              "report.txt: The duplicate copy marked to keep is in the Trash, so no copy would be "
              "left outside it. Keep a copy outside the Trash.");
    EXPECT_TRUE(untouched(result.outcome));
    EXPECT_TRUE(listing(f.backups).empty());
    EXPECT_TRUE(f.originalsInPlace());
    EXPECT_TRUE(exists(kept));
}

TEST(CleanupWorkflow, AKeptCopyDeletedSinceItWasChosenIsNamedAndNothingMoves) {
    RunFixture f;
    const std::string kept = f.dir.makeFile("home/originals/report.txt", "report");
    const ScanResult scan = f.scan("");
    SnapshotStore store(f.snapshots);
    CleanupEntry report = f.stage(scan, "docs/report.txt");
    report.retainedCopies[kept] = scan.nodes.node(kept)->identity;
    // Deleted after the scan recorded its identity, so the check before moving finds it missing.
    ASSERT_EQ(::unlink(kept.c_str()), 0);
    const CleanupRunResult result = f.run({report, f.stage(scan, "docs/box")}, true, nullptr, store);
    EXPECT_EQ(result.preparationError, "report.txt: The duplicate copy marked to keep has changed or "
                                       "disappeared. Find duplicates again before cleanup.");
    EXPECT_TRUE(untouched(result.outcome));
    EXPECT_TRUE(listing(f.backups).empty());
    EXPECT_TRUE(f.originalsInPlace());
}

TEST(CleanupWorkflow, ASnapshotThatCannotBeSavedKeepsTheFinishedBackupAndMovesNothing) {
    RunFixture f;
    const auto scan = std::make_shared<const ScanResult>(f.scan("docs"));
    // A regular file where the snapshot folder's parent should be makes creating that folder fail
    // with ENOTDIR.
    f.dir.makeFile("blocker", "a file where the snapshot folder's parent should be");
    SnapshotStore store(f.dir / "blocker/snapshots");
    const CleanupRunResult result = f.run({f.stage(*scan, "docs/report.txt")}, true, scan, store);
    // The error text is the system error's own message.
    EXPECT_EQ(result.preparationError, std::system_error(ENOTDIR, std::generic_category()).what());
    EXPECT_FALSE(result.cancelled);
    ASSERT_TRUE(result.backup.has_value());
    // The backup finished before the snapshot failed, so it remains and can be read.
    EXPECT_EQ(readWholeFile(result.backup->directory + "/Files/0001/report.txt"), "report");
    EXPECT_EQ(result.snapshot, std::nullopt);
    EXPECT_TRUE(untouched(result.outcome));
    EXPECT_TRUE(f.originalsInPlace());
}

TEST(CleanupWorkflow, AnItemTheTrashRefusesIsListedWithoutStoppingTheOthers) {
    RunFixture f;
    f.dir.makeFile("home/docs/stuck.txt", "stuck");
    const ScanResult scan = f.scan("docs");
    SnapshotStore store(f.snapshots);
    // stuck.txt comes first, so report.txt moving afterwards shows that one refused item does not
    // end the move.
    const CleanupRunResult result = f.run({f.stage(scan, "docs/stuck.txt"), f.stage(scan, "docs/report.txt")},
                                          false, nullptr, store, std::make_shared<RefusingTrash>(f.trash));
    EXPECT_EQ(result.preparationError, std::nullopt);
    EXPECT_FALSE(result.cancelled);
    ASSERT_EQ(result.outcome.receipts.size(), 1u);
    EXPECT_EQ(result.outcome.receipts[0].originalPath, f.home + "/docs/report.txt");
    // Failures are keyed by original path and hold the thrown error's message.
    EXPECT_EQ(result.outcome.errors,
              (std::map<std::string, std::string>{
                  {f.home + "/docs/stuck.txt", std::system_error(EACCES, std::generic_category()).what()}}));
    EXPECT_TRUE(exists(f.home + "/docs/stuck.txt"));
}

TEST(CleanupWorkflow, ABackupFolderInsideTheItemsStopsTheRun) {
    RunFixture f;
    const ScanResult scan = f.scan("docs");
    SnapshotStore store(f.snapshots);
    const CleanupRunResult result =
        f.workflow().run({f.stage(scan, "docs/box")}, f.home + "/docs/box", nullptr, store, f.flag, {});
    EXPECT_EQ(result.preparationError, "Choose a backup folder outside the items being moved to Trash.");
    EXPECT_EQ(result.backup, std::nullopt);
    EXPECT_TRUE(untouched(result.outcome));
    // box keeps its file and its symlink.
    EXPECT_EQ(listing(f.home + "/docs/box"), (std::vector<std::string>{"inner.bin", "link"}));
}

TEST(CleanupWorkflow, AFailingProgressCallbackStopsTheRunWithoutThrowing) {
    // One case throws on the first report and the other on the move report. Even the second moves
    // nothing, so the move report comes before any item leaves.
    for (const std::string& failingReport : {kChecking, kMoving}) {
        SCOPED_TRACE(failingReport);
        RunFixture f;
        const ScanResult scan = f.scan("docs");
        SnapshotStore store(f.snapshots);
        f.onReport = [&](const CleanupProgress& p) {
            if (p.message == failingReport)
                throw std::runtime_error("The window went away.");
        };
        const CleanupRunResult result = f.run({f.stage(scan, "docs/report.txt")}, false, nullptr, store);
        // The callback's exception does not escape the run; its message becomes the preparation
        // error.
        EXPECT_EQ(result.preparationError, "The window went away.");
        EXPECT_FALSE(result.cancelled);
        EXPECT_TRUE(untouched(result.outcome));
        EXPECT_TRUE(f.originalsInPlace());
    }
}

// ---- stops between the steps -----------------------------------------------------------------------------

struct StopCase {
    const char* name;
    // Where the stop is asked for: on the report with this message, when the entry at this path (inside
    // the home folder) is checked, or while the snapshot is saved.
    std::string onReport;
    // Compared with the full path under the home folder when a policy reads a status.
    std::string onCheck = {};
    // Sets the flag when the snapshot store asks for a new id, which lands inside the save.
    bool onSnapshotSave = false;
    bool backup = true;
    bool snapshot = true;
    // What the run then did.
    bool cancelled = true;
    bool hasBackup = false;
    bool hasSnapshot = false;
    // How many receipts the run returns.
    std::size_t moved = 0;
    std::vector<std::string> messages;
};

TEST(CleanupWorkflow, AStopEndsTheRunAtTheNextStepKeepingWhatIsFinished) {
    // Two cases show where a stop no longer helps. "while saving the snapshot" keeps both the
    // backup and the snapshot but moves nothing. "once the move has begun" is not cancelled and
    // moves both items.
    const std::vector<StopCase> cases{
        {.name = "while checking", .onReport = kChecking, .messages = {kChecking}},
        {.name = "between two checks", .onReport = {}, .onCheck = "docs/box", .messages = {kChecking}},
        {.name = "after the checks",
         .onReport = {},
         .onCheck = "docs/report.txt",
         .backup = false,
         .messages = {kChecking}},
        {.name = "while backing up",
         .onReport = "Backing up box…",
         .messages = {kChecking, "Backing up box…"}},
        {.name = "while saving the snapshot",
         .onReport = {},
         .onSnapshotSave = true,
         .hasBackup = true,
         .hasSnapshot = true,
         .messages = {kChecking, "Backing up box…", "Verifying box…", "Backing up report.txt…",
                      "Verifying report.txt…", kSaving}},
        {.name = "after the snapshot",
         .onReport = kSaving,
         .backup = false,
         .hasSnapshot = true,
         .messages = {kChecking, kSaving}},
        {.name = "once the move has begun",
         .onReport = kMoving,
         .cancelled = false,
         .hasBackup = true,
         .hasSnapshot = true,
         .moved = 2,
         .messages = {kChecking, "Backing up box…", "Verifying box…", "Backing up report.txt…",
                      "Verifying report.txt…", kSaving, kMoving}},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        RunFixture f;
        const auto scan = std::make_shared<const ScanResult>(f.scan("docs"));
        SnapshotStore::Sources sources;
        // The store calls this while saving, so setting the flag here requests a stop in the
        // middle of the save.
        sources.newId = [&] {
            if (c.onSnapshotSave)
                f.flag.cancel();
            return Uuid::random();
        };
        SnapshotStore store(f.snapshots, sources);
        f.onReport = [&](const CleanupProgress& p) {
            if (!c.onReport.empty() && p.message == c.onReport)
                f.flag.cancel();
        };
        const std::vector<CleanupEntry> entries{f.stage(*scan, "docs/box"),
                                                f.stage(*scan, "docs/report.txt")};
        // Reads during staging fire this hook as well, so an onCheck case also sets the flag
        // before the run. The expected checking report shows the run still gets that far.
        f.onStatus = [&](const std::string& path) {
            if (!c.onCheck.empty() && path == f.home + "/" + c.onCheck)
                f.flag.cancel();
        };
        const CleanupRunResult result = f.run(entries, c.backup, c.snapshot ? scan : nullptr, store);

        EXPECT_EQ(result.cancelled, c.cancelled);
        EXPECT_EQ(result.preparationError, std::nullopt);
        EXPECT_EQ(result.backup.has_value(), c.hasBackup);
        EXPECT_EQ(result.snapshot.has_value(), c.hasSnapshot);
        EXPECT_EQ(result.outcome.receipts.size(), c.moved);
        EXPECT_TRUE(result.outcome.errors.empty());
        EXPECT_EQ(f.messages(), c.messages);
        // A finished backup stays; an unfinished one leaves nothing.
        EXPECT_EQ(listing(f.backups).size(), c.hasBackup ? 1u : 0u);
        EXPECT_EQ(store.list().size(), c.hasSnapshot ? 1u : 0u);
        // Only when nothing moved must the originals still be in place.
        if (c.moved == 0) {
            EXPECT_TRUE(f.originalsInPlace());
        }
    }
}

// ---- snapshot titles
// ---------------------------------------------------------------------------------------

TEST(CleanupWorkflow, TheSnapshotIsTitledByTheScansRootEntry) {
    test::ModelFixture docs("/Users/someone/Documents");
    // The title uses the last part of the root path.
    EXPECT_EQ(CleanupWorkflow::snapshotTitle(docs.finish()), "Before cleanup — Documents");

    test::ModelFixture root("/");
    // A root of "/" has no last part, so the path itself is used.
    EXPECT_EQ(CleanupWorkflow::snapshotTitle(root.finish()), "Before cleanup — /");

    ScanResult rootless;
    rootless.rootPath = "/Users/someone/Gone";
    // With no root node, the title falls back to "Scan" even though rootPath is set.
    EXPECT_EQ(CleanupWorkflow::snapshotTitle(rootless), "Before cleanup — Scan");
}

} // namespace
} // namespace ambertrove
