#include "ChartTestSupport.hpp"

#include "charts/GraphDrawing.hpp"
#include "charts/GraphLayoutInput.hpp"
#include "support/ModelFixture.hpp"

#include "model/Formatting.hpp"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <QTransform>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <thread>

namespace ambertrove {
namespace {

using test::buildScene;
using test::chartInput;
using test::crowdedHome;
using test::drawnTexts;
using test::HomeFixture;
using test::itemPaths;
using test::markPaths;
using test::marksOf;
using test::ModelFixture;
using test::onlyMarkOf;
using test::pathOf;
using test::shared;
using test::UnitMeasurer;

constexpr StorageView kCharts[] = {StorageView::treemap, StorageView::flame, StorageView::sunburst,
                                   StorageView::bubbles, StorageView::mindMap};
constexpr std::int64_t kDay = 86400;

// A folder, a large file, an empty file and a hidden one below the root.
ScanResultPtr smallScan() {
    ModelFixture f("/r");
    f.folder("/r/docs");
    f.file("/r/docs/a.txt", 4000, 4000);
    f.file("/r/docs/b.txt", 2000, 2000);
    f.file("/r/movie.mp4", 8000, 8000);
    f.file("/r/zero", 0, 0);
    f.file("/r/.hidden", 500, 500);
    return shared(f.finish());
}

void expectEmpty(const GraphScene& scene) {
    EXPECT_TRUE(scene.marks.empty());
    EXPECT_TRUE(scene.labels.empty());
    EXPECT_TRUE(scene.items.empty());
    EXPECT_TRUE(scene.pathsByNode.empty());
    EXPECT_TRUE(scene.hitIndex.rectangles().empty());
    EXPECT_EQ(scene.hitIndex.cellSize(), 64);
    EXPECT_FALSE(scene.center.has_value());
    EXPECT_EQ(scene.border, QColor(Qt::transparent));
    EXPECT_FALSE(scene.scan);
}

TEST(GraphSceneTest, FramesThatAreNotFiniteOrUnder32GiveTheEmptyScene) {
    const ScanResultPtr scan = smallScan();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, double> frames[] = {{31.9, 500}, {500, 31.9}, {nan, 500}, {500, nan},
                                                {inf, 500},  {500, inf},  {-40, 500}, {0, 0}};
    for (StorageView view : kCharts) {
        for (const auto& [width, height] : frames) {
            SCOPED_TRACE(testing::Message() << int(view) << ": " << width << " x " << height);
            expectEmpty(buildScene(chartInput(scan, view), width, height));
        }
        const GraphScene smallest = buildScene(chartInput(scan, view), 32, 32);
        EXPECT_FALSE(smallest.marks.empty()) << int(view);
        EXPECT_EQ(smallest.items.size(), 4u);
    }
    // Every scene is new, even two empty ones.
    const GraphScene a = buildScene(chartInput(scan, StorageView::treemap), 10, 10);
    const GraphScene b = buildScene(chartInput(scan, StorageView::treemap), 10, 10);
    EXPECT_NE(a.id, b.id);
}

TEST(GraphSceneTest, ItemsListEveryVisibleChildAndZeroSizeOnesGetNoMark) {
    const ScanResultPtr scan = smallScan();
    for (StorageView view : kCharts) {
        const GraphScene scene = buildScene(chartInput(scan, view), 400, 300);
        EXPECT_EQ(itemPaths(scene),
                  (std::vector<std::string>{"/r/movie.mp4", "/r/docs", "/r/.hidden", "/r/zero"}));
        EXPECT_TRUE(marksOf(scene, "/r/zero").empty()) << int(view);
        EXPECT_FALSE(marksOf(scene, "/r/movie.mp4").empty()) << int(view);
        for (const GraphMark& mark : scene.marks)
            EXPECT_EQ(mark.path.fillRule(), Qt::WindingFill);
    }
    // A view that is not a chart draws nothing but still lists the items.
    const GraphScene folders = buildScene(chartInput(scan, StorageView::folders), 400, 300);
    EXPECT_TRUE(folders.marks.empty());
    EXPECT_EQ(folders.items.size(), 4u);
}

TEST(GraphSceneTest, TheHitGridAndTheNodeMapFollowTheMarks) {
    const ScanResultPtr scan = smallScan();
    const GraphScene mindMap = buildScene(chartInput(scan, StorageView::mindMap), 400, 300);
    // A mind-map child has its link and its dot.
    const std::vector<std::size_t> movie = marksOf(mindMap, "/r/movie.mp4");
    ASSERT_EQ(movie.size(), 2u);
    EXPECT_LT(movie[0], movie[1]);
    for (std::size_t i : movie)
        EXPECT_EQ(test::pathOf(mindMap, mindMap.marks[i].node), "/r/movie.mp4");
    for (StorageView view : kCharts) {
        const GraphScene scene = buildScene(chartInput(scan, view), 400, 300);
        ASSERT_EQ(scene.hitIndex.rectangles().size(), scene.marks.size());
        for (std::size_t i = 0; i < scene.marks.size(); ++i) {
            const QRectF box = scene.marks[i].path.boundingRect();
            EXPECT_EQ(scene.hitIndex.rectangles()[i], Rect(box.x(), box.y(), box.width(), box.height()));
        }
        std::size_t listed = 0;
        for (const auto& [node, indexes] : scene.pathsByNode) {
            listed += indexes.size();
            EXPECT_TRUE(std::is_sorted(indexes.begin(), indexes.end()));
            for (std::size_t i : indexes)
                EXPECT_EQ(scene.marks[i].node, node);
        }
        EXPECT_EQ(listed, scene.marks.size());
        EXPECT_EQ(scene.center.has_value(), view == StorageView::sunburst) << int(view);
        if (scene.center) {
            EXPECT_EQ(*scene.center, scene.marks.front().path.boundingRect());
        }
    }
    // A sunburst with nothing to show has no centre.
    GraphLayoutInput nothing = chartInput(scan, StorageView::sunburst);
    nothing.filter = "no such name";
    const GraphScene empty = buildScene(nothing, 400, 300);
    EXPECT_TRUE(empty.marks.empty());
    EXPECT_FALSE(empty.center.has_value());
}

// ---- the label pass --------------------------------------------------------------------------------

// A flame chart of depth 1 whose root bar offers a label area of exactly width x height at (5, 8).
GraphScene rootBarChart(double width, double height, const char* childName = "c") {
    ModelFixture f("/r");
    f.file(std::string("/r/") + childName, 3000, 3000);
    return buildScene(chartInput(shared(f.finish()), StorageView::flame, 1), width + 10,
                      2 * (height + 5) + 16);
}

const GraphLabel* labelAt(const GraphScene& scene, QPointF anchor) {
    for (const GraphLabel& label : scene.labels)
        if (label.anchor == anchor)
            return &label;
    return nullptr;
}

TEST(GraphSceneTest, LabelsNeedAnAreaWiderThan38AndHigherThan17) {
    struct Case {
        double width, height;
        bool labelled;
        double fontSize;
        bool twoLines;
    };
    const Case cases[] = {
        {38, 30, false, 0, false}, {60, 17, false, 0, false}, {38.5, 17.5, true, 9, false},
        {60, 38, true, 9, false},  {60, 39, true, 9, true},   {79.5, 20, true, 9, false},
        {80, 20, true, 11, false}, {80, 60, true, 11, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const GraphScene scene = rootBarChart(c.width, c.height);
        ASSERT_FALSE(scene.marks.empty());
        const QRectF area = scene.marks.front().label;
        ASSERT_EQ(area, QRectF(5, 8, c.width, c.height));
        const GraphLabel* label = labelAt(scene, area.center());
        ASSERT_EQ(label != nullptr, c.labelled);
        if (!label)
            continue;
        EXPECT_EQ(label->title, QStringLiteral("r"));
        EXPECT_EQ(label->fontSize, c.fontSize);
        EXPECT_EQ(label->bytes.has_value(), c.twoLines);
        if (c.twoLines) {
            EXPECT_EQ(*label->bytes, QString::fromStdString(formattedBytes(3000)));
        }
        EXPECT_EQ(label->titleRect, QRectF(10, area.center().y() - (c.twoLines ? 17 : 7), c.width - 10, 16));
        EXPECT_EQ(label->bytesRect, QRectF(10, area.center().y() + 3, c.width - 10, 14));
        EXPECT_EQ(label->color, chartInput(scene.scan, StorageView::flame).ink);
        EXPECT_EQ(label->rotation, 0);
    }
}

TEST(GraphSceneTest, LabelsAreFittedToTheAreaLessTen) {
    // 60 wide: 50 left for the title, 10 units of 5.
    const GraphScene scene = rootBarChart(60, 20);
    ASSERT_FALSE(scene.labels.empty());
    EXPECT_EQ(scene.labels.front().title, QStringLiteral("r"));

    ModelFixture g("/a-very-long-root-name");
    g.file("/a-very-long-root-name/c", 3000, 3000);
    const GraphScene longName =
        buildScene(chartInput(shared(g.finish()), StorageView::flame, 1), 70, 2 * (20 + 5) + 16);
    const GraphLabel* label = labelAt(longName, longName.marks.front().label.center());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->title, QStringLiteral("a-ver…name")); // 9 characters and the ellipsis in 50
}

TEST(GraphSceneTest, ALabelBoxStickingOutOfTheChartIsDropped) {
    // A two-line box is at least 46 wide from 10, grown by 2: it reaches 58.
    EXPECT_NE(labelAt(rootBarChart(48, 40), QPointF(5 + 24, 8 + 20)), nullptr);
    EXPECT_EQ(labelAt(rootBarChart(47.75, 40), QPointF(5 + 47.75 / 2, 8 + 20)), nullptr);
}

// Titles five units a character; every size line `sizeLine` wide.
class SizeLineMeasurer final : public TextMeasurer {
public:
    explicit SizeLineMeasurer(double sizeLine)
        : m_sizeLine(sizeLine) {}
    [[nodiscard]] double width(const QString& text, double) const override { return 5 * double(text.size()); }
    [[nodiscard]] double sizeLineWidth(const QString&) const override { return m_sizeLine; }

private:
    double m_sizeLine;
};

TEST(GraphSceneTest, ATwoLineBoxIsAsWideAsItsSizeLineWhenThatIsWidest) {
    ModelFixture f("/r");
    f.file("/r/c", 3000, 3000);
    const GraphLayoutInput input = chartInput(shared(f.finish()), StorageView::flame, 1);
    struct Case {
        double sizeLine, areaWidth;
        bool labelled;
    };
    // The root bar's label area is 40 high at (5, 8) in a chart 10 wider; the box starts at 10 and, grown
    // by 2, must end by the chart's edge: a 60 wide size line needs an area of 62, one under 46 needs 48.
    const Case cases[] = {{60, 62, true}, {60, 61.75, false}, {30, 48, true}, {30, 47.75, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sizeLine << " in " << c.areaWidth);
        const SizeLineMeasurer measurer(c.sizeLine);
        const GraphScene scene =
            input.build(QRectF(0, 0, c.areaWidth + 10, 2 * (40 + 5) + 16), {}, &measurer);
        ASSERT_EQ(scene.marks.front().label, QRectF(5, 8, c.areaWidth, 40));
        const GraphLabel* label = labelAt(scene, QPointF(5 + c.areaWidth / 2, 28));
        ASSERT_EQ(label != nullptr, c.labelled);
        if (label) {
            EXPECT_TRUE(label->bytes.has_value());
        }
    }
}

TEST(GraphSceneTest, OfTwoCollidingLabelsTheLargerNodesWinsThenTheEarlierMark) {
    // Equal sizes: a folder holding one file. The folder's header label and the file's label overlap;
    // the folder was drawn first.
    {
        ModelFixture f("/r");
        f.folder("/r/Big");
        f.file("/r/Big/f", 3000, 3000);
        const GraphScene scene = buildScene(chartInput(shared(f.finish()), StorageView::treemap), 210, 55.6);
        ASSERT_EQ(markPaths(scene), (std::vector<std::string>{"/r/Big", "/r/Big/f"}));
        ASSERT_EQ(scene.labels.size(), 1u);
        EXPECT_EQ(scene.labels[0].title, QStringLiteral("Big"));
    }
    // The mind map's root disc comes last but is the largest: its label takes its place first, and its
    // child's label, whose own place beside the dot it takes, moves off it, with its size line, as the
    // first ring's labels keep it.
    {
        ModelFixture f("/r");
        f.file("/r/file", 3000, 3000);
        f.file("/r/.more", 1000, 1000); // hidden below, but the root counts it
        GraphLayoutInput input = chartInput(shared(f.finish()), StorageView::mindMap);
        input.showHidden = false;
        const GraphScene scene = buildScene(input, 210, 134);
        ASSERT_EQ(scene.marks.size(), 3u);
        EXPECT_FALSE(scene.marks[1].label.isEmpty()); // the dot offers a label area
        ASSERT_EQ(scene.labels.size(), 2u);
        EXPECT_EQ(scene.labels[0].title, QStringLiteral("r"));
        EXPECT_EQ(scene.labels[0].mark, 2u);
        EXPECT_EQ(scene.labels[1].title, QStringLiteral("file"));
        EXPECT_EQ(scene.labels[1].mark, 1u);
        EXPECT_TRUE(scene.labels[1].bytes.has_value());
        EXPECT_NE(scene.labels[1].anchor, scene.marks[1].label.center());
        QRectF root;
        for (const QPolygonF& text : drawnTexts(scene.labels[0]))
            root |= text.boundingRect();
        for (const QPolygonF& text : drawnTexts(scene.labels[1]))
            EXPECT_FALSE(text.boundingRect().intersects(root));
        // Without the root disc's label in the way the child's keeps its place beside the dot.
        const GraphScene wide = buildScene(input, 400, 300);
        ASSERT_EQ(wide.labels.size(), 2u);
        EXPECT_EQ(wide.labels[1].anchor, wide.marks[1].label.center());
        EXPECT_TRUE(wide.labels[1].bytes.has_value());
    }
}

// A mind-map folder on the right with one file: the file's dot lies where the folder's label would go.
// The label keeps off it and the other dots: above the folder's dot, else below it, else on its other side.
TEST(GraphSceneTest, AMindMapLabelMovesOffTheDotsAroundItsOwn) {
    ModelFixture f("/r");
    f.folder("/r/A");
    f.file("/r/A/inside", 5000, 5000);
    f.file("/r/b", 5000, 5000);
    const GraphScene scene = buildScene(chartInput(shared(f.finish()), StorageView::mindMap), 400, 400);
    ASSERT_EQ(markPaths(scene),
              (std::vector<std::string>{"/r/A", "/r/A", "/r/A/inside", "/r/A/inside", "/r/b", "/r/b", "/r"}));
    const QRectF folder = scene.marks[1].path.boundingRect();
    const QRectF file = scene.marks[3].path.boundingRect();
    ASSERT_TRUE(scene.marks[1].label.intersects(file)) << "the folder's own place holds its file's dot";
    const auto labelOf = [&](std::size_t mark) {
        const auto found = std::find_if(scene.labels.begin(), scene.labels.end(),
                                        [&](const GraphLabel& l) { return l.mark == mark; });
        return found == scene.labels.end() ? nullptr : &*found;
    };
    const GraphLabel* label = labelOf(1);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->title, QStringLiteral("A"));
    EXPECT_EQ(label->alignment, Qt::AlignHCenter);
    EXPECT_EQ(label->anchor.x(), folder.center().x());
    EXPECT_LT(label->bytesRect.bottom(), folder.top()) << "above the folder's dot";
    // The file at the chart's edge, whose place is kept inside the chart and so lies on its dot, moves too;
    // the other file keeps its place.
    EXPECT_TRUE(scene.marks[3].label.intersects(file));
    ASSERT_NE(labelOf(3), nullptr);
    EXPECT_EQ(labelOf(3)->alignment, Qt::AlignHCenter);
    ASSERT_NE(labelOf(5), nullptr);
    EXPECT_EQ(labelOf(5)->anchor, scene.marks[5].label.center());
}

// ---- the view filter -------------------------------------------------------------------------------

ScanResultPtr filterScan() {
    constexpr std::int64_t old = 1'600'000'000;
    ModelFixture f("/r");
    f.file("/r/.hidden.txt", 300, 300, old);
    f.file("/r/Report.PDF", 5000, 5000, old);
    f.file("/r/photo.jpg", 2000, 4096, old);
    f.folder("/r/Images", old);
    f.file("/r/Images/x.png", 1000, 1000, old);
    f.file("/r/old.log", 700, 700, test::kChartNow - 30 * kDay);
    f.file("/r/recent.log", 600, 600, test::kChartNow - 30 * kDay + 1);
    f.file("/r/empty", 0, 0, old);
    return shared(f.finish());
}

TEST(GraphSceneTest, TheViewFiltersDecideTheItemsAndTheMarks) {
    const ScanResultPtr scan = filterScan();
    struct Case {
        const char* name;
        void (*set)(GraphLayoutInput&);
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {"none",
         [](GraphLayoutInput&) {},
         {"/r/Report.PDF", "/r/photo.jpg", "/r/Images", "/r/old.log", "/r/recent.log", "/r/.hidden.txt",
          "/r/empty"}},
        {"hidden",
         [](GraphLayoutInput& in) { in.showHidden = false; },
         {"/r/Report.PDF", "/r/photo.jpg", "/r/Images", "/r/old.log", "/r/recent.log", "/r/empty"}},
        {"name in any case", [](GraphLayoutInput& in) { in.filter = "rEPORT"; }, {"/r/Report.PDF"}},
        {"name anywhere", [](GraphLayoutInput& in) { in.filter = "log"; }, {"/r/old.log", "/r/recent.log"}},
        {"size from 1000",
         [](GraphLayoutInput& in) { in.minimumBytes = 1000; },
         {"/r/Report.PDF", "/r/photo.jpg", "/r/Images"}},
        {"category, never a folder",
         [](GraphLayoutInput& in) { in.categoryFilter = FileCategory::image; },
         {"/r/photo.jpg"}},
        {"age of exactly 30 days",
         [](GraphLayoutInput& in) { in.modifiedBeforeDays = 30; },
         {"/r/Report.PDF", "/r/photo.jpg", "/r/Images", "/r/old.log", "/r/.hidden.txt", "/r/empty"}},
        {"allocated size from 4096",
         [](GraphLayoutInput& in) { in.minimumBytes = 4096; },
         {"/r/Report.PDF", "/r/photo.jpg"}},
        {"logical size from 2001",
         [](GraphLayoutInput& in) {
             in.logical = true;
             in.minimumBytes = 2001;
         },
         {"/r/Report.PDF"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphLayoutInput input = chartInput(scan, StorageView::treemap);
        c.set(input);
        const GraphScene scene = buildScene(input, 600, 400);
        EXPECT_EQ(itemPaths(scene), c.items);
        // The marks are the items that have a size.
        std::vector<std::string> drawn = markPaths(scene);
        std::erase(drawn, "/r/Images/x.png");
        std::vector<std::string> sized = c.items;
        std::erase(sized, "/r/empty");
        std::sort(drawn.begin(), drawn.end());
        std::sort(sized.begin(), sized.end());
        EXPECT_EQ(drawn, sized);
    }
}

TEST(GraphSceneTest, TheNameFilterAppliesAtEveryLevel) {
    ModelFixture f("/r");
    f.folder("/r/Alpha");
    f.file("/r/Alpha/alpha-one.txt", 3000, 3000);
    f.file("/r/Alpha/beta.txt", 2000, 2000);
    f.folder("/r/Beta");
    f.file("/r/Beta/ALPHA-two.txt", 9000, 9000);
    GraphLayoutInput input = chartInput(shared(f.finish()), StorageView::treemap);
    input.filter = "alpha";
    const GraphScene scene = buildScene(input, 400, 300);
    EXPECT_EQ(markPaths(scene), (std::vector<std::string>{"/r/Alpha", "/r/Alpha/alpha-one.txt"}));
}

// ---- hit testing -----------------------------------------------------------------------------------

TEST(GraphSceneTest, ARingHasAHoleThatHitsNothing) {
    ModelFixture f("/r");
    f.folder("/r/A");
    f.file("/r/A/x", 100, 100);
    const GraphScene scene = buildScene(chartInput(shared(f.finish()), StorageView::sunburst, 1), 300, 300);
    // One ring between 41.2 and 132 around (150, 150), the disc of radius 37.2 inside it.
    ASSERT_EQ(markPaths(scene), (std::vector<std::string>{"/r", "/r/A"}));
    const QPointF c(150, 150);
    const QPainterPath& ring = scene.marks[1].path;
    EXPECT_EQ(ring.fillRule(), Qt::WindingFill);
    for (const QPointF band :
         {c + QPointF(80, 0), c + QPointF(-80, 0), c + QPointF(0, 80), c + QPointF(60, 60)}) {
        EXPECT_TRUE(ring.contains(band));
        EXPECT_EQ(scene.markAt(band), std::optional<std::size_t>(1));
    }
    // Inside the ring's box but in its hole: neither the ring nor the disc.
    for (const QPointF hole : {c + QPointF(39.5, 0), c + QPointF(0, -39.5), c + QPointF(-27.9, 27.9)}) {
        EXPECT_TRUE(ring.boundingRect().contains(hole));
        EXPECT_FALSE(ring.contains(hole));
        EXPECT_EQ(scene.markAt(hole), std::nullopt);
    }
    // A ring drawn as two circles one way round fills its hole under the non-zero rule: the segment
    // turns back along its inner edge, so the hole stays empty under both rules.
    QPainterPath oddEven = ring;
    oddEven.setFillRule(Qt::OddEvenFill);
    EXPECT_FALSE(oddEven.contains(c + QPointF(39.5, 0)));
    QPainterPath twoCircles;
    twoCircles.addEllipse(c, 132, 132);
    twoCircles.addEllipse(c, 41.2, 41.2);
    twoCircles.setFillRule(Qt::WindingFill);
    EXPECT_TRUE(twoCircles.contains(c + QPointF(39.5, 0)));
    // The centre is the disc, which stands for the root.
    EXPECT_EQ(scene.markAt(c), std::optional<std::size_t>(0));
    EXPECT_EQ(scene.markAt(QPointF(2, 2)), std::nullopt);
    EXPECT_EQ(scene.markAt(QPointF(std::nan(""), 150)), std::nullopt);
}

// ---- cancellation and threads ----------------------------------------------------------------------

TEST(GraphSceneTest, ACancelledBuildGivesTheEmptyScene) {
    const ScanResultPtr scan = filterScan();
    const UnitMeasurer measurer;
    for (StorageView view : kCharts) {
        SCOPED_TRACE(int(view));
        const GraphLayoutInput input = chartInput(scan, view);
        const QRectF bounds(0, 0, 600, 400);
        std::stop_source stopped;
        stopped.request_stop();
        expectEmpty(input.build(bounds, TaskCancellation(stopped.get_token()), &measurer));

        int polls = 0;
        const GraphScene whole =
            input.build(bounds, TaskCancellation([&] { return ++polls < 0; }), &measurer);
        ASSERT_FALSE(whole.marks.empty());
        ASSERT_FALSE(whole.labels.empty());
        // The build polls in its visits and before each label: cancelling at any poll gives nothing.
        ASSERT_GT(polls, int(whole.labels.size()) + 2);
        for (int stopAt : {1, 2, polls / 2, polls - 1, polls}) {
            int seen = 0;
            const GraphScene cut =
                input.build(bounds, TaskCancellation([&] { return ++seen >= stopAt; }), &measurer);
            expectEmpty(cut);
        }
    }
}

TEST(GraphSceneTest, ABuildOnAWorkerThreadMeasuresWithItsOwnFonts) {
    const ScanResultPtr scan = filterScan();
    const GraphLayoutInput input = chartInput(scan, StorageView::treemap);
    const QRectF bounds(0, 0, 640, 420);
    const GraphScene here = input.build(bounds);
    GraphScene there;
    std::thread worker([&] { there = input.build(bounds); });
    worker.join();
    ASSERT_FALSE(here.labels.empty());
    ASSERT_EQ(there.labels.size(), here.labels.size());
    for (std::size_t i = 0; i < here.labels.size(); ++i) {
        EXPECT_EQ(there.labels[i].title, here.labels[i].title);
        EXPECT_EQ(there.labels[i].titleRect, here.labels[i].titleRect);
    }
    EXPECT_NE(there.id, here.id);
    EXPECT_EQ(there.scan, scan);
}

// ---- pictures --------------------------------------------------------------------------------------

ScanResultPtr pictureScan() {
    ModelFixture f("/home/ada");
    f.folder("/home/ada/Documents");
    f.file("/home/ada/Documents/thesis.pdf", 42'000'000, 42'000'000);
    f.file("/home/ada/Documents/notes.txt", 9'000'000, 9'000'000);
    f.folder("/home/ada/Documents/Letters");
    for (int k = 0; k < 6; ++k)
        f.file("/home/ada/Documents/Letters/letter-" + std::to_string(k) + ".odt", 2'000'000 + k * 700'000,
               2'000'000 + k * 700'000);
    f.folder("/home/ada/Music");
    f.folder("/home/ada/Music/Bach");
    for (int k = 0; k < 9; ++k)
        f.file("/home/ada/Music/Bach/cantata-" + std::to_string(k + 1) + ".flac", 30'000'000 - k * 2'500'000,
               30'000'000 - k * 2'500'000);
    f.file("/home/ada/Music/playlist.m3u", 40'000, 40'000);
    f.folder("/home/ada/Pictures");
    for (int k = 0; k < 14; ++k)
        f.file("/home/ada/Pictures/IMG_" + std::to_string(4000 + k) + ".jpg", 5'000'000 + k * 300'000,
               5'000'000 + k * 300'000);
    f.folder("/home/ada/Downloads");
    f.file("/home/ada/Downloads/installer-with-a-very-long-name-x86_64.iso", 60'000'000, 60'000'000);
    f.file("/home/ada/Downloads/café-menu.pdf", 800'000, 800'000);
    f.file("/home/ada/video.mp4", 35'000'000, 35'000'000);
    return shared(f.finish());
}

QImage render(const GraphScene& scene, const QColor& background, bool labels) {
    QImage image(640, 420, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    GraphDrawing::paint(painter, scene, labels);
    painter.end();
    return image;
}

bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
}

TEST(GraphSceneTest, EachChartDrawsIntoAPicture) {
    const ScanResultPtr scan = pictureScan();
    QDir().mkpath(QStringLiteral(AMBERTROVE_TEST_OUTPUT_DIR));
    const std::pair<StorageView, const char*> charts[] = {{StorageView::treemap, "treemap"},
                                                          {StorageView::flame, "flame"},
                                                          {StorageView::sunburst, "sunburst"},
                                                          {StorageView::bubbles, "bubbles"},
                                                          {StorageView::mindMap, "mind-map"}};
    for (const auto& [view, name] : charts) {
        SCOPED_TRACE(name);
        const GraphLayoutInput input = chartInput(scan, view);
        const GraphScene scene = input.build(QRectF(0, 0, 640, 420));
        ASSERT_FALSE(scene.marks.empty());
        EXPECT_FALSE(scene.labels.empty());
        const QImage picture = render(scene, input.background, true);
        EXPECT_TRUE(picture.save(QStringLiteral(AMBERTROVE_TEST_OUTPUT_DIR "/chart-%1.png").arg(name)));

        // Without labels a point shows the fill of the mark on top there.
        const QImage plain = render(scene, input.background, false);
        EXPECT_TRUE(near(plain.pixelColor(1, 1), input.background));
        const QPointF centre(320, 210);
        QPointF probe = centre;
        QColor expected;
        switch (view) {
        case StorageView::treemap:
            // The topmost tile with room inside its outline.
            for (std::size_t i = scene.marks.size(); i-- > 0;) {
                const QRectF box = scene.marks[i].path.boundingRect();
                if (box.width() >= 20 && box.height() >= 20 && scene.markAt(box.center()) == i) {
                    probe = box.center();
                    expected = scene.marks[i].color;
                    break;
                }
            }
            break;
        case StorageView::flame:
            probe = scene.marks.front().path.boundingRect().center();
            expected = input.palette[7];
            break;
        case StorageView::sunburst:
            expected = input.surface;
            break;
        case StorageView::bubbles:
            probe = QPointF(320, scene.marks.front().path.boundingRect().top() + 4);
            expected = input.surface;
            break;
        default:
            expected = input.ink;
            break;
        }
        const std::optional<std::size_t> hit = scene.markAt(probe);
        ASSERT_TRUE(hit.has_value());
        EXPECT_EQ(scene.marks[*hit].color, expected);
        EXPECT_TRUE(near(plain.pixelColor(probe.toPoint()), expected))
            << plain.pixelColor(probe.toPoint()).name().toStdString() << " at " << probe.x() << ", "
            << probe.y();
    }
}

// ---- labels as drawn -------------------------------------------------------------------------------

// A home folder whose music is one album, so the album and its folder carry the same size line.
ScanResultPtr albumScan() {
    ModelFixture f("/home/user");
    f.folder("/home/user/Music");
    f.folder("/home/user/Music/Album1");
    for (int k = 0; k < 8; ++k)
        f.file("/home/user/Music/Album1/track-" + std::to_string(k + 1) + ".mp3", 5'075'000, 5'075'000);
    const std::pair<const char*, std::int64_t> folders[] = {
        {"Downloads", 42'000'000}, {"Pictures", 14'300'000}, {"Documents", 33'700'000},
        {"Desktop", 2'400'000},    {"Videos", 77'600'000},   {".cache", 232'700'000},
        {".local", 59'900'000},    {"Public", 490'000},      {"Templates", 22'200'000}};
    for (const auto& [name, bytes] : folders) {
        const std::string folder = std::string("/home/user/") + name;
        f.folder(folder);
        f.file(folder + "/a.bin", bytes / 2, bytes / 2);
        f.file(folder + "/b.bin", bytes - bytes / 2, bytes - bytes / 2);
    }
    return shared(f.finish());
}

// The folder of the window's chart pictures, with its files' sizes on disk in blocks of 4096.
ScanResultPtr windowScan() {
    const auto onDisk = [](std::int64_t bytes) {
        return (bytes + 4095) / 4096 * 4096;
    };
    ModelFixture f("/tmp/tree");
    const auto file = [&](const std::string& path, std::int64_t bytes) {
        f.file("/tmp/tree/" + path, bytes, onDisk(bytes));
    };
    file("big.bin", 40000);
    f.folder("/tmp/tree/docs");
    file("docs/a.txt", 3000);
    file("docs/b.txt", 3000);
    f.folder("/tmp/tree/media");
    file("media/song.mp3", 20000);
    f.folder("/tmp/tree/empty");
    const char* kinds[] = {".jpg", ".mp4", ".pdf", ".zip", ".cpp", ".txt"};
    for (int set = 0; set < 4; ++set) {
        f.folder("/tmp/tree/media/set" + std::to_string(set));
        for (int i = 0; i < 6; ++i)
            file("media/set" + std::to_string(set) + "/item" + std::to_string(i) + kinds[(set + i) % 6],
                 (i + 1) * 9000 * (set + 1));
    }
    file("docs/report.pdf", 60000);
    return shared(f.finish());
}

// A new user's home: media folders, a web project and pip's cache among loose files of many sizes.
ScanResultPtr newUserHome() {
    HomeFixture home("/home/ncuser7");
    const auto files = [&](const std::string& folder, std::initializer_list<std::pair<const char*, int>> kb) {
        home.folder(folder);
        for (const auto& [name, size] : kb)
            home.file(folder + "/" + name, size);
    };
    files("Videos", {{"screen-recording.webm", 90'000}, {"holiday.mp4", 45'000}});
    files("Music", {{"track-01.flac", 21'000}, {"track-02.flac", 18'000}, {"playlist.m3u", 2}});
    files("Pictures", {{"IMG_0001.jpg", 4'100}, {"IMG_0002.jpg", 3'900}, {"IMG_0003.jpg", 3'600}});
    files("Pictures/Screenshots", {{"shot-1.png", 900}, {"shot-2.png", 700}});
    files("webapp", {{"package-lock.json", 310}, {"README.md", 6}});
    files("webapp/node_modules", {{"bundle.js", 14'000}, {"vendor.js", 9'000}});
    files("webapp/src", {{"app.ts", 40}, {"index.html", 3}});
    files(".cache", {{"thumbnail.db", 2'500}});
    files(".cache/pip", {{"wheel-a.whl", 26'000}, {"wheel-b.whl", 11'000}});
    files(".local", {{"recently-used.xbel", 12}});
    files(".local/share", {{"history.db", 8'000}});
    files("Documents", {{"report.odt", 1'200}, {"budget.ods", 300}});
    files("Downloads", {{"installer.deb", 64'000}, {"paper.pdf", 2'200}});
    for (const auto& [name, kb] : {std::pair<const char*, int>{"backup.tar.gz", 48'000},
                                   {"notes.txt", 4},
                                   {".bash_history", 9},
                                   {"core.dump", 17'000},
                                   {"todo.md", 1}})
        home.file(name, kb);
    return home.finish();
}

// A home of 510 MB whose four media folders hold most of it, a download of 64 MB and one video of 120 MB
// among them, and smaller folders and files around.
ScanResultPtr mediaHome() {
    HomeFixture home("/home/ncuser8");
    home.folder("Videos");
    home.file("Videos/clip.mkv", 120'000);
    home.file("Videos/trailer.webm", 22'000);
    home.folder("Videos/Screencasts");
    home.file("Videos/Screencasts/demo-1.webm", 5'000);
    home.file("Videos/Screencasts/demo-2.webm", 3'000);
    home.folder("Downloads");
    home.file("Downloads/debian-12.iso", 64'000);
    home.file("Downloads/firmware.zip", 14'000);
    home.file("Downloads/setup.AppImage", 8'000);
    home.file("Downloads/statement.pdf", 2'000);
    home.folder("Pictures");
    for (const char* year : {"2023", "2024"}) {
        home.folder(std::string("Pictures/") + year);
        for (int k = 0; k < 10; ++k)
            home.file(std::string("Pictures/") + year + "/IMG_" + std::to_string(k) + ".jpg",
                      year[3] == '3' ? 4'000 : 3'000);
    }
    home.file("Pictures/wallpaper.png", 6'000);
    home.folder("Music");
    home.folder("Music/Album");
    for (int k = 0; k < 8; ++k)
        home.file("Music/Album/track-" + std::to_string(k + 1) + ".ogg", 8'000);
    home.file("Music/podcast.mp3", 8'000);
    home.folder("Documents");
    home.file("Documents/thesis.pdf", 20'000);
    home.folder("Documents/scans");
    home.file("Documents/scans/passport.png", 9'000);
    home.file("Documents/scans/lease.png", 6'000);
    home.folder("Documents/notes");
    home.file("Documents/notes/ideas.md", 2'000);
    home.file("Documents/notes/todo.md", 1'000);
    home.folder(".cache");
    home.folder(".cache/mozilla");
    home.file(".cache/mozilla/cache2.db", 30'000);
    home.folder(".cache/thumbnails");
    home.file(".cache/thumbnails/large.db", 14'000);
    home.folder(".local");
    home.folder(".local/share");
    home.file(".local/share/recently-used.xbel", 22'000);
    home.folder(".config");
    home.file(".config/settings.ini", 4'000);
    home.folder("Desktop");
    home.file("Desktop/todo.txt", 6'000);
    home.folder("Templates");
    home.file("Templates/letter.odt", 1'000);
    home.file("backup.tar.gz", 9'000);
    return home.finish();
}

// Whether the mark is drawn as a circle: its outline is the ellipse of its square box.
bool isCircle(const GraphMark& mark) {
    const QRectF box = mark.path.boundingRect();
    if (box.isEmpty() || std::abs(box.width() - box.height()) > 1e-6)
        return false;
    QPainterPath circle;
    circle.addEllipse(box);
    circle.setFillRule(mark.path.fillRule());
    return mark.path == circle;
}

// Whether the convex polygon and the circle share area.
bool meets(const QPolygonF& polygon, QPointF centre, double radius) {
    if (polygon.containsPoint(centre, Qt::OddEvenFill))
        return true;
    for (qsizetype i = 0; i + 1 < polygon.size(); ++i) {
        const QPointF a = polygon[i];
        const QPointF ab = polygon[i + 1] - a;
        const double along =
            std::clamp(QPointF::dotProduct(centre - a, ab) / QPointF::dotProduct(ab, ab), 0.0, 1.0);
        const QPointF gap = centre - (a + along * ab);
        if (QPointF::dotProduct(gap, gap) < radius * radius)
            return true;
    }
    return false;
}

// Whether the segment crosses the convex polygon or ends inside it.
bool crosses(const QLineF& segment, const QPolygonF& polygon) {
    if (polygon.containsPoint(segment.p1(), Qt::OddEvenFill) ||
        polygon.containsPoint(segment.p2(), Qt::OddEvenFill))
        return true;
    for (qsizetype i = 0; i + 1 < polygon.size(); ++i) {
        if (segment.intersects(QLineF(polygon[i], polygon[i + 1]), nullptr) == QLineF::BoundedIntersection)
            return true;
    }
    return false;
}

// Whether every corner of the polygon lies inside the circle.
bool inside(const QPolygonF& polygon, QPointF centre, double radius) {
    return std::all_of(polygon.begin(), polygon.end(), [&](QPointF p) {
        const QPointF gap = p - centre;
        return QPointF::dotProduct(gap, gap) <= radius * radius;
    });
}

// A scan charted at a size.
struct ChartCase {
    const char* name;
    ScanResultPtr scan;
    QSizeF size;
};

// The case's scan charted in `view` at the case's size.
GraphScene chartOf(const ChartCase& c, StorageView view, const TextMeasurer& measurer) {
    return chartInput(c.scan, view).build(QRectF(QPointF(0, 0), c.size), {}, &measurer);
}

// Whether the mark is one of a mind map's links: its shapes are its dots, its centre disc and the links.
bool isLink(const GraphScene& scene, std::size_t mark, StorageView view) {
    return view == StorageView::mindMap && mark + 1 < scene.marks.size() && !isCircle(scene.marks[mark]);
}

// No label's text runs into another's or out of the chart, or lies on a circle of the mind map other than
// its own; a leader runs from the edge of its label's dot to the label, over no circle, text or leader.
void expectLabelsClear(const GraphScene& scene, const QRectF& bounds, StorageView view) {
    // The mind map's circles are its dots and its centre disc. (A bubble's label lies inside the circles of
    // the bubbles holding it.)
    std::vector<std::size_t> circles;
    for (std::size_t i = 0; view == StorageView::mindMap && i < scene.marks.size(); ++i) {
        if (isCircle(scene.marks[i]))
            circles.push_back(i);
    }
    std::vector<std::pair<const GraphLabel*, QPolygonF>> earlier;
    for (const GraphLabel& label : scene.labels) {
        const std::vector<QPolygonF> texts = drawnTexts(label);
        ASSERT_LT(label.mark, scene.marks.size());
        const QRectF own = scene.marks[label.mark].path.boundingRect();
        for (const QPolygonF& text : texts) {
            EXPECT_TRUE(bounds.contains(text.boundingRect())) << label.title.toStdString();
            for (const auto& [other, otherText] : earlier) {
                EXPECT_FALSE(text.intersects(otherText))
                    << '"' << label.title.toStdString() << "\" runs into \"" << other->title.toStdString()
                    << '"';
            }
            // A label inside its own circle hides, with that circle, what was drawn before it.
            const bool onOwnCircle =
                isCircle(scene.marks[label.mark]) && inside(text, own.center(), own.width() / 2);
            for (std::size_t i : circles) {
                if (i == label.mark || (onOwnCircle && i < label.mark))
                    continue;
                const QRectF box = scene.marks[i].path.boundingRect();
                EXPECT_FALSE(meets(text, box.center(), box.width() / 2 + 0.35)) // and its outline
                    << '"' << label.title.toStdString() << "\" lies on the circle of "
                    << pathOf(scene, scene.marks[i].node);
            }
        }
        for (const QPolygonF& text : texts)
            earlier.emplace_back(&label, text);
    }
    std::vector<QLineF> leaders;
    for (const GraphLabel& label : scene.labels) {
        if (label.leader.isEmpty())
            continue;
        const QPolygonF& leader = label.leader;
        ASSERT_GE(leader.size(), 2);
        const QRectF dot = scene.marks[label.mark].path.boundingRect();
        EXPECT_NEAR(QLineF(dot.center(), leader.front()).length(), dot.width() / 2 + 1.5, 0.01);
        QRectF drawn;
        for (const QPolygonF& text : drawnTexts(label))
            drawn |= text.boundingRect();
        EXPECT_TRUE(drawn.adjusted(-3, -3, 3, 3).contains(leader.back())) << label.title.toStdString();
        double length = 0;
        std::vector<QLineF> own;
        for (qsizetype k = 0; k + 1 < leader.size(); ++k) {
            own.emplace_back(leader[k], leader[k + 1]);
            length += own.back().length();
        }
        EXPECT_LE(length, scene.marks[label.mark].reach);
        for (const QLineF& segment : own) {
            const QPolygonF line({segment.p1(), segment.p2()});
            for (std::size_t i : circles) {
                const QRectF box = scene.marks[i].path.boundingRect();
                EXPECT_FALSE(meets(line, box.center(), box.width() / 2 + 0.35))
                    << "the leader of \"" << label.title.toStdString() << "\" crosses the circle of "
                    << pathOf(scene, scene.marks[i].node);
            }
            for (const auto& [other, text] : earlier) {
                EXPECT_TRUE(other == &label || !crosses(segment, text))
                    << "the leader of \"" << label.title.toStdString() << "\" crosses \""
                    << other->title.toStdString() << '"';
            }
            for (const QLineF& before : leaders)
                EXPECT_NE(segment.intersects(before, nullptr), QLineF::BoundedIntersection);
        }
        leaders.insert(leaders.end(), own.begin(), own.end());
    }
}

// No link of a mind map runs under a label's text, as drawn with its outline. (The links meet under the
// centre disc, which hides them from its own label.)
void expectNoLinkUnderALabel(const GraphScene& scene, StorageView view) {
    for (const GraphLabel& label : scene.labels) {
        if (label.mark + 1 == scene.marks.size())
            continue;
        for (const QPolygonF& text : drawnTexts(label)) {
            QPainterPath area;
            area.addPolygon(text);
            area.closeSubpath();
            const QRectF box = text.boundingRect().adjusted(-0.35, -0.35, 0.35, 0.35);
            for (std::size_t i = 0; i < scene.marks.size(); ++i) {
                if (!isLink(scene, i, view) || !scene.marks[i].path.boundingRect().intersects(box))
                    continue;
                QPainterPathStroker outline;
                outline.setWidth(0.7);
                const QPainterPath drawn = scene.marks[i].path.united(outline.createStroke(scene.marks[i].path));
                EXPECT_FALSE(drawn.intersects(area))
                    << "the link of " << pathOf(scene, scene.marks[i].node) << " runs under \""
                    << label.title.toStdString() << '"';
            }
        }
    }
}

TEST(GraphSceneTest, NoLabelRunsIntoAnotherLabelOrANodesCircleAsDrawn) {
    const ChartCase cases[] = {
        {"the pictures' home", pictureScan(), {640, 420}},
        {"a music album", albumScan(), {700, 360}},
        {"a music album, larger", albumScan(), {1000, 640}},
        {"the view's folder", test::chartViewScan(), {560, 380}},
        {"the view's folder, small", test::chartViewScan(), {110, 90}},
        {"the window's folder", windowScan(), {908, 549}},
        {"a new user's home", newUserHome(), {908, 549}},
        {"a new user's home, small", newUserHome(), {640, 420}},
        {"a new user's home, large", newUserHome(), {1200, 760}},
        {"a home of media", mediaHome(), {908, 549}},
        {"a home of media, small", mediaHome(), {640, 420}},
        {"a home of media, large", mediaHome(), {1200, 760}},
        {"a crowded home", crowdedHome(), test::kSmallWindowChart},
        {"a crowded home, small", crowdedHome(), {640, 420}},
    };
    // Only the colours differ between the appearances, so one lays out what both draw.
    const FontTextMeasurer measurer;
    for (const ChartCase& c : cases) {
        for (StorageView view : kCharts) {
            SCOPED_TRACE(testing::Message() << c.name << ", chart " << int(view));
            const GraphScene scene = chartOf(c, view, measurer);
            ASSERT_FALSE(scene.marks.empty());
            expectLabelsClear(scene, QRectF(QPointF(0, 0), c.size), view);
            expectNoLinkUnderALabel(scene, view);
        }
    }
}

// The largest nodes win the room: at every depth, every node of the first ring with at least 2 % of the
// folder is named with its size before any deeper node is, beside its dot or out in the chart's free space
// on a leader; no link runs under a label, and no label lies on another or on a circle.
TEST(GraphSceneTest, TheMindMapNamesEveryNodeOfItsFirstRingOfAtLeastTwoPercent) {
    const std::pair<const char*, ScanResultPtr> homes[] = {
        {"a crowded home", crowdedHome()},  {"a home of media", mediaHome()},
        {"a new user's home", newUserHome()}, {"the pictures' home", pictureScan()},
        {"a music album", albumScan()},
    };
    std::vector<ChartCase> cases;
    for (const auto& [name, scan] : homes) {
        cases.push_back({name, scan, test::kSmallWindowChart});
        cases.push_back({name, scan, test::kFirstWindowChart});
        cases.push_back({name, scan, {1200, 760}});
    }
    cases.push_back({"the pictures' home, small", pictureScan(), {640, 420}});
    cases.push_back({"a music album, low", albumScan(), {700, 360}});
    const FontTextMeasurer measurer;
    for (const ChartCase& c : cases) {
        for (int depth = 1; depth <= 7; ++depth) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << c.size.width() << " x " << c.size.height()
                                            << ", depth " << depth);
            const GraphScene scene = chartInput(c.scan, StorageView::mindMap, depth)
                                         .build(QRectF(QPointF(0, 0), c.size), {}, &measurer);
            ASSERT_FALSE(scene.marks.empty());
            const test::FirstRing ring = test::firstRingOf(scene);
            EXPECT_FALSE(ring.drawn.empty());
            EXPECT_EQ(ring.unnamed, std::vector<std::string>{});
            expectLabelsClear(scene, QRectF(QPointF(0, 0), c.size), StorageView::mindMap);
            expectNoLinkUnderALabel(scene, StorageView::mindMap);
        }
    }
}

// Every line of a disc's label keeps 2 pixels inside the disc, clear of its outline.
constexpr double kDiscClearance = 2;

// The mind map's centre disc holds its folder's name, whole or shortened, and size, all inside the disc.
TEST(GraphSceneTest, TheMindMapsRootLabelFitsInsideItsDisc) {
    const ChartCase cases[] = {
        {"a new user's home", newUserHome(), {908, 549}},
        {"the pictures' home", pictureScan(), {640, 420}},
        {"a long name",
         [] {
             ModelFixture f("/home/a-folder-with-a-name-far-too-long-for-any-disc");
             f.file("/home/a-folder-with-a-name-far-too-long-for-any-disc/big.bin", 900'000'000, 900'000'000);
             f.file("/home/a-folder-with-a-name-far-too-long-for-any-disc/small.bin", 1'000, 1'000);
             return shared(f.finish());
         }(),
         {640, 420}},
        {"a small chart", test::chartViewScan(), {110, 90}},
    };
    const FontTextMeasurer measurer;
    for (const ChartCase& c : cases) {
        SCOPED_TRACE(c.name);
        const GraphScene scene = chartOf(c, StorageView::mindMap, measurer);
        ASSERT_FALSE(scene.marks.empty());
        const GraphMark& disc = scene.marks.back();
        ASSERT_EQ(disc.node, c.scan->rootIndex());
        const QRectF box = disc.path.boundingRect();
        const auto label = std::find_if(scene.labels.begin(), scene.labels.end(),
                                        [&](const GraphLabel& l) { return l.anchor == box.center(); });
        ASSERT_NE(label, scene.labels.end()) << "the root is labelled";
        const QString name = QString::fromUtf8(c.scan->nodes.name(c.scan->rootIndex()));
        EXPECT_FALSE(label->title.isEmpty());
        EXPECT_TRUE(label->title == name || label->title.contains(QStringLiteral("…")))
            << label->title.toStdString();
        EXPECT_EQ(label->bytes, QString::fromStdString(formattedBytes(c.scan->root()->bytes(false))));
        const std::vector<QPolygonF> texts = drawnTexts(*label);
        ASSERT_EQ(texts.size(), 2u);
        for (const QPolygonF& text : texts) {
            // Clear of the outline drawn along the disc's edge.
            EXPECT_TRUE(inside(text, box.center(), box.width() / 2 - kDiscClearance + 1e-9))
                << label->title.toStdString() << " at " << text.boundingRect().x() << ", "
                << text.boundingRect().y() << " " << text.boundingRect().width() << " x "
                << text.boundingRect().height();
        }
    }
    // A name that fits the disc is shown whole.
    const GraphScene home =
        chartInput(newUserHome(), StorageView::mindMap).build(QRectF(0, 0, 908, 549), {}, &measurer);
    EXPECT_TRUE(std::any_of(home.labels.begin(), home.labels.end(),
                            [](const GraphLabel& l) { return l.title == QStringLiteral("ncuser7"); }));
}

// A disc's texts, whatever its size: each line as wide as the disc is along the line's edge farthest from
// its centre, less the clearance, the name shortened to the longest that fits there; the size line only
// when it fits whole; none when not even "…" fits.
TEST(GraphSceneTest, EachLineOfADiscsLabelIsAsWideAsTheDiscLessTwoPixels) {
    const FontTextMeasurer measurer;
    const QString names[] = {QStringLiteral("ada"), QStringLiteral("Documents"), QStringLiteral("ncuser7"),
                             QStringLiteral("a-folder-with-a-name-far-too-long-for-any-disc"),
                             QStringLiteral("Wide Wow Mmm Www")};
    const QString sizes[] = {QStringLiteral("446.6 MB"), QStringLiteral("1.23 GB")};
    int shortened = 0;
    int withSize = 0;
    for (const double diameter : {24.0, 36.0, 48.0, 64.0, 80.0, 120.0}) {
        const QRectF disc(100, 50, diameter, diameter);
        const double room = diameter / 2 - kDiscClearance;
        for (const QString& name : names) {
            for (const QString& bytes : sizes) {
                SCOPED_TRACE(testing::Message()
                             << diameter << " " << name.toStdString() << " " << bytes.toStdString());
                const std::optional<ChartText::DiscText> text =
                    ChartText::fitInDisc(disc, name, bytes, measurer);
                if (!text) {
                    EXPECT_LT(diameter, 40) << "only a small disc has no room for \"…\"";
                    continue;
                }
                GraphLabel label;
                label.title = text->title;
                label.titleRect = text->titleRect;
                label.bytes = text->bytes;
                label.bytesRect = text->bytesRect;
                label.fontSize = text->fontSize;
                label.alignment = Qt::AlignHCenter;
                label.anchor = disc.center();
                for (const QPolygonF& line : drawnTexts(label)) {
                    EXPECT_TRUE(inside(line, disc.center(), room + 1e-9))
                        << "a line reaches " << line.boundingRect().x() << ", " << line.boundingRect().y()
                        << " " << line.boundingRect().width() << " x " << line.boundingRect().height();
                }
                // The title's line is the chord at its edge farthest from the centre, and the name the
                // longest form of it that fits there.
                const QRectF row = text->titleRect;
                const double reach = std::max(std::abs(row.top() - disc.center().y()),
                                              std::abs(row.bottom() - disc.center().y()));
                ASSERT_LT(reach, room);
                const double chord = 2 * std::sqrt(room * room - reach * reach);
                EXPECT_NEAR(row.width(), chord, 1e-9);
                EXPECT_NEAR(row.center().x(), disc.center().x(), 1e-9);
                EXPECT_EQ(text->title, ChartText::fit(name, chord, text->fontSize, measurer));
                shortened += text->title != name;
                withSize += text->bytes.has_value();
            }
        }
    }
    // The table holds names cut to their disc, and discs with and without room for the size.
    EXPECT_GT(shortened, 10);
    EXPECT_GT(withSize, 10);
}

// How many pixels of `area` are not a mix of `background` and `colour`: what text in that colour over that
// background leaves, edges and fainter lines included, and nothing else.
int pixelsOtherThan(const QImage& picture, const QRect& area, const QColor& background, const QColor& colour) {
    const double b[] = {background.redF(), background.greenF(), background.blueF()};
    const double d[] = {colour.redF() - b[0], colour.greenF() - b[1], colour.blueF() - b[2]};
    const double length = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    int others = 0;
    const QRect inside = area & picture.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor p = picture.pixelColor(x, y);
            const double v[] = {p.redF() - b[0], p.greenF() - b[1], p.blueF() - b[2]};
            const double t = std::clamp((v[0] * d[0] + v[1] * d[1] + v[2] * d[2]) / length, 0.0, 1.0);
            double off = 0;
            for (int k = 0; k < 3; ++k)
                off = std::max(off, std::abs(v[k] - t * d[k]));
            others += off > 12.0 / 255 ? 1 : 0;
        }
    }
    return others;
}

// The mind maps of three homes, light and dark, at the window's chart size and a small one: the same
// labels in both appearances; at the window's size each top folder of at least 2 % named; and the labels
// drawn in the picture, in the label's colour over the background alone, with no link or dot under their
// text.
TEST(GraphSceneTest, TheMindMapOfAHomeDrawsIntoAPictureInBothAppearances) {
    const std::pair<ScanResultPtr, const char*> homes[] = {
        {crowdedHome(), "crowded-home"}, {newUserHome(), "home"}, {mediaHome(), "media-home"}};
    const std::pair<QSizeF, const char*> sizes[] = {{test::kSmallWindowChart, "window"}, {{640, 420}, "small"}};
    QDir().mkpath(QStringLiteral(AMBERTROVE_TEST_OUTPUT_DIR));
    for (const auto& [scan, name] : homes) {
        for (const auto& [size, sizeName] : sizes) {
            std::vector<GraphLabel> light;
            for (const bool dark : {false, true}) {
                SCOPED_TRACE(testing::Message() << name << ", " << sizeName << (dark ? ", dark" : ", light"));
                GraphLayoutInput input = chartInput(scan, StorageView::mindMap);
                input.useThemeColors(dark);
                const GraphScene scene = input.build(QRectF(QPointF(0, 0), size));
                const test::FirstRing ring = test::firstRingOf(scene);
                ASSERT_FALSE(ring.drawn.empty());
                if (size == test::kSmallWindowChart) {
                    EXPECT_EQ(ring.unnamed, std::vector<std::string>{});
                    // Deeper nodes are named too, out round the rim when there is no room near their dot.
                    if (scan == homes[0].first) {
                        EXPECT_GE(scene.labels.size(), 19u);
                    }
                }
                if (!dark) {
                    light = scene.labels;
                } else {
                    ASSERT_EQ(scene.labels.size(), light.size()) << "the appearance moves no label";
                    for (std::size_t k = 0; k < light.size(); ++k) {
                        EXPECT_EQ(scene.labels[k].title, light[k].title);
                        EXPECT_EQ(scene.labels[k].titleRect, light[k].titleRect);
                        EXPECT_EQ(scene.labels[k].bytes, light[k].bytes);
                    }
                }
                QImage picture(size.toSize(), QImage::Format_ARGB32_Premultiplied);
                picture.fill(input.background);
                QPainter painter(&picture);
                GraphDrawing::paint(painter, scene, true);
                painter.end();
                EXPECT_TRUE(picture.save(QStringLiteral(AMBERTROVE_TEST_OUTPUT_DIR "/chart-mind-map-%1-%2-%3.png")
                                             .arg(QString::fromUtf8(name), QString::fromUtf8(sizeName),
                                                  dark ? QStringLiteral("dark") : QStringLiteral("light"))));
                // Every label but the centre disc's own, which lies on the disc.
                for (const GraphLabel& label : scene.labels) {
                    if (label.mark + 1 == scene.marks.size())
                        continue;
                    SCOPED_TRACE(pathOf(scene, scene.marks[label.mark].node));
                    int inked = 0;
                    for (const QPolygonF& text : drawnTexts(label)) {
                        // Less a pixel of each edge, which the outline of a dot beside may reach.
                        const QRect area = text.boundingRect().toAlignedRect().adjusted(1, 1, -1, -1);
                        EXPECT_EQ(pixelsOtherThan(picture, area, input.background, label.color), 0);
                        for (int y = area.top(); y <= area.bottom(); ++y)
                            for (int x = area.left(); x <= area.right(); ++x)
                                inked += near(picture.pixelColor(x, y), input.background) ? 0 : 1;
                    }
                    EXPECT_GT(inked, 30) << "its name and size are drawn";
                }
            }
        }
    }
}

} // namespace
} // namespace ambertrove
