/*
 * Tests how AppModel moves between folders in two modes. After a scan finishes, focus, selection,
 * filter, quick win and a back/forward history all act on the scanned tree, and browseLocation
 * opens a folder of it or leaves a notice. While a scan runs, navigateLive and the same focus,
 * back, forward and up calls steer a live history whose current path the scanner reads through
 * ScanNavigation. ScanFixture supplies models, scripted scanner runs and a runner that delivers
 * progress reports; the two helpers here build bare folder nodes and browsing reports. The live
 * tests also check how paths are matched against the root and how the live history carries into
 * the finished result.
 */
#include "ScanTestSupport.hpp"

#include "scan/ScanPaths.hpp"
#include "support/Checks.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ambertrove {
namespace {

using test::ScanFixture;

// Notice for a live target outside the running scan's root; kNotInScan is the notice for a
// finished-scan location that is not a folder of the scan.
const QString kOutside = QStringLiteral("This folder is outside the scan in progress.");
const QString kNotInScan =
    QStringLiteral("This folder isn’t in the current scan — use Scan Entire Computer or Scan Folder.");

using test::pathsOf;

// A bare directory node; only the path and the directory flag are set.
DiskNode folderNode(const std::string& path) {
    DiskNode node;
    node.path = path;
    node.isDirectory = true;
    return node;
}

// A progress report previewing folder under root; ancestors run root then folder, and the folder
// is added only when it differs from the root so the root is never listed twice. E.g. ("/tmp/s",
// "/private/tmp/s/x") gives ancestors [/tmp/s, /private/tmp/s/x].
ScanProgress browsingProgress(const std::string& root, const std::string& folder) {
    ScanProgress progress;
    ScanFolderPreview preview;
    preview.rootPath = root;
    preview.folder = folderNode(folder);
    preview.ancestors = {folderNode(root)};
    if (folder != root)
        preview.ancestors.push_back(preview.folder);
    progress.browsing = std::move(preview);
    return progress;
}

// ---- The finished scan ----

class FinishedNavigationTest : public ScanFixture {
protected:
    // Registers the sample scan for "/r" and runs it to completion, so the returned model is
    // focused on "/r" with an empty history behind it.
    AppModel& scanned() {
        results["/r"] = test::sampleScan();
        AppModel& m = makeModel();
        m.startScan("/r", false);
        runScan();
        return m;
    }
};

// Before any scan every navigation query is empty; once a monitor sample exists, the volume
// expected is its first entry, "/".
TEST_F(FinishedNavigationTest, WithoutAScanNothingIsFocusedAndTheVolumeComesFromTheMonitor) {
    AppModel& m = makeModel();
    EXPECT_EQ(m.focus(), std::nullopt);
    EXPECT_EQ(m.selected(), std::nullopt);
    EXPECT_EQ(m.displayedFolderPath(), std::nullopt);
    EXPECT_TRUE(m.breadcrumbs().empty());
    EXPECT_TRUE(m.navigationBreadcrumbs().empty());
    EXPECT_FALSE(m.canGoUp());

    MonitorSample sample;
    sample.volumes = {VolumeInfo{"/", "root", 100, 40, 40}, VolumeInfo{"/home", "home", 10, 5, 5}};
    m.activity().record(sample);
    EXPECT_EQ(m.volume(), sample.volumes.front());

    // With no reading yet, the volume of "/" as read once.
    AppModel& other = makeModel();
    const std::optional<VolumeInfo> root = other.volume();
    ASSERT_TRUE(root.has_value());
    EXPECT_EQ(root->path, "/");
}

// "/" also lies above "/r" and "/rr" begins with the text "/r", but only "/r" is the expected
// volume.
TEST_F(FinishedNavigationTest, TheScansVolumeIsTheMonitorsReadingOfTheVolumeThatHoldsIt) {
    AppModel& m = scanned();
    MonitorSample sample;
    sample.volumes = {VolumeInfo{"/", "root", 100, 40, 40}, VolumeInfo{"/r", "data", 10, 5, 5},
                      VolumeInfo{"/rr", "other", 1, 1, 1}};
    m.activity().record(sample);
    EXPECT_EQ(m.volume(), (VolumeInfo{"/r", "data", 10, 5, 5}));
}

// Focusing a file only selects it: the focused folder, filter, quick win and history all keep
// their values.
TEST_F(FinishedNavigationTest, FocusingAFileChangesOnlyTheSelection) {
    AppModel& m = scanned();
    m.setFilter("g");
    m.setActiveQuickWin(QuickWinKind::downloads);
    const FolderNavigationHistory history = m.navigation();
    m.focus(*m.scan()->nodes.node("/r/x/g.png"));
    EXPECT_EQ(m.selection(), "/r/x/g.png");
    EXPECT_EQ(m.selected()->path, "/r/x/g.png");
    EXPECT_EQ(m.focusPath(), "/r");
    EXPECT_EQ(m.filter(), "g");
    EXPECT_EQ(m.activeQuickWin(), QuickWinKind::downloads);
    EXPECT_EQ(m.navigation(), history);
}

TEST_F(FinishedNavigationTest, FocusingAFolderClearsFilterAndQuickWinAndIsVisitedOnce) {
    AppModel& m = scanned();
    // The same folder is focused twice; the second round must not add another history entry, so
    // back stays ["/r"].
    for (int round = 0; round < 2; ++round) {
        m.setFilter("y");
        m.setActiveQuickWin(QuickWinKind::downloads);
        m.focus(*m.scan()->nodes.node("/r/x"));
        EXPECT_EQ(m.selection(), "/r/x");
        EXPECT_EQ(m.focusPath(), "/r/x");
        EXPECT_EQ(m.focus()->path, "/r/x");
        EXPECT_TRUE(m.filter().isEmpty());
        EXPECT_EQ(m.activeQuickWin(), std::nullopt);
        EXPECT_EQ(m.navigation().current, "/r/x");
        EXPECT_EQ(m.navigation().back, (std::vector<std::string>{"/r"}));
    }
    EXPECT_EQ(m.displayedFolderPath(), "/r/x");
    // Outside a scan the displayed history is the finished history object itself, compared by
    // address.
    EXPECT_EQ(&m.displayedNavigation(), &m.navigation());
    EXPECT_EQ(pathsOf(m.breadcrumbs()), (std::vector<std::string>{"/r", "/r/x"}));
    EXPECT_EQ(pathsOf(m.navigationBreadcrumbs()), (std::vector<std::string>{"/r", "/r/x"}));
    EXPECT_TRUE(m.canGoUp());
}

TEST_F(FinishedNavigationTest, BackForwardAndUpMoveThroughTheHistory) {
    AppModel& m = scanned();
    m.focus(*m.scan()->nodes.node("/r/x"));
    m.focus(*m.scan()->nodes.node("/r/x/y"));
    m.setSelection("/r/x/y/f.txt");
    m.setFilter("f");

    // A history step clears both the selection and the filter.
    m.goBack();
    EXPECT_EQ(m.focusPath(), "/r/x");
    EXPECT_EQ(m.selection(), std::nullopt);
    EXPECT_TRUE(m.filter().isEmpty());
    m.goBack();
    EXPECT_EQ(m.focusPath(), "/r");
    const FolderNavigationHistory atStart = m.navigation();
    // goBack at the start of the history and goForward at its end change nothing, which the copies
    // taken before each call prove.
    m.goBack(); // nothing further back
    EXPECT_EQ(m.navigation(), atStart);
    EXPECT_EQ(m.focusPath(), "/r");
    m.goForward();
    m.goForward();
    EXPECT_EQ(m.focusPath(), "/r/x/y");
    const FolderNavigationHistory atEnd = m.navigation();
    m.goForward();
    EXPECT_EQ(m.navigation(), atEnd);

    // goUp is recorded like a visit (the folder left ends the back list) and selects the parent;
    // at the root it is a no-op.
    m.goUp();
    EXPECT_EQ(m.focusPath(), "/r/x");
    EXPECT_EQ(m.selection(), "/r/x");
    EXPECT_EQ(m.navigation().back.back(), "/r/x/y");
    m.goUp();
    EXPECT_EQ(m.focusPath(), "/r");
    EXPECT_FALSE(m.canGoUp());
    const FolderNavigationHistory atRoot = m.navigation();
    m.goUp();
    EXPECT_EQ(m.focusPath(), "/r");
    EXPECT_EQ(m.navigation(), atRoot);
}

TEST_F(FinishedNavigationTest, AMissingFocusPathFallsBackToTheRoot) {
    AppModel& m = scanned();
    // The missing path is stored as given, but focus() resolves to the root, so the breadcrumbs
    // hold only "/r" and there is no parent.
    m.setFocusPath("/r/gone");
    EXPECT_EQ(m.focusPath(), "/r/gone");
    EXPECT_EQ(m.focus()->path, "/r");
    EXPECT_EQ(pathsOf(m.breadcrumbs()), (std::vector<std::string>{"/r"}));
    EXPECT_FALSE(m.canGoUp());
    m.setSelection("/r/gone");
    EXPECT_EQ(m.selected(), std::nullopt);
}

// Before any scan, browseLocation still switches to the explore section and clears the quick win,
// then tells the user to scan.
TEST_F(FinishedNavigationTest, BrowseLocationOpensAFolderOfTheScanOrLeavesANotice) {
    AppModel& m = makeModel();
    m.setSection(AppSection::cleanup);
    m.setActiveQuickWin(QuickWinKind::downloads);
    m.browseLocation("/r/x");
    EXPECT_EQ(m.section(), AppSection::explore);
    EXPECT_EQ(m.activeQuickWin(), std::nullopt);
    EXPECT_EQ(m.notice(), "Choose Scan Entire Computer to load your folders.");

    results["/r"] = test::sampleScan();
    m.startScan("/r", false);
    runScan();
    // The trailing slash is dropped, so "/r/x/" opens "/r/x".
    m.browseLocation("/r/x/");
    EXPECT_EQ(m.focusPath(), "/r/x");
    m.setNotice(std::nullopt);
    // A file of the scan is not a folder to open; the notice appears and the focus stays put, as
    // it does for a path outside the scan.
    m.browseLocation("/r/a.txt");
    EXPECT_EQ(m.notice(), kNotInScan);
    EXPECT_EQ(m.focusPath(), "/r/x");
    m.browseLocation("/elsewhere");
    EXPECT_EQ(m.focusPath(), "/r/x");

    // A folder opened after one that could not be: the old notice no longer says what is shown.
    m.browseLocation("/r/z");
    EXPECT_EQ(m.focusPath(), "/r/z");
    EXPECT_EQ(m.notice(), std::nullopt);
    // Other notices stay until they are replaced or dismissed.
    m.setNotice(QStringLiteral("Path copied."));
    m.browseLocation("/r/x");
    EXPECT_EQ(m.notice(), QStringLiteral("Path copied."));
}

// Both calls pass the node's path to the platform; Quick Look accepts a file and a folder alike.
TEST_F(FinishedNavigationTest, CopyPathAndQuickLookHandTheNodeToTheDesktop) {
    AppModel& m = scanned();
    m.copyPath(*m.scan()->nodes.node("/r/x/g.png"));
    EXPECT_EQ(platform->copied, (std::vector<QString>{"/r/x/g.png"}));
    EXPECT_EQ(m.notice(), "Path copied.");
    m.quickLook(*m.scan()->nodes.node("/r/x/g.png"));
    m.quickLook(*m.scan()->nodes.node("/r/z"));
    EXPECT_EQ(platform->previewed, (std::vector<std::string>{"/r/x/g.png", "/r/z"}));
}

// ---- The running scan ----

class LiveNavigationTest : public ScanFixture {};

// A target is accepted only when it equals the root or lies below it by whole path components, so
// "/a/bc" is refused under "/a/b"; a target under ScanPaths::dataRoot is read with that prefix
// removed, and "/tmp" and "/private/tmp" match each other, with the accepted path written in the
// root's form. An accepted target becomes the live focus, the requested path and the live
// history's current entry, and clears the filter; a refused one only leaves kOutside and keeps the
// filter.
TEST_F(LiveNavigationTest, ATargetMustBeTheRootOrLieBelowIt) {
    struct Case {
        std::string root;
        std::string target;
        std::optional<std::string> accepted; // the form used, or nothing for the notice
    };
    const std::string data(ScanPaths::dataRoot);
    const std::vector<Case> cases{
        {"/a/b", "/a/b", "/a/b"},
        {"/a/b", "/a/b/c", "/a/b/c"},
        {"/a/b", "/a/bc", std::nullopt},
        {"/a/b", "/a", std::nullopt},
        {"/a/b", data + "/a/b/c", "/a/b/c"},
        {"/tmp/s", "/private/tmp/s/c", "/tmp/s/c"},
        {"/private/tmp/s", "/tmp/s/c", "/private/tmp/s/c"},
        {"/", "/anything/at/all", "/anything/at/all"},
        {"/", "/", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root + " " + c.target);
        AppModel& m = makeModel();
        m.startScan(c.root, false);
        m.setFilter("x");
        m.navigateLive(c.target, true);
        if (c.accepted) {
            EXPECT_EQ(m.liveFocusPath(), c.accepted);
            EXPECT_EQ(m.scanNavigation()->requestedPath(), c.accepted);
            EXPECT_EQ(m.liveNavigation().current, c.accepted);
            EXPECT_TRUE(m.filter().isEmpty());
            EXPECT_EQ(m.notice(), std::nullopt);
        } else {
            EXPECT_EQ(m.notice(), kOutside);
            EXPECT_EQ(m.liveFocusPath(), std::nullopt);
            EXPECT_EQ(m.scanNavigation()->requestedPath(), std::nullopt);
            EXPECT_EQ(m.filter(), "x");
        }
    }
}

TEST_F(LiveNavigationTest, FocusBackForwardAndUpSteerTheLivePreview) {
    AppModel& m = makeModel();
    m.setSelection("/kept");
    m.startScan("/r", false);
    // Before any preview the displayed folder is the scan root, and the displayed history is the
    // live one.
    EXPECT_EQ(m.displayedFolderPath(), "/r");
    EXPECT_FALSE(m.canGoUp());
    EXPECT_EQ(&m.displayedNavigation(), &m.liveNavigation());

    // focus and browseLocation both steer the live preview and leave the finished-scan selection
    // alone.
    m.focus(folderNode("/r/x"));
    m.browseLocation("/r/x/y");
    EXPECT_EQ(m.liveFocusPath(), "/r/x/y");
    EXPECT_EQ(m.selection(), "/kept");
    EXPECT_EQ(m.liveNavigation().back, (std::vector<std::string>{"/r", "/r/x"}));

    // A file or a link is not a place to go.
    DiskNode file;
    file.path = "/r/x/f";
    m.focus(file);
    DiskNode link = folderNode("/r/link");
    link.isSymbolicLink = true;
    m.focus(link);
    EXPECT_EQ(m.liveFocusPath(), "/r/x/y");

    // Back then Forward restores an equal history, and the requested path follows the live focus.
    const FolderNavigationHistory before = m.liveNavigation();
    m.goBack();
    EXPECT_EQ(m.liveFocusPath(), "/r/x");
    m.goForward();
    EXPECT_EQ(m.liveFocusPath(), "/r/x/y");
    EXPECT_EQ(m.liveNavigation(), before);
    EXPECT_EQ(m.scanNavigation()->requestedPath(), "/r/x/y");

    m.goUp();
    EXPECT_EQ(m.liveFocusPath(), "/r/x");
    m.goUp();
    EXPECT_EQ(m.liveFocusPath(), "/r");
    EXPECT_FALSE(m.canGoUp());
    const FolderNavigationHistory atRoot = m.liveNavigation();
    m.goUp();
    EXPECT_EQ(m.liveNavigation(), atRoot);
    EXPECT_EQ(m.liveFocusPath(), "/r");
}

// The scanner reports a canonical root different from the one started. With a twin form the live
// history is rewritten into it; when the old paths have no form under the new root, the history
// and the focus are emptied.
TEST_F(LiveNavigationTest, TheScannersCanonicalRootIsAdoptedAndTheLiveHistoryFollowsIt) {
    struct Case {
        std::string canonical;
        std::vector<std::string> back;
        std::optional<std::string> focus;
    };
    // "/tmp/s" has a twin form under "/private"; "/real/s" (a link resolved) has no form of the old paths.
    const std::vector<Case> cases{
        {"/private/tmp/s", {"/private/tmp/s", "/private/tmp/s/x"}, "/private/tmp/s/x/y"},
        {"/real/s", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.canonical);
        // The script stands in for the disk scanner; runner->deliver pushes the report to the
        // model before the checks, and throwing CancellationError ends the scan.
        script = [&](const std::string&, const CancellationFlag&, const ScanNavigation*,
                     const DiskScanner::ProgressCallback& report) -> ScanResult {
            report(browsingProgress(c.canonical, c.canonical));
            runner->deliver();
            EXPECT_EQ(model->scanRootPath(), c.canonical);
            EXPECT_EQ(model->liveNavigation().back, c.back);
            EXPECT_EQ(model->liveNavigation().current, c.focus);
            EXPECT_EQ(model->liveFocusPath(), c.focus);
            throw CancellationError();
        };
        AppModel& m = makeModel();
        m.startScan("/tmp/s", false);
        m.navigateLive("/tmp/s/x", true);
        m.navigateLive("/tmp/s/x/y", true);
        runScan();
    }
}

// The live focus adopts the form the preview gives its folder while the root keeps its own, so the
// breadcrumbs mix the two forms.
TEST_F(LiveNavigationTest, TheLiveFocusTakesTheScannersFormOfItsPath) {
    script = [&](const std::string& root, const CancellationFlag&, const ScanNavigation* navigation,
                 const DiskScanner::ProgressCallback& report) {
        EXPECT_EQ(navigation->requestedPath(), "/tmp/s/x");
        // The preview names the folder in another of its forms; the root is unchanged.
        ScanProgress progress = browsingProgress("/tmp/s", "/private/tmp/s/x");
        report(progress);
        runner->deliver();
        EXPECT_EQ(model->liveFocusPath(), "/private/tmp/s/x");
        EXPECT_EQ(model->scanRootPath(), "/tmp/s");
        EXPECT_EQ(pathsOf(model->navigationBreadcrumbs()),
                  (std::vector<std::string>{"/tmp/s", "/private/tmp/s/x"}));
        return resultFor(root);
    };
    AppModel& m = makeModel();
    m.startScan("/tmp/s", false);
    // Breadcrumbs come from a preview, so there are none before the first report.
    EXPECT_TRUE(m.navigationBreadcrumbs().empty());
    m.navigateLive("/tmp/s/x", true);
    runScan();
}

// The finished result opens on the folder browsed last and keeps the live history, including the
// forward entry left by goBack.
TEST_F(LiveNavigationTest, TheResultOpensOnTheBrowsedFolderWithItsLiveHistory) {
    results["/r"] = test::sampleScan();
    AppModel& m = makeModel();
    m.startScan("/r", false);
    m.navigateLive("/r/x", true);
    m.navigateLive("/r/x/y", true);
    m.navigateLive("/r/z", true);
    m.goBack();
    EXPECT_EQ(m.liveFocusPath(), "/r/x/y");
    runScan();
    EXPECT_FALSE(m.scanning());
    EXPECT_EQ(m.focusPath(), "/r/x/y");
    EXPECT_EQ(m.navigation().current, "/r/x/y");
    EXPECT_EQ(m.navigation().back, (std::vector<std::string>{"/r", "/r/x"}));
    EXPECT_EQ(m.navigation().forward, (std::vector<std::string>{"/r/z"}));
    EXPECT_EQ(&m.displayedNavigation(), &m.navigation());
}

// A browsed folder missing from the result opens the root with an empty history.
TEST_F(LiveNavigationTest, WhenTheBrowsedFolderIsGoneTheResultOpensOnTheRootAlone) {
    results["/r"] = test::sampleScan();
    AppModel& m = makeModel();
    m.startScan("/r", false);
    m.navigateLive("/r/x", true);
    m.navigateLive("/r/gone", true);
    runScan();
    EXPECT_EQ(m.focusPath(), "/r");
    EXPECT_EQ(m.navigation().current, "/r");
    EXPECT_TRUE(m.navigation().back.empty());
    EXPECT_TRUE(m.navigation().forward.empty());
}

// With no scan started, navigateLive neither moves the focus nor leaves the outside notice.
TEST_F(LiveNavigationTest, AfterTheScanTheLiveBranchDoesNothing) {
    AppModel& m = makeModel();
    m.navigateLive("/r/x", true);
    EXPECT_EQ(m.liveFocusPath(), std::nullopt);
    EXPECT_EQ(m.notice(), std::nullopt);
}

} // namespace
} // namespace ambertrove
