// The chart view's layout scheduling: the layout key, the cache of recent charts, the pause before a
// layout, results that arrive too late, and the live chart of a running scan.
#include "GraphViewTestSupport.hpp"

#include "controller/ThreadJobRunner.hpp"
#include "explore/BusyBadge.hpp"
#include "explore/GraphCanvas.hpp"
#include "explore/GraphSceneCache.hpp"
#include "widgets/EmptyPanel.hpp"

#include <QElapsedTimer>

#include <functional>

namespace ambertrove::test {
namespace {

// ---- The layout key ----

class GraphLayoutKeyTest : public GraphViewTest {
protected:
    // Every key in this fixture is taken against the small scan, so its scan field names that
    // scan's id unless a test clears it.
    void SetUp() override {
        GraphViewTest::SetUp();
        makeModel();
        model->setScan(smallScan());
    }
    // Builds the key as the explore view would: no partial scan and the last argument false, at
    // 500×300 over "/r" unless a test passes another size or root.
    [[nodiscard]] GraphLayoutKey key(QSizeF size = QSizeF(500, 300), std::string root = "/r") const {
        return GraphLayoutKey::make(*model, std::nullopt, std::move(root), size, false);
    }
};

// Each pair is typed input and expected whole pixels: 100.49 drops to 100, while 100.5 rises to
// 101 and 99.5 to 100, so halves go up rather than to the even neighbour.
TEST_F(GraphLayoutKeyTest, SizesAreRoundedToWholePixelsHalvesAwayFromZero) {
    const struct {
        double in;
        long out;
    } cases[] = {{100.0, 100}, {100.49, 100}, {100.5, 101}, {99.5, 100}, {0.4, 0}, {1.5, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(key(QSizeF(c.in, 10)).width, c.out) << c.in;
        EXPECT_EQ(key(QSizeF(10, c.in)).height, c.out) << c.in;
    }
    // 500.2 and 499.6 both round to 500, and 300.4 and 299.5 both round to 300, so the two keys
    // must compare equal.
    EXPECT_EQ(key(QSizeF(500.2, 300.4)), key(QSizeF(499.6, 299.5))) << "sub-pixel changes make the same key";
}

// The first key's filter and the second key's root hold the same bar-joined tail, so only a key
// that compares and hashes its fields apart tells them apart.
TEST_F(GraphLayoutKeyTest, TextsWithBarsNeverMakeTwoInputsShareAKey) {
    // Joined with "|", these two would read the same.
    model->setFilter(QStringLiteral("a|Treemap|7|false|By folder|b"));
    const GraphLayoutKey first = key(QSizeF(500, 300), "/r");
    EXPECT_EQ(first.filter, QStringLiteral("a|Treemap|7|false|By folder|b")) << "the text enters as typed";
    model->setFilter(QStringLiteral("b"));
    const GraphLayoutKey second = key(QSizeF(500, 300), "/r|Treemap|7|false|By folder|a");
    EXPECT_NE(first, second);
    // The hashes are expected to differ for these two inputs as well, not just the keys.
    EXPECT_NE(std::hash<GraphLayoutKey>()(first), std::hash<GraphLayoutKey>()(second));
}

TEST_F(GraphLayoutKeyTest, EverySettingOfTheLayoutChangesTheKeyAndNothingElseDoes) {
    // Each entry changes one layout setting through a closure that captures the model by reference
    // and is applied in order on top of the ones before.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"storage view",
         [&] {
             model->setStorageView(StorageView::flame);
         }},
        {"depth",
         [&] {
             model->setVisualizationDepth(3);
         }},
        {"sizes",
         [&] {
             model->setLogical(true);
         }},
        {"colouring",
         [&] {
             model->setColorMode(ColorMode::age);
         }},
        {"search text",
         [&] {
             model->setFilter(QStringLiteral("mp"));
         }},
        {"hidden files",
         [&] {
             // Only the change of this setting is checked here, whatever its starting value.
             model->setShowHidden(false);
         }},
        {"minimum size",
         [&] {
             model->setMinimumBytes(10);
         }},
        {"category",
         [&] {
             model->setCategoryFilter(FileCategory::audio);
         }},
        {"age",
         [&] {
             model->setModifiedBeforeDays(30);
         }},
        {"theme",
         [&] {
             model->setTheme(AppTheme::sage);
         }},
        {"appearance",
         [&] {
             model->setDark(true);
         }},
        {"scan",
         [&] {
             // A fresh scan of the same files still gets a new id, so the key must change even
             // though the content is identical.
             model->setScan(smallScan());
         }},
    };
    // `before` is taken again for each change, so every setting is judged alone against the state
    // the earlier changes left.
    for (const auto& [name, change] : changes) {
        const GraphLayoutKey before = key();
        change();
        EXPECT_NE(key(), before) << name;
    }
    const GraphLayoutKey before = key();
    // Labels and the selection change only the drawing, so the key made after them must equal the
    // one before.
    model->setShowLabels(false);
    model->setSelection(std::string("/r/docs"));
    EXPECT_EQ(key(), before) << "labels and the selection lay nothing out";
    // One more pixel of width, or another root, must each give a new key.
    EXPECT_NE(key(QSizeF(501, 300)), before);
    EXPECT_NE(key(QSizeF(500, 300), "/r/docs"), before);
}

TEST_F(GraphLayoutKeyTest, TheLiveTaskKeyKeepsItsScanFieldAcrossPartialScans) {
    const Uuid first = Uuid::random();
    const Uuid second = Uuid::random();
    // The last argument true asks for the stable key that a live task keeps while partial scans
    // replace each other.
    const auto task = [&](const Uuid& scan) {
        return GraphLayoutKey::make(*model, scan, "/r", QSizeF(500, 300), true);
    };
    // Two different partial-scan ids give equal stable keys, because their scan field is the Live
    // marker rather than either id.
    EXPECT_EQ(task(first), task(second));
    EXPECT_TRUE(std::holds_alternative<GraphLayoutKey::Live>(task(first).scan));
    // The view key names the partial scan; the scene key the scan laid out.
    EXPECT_NE(GraphLayoutKey::make(*model, first, "/r", QSizeF(500, 300), false),
              GraphLayoutKey::make(*model, second, "/r", QSizeF(500, 300), false));
    // The sixth argument names the scan the scene was laid out from, so a view key for `first`
    // built with `second` here matches the plain key of `second`.
    EXPECT_EQ(GraphLayoutKey::make(*model, first, "/r", QSizeF(500, 300), false, second),
              GraphLayoutKey::make(*model, second, "/r", QSizeF(500, 300), false));
    // Without a partial scan the model's scan names the key, also when asked for a stable one.
    EXPECT_EQ(GraphLayoutKey::make(*model, std::nullopt, "/r", QSizeF(500, 300), true).scan,
              (std::variant<std::monostate, GraphLayoutKey::Live, Uuid>(model->scan()->id)));
    // With no scan at all the field falls back to the empty alternative.
    model->setScan(nullptr);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(key().scan));
}

// ---- The cache ----

TEST(GraphSceneCacheTest, KeepsTheThreeNewestOneEntryPerKeyNewestFirst) {
    // Builds an otherwise default key whose width alone tells entries apart.
    const auto keyOf = [](int width) {
        GraphLayoutKey key;
        key.width = width;
        return key;
    };
    GraphSceneCache cache;
    // Four inserts into a cache of three push out width 1, the oldest.
    for (int width : {1, 2, 3, 4})
        cache.insert(keyOf(width), std::make_shared<const GraphScene>(), nullptr);
    const auto widths = [&] {
        std::vector<long> out;
        for (const auto& entry : cache.entries())
            out.push_back(entry.key.width);
        return out;
    };
    // Entries come newest first, so the order reads 4, 3, 2.
    EXPECT_EQ(widths(), (std::vector<long>{4, 3, 2}));
    EXPECT_EQ(cache.find(keyOf(1)), nullptr);
    const auto* three = cache.find(keyOf(3));
    ASSERT_NE(three, nullptr);
    // The id of the cached scene is kept to show that inserting the same key again replaces the
    // scene rather than adding a second entry.
    const Uuid old = three->scene->id;
    // Width 3 moves to the front and width 4 drops to second; width 2 stays last.
    cache.insert(keyOf(3), std::make_shared<const GraphScene>(), nullptr);
    EXPECT_EQ(widths(), (std::vector<long>{3, 4, 2})) << "laid out again: one entry, at the front";
    EXPECT_NE(cache.find(keyOf(3))->scene->id, old);
}

TEST_F(GraphViewTest, TheFirstChartIsLaidOutAfterThePauseAndShownWithoutTheBadge) {
    makeModel();
    model->setScan(smallScan());
    // When the layout starts, from the view's making: never before the pause (on a loaded machine the
    // window's first layout and paint may take longer than the pause, so only this bound is sure).
    QElapsedTimer clock;
    // −1 means no job has started; only the first start is recorded, so later layouts cannot move
    // the time.
    qint64 startedAfter = -1;
    QObject::connect(runner, &ManualJobRunner::jobStarted, runner, [&] {
        if (startedAfter < 0)
            startedAfter = clock.elapsed();
    });
    // The clock starts before the view exists, so the recorded time counts from the view's making.
    clock.start();
    makeView();
    // Before any layout the view shows the empty scene, is not ready and shows the busy badge.
    EXPECT_FALSE(view->isReady());
    EXPECT_TRUE(view->busyBadge()->isVisible()) << "the empty scene, not ready";
    ASSERT_TRUE(layOut());
    // Only a lower bound is checked, against the pause the view's own timing uses.
    EXPECT_GE(startedAfter, std::chrono::milliseconds(Timing().queryPause).count())
        << "nothing starts before the pause";
    EXPECT_TRUE(view->showsCurrentResult());
    EXPECT_FALSE(view->busyBadge()->isVisible());
    EXPECT_FALSE(view->emptyPanel()->isVisible());
    // The gate counted exactly one layout for this first chart.
    EXPECT_EQ(gate.builds, 1);
    EXPECT_EQ(markPaths(view->scene()), (std::vector<std::string>{"/r/movie.mp4", "/r/docs", "/r/docs/a.txt",
                                                                  "/r/docs/b.txt", "/r/song.mp3"}));
    // The name is the view's: it holds the keyboard for the chart area and is the chart a reader sees.
    EXPECT_EQ(view->accessibleName(), QStringLiteral("Treemap — r"));
}

// A 300×20 chart area is too small for the mind map, so the layout still completes but yields no
// marks.
TEST_F(GraphViewTest, AChartAreaTooSmallGetsTheEmptySceneAndItsPanel) {
    makeModel();
    model->setScan(smallScan());
    model->setStorageView(StorageView::mindMap);
    makeView(GraphView::Mode::explore, QSize(300, 20));
    ASSERT_TRUE(layOut());
    EXPECT_TRUE(view->showsCurrentResult());
    EXPECT_TRUE(view->scene().marks.empty());
    EXPECT_TRUE(view->emptyPanel()->isVisible());
    // The empty panel shows the icon the test expects for this chart style.
    EXPECT_EQ(view->emptyPanel()->icon(), QStringLiteral("point.3.connected.trianglepath.dotted"));
    EXPECT_FALSE(view->busyBadge()->isVisible());
}

TEST_F(GraphViewTest, WhatTheStripShowsNeverResizesTheChart) {
    makeModel();
    ModelFixture f("/r");
    // One file whose name is far wider than the 120-pixel chart makes the hover text overflow.
    f.file("/r/a-file-whose-name-is-far-longer-than-the-chart-is-wide.bin", 9000, 9000);
    model->setScan(shared(f.finish()));
    makeView(GraphView::Mode::explore, QSize(120, 200));
    ASSERT_TRUE(layOut());
    const QSize size = view->canvas()->size();
    // (60, 100) is the middle of the 120×200 canvas, over the only file.
    QTest::mouseMove(view->canvas(), QPoint(60, 100));
    ASSERT_TRUE(view->hovered());
    settle();
    EXPECT_EQ(view->canvas()->size(), size);
    EXPECT_TRUE(view->isReady());
    // Hovering asks for no layout, so no job is queued after the strip changes.
    EXPECT_EQ(runner->pending(), 0u);
}

TEST_F(GraphViewTest, SwitchingBackToAChartShowsItFromTheCacheAtOnce) {
    makeModel();
    model->setScan(smallScan());
    makeView();
    ASSERT_TRUE(layOut());
    const Uuid treemap = view->scene().id;
    model->setStorageView(StorageView::sunburst);
    EXPECT_FALSE(view->isReady());
    ASSERT_TRUE(layOut());
    // Two layouts so far: the treemap and the sunburst.
    EXPECT_EQ(gate.builds, 2);
    // The count of started jobs is kept to prove that switching back starts none.
    const std::size_t jobs = runner->startedCount();
    model->setStorageView(StorageView::treemap);
    // The cached treemap is installed at once, without the pause or a job, and keeps its scene id.
    EXPECT_TRUE(view->showsCurrentResult()) << "no pause, no layout";
    EXPECT_EQ(view->scene().id, treemap);
    EXPECT_EQ(runner->startedCount(), jobs);
    EXPECT_EQ(gate.builds, 2);
}

TEST_F(GraphViewTest, FourChartsLeaveTheLastThreeAndTheFirstIsLaidOutAgain) {
    makeModel();
    model->setScan(smallScan());
    makeView();
    ASSERT_TRUE(layOut());
    // With the treemap, four styles are laid out, one more than the cache holds.
    for (StorageView style : {StorageView::sunburst, StorageView::flame, StorageView::bubbles}) {
        model->setStorageView(style);
        ASSERT_TRUE(layOut());
    }
    std::vector<StorageView> cached;
    for (const auto& entry : view->cache().entries())
        cached.push_back(entry.key.storageView);
    // The three newest, newest first; the treemap has been pushed out.
    EXPECT_EQ(cached,
              (std::vector<StorageView>{StorageView::bubbles, StorageView::flame, StorageView::sunburst}));
    model->setStorageView(StorageView::treemap);
    EXPECT_FALSE(view->isReady());
    ASSERT_TRUE(layOut());
    // Returning to the treemap needs a fifth layout because it is no longer cached.
    EXPECT_EQ(gate.builds, 5);
    EXPECT_EQ(view->cache().entries().front().key.storageView, StorageView::treemap);
}

TEST_F(GraphViewTest, AnotherScanForgetsTheChartsOfTheScanBefore) {
    makeModel();
    model->setScan(smallScan());
    makeView();
    ASSERT_TRUE(layOut());
    model->setStorageView(StorageView::flame);
    ASSERT_TRUE(layOut());
    ASSERT_EQ(view->cache().entries().size(), 2u);
    // A weak pointer watches the old scan without keeping it alive.
    const std::weak_ptr<const ScanResult> before = model->scan();
    model->setScan(smallScan());
    // Setting a new scan empties the cache at once, before any new layout.
    EXPECT_TRUE(view->cache().entries().empty());
    ASSERT_TRUE(layOut());
    // Once the new chart is installed, neither the view nor its cache still holds the previous
    // scan.
    EXPECT_TRUE(before.expired()) << "nothing keeps the scan before";
    EXPECT_EQ(view->cache().entries().size(), 1u);
}

TEST_F(GraphViewTest, LabelsLayNothingOutWhileTheThemeAndTheAppearanceDo) {
    makeModel();
    model->setScan(smallScan());
    makeView();
    ASSERT_TRUE(layOut());
    model->setShowLabels(false);
    model->setSelection(std::string("/r/docs"));
    EXPECT_TRUE(view->showsCurrentResult());
    EXPECT_EQ(runner->pending(), 0u);
    // Theme and appearance enter the key, so each causes a layout: three builds with the first
    // chart.
    model->setTheme(AppTheme::slate);
    EXPECT_FALSE(view->isReady());
    ASSERT_TRUE(layOut());
    model->setDark(true);
    EXPECT_FALSE(view->isReady());
    ASSERT_TRUE(layOut());
    EXPECT_EQ(gate.builds, 3);
}

TEST_F(GraphViewTest, ANewChartFadesInUnlessMotionIsReduced) {
    makeModel();
    model->setScan(smallScan());
    makeView();
    ASSERT_TRUE(layOut());
    // The first chart has no earlier scene to fade from.
    EXPECT_FALSE(view->canvas()->isFading()) << "nothing to fade from";
    // Motion is allowed so that the next new chart fades in.
    Appearance::setReducedMotion(false);
    model->setStorageView(StorageView::bubbles);
    ASSERT_TRUE(layOut());
    EXPECT_TRUE(view->canvas()->isFading());
    // The fade is given up to two seconds to finish.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->canvas()->isFading(); }, 2000)) << "the fade never ends";
    Appearance::setReducedMotion(true);
    // The treemap comes from the cache here, so it is shown at once, and with reduced motion it
    // does not fade.
    model->setStorageView(StorageView::treemap);
    EXPECT_TRUE(view->showsCurrentResult());
    EXPECT_FALSE(view->canvas()->isFading());
}

// ---- The pause and late results ----

TEST_F(GraphViewTest, ABurstOfChangesLaysOutOnceForTheLastOne) {
    makeModel();
    model->setScan(smallScan());
    makeView();
    ASSERT_TRUE(layOut());
    const std::size_t jobs = runner->startedCount();
    // Five changes inside one pause, with minimum sizes from 100 up to 500, start only one job.
    for (int i = 1; i <= 5; ++i)
        model->setMinimumBytes(i * 100);
    ASSERT_TRUE(layOut());
    EXPECT_EQ(runner->startedCount(), jobs + 1);
    EXPECT_EQ(gate.builds, 2);
    EXPECT_TRUE(view->showsCurrentResult());
    // The one layout used the last value, 500 bytes.
    EXPECT_EQ(view->cache().entries().front().key.minimumBytes, 500);
}

TEST_F(GraphViewTest, ASettingChangedDuringALayoutDropsItsResultAndShowsTheNextOne) {
    makeModel(true);
    model->setScan(smallScan());
    makeView();
    // The layout is not run by `layOut` here, so the test waits for the view's install signal
    // instead.
    QSignalSpy installed(view, &GraphView::sceneInstalled);
    ASSERT_TRUE(installed.wait(5000));
    const Uuid shown = view->scene().id;

    // Holding the gate blocks the next layout inside its build until `open`.
    gate.hold();
    model->setMinimumBytes(1500);
    // Waits until exactly one layout, the one for 1500 bytes, is blocked at the gate.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.waiting.load() == 1; }, 5000))
        << gate.waiting.load() << " layouts wait at the gate";
    // The second change arrives while the first layout is still blocked, which makes that first
    // result late.
    model->setMinimumBytes(2500);
    EXPECT_FALSE(view->isReady());
    EXPECT_EQ(view->scene().id, shown) << "the old chart stays";
    EXPECT_TRUE(view->busyBadge()->isVisible());
    installed.clear();
    gate.open();
    ASSERT_TRUE(installed.wait(5000));
    // Three builds: the first chart, the dropped 1500-byte layout and the 2500-byte one.
    EXPECT_EQ(gate.builds, 3);
    EXPECT_EQ(installed.count(), 1) << "the first result is dropped";
    EXPECT_TRUE(view->showsCurrentResult());
    EXPECT_FALSE(view->busyBadge()->isVisible());
    // At 2500 bytes the movie at 8000, docs at 6000 and a.txt at 4000 remain, while b.txt at 2000
    // and the song at 1000 drop out.
    EXPECT_EQ(markPaths(view->scene()),
              (std::vector<std::string>{"/r/movie.mp4", "/r/docs", "/r/docs/a.txt"}))
        << "the chart of the last setting";
}

TEST_F(GraphViewTest, AHiddenViewLaysNothingOut) {
    makeModel();
    model->setScan(smallScan());
    makeView();
    ASSERT_TRUE(layOut());
    view->hide();
    model->setStorageView(StorageView::flame);
    QSignalSpy started(runner, &ManualJobRunner::jobStarted);
    // For 200 ms the hidden view starts no job after the style change.
    EXPECT_FALSE(started.wait(200));
    view->show();
    // Showing the view again starts the layout it skipped.
    ASSERT_TRUE(layOut());
    EXPECT_EQ(view->scene().marks.size(), 6u) << "the flame chart's root bar and its five entries";
}

// ---- The live chart ----

class GraphLiveTest : public GraphViewTest {
protected:
    // A report of the running scan whose browsed folder's partial scan is `chart`.
    static std::shared_ptr<const ScanProgress> report(const ScanResult& chart) {
        // The report's browsed folder is the partial scan's root, and the scan itself is given as
        // the chart to draw.
        auto progress = std::make_shared<ScanProgress>();
        ScanFolderPreview preview;
        preview.rootPath = "/r";
        preview.folder = *chart.root();
        preview.chart = chart;
        progress->browsing = std::move(preview);
        return progress;
    }
    // `extra` enlarges one.bin, giving a different partial scan of the same folder; with 0 the
    // sizes are 5000 and 3000.
    static ScanResult partial(const std::string& folder, std::int64_t extra) {
        ModelFixture f(folder);
        f.file(folder + "/one.bin", 5000 + extra, 5000 + extra);
        f.file(folder + "/two.bin", 3000, 3000);
        return f.finish();
    }
};

TEST_F(GraphLiveTest, ANewPartialScanOfTheSameFolderIsLaidOutAndTheSameOneIsNot) {
    makeModel();
    model->setScanning(true);
    const ScanResult first = partial("/r", 0);
    model->setScanProgress(report(first));
    makeView(GraphView::Mode::live);
    ASSERT_TRUE(layOut());
    EXPECT_EQ(markPaths(view->scene()), (std::vector<std::string>{"/r/one.bin", "/r/two.bin"}));

    // The same partial scan in a new report: passes look and lay nothing out.
    QSignalSpy passes(view, &GraphView::livePassed);
    model->setScanProgress(report(first));
    EXPECT_TRUE(view->isReady());
    // Two passes go by for the repeated scan, and neither queues a layout nor adds a build.
    ASSERT_TRUE(passes.wait(10000));
    ASSERT_TRUE(passes.wait(10000));
    EXPECT_EQ(runner->pending(), 0u);
    EXPECT_EQ(gate.builds, 1);

    // A new partial scan of the folder: the chart stays usable while it is laid out.
    model->setScanProgress(report(partial("/r", 4000)));
    EXPECT_FALSE(view->isReady());
    // The shown chart is still of the browsed folder, so it counts as current and no badge appears
    // while the new one is laid out.
    EXPECT_TRUE(view->isCurrent());
    EXPECT_FALSE(view->busyBadge()->isVisible());
    ASSERT_TRUE(layOut());
    EXPECT_EQ(gate.builds, 2);
    EXPECT_TRUE(view->showsCurrentResult());
    // Live charts go to the scene without being stored in the cache.
    EXPECT_TRUE(view->cache().entries().empty()) << "the live chart keeps no cache";
}

TEST_F(GraphLiveTest, BrowsingAnotherFolderKeepsTheChartWithTheBadgeUntilItsFirstLayout) {
    makeModel();
    model->setScanning(true);
    model->setScanProgress(report(partial("/r", 0)));
    makeView(GraphView::Mode::live);
    ASSERT_TRUE(layOut());
    const Uuid shown = view->scene().id;
    // A partial scan of another folder makes the shown chart not current, so the badge shows until
    // the first layout of /r/docs.
    model->setScanProgress(report(partial("/r/docs", 0)));
    EXPECT_FALSE(view->isCurrent());
    EXPECT_TRUE(view->busyBadge()->isVisible());
    EXPECT_EQ(view->scene().id, shown);
    ASSERT_TRUE(layOut());
    EXPECT_TRUE(view->isCurrent());
    EXPECT_EQ(markPaths(view->scene()).front(), "/r/docs/one.bin");

    // A report without a partial scan ends the polling; the last chart stays.
    auto bare = std::make_shared<ScanProgress>();
    // A report with no browsed folder leaves nothing to lay out.
    model->setScanProgress(bare);
    QSignalSpy started(runner, &ManualJobRunner::jobStarted);
    // For 400 ms no job starts, and the chart of /r/docs stays on screen.
    EXPECT_FALSE(started.wait(400));
    EXPECT_EQ(markPaths(view->scene()).front(), "/r/docs/one.bin");
}

} // namespace
} // namespace ambertrove::test
