// The chart view in the window: one view for the five chart styles of the explorer, the live chart of the
// scan screen, and pictures of both in the two appearances.
#include "GraphViewTestSupport.hpp"

#include "explore/BusyBadge.hpp"
#include "explore/ExploreView.hpp"
#include "explore/GraphCanvas.hpp"
#include "explore/ScanProgressView.hpp"
#include "widgets/EmptyPanel.hpp"

namespace ambertrove::test {
namespace {

// The five chart styles, each with the name used in picture names and failure messages. Only chart
// styles are listed; the folders style used below gives a body that is no GraphView.
constexpr std::pair<StorageView, const char*> kStyles[] = {{StorageView::treemap, "treemap"},
                                                           {StorageView::sunburst, "sunburst"},
                                                           {StorageView::flame, "flame"},
                                                           {StorageView::bubbles, "bubbles"},
                                                           {StorageView::mindMap, "mind-map"}};

class GraphViewWindowTest : public WindowTest {
protected:
    // Casts the section view of the window's content to the explorer; the EXPECT records a failure
    // when the window shows another section.
    [[nodiscard]] ExploreView& explore() const {
        auto* view = qobject_cast<ExploreView*>(content().sectionView());
        EXPECT_NE(view, nullptr);
        return *view;
    }
    // The explorer's body as a chart, or null when the current storage view puts another kind of
    // widget there. The tests use the null to tell that the chart was replaced.
    [[nodiscard]] GraphView* chart() const { return qobject_cast<GraphView*>(explore().body()); }

    // A tree with enough to draw: folders of files of several kinds and sizes.
    std::string makeChartTree() {
        // makeTree lays out the base tree, and the loops below add to it under tree/media. The
        // returned root is the path that scans are run on.
        const std::string root = makeTree();
        const char* kinds[] = {".jpg", ".mp4", ".pdf", ".zip", ".cpp", ".txt"};
        // Four sets of six files: file i of set f gets kind (f + i) % 6 and size (i + 1) * 9000 *
        // (f + 1). So set0/item0 is 9,000 bytes and set3/item5 is 216,000, and each set holds
        // every kind once with its own spread of sizes.
        for (int folderIndex = 0; folderIndex < 4; ++folderIndex) {
            for (int i = 0; i < 6; ++i)
                folder.makeFileOfSize("tree/media/set" + std::to_string(folderIndex) + "/item" +
                                          std::to_string(i) + kinds[(folderIndex + i) % 6],
                                      (i + 1) * 9000 * (folderIndex + 1));
        }
        // A lone file outside media gives the chart a second top branch.
        folder.makeFileOfSize("tree/docs/report.pdf", 60000);
        return root;
    }

    // Runs the jobs of the controller's queries (the chart's layouts), as they start after their pause,
    // until `done`, leaving a scan's job; false when that does not come within 30 seconds.
    bool runQueriesUntil(const std::function<bool()>& done) {
        // qWaitFor polls this lambda, processing events between polls, until it returns true or
        // 30,000 ms pass.
        return QTest::qWaitFor(
            [&] {
                // Checked first, so nothing more is run once the condition already holds.
                if (done())
                    return true;
                // Runs at most one query job per poll, the first one found. Scan jobs are skipped
                // and stay pending, so a scan the test started is neither finished nor dropped.
                for (std::size_t i = 0; i < runner->pending(); ++i) {
                    if (runner->kind(i) == JobKind::query) {
                        runner->run(i);
                        break;
                    }
                }
                // Lets the finished layout reach the view before the condition is checked again.
                settle();
                return done();
            },
            30000);
    }
};

TEST_F(GraphViewWindowTest, TheFiveChartsShareOneViewInBothAppearances) {
    makeModel();
    makeWindow();
    // The explorer needs a finished scan of the chart tree before any chart can be laid out.
    finishScan(makeChartTree());
    for (const bool dark : {false, true}) {
        model->setDark(dark);
        settle();
        // Reset for each appearance, so a new view after an appearance change is allowed, but not
        // between styles.
        GraphView* shared = nullptr;
        for (const auto& [style, name] : kStyles) {
            model->setStorageView(style);
            settle();
            GraphView* view = chart();
            ASSERT_NE(view, nullptr) << name;
            if (!shared)
                shared = view;
            EXPECT_EQ(view, shared) << "kept across the chart styles, with its recent charts";
            // A style change starts a new layout query, and until its job runs the view may still
            // show the previous result.
            ASSERT_TRUE(runQueriesUntil([&] { return view->showsCurrentResult(); })) << name;
            EXPECT_FALSE(view->scene().marks.empty()) << name;
            // Pictures are taken only once the canvas has stopped fading between charts.
            EXPECT_FALSE(view->canvas()->isFading());
            savePicture(*window, QStringLiteral("window-graph-%1-%2")
                                     .arg(QString::fromUtf8(name),
                                          dark ? QStringLiteral("dark") : QStringLiteral("light")));
        }
        // The folders style is not a chart, so the explorer's body is no longer a GraphView.
        model->setStorageView(StorageView::folders);
        settle();
        EXPECT_EQ(chart(), nullptr) << "another kind of view replaces the chart";
    }
}

TEST_F(GraphViewWindowTest, TheStripTheEmptyStateAndTheBusyBadgeInBothAppearances) {
    makeModel();
    makeWindow();
    finishScan(makeChartTree());
    for (const bool dark : {false, true}) {
        const QString appearance = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // Clears the filter that the previous pass left behind, so the chart has marks again.
        model->setFilter(QString());
        model->setDark(dark);
        settle();
        GraphView* view = chart();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(runQueriesUntil([&] { return view->showsCurrentResult(); }));
        const GraphScene& scene = view->scene();
        // At least three marks are needed, because the selection below uses index 2.
        ASSERT_GE(scene.marks.size(), 3u);
        // The model selects by path, so the mark's node is turned back into its path.
        model->setSelection(scene.scan->nodes.nodePath(scene.marks[2].node));
        // The centre of the last mark's bounding box is used as a point on that mark; hovered()
        // below checks that it lands there.
        const QPoint at = scene.marks.back().path.boundingRect().center().toPoint();
        // The window's pointer moves only when its position changes: from a corner, then to the mark.
        QTest::mouseMove(view->canvas(), QPoint(1, 1));
        QTest::mouseMove(view->canvas(), at);
        ASSERT_TRUE(view->hovered());
        savePicture(*window, QStringLiteral("window-graph-hover-") + appearance);

        // A setting changes: the old chart stays under the badge.
        model->setMinimumBytes(50'000);
        // The query for the new setting has not run yet, so the badge shows over the old chart.
        settle();
        EXPECT_TRUE(view->busyBadge()->isVisible());
        savePicture(*window, QStringLiteral("window-graph-pending-") + appearance);
        ASSERT_TRUE(runQueriesUntil([&] { return view->showsCurrentResult(); }));
        // Returns to no minimum, so the next appearance starts from the same setting.
        model->setMinimumBytes(0);

        // Filters that leave nothing: the empty state of the style, once laid out.
        model->setStorageView(StorageView::bubbles);
        // A filter that matches no name leaves the layout with nothing to draw.
        model->setFilter(QStringLiteral("no such name"));
        settle();
        ASSERT_TRUE(runQueriesUntil([&] { return view->showsCurrentResult(); }));
        EXPECT_TRUE(view->emptyPanel()->isVisible());
        EXPECT_EQ(view->emptyPanel()->title(), GraphView::kEmptyTitle);
        // This icon belongs to the bubbles style chosen above.
        EXPECT_EQ(view->emptyPanel()->icon(), QStringLiteral("circle.hexagongrid.fill"));
        EXPECT_FALSE(view->busyBadge()->isVisible());
        savePicture(*window, QStringLiteral("window-graph-empty-") + appearance);
        // Restores a style that draws marks; the filter set above stays until the next pass clears
        // it first.
        model->setStorageView(StorageView::treemap);
    }
}

// What a user sees of a home's mind map at the window's first size and at 1440 x 900, with the inspector
// shown as at first: the chart area the layout tests use, and each top folder of at least 2 % named with
// its size at every depth, in both appearances.
TEST_F(GraphViewWindowTest, TheMindMapOfAHomeNamesItsTopFoldersAtTheUsualWindowSizes) {
    // Each window size is paired with the canvas size expected in it, the same sizes the layout
    // tests use.
    const std::pair<QSize, QSizeF> windows[] = {{kSmallWindow, kSmallWindowChart},
                                                {MainWindow::kDefaultSize, kFirstWindowChart}};
    for (const auto& [size, chartSize] : windows) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        // The window is destroyed before the model it uses. settle then lets deferred deletions
        // and events run before new ones are made.
        window.reset();
        model.reset();
        settle();
        makeModel();
        ASSERT_TRUE(model->showInspector()) << "shown at first";
        makeWindow({}, size);
        // crowdedHome hands the model a finished scan directly, without a scan job.
        model->setScan(crowdedHome());
        model->setSection(AppSection::explore);
        model->setStorageView(StorageView::mindMap);
        settle();
        for (const bool dark : {false, true}) {
            model->setDark(dark);
            settle();
            // Each depth starts a new layout and is checked in both appearances.
            for (const int depth : {1, 3, 5, 7}) {
                SCOPED_TRACE(testing::Message() << (dark ? "dark" : "light") << ", depth " << depth);
                model->setVisualizationDepth(depth);
                settle();
                GraphView* view = chart();
                ASSERT_NE(view, nullptr);
                ASSERT_TRUE(runQueriesUntil([&] { return view->showsCurrentResult(); }));
                EXPECT_EQ(QSizeF(view->canvas()->size()), chartSize);
                // firstRingOf sorts the first ring into drawn folders and those drawn without a
                // name. Eight top folders must be drawn and none left unnamed.
                const FirstRing ring = firstRingOf(view->scene());
                EXPECT_EQ(ring.drawn.size(), 8u);
                EXPECT_EQ(ring.unnamed, std::vector<std::string>{});
                // One picture per appearance, taken at the deepest depth in the small window.
                if (depth == 7 && size == kSmallWindow)
                    savePicture(*window, QStringLiteral("window-mind-map-home-%1")
                                             .arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
            }
        }
    }
}

// The scan is finished first, so the model holds a result that can be copied below.
TEST_F(GraphViewWindowTest, TheScanScreenShowsTheLiveChartOfTheBrowsedFolder) {
    makeModel();
    makeWindow();
    const std::string root = makeChartTree();
    finishScan(root);
    // The finished scan is copied and given a fresh id, so the preview's chart is a result
    // distinct from the model's own scan.
    ScanResult partial = *model->scan();
    partial.id = Uuid::random();
    model->setStorageView(StorageView::sunburst);
    // Starting a scan on the same root puts the explorer on its scan screen. The scan's job stays
    // pending, because runQueriesUntil runs only query jobs.
    model->startScan(root, false);
    settle();
    ScanProgressView* live = explore().progressView();
    ASSERT_NE(live, nullptr);
    for (const bool dark : {false, true}) {
        // The appearance change may rebuild the scan screen, so the pointer is fetched again.
        if (dark) {
            model->setDark(true);
            settle();
            live = explore().progressView();
            ASSERT_NE(live, nullptr);
        }
        // A new progress each pass, with fixed counts and a path inside the tree for the screen's
        // text.
        auto progress = std::make_shared<ScanProgress>();
        progress->files = 31;
        progress->folders = 9;
        progress->bytes = 1'234'567;
        progress->path = root + "/media/set2/item3.cpp";
        ScanFolderPreview preview;
        preview.rootPath = root;
        preview.folder = *partial.root();
        preview.chart = partial;
        // Marking the chart as limited is what makes the caption read "largest branches shown".
        preview.chartIsLimited = true;
        progress->browsing = std::move(preview);
        model->setScanProgress(progress);
        settle();
        EXPECT_EQ(live->content(), ScanProgressView::Content::chart);
        EXPECT_EQ(live->captionText(), QStringLiteral("Live — largest branches shown"));
        GraphView* view = live->chart();
        ASSERT_TRUE(view->isVisible());
        ASSERT_TRUE(runQueriesUntil([&] { return view->showsCurrentResult(); }));
        // Inside the scan screen the chart runs in live mode.
        EXPECT_EQ(view->mode(), GraphView::Mode::live);
        EXPECT_FALSE(view->scene().marks.empty());
        savePicture(*window, QStringLiteral("window-graph-live-%1")
                                 .arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
    // Cancels the pending scan and runs every remaining job, so none is left when the fixture
    // ends.
    model->cancelScan();
    runner->runAll();
}

} // namespace
} // namespace ambertrove::test
