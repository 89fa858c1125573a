/*
 * Tests how AppModel stages every duplicate group into the cleanup queue in one step, and how it
 * builds an uninstall request. The fixture fills a home folder with sets of identical files. Three
 * copies share "same a" and two share "same b". One copy of "same c" sits inside an application
 * bundle and another sits in the scanned tree. Each test builds DuplicateGroup values from
 * home-relative paths with group() and hands them to a model whose scan covers only "tree". It
 * then calls stageAllDuplicates, stageDuplicates or uninstall and inspects the queue, the toast,
 * the error and the runner's pending work. Assertions about saving or uninstalling hold only after
 * the runner or settle() has run the queued work.
 */
#include "QueueFixture.hpp"

#include "controller/CleanupRequest.hpp"
#include "controller/StateFiles.hpp"
#include "duplicates/DuplicateFinder.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ambertrove {
namespace {

// Files that share content form the duplicate sets: "same a" has three copies and "same b" has
// two. "same c" pairs a file inside Editor.app with tree/c.txt, so the uninstall test has a kept
// copy inside the bundle.
class DuplicateStagingAndUninstallTest : public test::QueueFixture {
protected:
    DuplicateStagingAndUninstallTest() {
        folder.makeFile("home/tree/a/one.txt", "same a");
        folder.makeFile("home/tree/a/two.txt", "same a");
        folder.makeFile("home/tree/a/three.txt", "same a");
        folder.makeFile("home/tree/b/one.bin", "same b");
        folder.makeFile("home/tree/b/two.bin", "same b");
        folder.makeFile("home/Applications/Editor.app/main", "program");
        folder.makeFile("home/Applications/Editor.app/kept.txt", "same c");
        folder.makeFile("home/tree/c.txt", "same c");
    }

    // The scan covers only "tree", so nothing under Applications is part of m.scan(); the
    // uninstall tests scan the bundle themselves.
    AppModel& show() {
        AppModel& m = make();
        m.setScan(scanOf("tree"));
        return m;
    }

    // Paths are home-relative and are resolved to nodes through the fixture's nodes helper, so
    // each one must name a file the fixture created.
    [[nodiscard]] DuplicateGroup group(const std::string& id, const std::vector<std::string>& files) const {
        DuplicateGroup g;
        g.id = id;
        g.files = nodes(files);
        return g;
    }

    [[nodiscard]] std::string statePath(std::string_view name) const {
        return stateDirectory() + "/" + std::string(name);
    }
};

// Group A keeps two.txt, so one.txt and three.txt are queued. B has no choice and keeps one.bin,
// so two.bin is queued. The empty group adds nothing, which gives three entries in total.
TEST_F(DuplicateStagingAndUninstallTest, AllGroupsAreStagedInOneChangeSavedOnceAndAnnouncedTogether) {
    AppModel& m = show();
    auto report = std::make_shared<DuplicateReport>();
    report->groups = {group("A", {"tree/a/one.txt", "tree/a/two.txt", "tree/a/three.txt"}),
                      DuplicateGroup{"empty", {}}, group("B", {"tree/b/one.bin", "tree/b/two.bin"})};
    m.setDuplicateReport(report);
    // The error counted below shows how many saves were attempted, because the "state" file blocks
    // the folder and every save fails.
    m.setDuplicateKeepers({{"A", inHome("tree/a/two.txt")}}); // B keeps its first file
    // Every save fails here, so each one leaves a line: one line is one save.
    folder.makeFile("state", "a file where the folder should be");

    // Records each distinct queue size seen when cleanupChanged fires; a result of {3} means the
    // queue went from empty to three in one visible change, never 2 then 3.
    std::vector<std::size_t> queueSizes;
    QObject::connect(&m, &AppModel::cleanupChanged, [&] {
        if (queueSizes.empty() || queueSizes.back() != m.queue().size())
            queueSizes.push_back(m.queue().size());
    });
    QSignalSpy toasts(&m, &AppModel::toastChanged);
    m.stageAllDuplicates();

    // Normalized: shortest path first.
    EXPECT_EQ(queued(), (std::vector<std::string>{"tree/a/one.txt", "tree/b/two.bin", "tree/a/three.txt"}));
    // The expected order puts shorter paths first: both 14-character paths come before the
    // 16-character three.txt.
    EXPECT_EQ(queueSizes, std::vector<std::size_t>{3});
    EXPECT_EQ(toasts.count(), 1);
    ASSERT_TRUE(m.toast());
    EXPECT_EQ(m.toast()->title, "Added to Cleanup");
    EXPECT_EQ(m.toast()->detail, "3 items");
    // The save failure only surfaces after the pending work runs, and a count of one proves all
    // groups were saved together.
    settle();
    ASSERT_TRUE(m.error());
    EXPECT_EQ(m.error()->count("Could not save cleanup state"), 1) << m.error()->toStdString();
    const std::map<std::string, FileIdentity> keptA{
        {inHome("tree/a/two.txt"), node("tree/a/two.txt").identity}};
    const std::map<std::string, FileIdentity> keptB{
        {inHome("tree/b/one.bin"), node("tree/b/one.bin").identity}};
    // Entries 0 and 2 both come from group A and carry its kept copy with the identity read from
    // the scan; entry 1 comes from B and keeps one.bin.
    EXPECT_EQ(m.queue()[0].retainedCopies, keptA);
    EXPECT_EQ(m.queue()[0].reason, "Duplicate · keeping two.txt");
    EXPECT_EQ(m.queue()[2].retainedCopies, keptA);
    EXPECT_EQ(m.queue()[1].retainedCopies, keptB);
    EXPECT_EQ(m.queue()[1].reason, "Duplicate · keeping one.bin");
}

// With no report, staging leaves the queue empty and writes no queue file into the state
// directory.
TEST_F(DuplicateStagingAndUninstallTest, WithoutAReportOrWhileStagingIsRefusedNothingHappens) {
    AppModel& m = show();
    m.stageAllDuplicates();
    EXPECT_TRUE(m.queue().empty());
    EXPECT_FALSE(std::filesystem::exists(statePath(StateFiles::kQueueFile)));

    auto report = std::make_shared<DuplicateReport>();
    report->groups = {group("B", {"tree/b/one.bin", "tree/b/two.bin"})};
    m.setDuplicateReport(report);
    // A historical (saved) scan refuses staging, so even a valid group queues nothing and raises
    // no toast.
    m.setIsHistorical(true);
    m.stageAllDuplicates();
    EXPECT_TRUE(m.queue().empty());
    EXPECT_EQ(m.toast(), std::nullopt);
}

// The symbolic link makes all of group A fail, including its regular files; B is still staged, and
// the toast counts one item in the singular.
TEST_F(DuplicateStagingAndUninstallTest, AGroupThatFailsStagesNothingOfItsOwnAndTheOthersAreStaged) {
    folder.makeSymlink("home/tree/a/link.txt", "one.txt");
    AppModel& m = show();
    auto report = std::make_shared<DuplicateReport>();
    report->groups = {group("A", {"tree/a/one.txt", "tree/a/link.txt", "tree/a/two.txt"}),
                      group("B", {"tree/b/one.bin", "tree/b/two.bin"})};
    m.setDuplicateReport(report);
    m.stageAllDuplicates();
    EXPECT_EQ(queued(), std::vector<std::string>{"tree/b/two.bin"});
    EXPECT_EQ(m.error(), "Symbolic links and paths through symbolic links cannot be staged.");
    ASSERT_TRUE(m.toast());
    EXPECT_EQ(m.toast()->detail, "1 item");
}

// A folder moved to the Trash and the home scanned again: the copies in the Trash take no part in the search,
// and a kept copy that lies in the Trash (a group made before, or a choice read back) is refused with a
// sentence; the other groups are staged.
TEST_F(DuplicateStagingAndUninstallTest, ACopyInTheTrashIsNeverKeptNorOffered) {
    // An identical pair whose only other copy is in the Trash; with the Trash excluded it has no
    // partner left and must not form a group.
    folder.makeFile("home/.local/share/Trash/files/jdk/lib.bin", "same d");
    folder.makeFile("home/.local/share/Trash/info/jdk.trashinfo", "[Trash Info]\n");
    folder.makeFile("home/Projects/jdk/lib.bin", "same d");
    // Swaps in a real DuplicateFinder built with the policy's trash folders, so the Trash is
    // excluded by the code under test and not by a stub.
    services.duplicates = [policy = services.policy](const ScanResult& scan, std::int64_t minimumSize,
                                                     const std::optional<std::string>& scope,
                                                     const CancellationFlag& flag,
                                                     const DuplicateFinder::DetailProgress& progress) {
        return DuplicateFinder(policy().trashFolders()).find(scan, minimumSize, scope, flag, progress);
    };
    AppModel& m = make();
    // Scans the whole home with no size floor, so the small test files take part.
    m.setScan(scanOf(""));
    m.setDuplicateMinimumMB(0);
    m.findDuplicates();
    runner->runAll();
    ASSERT_NE(m.duplicateReport(), nullptr);
    // Groups are turned into sorted lists of home-relative paths, so the check does not depend on
    // the order of groups; files inside a group are expected in name order.
    std::vector<std::vector<std::string>> found;
    for (const DuplicateGroup& g : m.duplicateReport()->groups) {
        found.emplace_back();
        for (const DiskNode& file : g.files)
            found.back().push_back(file.path.substr(home.size() + 1));
    }
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found,
              (std::vector<std::vector<std::string>>{{"Applications/Editor.app/kept.txt", "tree/c.txt"},
                                                     {"tree/a/one.txt", "tree/a/three.txt", "tree/a/two.txt"},
                                                     {"tree/b/one.bin", "tree/b/two.bin"}}))
        << "the project's library has no copy left outside the Trash";

    const QString sentence =
        QStringLiteral("The duplicate copy marked to keep is in the Trash, so no copy would be left "
                       "outside it. Keep a copy outside the Trash.");
    const DuplicateGroup trashed =
        group("D", {".local/share/Trash/files/jdk/lib.bin", "Projects/jdk/lib.bin"});
    // Keeping the Trash copy is refused with the sentence, and nothing is queued or announced.
    m.stageDuplicates(trashed, trashed.files[0].path);
    EXPECT_EQ(m.error(), sentence);
    EXPECT_TRUE(m.queue().empty());
    EXPECT_EQ(m.toast(), std::nullopt);

    // Clears the first refusal so the next check sees only the error that stageAllDuplicates
    // produces.
    m.setError(std::nullopt);
    auto report = std::make_shared<DuplicateReport>();
    report->groups = {trashed, group("B", {"tree/b/one.bin", "tree/b/two.bin"})};
    m.setDuplicateReport(report);
    // The trashed group is refused again, while group B still queues two.bin.
    m.stageAllDuplicates();
    EXPECT_EQ(queued(), std::vector<std::string>{"tree/b/two.bin"});
    EXPECT_EQ(m.error(), sentence);
}

TEST_F(DuplicateStagingAndUninstallTest, AnUninstallReviewCarriesTheCopiesTheQueueKeeps) {
    const CancellationFlag flag;
    InstalledApplication app;
    app.path = inHome("Applications/Editor.app");
    app.name = "Editor";
    // The bundle is scanned on its own because the model's scan covers only "tree".
    app.bundleScan = std::make_shared<const ScanResult>(DiskScanner().scan(app.path, flag));

    AppModel& m = show();
    // A queued duplicate entry keeps the copy inside the application's folder.
    const std::string kept = inHome("Applications/Editor.app/kept.txt");
    FileIdentity keptIdentity = app.bundleScan->nodes.node(kept)->identity;
    // Same kept path but a different inode, so this identity does not match the bundle's file.
    FileIdentity other;
    other.inode = 4242;
    CleanupEntry copyEntry =
        CleanupEntry(node("tree/c.txt"), *m.scan(), "Duplicate · keeping kept.txt", services.policy());
    copyEntry.retainedCopies = {{kept, keptIdentity}};
    // A second queued entry at another path claims the same kept file with the mismatching
    // identity.
    CleanupEntry second = copyEntry;
    second.node.path = inHome("tree/elsewhere");
    second.retainedCopies = {{kept, other}};
    m.setQueue({copyEntry, second});

    // Uninstalling starts work at once (cleaning is true), and the request exists only after the
    // runner runs it.
    m.uninstall(app);
    EXPECT_TRUE(m.cleaning());
    runner->run();
    ASSERT_NE(m.cleanupRequest(), nullptr);
    const CleanupRequest& request = *m.cleanupRequest();
    EXPECT_EQ(request.uninstallName, "Editor");
    // The request holds just the bundle, and it carries the kept copy with the identity from the
    // bundle scan, not the mismatching one.
    ASSERT_EQ(request.entries.size(), 1u);
    EXPECT_EQ(request.entries[0].node.path, app.path);
    EXPECT_EQ(request.entries[0].reason, "Uninstall Editor");
    EXPECT_EQ(request.entries[0].retainedCopies, (std::map<std::string, FileIdentity>{{kept, keptIdentity}}));
    // The queue itself is left with both entries.
    EXPECT_EQ(m.queue().size(), 2u);
}

TEST_F(DuplicateStagingAndUninstallTest, AnUninstallWaitsForCleanupAndStagingAndReportsAnUnmeasuredBundle) {
    InstalledApplication app;
    app.path = inHome("Applications/Editor.app");
    app.name = "Editor";
    AppModel& m = show();
    // This app has no bundleScan, so uninstall reports an error and starts nothing.
    m.uninstall(app);
    ASSERT_TRUE(m.error());
    EXPECT_EQ(runner->startedCount(), 0u);
    EXPECT_FALSE(m.cleaning());

    m.setError(std::nullopt);
    // While a cleanup or a staging is running, uninstall is ignored silently: no error and no
    // task.
    for (bool cleaning : {true, false}) {
        m.setCleaning(cleaning);
        m.setStaging(!cleaning);
        m.uninstall(app);
        EXPECT_EQ(m.error(), std::nullopt);
        EXPECT_EQ(runner->startedCount(), 0u);
    }
}

TEST_F(DuplicateStagingAndUninstallTest, ANewScanStopsTheSearchAndItsLateReportIsDropped) {
    services.duplicates = [](const ScanResult&, std::int64_t, const std::optional<std::string>&,
                             const CancellationFlag&, const DuplicateFinder::DetailProgress& progress) {
        progress(DuplicateProgress{DuplicateProgress::Phase::complete, 0, 0, {}, 0, 0});
        DuplicateReport report;
        report.checked = 7;
        return report;
    };
    AppModel& m = show();
    m.findDuplicates();
    const auto flag = m.duplicateCancellation();
    ASSERT_TRUE(m.findingDuplicates());
    // A new scan cancels the running search through the same flag the search was given.
    m.startScan(home, false);
    EXPECT_TRUE(flag->isCancelled());
    EXPECT_FALSE(m.findingDuplicates());
    // At least two tasks are pending, the search and the new scan, and the first one is the
    // search.
    ASSERT_GE(runner->pending(), 2u);
    // The search finishes after being cancelled; its report and progress are dropped, not shown.
    runner->run(0); // the search's late report
    EXPECT_EQ(m.duplicateReport(), nullptr);
    EXPECT_EQ(m.duplicateWork(), std::nullopt);
    EXPECT_FALSE(m.findingDuplicates());
}

} // namespace
} // namespace ambertrove
