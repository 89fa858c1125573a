// The Applications section on the real controller and the real inventory, over application bundles and
// Library files made for each test: the list and its filters, the detail pane with its footprint and
// uninstall, the leftovers pane and its staging.
#include "ScreenTestSupport.hpp"

#include "applications/ApplicationInventory.hpp"
#include "base/PlatformWords.hpp"
#include "model/Formatting.hpp"
#include "screens/ApplicationDetail.hpp"
#include "screens/ApplicationRowDelegate.hpp"
#include "screens/ApplicationsView.hpp"
#include "screens/FootprintBar.hpp"
#include "screens/LeftoverRowDelegate.hpp"
#include "screens/LeftoversPane.hpp"
#include "screens/SupportFileDelegate.hpp"
#include "screens/UninstallButton.hpp"
#include "screens/VersionChip.hpp"
#include "support/BundleFixture.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/EmptyPanel.hpp"
#include "widgets/FilterField.hpp"
#include "widgets/PlainButton.hpp"
#include "widgets/TroveButton.hpp"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include <atomic>
#include <sys/stat.h>

namespace ambertrove::test {
namespace {

// Measures the space a file takes on disk rather than its length. st_blocks counts 512-byte units,
// so a 500-byte file on a file system that allocates 4096-byte blocks reports 8 blocks, or 4096
// bytes. lstat does not follow a symbolic link. When the call fails, the expectation records the
// path and the zeroed struct yields 0.
std::int64_t allocatedSize(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return std::int64_t(st.st_blocks) * 512;
}

// Two applications in "Applications" with a home whose Library holds files of one of them and two
// leftovers of removed ones. Inventories run the real inventory over that folder and home.
class ApplicationsScreenTest : public ScreenTest {
protected:
    // Builds the folder each test starts from. Editor's bundle carries a version string and a
    // 60000-byte resource, while Viewer's bundle has nothing more. The home's Library holds a
    // cache folder and a preferences file named after Editor's identifier. It also holds a cache
    // folder and a preferences file whose identifiers match neither bundle, which the leftovers
    // tests find.
    ApplicationsScreenTest() {
        applications = folder.makeDir("Applications");
        home = folder.makeDir("home");
        editor = makeBundle(folder, "Applications/Editor.app", "com.example.editor",
                            plistString("CFBundleShortVersionString", "2.4"));
        folder.makeFileOfSize("Applications/Editor.app/Contents/Resources/data", 60000);
        viewer = makeBundle(folder, "Applications/Viewer.app", "com.example.viewer");
        editorCache = folder.makeFileOfSize("home/Library/Caches/com.example.editor/data", 30000);
        editorPreferences = folder.makeFileOfSize("home/Library/Preferences/com.example.editor.plist", 500);
        goneCache = folder.makeFileOfSize("home/Library/Caches/com.vendor.gone/data", 9000);
        gonePreferences = folder.makeFileOfSize("home/Library/Preferences/com.other.old.plist", 200);
        // The controller's inventory service is replaced by the real inventory over this fixture's
        // folders only. The home folder the controller passes is ignored in favour of the
        // fixture's own.
        services.applications = [this](const std::string&, const CancellationFlag& flag,
                                       const ApplicationInventory::ProgressCallback& progress) {
            // Counted at the start of each run, so a run that is cancelled before the runner
            // reaches it still counts.
            ++inventories;
            ApplicationReport report =
                ApplicationInventory().inspect(std::vector<std::string>{applications}, home, flag, progress);
            // Issues a test lists are appended to each real report. They are read afresh at every
            // run, so a change made before a refresh shows up in the next inventory.
            report.issues.insert(report.issues.end(), extraIssues.begin(), extraIssues.end());
            return report;
        };
    }

    // The screen after its first inventory has run.
    ApplicationsView& inventoried() {
        // Entering the section queues the inventory on the manual runner. runAll runs it and
        // settle applies its result. The view is then looked up again rather than reusing the
        // pointer from enter.
        auto* view = enter<ApplicationsView>(AppSection::applications);
        EXPECT_NE(view, nullptr);
        runner->runAll();
        settle();
        return *shown<ApplicationsView>();
    }

    // Reads the first column's display text of every row, in the order the list shows them.
    [[nodiscard]] QStringList listed(const ApplicationsView& view) const {
        QStringList names;
        for (int row = 0; row < view.list()->model()->rowCount(); ++row)
            names.push_back(view.list()->model()->index(row, 0).data().toString());
        return names;
    }

    // Looks an application up by its bundle path in the controller's current report, which must
    // exist. A missing path throws, so the test fails at that point instead of holding a reference
    // to nothing.
    [[nodiscard]] const InstalledApplication& app(const std::string& path) const {
        for (const InstalledApplication& a : model->appReport()->apps)
            if (a.path == path)
                return a;
        throw std::runtime_error("no application at " + path);
    }

    std::string applications;
    std::string home;
    std::string editor;
    std::string viewer;
    std::string editorCache;
    std::string editorPreferences;
    std::string goneCache;
    std::string gonePreferences;
    std::vector<std::string> extraIssues;
    // How many inventories the service has started, checked by tests that expect no second run.
    std::atomic<int> inventories = 0;
};

TEST_F(ApplicationsScreenTest, ShowingTheScreenStartsOneInventoryAndNoMoreWhileOneRunsOrAResultIsThere) {
    ApplicationsView* view = enter<ApplicationsView>(AppSection::applications);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(model->inspectingApps());
    // Until the first result arrives, the body shows progress with a cancel button, and the
    // refresh button stays hidden.
    EXPECT_EQ(view->body(), ApplicationsView::Body::progress);
    EXPECT_EQ(view->progressLabel()->text(), QStringLiteral("Discovering applications…"));
    EXPECT_TRUE(view->cancelButton()->isVisible());
    EXPECT_EQ(view->cancelButton()->toolTip(), QStringLiteral("Cancel"));
    EXPECT_FALSE(view->refreshButton()->isVisible());

    // Entering again while it runs starts none.
    model->setSection(AppSection::explore);
    settle();
    // Leaves and re-enters while the first inventory is still queued and has not run.
    model->setSection(AppSection::applications);
    settle();
    // Only now does the queued job run; a count of one shows that the re-entry queued nothing.
    runner->runAll();
    settle();
    EXPECT_EQ(inventories, 1);
    view = shown<ApplicationsView>();
    EXPECT_EQ(view->body(), ApplicationsView::Body::list);
    EXPECT_EQ(view->refreshButton()->toolTip(), QStringLiteral("Rescan applications"));

    // Nor with a result.
    model->setSection(AppSection::explore);
    settle();
    model->setSection(AppSection::applications);
    settle();
    // With a result in hand, re-entering queues no job at all.
    EXPECT_EQ(runner->pending(), 0u);
    EXPECT_FALSE(model->inspectingApps());

    // The refresh button runs it again; its cancel returns to the list.
    QTest::mouseClick(shown<ApplicationsView>()->refreshButton(), Qt::LeftButton);
    EXPECT_TRUE(model->inspectingApps());
    EXPECT_EQ(shown<ApplicationsView>()->body(), ApplicationsView::Body::progress);
    // Cancelling a refresh falls back to the list because an earlier result exists; compare the
    // cancelled first inventory in the next test.
    QTest::mouseClick(shown<ApplicationsView>()->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(model->inspectingApps());
    EXPECT_EQ(shown<ApplicationsView>()->body(), ApplicationsView::Body::list);
    // The cancelled job was already queued, so running it still raises the count to two.
    runner->runAll();
    EXPECT_EQ(inventories, 2);
}

TEST_F(ApplicationsScreenTest, ACancelledFirstInventoryOffersTheRescanButton) {
    ApplicationsView* view = enter<ApplicationsView>(AppSection::applications);
    ASSERT_NE(view, nullptr);
    QTest::mouseClick(view->cancelButton(), Qt::LeftButton);
    // With no earlier result to fall back to, a cancelled first inventory shows the rescan body
    // instead of the list.
    EXPECT_EQ(view->body(), ApplicationsView::Body::rescan);
    EXPECT_EQ(view->rescanButton()->label(), QStringLiteral("Rescan applications"));
    QTest::mouseClick(view->rescanButton(), Qt::LeftButton);
    EXPECT_TRUE(model->inspectingApps());
    EXPECT_EQ(view->body(), ApplicationsView::Body::progress);
    // The rescan starts a fresh inventory and leaves the pane at its invitation, since nothing was
    // chosen.
    EXPECT_EQ(view->pane(), ApplicationsView::Pane::choose);
}

TEST_F(ApplicationsScreenTest, TheListShowsEachApplicationsFootprintAndItsLeftoverLine) {
    ApplicationsView& view = inventoried();
    // Editor's bundle and Library files outweigh Viewer's bundle: the report's order.
    EXPECT_EQ(listed(view), (QStringList{QStringLiteral("Editor"), QStringLiteral("Viewer")}));
    EXPECT_EQ(view.countLabel()->text(), QStringLiteral("2"));
    const InstalledApplication& e = app(editor);
    // Editor's support bytes are the allocated sizes of its cache data file and preferences file,
    // not the 30000 and 500 bytes written. The expectation therefore holds whatever block size the
    // temporary folder's file system uses.
    const std::int64_t support = allocatedSize(editorCache) + allocatedSize(editorPreferences);
    EXPECT_EQ(ApplicationDetail::supportBytes(e), support);
    // The row's leftover line puts a plus sign before the formatted support total.
    EXPECT_EQ(ApplicationRowDelegate::leftoversText(e), QStringLiteral("+") +
                                                            QString::fromStdString(formattedBytes(support)) +
                                                            QStringLiteral(" leftovers"));
    EXPECT_EQ(e.bytes(), ApplicationDetail::bundleBytes(e) + support);
    // Viewer has no Library files, so its row says the bundle is all there is.
    EXPECT_EQ(ApplicationRowDelegate::leftoversText(app(viewer)), QStringLiteral("App bundle only"));
    EXPECT_FALSE(view.issuesLabel()->isVisible()) << "no issues, no line";
    EXPECT_EQ(view.pane(), ApplicationsView::Pane::choose);
    // With nothing chosen, the pane is an empty panel inviting a choice.
    auto* invitation = qobject_cast<EmptyPanel*>(view.paneWidget());
    ASSERT_NE(invitation, nullptr);
    EXPECT_EQ(invitation->title(), QStringLiteral("Select an app"));
    EXPECT_EQ(invitation->subtitle(), QStringLiteral("View its size and associated files."));
}

TEST_F(ApplicationsScreenTest, WithNothingInstalledTheListSaysSoInItsOwnWords) {
    // This service reads folders that are absent on this platform and uses the home the controller
    // passes, so the report comes back with no applications.
    services.applications = [](const std::string& homeFolder, const CancellationFlag& flag,
                               const ApplicationInventory::ProgressCallback& progress) {
        // The application folders of the original platform do not exist here.
        return ApplicationInventory().inspect(
            std::vector<std::string>{"/Applications", "/System/Applications"}, homeFolder, flag, progress);
    };
    ApplicationsView& view = inventoried();
    ASSERT_TRUE(model->appReport());
    EXPECT_TRUE(model->appReport()->apps.empty());
    EXPECT_EQ(view.body(), ApplicationsView::Body::list);
    EXPECT_EQ(view.countLabel()->text(), QStringLiteral("0"));
    // An empty report shows the no-match block even with an empty search. The clear button stays
    // hidden because there is no search text.
    EXPECT_TRUE(view.noMatchBlock()->isVisible());
    EXPECT_FALSE(view.clearSearchButton()->isVisible()) << "no search text to clear";
    // Nothing matches, and beneath that it says why the list is empty.
    EXPECT_EQ(view.noMatchLabel()->text(), QStringLiteral("No matching applications"));
    EXPECT_TRUE(view.noMatchLabel()->isVisible());
    EXPECT_EQ(
        view.noBundlesLabel()->text(),
        QStringLiteral("No application bundles found. Programs on Linux are not installed as application "
                       "bundles, so there is nothing to list here."));
    EXPECT_TRUE(view.noBundlesLabel()->isVisible());
    EXPECT_TRUE(view.noBundlesLabel()->wordWrap());
    EXPECT_TRUE(view.noMatchLabel()->wordWrap());
    // y grows downwards, so a larger y places the explanation under the title.
    EXPECT_GT(view.noBundlesLabel()->y(), view.noMatchLabel()->y()) << "beneath the title";
    // A search over nothing says the same, with the search to clear.
    model->setFilter(QStringLiteral("view"));
    // With search text, the title stays the same and the explanation still shows, its text taken
    // from the shared platform wording; only the clear button is added.
    EXPECT_EQ(view.noMatchLabel()->text(), QStringLiteral("No matching applications"));
    EXPECT_EQ(view.noBundlesLabel()->text(), QString::fromUtf8(PlatformWords::kNoApplicationBundles));
    EXPECT_TRUE(view.noBundlesLabel()->isVisible());
    EXPECT_TRUE(view.clearSearchButton()->isVisible());
    model->setFilter(QString());
    // The filter is cleared first, so the saved pictures show the empty list without search text.
    saveBothAppearances(QStringLiteral("screen-applications-empty"));
}

// visibleApps returns indices into report.apps, in report order. All five entries share one
// identifier, so if identifiers were searched, a part of it would match every row.
TEST(ApplicationsFilter, SystemApplicationsAndNamesAreFilteredInTheReportsOrder) {
    ApplicationReport report;
    for (const auto& [path, name] : std::vector<std::pair<std::string, std::string>>{
             {"/System/Applications/Calculator.app", "Calculator"},
             {"/Applications/Calendar Pro.app", "Calendar Pro"},
             {"/Users/a/Applications/Notes.app", "Notes"},
             {"/SystemTools/Cal.app", "Cal"},
             {"/Applications/Bundle.app", "Bundle"}}) {
        InstalledApplication a;
        a.path = path;
        a.name = name;
        a.bundleID = "com.example.cal";
        report.apps.push_back(a);
    }
    struct Case {
        const char* filter;
        bool showSystem;
        std::vector<std::size_t> rows;
    };
    // Worked case: "cal" with system apps hidden drops Calculator for its "/System/" path and
    // keeps Calendar Pro and Cal by name. Notes and Bundle match nothing, giving rows 1 and 3.
    // "/SystemTools/Cal.app" stays because its path lacks the slash after "System".
    const std::vector<Case> cases = {
        {"", true, {0, 1, 2, 3, 4}}, {"", false, {1, 2, 3, 4}}, // only a path under "/System/" is hidden
        {"CAL", true, {0, 1, 3}},                               // any case
        {"cal", false, {1, 3}},      {"example", true, {}},     // the identifier is not searched
        {"Applications", true, {}},                             // nor the path
        {"pro", true, {1}},
    };
    // The failure message names the failing case's filter and switch.
    for (const Case& c : cases)
        EXPECT_EQ(ApplicationsView::visibleApps(report, QString::fromUtf8(c.filter), c.showSystem), c.rows)
            << c.filter << " " << c.showSystem;
}

TEST_F(ApplicationsScreenTest, TheSearchBoxAndTheOptionsNarrowTheList) {
    ApplicationsView& view = inventoried();
    // The system switch starts on.
    EXPECT_TRUE(view.systemAction()->isChecked());
    EXPECT_EQ(view.systemAction()->text(), QStringLiteral("Show system apps"));
    EXPECT_EQ(view.orphansAction()->text(), QStringLiteral("Leftovers from removed apps"));
    // No fixture lies under "/System/": the switch hides none of them.
    view.systemAction()->trigger();
    EXPECT_FALSE(view.showSystem());
    EXPECT_EQ(listed(view).size(), 2);

    // Typing goes through the search box's edit and lands in the controller's filter. The match
    // ignores case, so "VIEW" finds Viewer.
    QTest::keyClicks(view.searchBox()->edit(), QStringLiteral("VIEW"));
    EXPECT_EQ(model->filter(), QStringLiteral("VIEW"));
    EXPECT_EQ(listed(view), QStringList{QStringLiteral("Viewer")});
    EXPECT_EQ(view.countLabel()->text(), QStringLiteral("1"));

    model->setFilter(QStringLiteral("nothing like it"));
    // The box follows a filter set on the controller, not only the other way round.
    EXPECT_EQ(view.searchBox()->text(), QStringLiteral("nothing like it"))
        << "the window's filter, shown here";
    EXPECT_TRUE(view.noMatchBlock()->isVisible());
    EXPECT_TRUE(view.clearSearchButton()->isVisible());
    EXPECT_EQ(view.noMatchLabel()->text(), QStringLiteral("No matching applications"))
        << "there are applications, none matching";
    // The no-bundles explanation is hidden here because the report does hold bundles.
    EXPECT_FALSE(view.noBundlesLabel()->isVisible()) << "there are application bundles";
    EXPECT_EQ(view.countLabel()->text(), QStringLiteral("0"));
    // The clear button empties the controller's filter, and the full list returns.
    QTest::mouseClick(view.clearSearchButton(), Qt::LeftButton);
    EXPECT_EQ(model->filter(), QString());
    EXPECT_EQ(listed(view).size(), 2);
    EXPECT_FALSE(view.noMatchBlock()->isVisible());
}

TEST_F(ApplicationsScreenTest, OneIssueIsOneAccessNoteAndTheTooltipListsTheFirstFifteen) {
    // One issue takes the singular, 14 the plural.
    EXPECT_EQ(ApplicationsView::issuesText(1), QStringLiteral("1 access note"));
    EXPECT_EQ(ApplicationsView::issuesText(14), QStringLiteral("14 access notes"));
    // The extra issue is set before the first inventory, which appends it to the report.
    extraIssues = {"Locked: Permission denied"};
    // Kept as a pointer because the view is looked up again after the refresh.
    ApplicationsView* view = &inventoried();
    EXPECT_TRUE(view->issuesLabel()->isVisible());
    EXPECT_EQ(view->issuesLabel()->text(), QStringLiteral("1 access note"));

    extraIssues.clear();
    // Twenty issues, each holding a markup tag, exercise both the tooltip's limit and its
    // escaping.
    for (int i = 1; i <= 20; ++i)
        extraIssues.push_back("Folder" + std::to_string(i) + ": Permission denied <b>");
    QTest::mouseClick(view->refreshButton(), Qt::LeftButton);
    runner->runAll();
    settle();
    view = shown<ApplicationsView>();
    EXPECT_EQ(view->issuesLabel()->text(), QStringLiteral("20 access notes"));
    // The raw tooltip text joins the issues with newlines and stops after fifteen in the report's
    // order, so Folder1 comes first and Folder15 last.
    const QStringList lines =
        ApplicationsView::issuesToolTip(model->appReport()->issues).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 15);
    EXPECT_EQ(lines.front(), QStringLiteral("Folder1: Permission denied <b>"));
    EXPECT_EQ(lines.back(), QStringLiteral("Folder15: Permission denied <b>"));
    // The label's own tooltip carries the tag escaped, so it shows as text.
    EXPECT_TRUE(view->issuesLabel()->toolTip().contains(QStringLiteral("&lt;b&gt;")))
        << "shown, not read as markup";
}

TEST(FootprintBarWidths, TheBundleTakesItsShareOfTheWidthLessTheGapAndTheSupportFilesTheRest) {
    struct Case {
        double width;
        std::int64_t bundle;
        std::int64_t total;
        double first;
        double second;
    };
    // With a total of zero, the support bar takes all that is left. A width of 2 or less leaves
    // nothing for either segment. The last case shows that a tiny share is kept rather than
    // rounded away: 100 × 1 / 1000000 = 0.0001.
    const std::vector<Case> cases = {
        {302, 0, 0, 0, 300},      // nothing measured: the support bar fills it
        {302, 100, 400, 75, 225}, // a quarter of 300
        {302, 400, 400, 300, 0},  // the bundle alone
        {1.5, 100, 400, 0, 0},    // narrower than the gap
        {2, 100, 100, 0, 0},      {102, 1, 1'000'000, 0.0001, 99.9999},
    };
    for (const Case& c : cases) {
        // segments splits the bar's width between the bundle and the support files, with two units
        // of width left as the gap between them. For example, 302 leaves 300, and a bundle of 100
        // in a total of 400 gets 300 × 100 / 400 = 75, leaving 225 for the support bar.
        const auto [first, second] = FootprintBar::segments(c.width, c.bundle, c.total);
        EXPECT_NEAR(first, c.first, 1e-9) << c.width << " " << c.bundle << "/" << c.total;
        EXPECT_NEAR(second, c.second, 1e-9) << c.width << " " << c.bundle << "/" << c.total;
        // Neither segment goes negative, even when the width is narrower than the gap.
        EXPECT_GE(first, 0);
        EXPECT_GE(second, 0);
    }
}

TEST_F(ApplicationsScreenTest, ChoosingARowShowsItsDetailWithFootprintAndFiles) {
    ApplicationsView& view = inventoried();
    // Row 0 is Editor, the larger footprint.
    clickRow(*view.list(), 0);
    settle();
    EXPECT_EQ(model->selectedApp(), editor);
    ASSERT_EQ(view.pane(), ApplicationsView::Pane::detail);
    auto* detail = qobject_cast<ApplicationDetail*>(view.paneWidget());
    ASSERT_NE(detail, nullptr);
    // The chip puts "v" before the bundle's short version string.
    EXPECT_EQ(detail->chip()->versionText(), QStringLiteral("v2.4"));
    EXPECT_EQ(detail->chip()->usedText(), QString()) << "never known here";
    EXPECT_EQ(detail->warning(), nullptr);
    ASSERT_NE(detail->fileList(), nullptr);
    EXPECT_EQ(detail->fileList()->model()->rowCount(), 2);
    // Largest first: the cache folder, then the preferences file.
    const QModelIndex first = detail->fileList()->model()->index(0, 0);
    // Rows are named after the Library item. The tooltip gives the item's full path and, on a
    // second line, the words naming the match, here the bundle identifier.
    EXPECT_EQ(first.data().toString(), QStringLiteral("com.example.editor"));
    EXPECT_EQ(first.data(Qt::ToolTipRole).toString(),
              QString::fromStdString(folder / "home/Library/Caches/com.example.editor") +
                  QStringLiteral("\nBundle identifier"));

    // Each file row has a reveal button; row 1, the preferences file, is checked here.
    ASSERT_TRUE(detail->fileList()->button(1, SupportFileDelegate::reveal));
    EXPECT_EQ(detail->fileList()->button(1, SupportFileDelegate::reveal)->toolTip,
              QStringLiteral("Show in File Manager"));

    // The uninstall is offered once the policy has answered.
    runner->runAll();
    settle();
    EXPECT_TRUE(detail->uninstallButton()->isEnabled());
    // The button is off while the controller is staging or cleaning, and it comes back on once
    // both end.
    model->setStaging(true);
    EXPECT_FALSE(detail->uninstallButton()->isEnabled());
    model->setStaging(false);
    model->setCleaning(true);
    EXPECT_FALSE(detail->uninstallButton()->isEnabled());
    model->setCleaning(false);
    EXPECT_TRUE(detail->uninstallButton()->isEnabled());

    // A filter that hides the application keeps its detail.
    model->setFilter(QStringLiteral("Viewer"));
    // Filtering out Editor leaves the very same detail widget in place, not a new one.
    EXPECT_EQ(view.pane(), ApplicationsView::Pane::detail);
    EXPECT_EQ(view.paneWidget(), detail);
    // The callback clears the filter, settles and repaints the list's viewport, so the list shows
    // both rows again.
    saveBothAppearances(QStringLiteral("screen-applications"), [this] {
        model->setFilter(QString());
        settle();
        if (auto* v = shown<ApplicationsView>())
            v->list()->viewport()->update();
    });
}

TEST_F(ApplicationsScreenTest, AnApplicationWithoutFilesOrMeasuredBundleShowsZerosAndNoFiles) {
    ApplicationsView& view = inventoried();
    // Row 1 is Viewer, whose bundle has no Library files.
    clickRow(*view.list(), 1);
    auto* detail = qobject_cast<ApplicationDetail*>(view.paneWidget());
    ASSERT_NE(detail, nullptr);
    // With no files there is no file list at all, only a label saying so.
    EXPECT_EQ(detail->fileList(), nullptr);
    ASSERT_NE(detail->noFilesLabel(), nullptr);
    EXPECT_EQ(detail->noFilesLabel()->text(), QStringLiteral("No associated files found."));
    // The count is placed into a fixed sentence whose wording does not change for a count of one.
    EXPECT_EQ(ApplicationDetail::incompleteText(1),
              QStringLiteral("1 bundle paths could not be read. This footprint is incomplete."));
    // Elapsed time is given in whole days, so three days and fifty seconds reads as 3 days.
    // Exactly one hour reads in hours, singular.
    EXPECT_EQ(ApplicationDetail::usedText(Date::fromUnixSeconds(1000),
                                          Date::fromUnixSeconds(1000 + 3 * 86400 + 50)),
              QStringLiteral("Used 3 days ago"));
    EXPECT_EQ(ApplicationDetail::usedText(Date::fromUnixSeconds(1000), Date::fromUnixSeconds(1000 + 3600)),
              QStringLiteral("Used 1 hour ago"));
}

TEST_F(ApplicationsScreenTest, TheUninstallIsRefusedForABundleThePolicyObjectsTo) {
    // The policy keeps the system vendor's applications.
    const std::string chess = makeBundle(folder, "Applications/Chess.app", "com.apple.Chess");
    // Chess is made before the inventory so that it is listed. Its row is found by name because
    // its place follows the report's size order.
    ApplicationsView& view = inventoried();
    const int chessRow = int(listed(view).indexOf(QStringLiteral("Chess")));
    ASSERT_GE(chessRow, 0);
    clickRow(*view.list(), chessRow);
    ASSERT_EQ(model->selectedApp(), chess);
    auto* detail = qobject_cast<ApplicationDetail*>(view.paneWidget());
    ASSERT_NE(detail, nullptr);
    EXPECT_FALSE(detail->uninstallButton()->isEnabled()) << "until the policy has answered";
    runner->runAll();
    settle();
    // Once the policy job has run, the controller holds a rejection for this path, with the text a
    // user sees.
    ASSERT_TRUE(model->cleanupRejection(chess).has_value());
    EXPECT_EQ(*model->cleanupRejection(chess),
              QStringLiteral("This system app is protected and cannot be moved to Trash."));
    EXPECT_FALSE(detail->uninstallButton()->isEnabled());
    // Clicking the disabled button starts no cleanup.
    QTest::mouseClick(detail->uninstallButton(), Qt::LeftButton);
    EXPECT_FALSE(model->cleaning()) << "a disabled button does nothing";

    // A newly chosen application is checked by the policy anew, so the runner runs again before
    // Viewer's button enables.
    clickRow(*view.list(), int(listed(view).indexOf(QStringLiteral("Viewer"))));
    detail = qobject_cast<ApplicationDetail*>(view.paneWidget());
    ASSERT_NE(detail, nullptr);
    runner->runAll();
    settle();
    EXPECT_TRUE(detail->uninstallButton()->isEnabled());
    // The click starts the cleaning state. The queued job then builds a cleanup request named
    // after the application.
    QTest::mouseClick(detail->uninstallButton(), Qt::LeftButton);
    EXPECT_TRUE(model->cleaning()) << "the review is being prepared";
    runner->runAll();
    settle();
    ASSERT_NE(model->cleanupRequest(), nullptr);
    EXPECT_EQ(model->cleanupRequest()->uninstallName, "Viewer");
}

TEST_F(ApplicationsScreenTest, ALeftoverRowStagesItsItemWithTheReasonToVerifyItsOwner) {
    ApplicationsView& view = inventoried();
    // Turning on the leftovers option replaces the invitation with the leftovers pane.
    view.orphansAction()->trigger();
    EXPECT_TRUE(view.showOrphans());
    ASSERT_EQ(view.pane(), ApplicationsView::Pane::leftovers);
    auto* pane = qobject_cast<LeftoversPane*>(view.paneWidget());
    ASSERT_NE(pane, nullptr);
    settle();
    RowListView& list = *pane->list();
    ASSERT_EQ(list.model()->rowCount(), 2);
    // Rows are named after the Library items, with the preferences file's .plist ending dropped.
    EXPECT_EQ(list.model()->index(0, 0).data().toString(), QStringLiteral("com.vendor.gone"));
    EXPECT_EQ(list.model()->index(1, 0).data().toString(), QStringLiteral("com.other.old"));

    // The add button stages the whole cache folder, not the file inside it, with a reason asking
    // the user to check who owns it.
    ASSERT_TRUE(clickButton(list, 0, LeftoverRowDelegate::addToCleanup));
    ASSERT_EQ(model->queue().size(), 1u);
    EXPECT_EQ(model->queue()[0].node.path, folder / "home/Library/Caches/com.vendor.gone");
    EXPECT_EQ(model->queue()[0].reason, "Possible leftover · verify ownership");
    ASSERT_TRUE(model->toast());
    EXPECT_EQ(model->toast()->title, QStringLiteral("Added to Cleanup"));
    // Staging does not remove the row from the pane.
    EXPECT_EQ(list.model()->rowCount(), 2) << "the row stays";

    // While staging, the buttons are off and a press does nothing.
    model->setStaging(true);
    // While staging, the button still exists but is marked disabled, and pressing it adds nothing
    // to the queue.
    ASSERT_TRUE(list.button(1, LeftoverRowDelegate::addToCleanup));
    EXPECT_FALSE(list.button(1, LeftoverRowDelegate::addToCleanup)->enabled);
    clickButton(list, 1, LeftoverRowDelegate::addToCleanup);
    EXPECT_EQ(model->queue().size(), 1u);
    model->setStaging(false);

    // The name filter searches the items' names only.
    model->setFilter(QStringLiteral("OLD"));
    // The filter matches names without regard to case. "Caches" appears only in the paths, so it
    // hides both rows.
    EXPECT_EQ(list.model()->rowCount(), 1);
    model->setFilter(QStringLiteral("Caches"));
    EXPECT_EQ(list.model()->rowCount(), 0);
    model->setFilter(QString());

    // Choosing a row leaves the leftovers.
    clickRow(*view.list(), 1);
    // Choosing an application in the main list turns the leftovers option off and shows that
    // application's detail.
    EXPECT_FALSE(view.showOrphans());
    EXPECT_FALSE(view.orphansAction()->isChecked());
    EXPECT_EQ(view.pane(), ApplicationsView::Pane::detail);

    // The toast from the staging is dismissed before the pictures are saved. The callback turns
    // the leftovers pane back on, since choosing a row above left it.
    model->setToast(std::nullopt);
    saveBothAppearances(QStringLiteral("screen-applications-leftovers"), [this] {
        if (auto* v = shown<ApplicationsView>())
            v->setShowOrphans(true);
    });
}

TEST_F(ApplicationsScreenTest, TheOptionsStartAfreshWithTheScreenWhileTheSelectionStays) {
    ApplicationsView* view = &inventoried();
    clickRow(*view->list(), 1);
    // The system and leftovers options belong to the screen, and leaving the section resets them.
    // The chosen application lives in the controller and survives.
    view->setShowSystem(false);
    view->setShowOrphans(true);
    model->setSection(AppSection::monitor);
    settle();
    model->setSection(AppSection::applications);
    settle();
    view = shown<ApplicationsView>();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->showSystem());
    EXPECT_FALSE(view->showOrphans());
    EXPECT_EQ(model->selectedApp(), viewer);
    EXPECT_EQ(view->pane(), ApplicationsView::Pane::detail);
    // A finished inventory clears the selection.
    QTest::mouseClick(view->refreshButton(), Qt::LeftButton);
    // A finished refresh clears the selection, and the pane returns to the invitation.
    runner->runAll();
    settle();
    EXPECT_EQ(model->selectedApp(), std::nullopt);
    EXPECT_EQ(view->pane(), ApplicationsView::Pane::choose);
}

TEST_F(ApplicationsScreenTest, AReaderHearsTheChosenApplicationAsSelectedAndTheArrowsChoose) {
    ApplicationsView& view = inventoried();
    RowListView& list = *view.list();
    // The list exposes its rows as accessible children of its own interface.
    QAccessibleInterface* canvas = QAccessible::queryAccessibleInterface(&list);
    ASSERT_NE(canvas, nullptr);
    ASSERT_EQ(list.accessibleItemCount(), 2) << "a row each, without buttons";
    // Two rows plus the two scroll bars make four children; buttons inside rows are not counted as
    // items.
    EXPECT_EQ(canvas->childCount(), 4) << "then the two scroll bars";
    const QStringList names = listed(view);
    for (int row = 0; row < 2; ++row) {
        QAccessibleInterface* item = canvas->child(row);
        EXPECT_EQ(item->role(), QAccessible::Button) << "a row is a button that chooses";
        EXPECT_EQ(item->text(QAccessible::Name), names[row]);
        EXPECT_EQ(item->text(QAccessible::Value), QString()) << "nothing chosen yet";
        // A row's accessible rectangle is its visual rectangle less two pixels at the bottom,
        // mapped to screen coordinates.
        const QRect rect = list.visualRect(list.model()->index(row, 0)).adjusted(0, 0, 0, -2);
        EXPECT_EQ(item->rect(), QRect(list.viewport()->mapToGlobal(rect.topLeft()), rect.size()));
    }

    EXPECT_EQ(canvas->child(1)->actionInterface()->actionNames(),
              QStringList{QAccessibleActionInterface::pressAction()})
        << "a row has no menu to show";
    // Pressing through the accessibility action chooses the row as a click would. The chosen row
    // then reports "Selected" as its value and is in the selected state, while the other row
    // reports nothing.
    canvas->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    EXPECT_EQ(model->selectedApp(), viewer) << "pressed as a click chooses";
    EXPECT_EQ(canvas->child(1)->text(QAccessible::Value), QStringLiteral("Selected"));
    EXPECT_TRUE(canvas->child(1)->state().selected);
    EXPECT_EQ(canvas->child(0)->text(QAccessible::Value), QString());

    // From the keyboard: Tab lands on the chosen row, the arrows choose.
    view.window()->activateWindow();
    // The window is activated first so that the list can take keyboard focus. Focus by Tab lands
    // on the chosen row itself rather than on a button inside it.
    list.setFocus(Qt::TabFocusReason);
    EXPECT_EQ(list.keyboardTarget(), std::pair(1, RowListView::kRowItself));
    EXPECT_EQ(canvas->focusChild(), canvas->child(1));
    QTest::keyClick(&list, Qt::Key_Up);
    settle();
    EXPECT_EQ(model->selectedApp(), editor);
    EXPECT_EQ(canvas->child(0)->text(QAccessible::Value), QStringLiteral("Selected"));
    // Pressing Up on the first row keeps the keyboard there.
    QTest::keyClick(&list, Qt::Key_Up);
    EXPECT_EQ(list.keyboardTarget(), std::pair(0, RowListView::kRowItself)) << "the first stays";
    QTest::keyClick(&list, Qt::Key_Down);
    settle();
    EXPECT_EQ(model->selectedApp(), viewer);
    // Choosing Editor through the controller does not move the keyboard target, so Return picks
    // the row the keyboard was on, which is Viewer.
    model->setSelectedApp(editor);
    QTest::keyClick(&list, Qt::Key_Return);
    settle();
    EXPECT_EQ(model->selectedApp(), viewer) << "Return chooses the row the keyboard is on";

    // The ring is drawn around the row the keyboard is on, in the accent colour.
    settle();
    // The picture is also written to the test output folder so a person can look at it.
    const QImage picture = list.viewport()->grab().toImage();
    picture.save(QStringLiteral(AMBERTROVE_TEST_OUTPUT_DIR "/applications-focus-ring.png"));
    const QRect ring = list.visualRect(list.model()->index(1, 0)).adjusted(0, 0, 0, -2);
    const QColor accent = Appearance::role(ColorRole::accent);
    // The pixel one in from the row's left edge, at mid-height, should lie on the ring. Its red,
    // green and blue differences from the accent, summed, must stay under 60.
    const QColor edge = picture.pixelColor(ring.left() + 1, ring.center().y());
    EXPECT_LT(std::abs(edge.red() - accent.red()) + std::abs(edge.green() - accent.green()) +
                  std::abs(edge.blue() - accent.blue()),
              60)
        << edge.name().toStdString() << " against " << accent.name().toStdString();
    list.clearFocus();
    settle();
    // The same pixel must differ from the ringed one once the focus is gone.
    const QColor unfocused = list.viewport()->grab().toImage().pixelColor(ring.left() + 1, ring.center().y());
    EXPECT_NE(unfocused, edge) << "no ring without the focus";
}

TEST_F(ApplicationsScreenTest, AClickThatChoosesAnApplicationTellsAReader) {
    ApplicationsView& view = inventoried();
    RowListView& list = *view.list();
    std::vector<std::pair<QAccessible::Event, int>> heard;
    // The observer hears every announcement, but only those from this list are kept, as event and
    // item index.
    AccessibleItems::observeAnnouncements([&](QWidget* canvas, QAccessible::Event event, int item) {
        if (canvas == &list)
            heard.emplace_back(event, item);
    });
    const QPoint first = list.visualRect(list.model()->index(0, 0)).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, first);
    settle();
    EXPECT_EQ(model->selectedApp(), editor);
    // The click produces one selection announcement, for item 0.
    EXPECT_EQ(heard, (std::vector<std::pair<QAccessible::Event, int>>{{QAccessible::Selection, 0}}));
    // Clicked again, the row was already chosen: nothing new to tell.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, first);
    settle();
    // The observer is unhooked before the check, so it no longer holds a reference to the local
    // vector once the test ends.
    AccessibleItems::observeAnnouncements({});
    EXPECT_EQ(heard.size(), 1U);
}

} // namespace
} // namespace ambertrove::test
