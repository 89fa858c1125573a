// The age map: its two queries and how they hold their results, the heat scale and its labels, the bars
// and months that choose what the list shows, paging, the left column's width and staging the list.
#include "ViewQueryTestSupport.hpp"

#include "analysis/Calendar.hpp"
#include "explore/AgeBars.hpp"
#include "explore/AgeFileList.hpp"
#include "explore/AgeMapView.hpp"
#include "explore/ExploreView.hpp"
#include "explore/MonthHeatmap.hpp"
#include "shell/ThemePalette.hpp"
#include "widgets/Card.hpp"
#include "widgets/FocusRing.hpp"
#include "widgets/PlainButton.hpp"
#include "widgets/QueryProgress.hpp"
#include "widgets/SectionCaption.hpp"
#include "widgets/TroveButton.hpp"
#include "widgets/ViewText.hpp"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>

namespace ambertrove::test {
namespace {

// Tests of the age map view, run on the ViewQueryTest fixture. Each test installs a scan, shows
// the view, and lets queued work advance only through runner, runQueries or settle, so it can
// check the states in between. The pure rules (heatLevel, showsLabel, leftWidth, barFraction) are
// checked with exact numbers, and the widgets are checked through the view's accessors. File ages
// are whole days back from the current moment, so range and month boundaries come out the same on
// every run. Tests that switch the palette to dark switch it back to light at the end, so later
// tests start from the light appearance.
constexpr std::int64_t kDay = 86'400;

// Read fresh at each call, in whole Unix seconds; every fixture age is counted back from this
// moment.
std::int64_t now() {
    return std::int64_t(Date::now().unixSeconds());
}

// The month of a moment `daysAgo` days back, in the calendar the view uses.
ModificationMonth monthOf(std::int64_t daysAgo) {
    return ModificationMonth::of(Date::fromUnixSeconds(now() - daysAgo * kDay), Calendar::current());
}

// Files of every age below /r: three this week, two of 20 days, one of 200 days, one big file untouched for
// two years (logical 50 MB), and `sameMonth` files of one byte each 400 days old.
ScanResult agesScan(int sameMonth = 0) {
    // The moment is read once, so every file's age is an exact multiple of kDay from one reference
    // point.
    const std::int64_t t = now();
    ModelFixture tree("/r");
    // Both sizes are equal for every file here, so totals and bar texts come out the same in
    // either size mode.
    tree.file("/r/new1.txt", 3000, 3000, t - 1 * kDay);
    tree.file("/r/new2.txt", 2000, 2000, t - 2 * kDay);
    tree.file("/r/new3.png", 1000, 1000, t - 3 * kDay);
    tree.file("/r/month1.mp3", 40'000, 40'000, t - 20 * kDay);
    tree.file("/r/month2.mp3", 10'000, 10'000, t - 20 * kDay);
    tree.file("/r/year.mov", 700'000, 700'000, t - 200 * kDay);
    // The only file over 40 MB that is more than a year old, so it is the whole of the default
    // "Big & untouched" list.
    tree.file("/r/old.iso", 50'000'000, 50'000'000, t - 800 * kDay);
    tree.folder("/r/many");
    // Names are zero-padded to three digits, so path order matches index order (f000, f001, …).
    // All of these files share one age, one month and the twoYears range.
    for (int i = 0; i < sameMonth; ++i)
        tree.file(QStringLiteral("/r/many/f%1").arg(i, 3, 10, QLatin1Char('0')).toStdString(), 1, 1,
                  t - 400 * kDay);
    return tree.finish();
}

// The fixture owns the shown view through `held`. map() and listed() are only valid after makeMap,
// or after `held` has been given an AgeMapView.
class AgeMapTest : public ViewQueryTest {
protected:
    AgeMapView& makeMap(QSize size = {1000, 700}) { return show(new AgeMapView(*model), size); }
    // An unchecked cast: `held` must hold an AgeMapView.
    [[nodiscard]] AgeMapView& map() const { return *static_cast<AgeMapView*>(held.get()); }

    // Only the rows the list currently shows, which can be fewer than the listing's files once
    // paging applies.
    [[nodiscard]] QStringList listed() const {
        QStringList out;
        for (int row = 0; row < map().list()->count(); ++row)
            out << QString::fromStdString(map().list()->node(row).name());
        return out;
    }
};

// The level is the least L in 1…6 with L²·busiest ≥ 36·bytes. Zero or negative bytes give 0, and
// values above the busiest month clamp to 6. With busiest = 36·unit, a quarter gives 36·9·unit, so
// L² ≥ 9 and L = 3; one more byte needs L = 4.
TEST_F(AgeMapTest, HeatLevelsFollowTheSquareRootOfTheShareOfTheBusiestMonth) {
    EXPECT_EQ(MonthHeatmap::heatLevel(0, 100), 0);
    EXPECT_EQ(MonthHeatmap::heatLevel(-5, 100), 0);
    // A busiest of 0 counts as 1, so a single byte is the full share: 36·1 ≤ L²·1 first holds at L
    // = 6.
    EXPECT_EQ(MonthHeatmap::heatLevel(1, 0), 6) << "the busiest counts as at least 1";
    // unit runs 1, 10, 73, 514, … up to about 5·10¹², so busiest reaches about 1.8·10¹⁴ and the
    // integer rule is checked far above small values.
    for (std::int64_t unit = 1; unit < 5'000'000'000'000LL; unit = unit * 7 + 3) {
        const std::int64_t busiest = 36 * unit;
        SCOPED_TRACE(busiest);
        EXPECT_EQ(MonthHeatmap::heatLevel(busiest, busiest), 6);
        EXPECT_EQ(MonthHeatmap::heatLevel(busiest / 4, busiest), 3) << "a quarter";
        EXPECT_EQ(MonthHeatmap::heatLevel(busiest / 4 + 1, busiest), 4);
        EXPECT_EQ(MonthHeatmap::heatLevel(busiest / 36, busiest), 1) << "a 36th";
        EXPECT_EQ(MonthHeatmap::heatLevel(busiest / 36 + 1, busiest), 2);
        EXPECT_EQ(MonthHeatmap::heatLevel(1, busiest), 1);
        EXPECT_EQ(MonthHeatmap::heatLevel(busiest * 4, busiest), 6) << "clamped";
    }
    // Every value against the whole-number rule: the least L with L * L * busiest >= 36 * bytes.
    for (const std::int64_t busiest : {1LL, 7LL, 100LL, 1000LL, 4096LL}) {
        for (std::int64_t bytes = 1; bytes <= busiest; ++bytes) {
            int expected = 1;
            // Reference computation of the rule: step L up from 1 until L²·busiest reaches
            // 36·bytes, stopping at 6.
            while (expected < 6 && expected * expected * busiest < 36 * bytes)
                ++expected;
            ASSERT_EQ(MonthHeatmap::heatLevel(bytes, busiest), expected) << bytes << " of " << busiest;
        }
    }
}

// A label shows when bytes > 0 and bytes ≥ busiest / 4 in integer division. 250 of 1001 shows
// because 1001 / 4 = 250. 1 of 11 does not, because 11 / 4 = 2. 0 of 3 stays hidden even though 3
// / 4 = 0.
TEST_F(AgeMapTest, CellsShowTheirBytesFromAQuarterOfTheBusiestByWholeDivision) {
    const std::vector<std::tuple<std::int64_t, std::int64_t, bool>> cases{
        {1000, 1000, true}, {250, 1000, true}, {249, 1000, false}, {250, 1001, true}, {0, 3, false},
        {1, 3, true},       {0, 1, false},     {1, 1, true},       {2, 11, true},     {1, 11, false},
    };
    for (const auto& [bytes, busiest, shown] : cases)
        EXPECT_EQ(MonthHeatmap::showsLabel(bytes, busiest), shown) << bytes << " of " << busiest;
    // At level 5 the label colour is fixed black or white depending on the flag, and at level 3 it
    // is the theme's ink role.
    EXPECT_EQ(MonthHeatmap::labelColor(5, true), QColor(Qt::black));
    EXPECT_EQ(MonthHeatmap::labelColor(5, false), QColor(Qt::white));
    EXPECT_EQ(MonthHeatmap::labelColor(3, true), Appearance::role(ColorRole::ink));
    EXPECT_EQ(MonthHeatmap::heatColors(true)[6], QColor::fromRgbF(0.98f, 0.82f, 0.55f));
    EXPECT_EQ(MonthHeatmap::heatColors(false)[0], QColor::fromRgbF(0.94f, 0.93f, 0.90f));
}

// setMonths takes ((year, month), bytes) pairs. Only years that have data get a row, newest at the
// top, so a month of 2022 has an empty rect here.
TEST_F(AgeMapTest, YearsAreListedNewestFirstWithoutTheYearsBetween) {
    MonthHeatmap heatmap;
    heatmap.resize(500, 400);
    heatmap.setMonths({{{2021, 3}, 10}, {{2024, 11}, 40}, {{2021, 12}, 5}});
    EXPECT_EQ(heatmap.years(), (std::vector<std::int64_t>{2024, 2021}));
    EXPECT_EQ(heatmap.busiest(), 40);
    EXPECT_TRUE(heatmap.cellRect({2022, 5}).isEmpty());
    EXPECT_LT(heatmap.cellRect({2024, 1}).top(), heatmap.cellRect({2021, 1}).top());
    // Hit-testing is the inverse of cellRect: a cell's centre maps back to that month.
    EXPECT_EQ(heatmap.cellAt(heatmap.cellRect({2021, 12}).center()), (ModificationMonth{2021, 12}));
    EXPECT_EQ(heatmap.toolTipOf({2024, 11}), QStringLiteral("November 2024 — 40 bytes"));
    EXPECT_EQ(heatmap.busiestText(), QStringLiteral("Busiest month: 40 bytes"));
    // With no months the caption still reads 0 bytes, while heatLevel treats a busiest of 0 as 1.
    heatmap.setMonths({});
    EXPECT_TRUE(heatmap.years().empty());
    EXPECT_EQ(heatmap.busiestText(), QStringLiteral("Busiest month: 0 bytes"));
}

// The rule is max(300, (width − 60) · 0.56). For 1000: 940 · 0.56 = 526.4, and the widget gets
// 526. For 600: 302.4. For 500: 246.4, which rises to 300. The floor takes over below a width of
// about 596.
TEST_F(AgeMapTest, TheLeftColumnTakesMoreThanHalfTheWidthAndNeverLessThan300) {
    EXPECT_DOUBLE_EQ(AgeMapView::leftWidth(1000), 526.4);
    EXPECT_DOUBLE_EQ(AgeMapView::leftWidth(600), (600 - 60) * 0.56);
    EXPECT_DOUBLE_EQ(AgeMapView::leftWidth(500), 300);
    EXPECT_DOUBLE_EQ(AgeMapView::leftWidth(0), 300);
    install(agesScan());
    AgeMapView& view = makeMap({1000, 700});
    EXPECT_EQ(view.leftColumn()->width(), 526);
    view.resize(400, 700);
    // The resize takes effect on the left column only after pending events are processed.
    settle();
    EXPECT_EQ(view.leftColumn()->width(), 300);
}

// With no scan installed the view stays in its preparing state and queues no job at all.
TEST_F(AgeMapTest, WithoutAScanItPreparesForever) {
    AgeMapView& view = makeMap();
    EXPECT_TRUE(view.isPreparing());
    EXPECT_FALSE(view.showsCurrentResult());
    EXPECT_EQ(runner->pending(), 0U);
}

TEST_F(AgeMapTest, BarsShowTheBytesOfEachRangeAndNothingChosenListsTheUntouchedFiles) {
    install(agesScan());
    AgeMapView& view = makeMap();
    ASSERT_FALSE(view.isPreparing());
    ASSERT_TRUE(view.showsCurrentResult());
    const std::vector<std::pair<AgeRange, QString>> bytes{
        {AgeRange::week, "6 KB"},   {AgeRange::month, "50 KB"},      {AgeRange::quarter, "0 bytes"},
        {AgeRange::year, "700 KB"}, {AgeRange::twoYears, "0 bytes"}, {AgeRange::older, "50 MB"},
    };
    for (const auto& [range, text] : bytes)
        EXPECT_EQ(view.bars()->bytesText(range), text) << rawValue(range);
    EXPECT_EQ(view.bars()->shareText(AgeRange::older), QStringLiteral("98.5%"));
    EXPECT_EQ(view.bars()->shareText(AgeRange::quarter), QStringLiteral("0%"));
    EXPECT_EQ(view.barsCaption()->trailing(), QStringLiteral("50.8 MB"));
    EXPECT_DOUBLE_EQ(view.bars()->barRect(AgeRange::older).width(),
                     view.bars()->trackRect(AgeRange::older).width())
        << "the largest range fills its track";
    EXPECT_DOUBLE_EQ(view.bars()->barRect(AgeRange::quarter).width(), 0);
    // The bar fraction is measured against the largest range, not the total: 700,000 / 50,000,000
    // = 0.014, which is why older fills its whole track.
    EXPECT_DOUBLE_EQ(AgeBars::barFraction(700'000, 50'000'000), 0.014);

    EXPECT_EQ(view.listCaption()->title(), QStringLiteral("Big & untouched"));
    EXPECT_EQ(view.listCaption()->trailing(), QStringLiteral("over a year old"));
    EXPECT_EQ(listed(), (QStringList{"old.iso"}));
    // The totals label keeps "items" even for one; only the button's accessible name switches to
    // the singular.
    EXPECT_EQ(view.totalsLabel()->text(), QStringLiteral("50 MB across 1 items"));
    EXPECT_FALSE(view.clearButton()->isVisible());
    EXPECT_EQ(view.addAllButton()->label(), QStringLiteral("Add 1 to Cleanup"));
    EXPECT_EQ(view.addAllButton()->accessibleName(), QStringLiteral("Add all 1 matching file to Cleanup"))
        << "one file, in the singular";
}

TEST_F(AgeMapTest, TheSummaryBringsTheListingOfNothingChosen) {
    // One query, and so one pause, until the view shows what it opens with; a choice asks for its own.
    install(agesScan(3));
    // Built by hand rather than through makeMap, so the test itself decides when the single queued
    // job runs.
    auto* view = new AgeMapView(*model);
    held.reset(view);
    view->resize(1000, 700);
    view->show();
    settle();
    // The summary's one query also brings the default listing; no second job follows it.
    ASSERT_EQ(runner->pending(), 1U);
    EXPECT_EQ(runner->kind(0), JobKind::query);
    runner->run(0);
    settle();
    EXPECT_TRUE(view->summaryIsCurrent());
    EXPECT_TRUE(view->listIsReady());
    EXPECT_TRUE(view->showsCurrentResult());
    EXPECT_EQ(listed(), (QStringList{"old.iso"}));
    EXPECT_EQ(runner->pending(), 0U);

    // Choosing a range queues a listing query of its own, and the list is not ready until that
    // query runs.
    view->tapRange(AgeRange::twoYears);
    settle();
    EXPECT_FALSE(view->listIsReady());
    ASSERT_EQ(runner->pending(), 1U);
    runner->run(0);
    settle();
    EXPECT_TRUE(view->listIsReady());
    // Equal sizes by path.
    EXPECT_EQ(listed(), (QStringList{"f000", "f001", "f002"}));
}

// A single recent small file gives an empty default list. The empty text names that list's two
// thresholds, and with nothing to add the button is disabled. Its accessible name uses the plural
// for zero.
TEST_F(AgeMapTest, NothingOldAndBigShowsItsEmptyTextAndNothingToAdd) {
    ModelFixture tree("/r");
    tree.file("/r/a.txt", 10, 10, now() - kDay);
    install(tree.finish());
    AgeMapView& view = makeMap();
    EXPECT_EQ(view.totalsLabel()->text(), QStringLiteral("0 bytes across 0 items"));
    EXPECT_EQ(view.list()->count(), 0);
    EXPECT_EQ(view.list()->emptyText(),
              QStringLiteral("No files over 40 MB have gone a year without being touched."));
    EXPECT_EQ(view.addAllButton()->label(), QStringLiteral("Add 0 to Cleanup"));
    EXPECT_EQ(view.addAllButton()->accessibleName(), QStringLiteral("Add all 0 matching files to Cleanup"));
    EXPECT_FALSE(view.addAllButton()->isEnabled());
}

TEST_F(AgeMapTest, ABarTapAndAMonthTapClearEachOther) {
    install(agesScan());
    AgeMapView& view = makeMap();
    AgeBars* bars = view.bars();
    // A click at the centre of a bar's row chooses that range, just as tapRange does.
    QTest::mouseClick(bars, Qt::LeftButton, {}, bars->rowRect(AgeRange::week).center());
    EXPECT_EQ(view.selectedRange(), AgeRange::week);
    EXPECT_FALSE(view.listIsReady()) << "the list waits for its listing";
    EXPECT_TRUE(view.isListDimmed());
    EXPECT_TRUE(view.progress()->isVisible());
    // Only the listing is pending, so the list is dimmed while the bars and heatmap stay usable.
    EXPECT_TRUE(view.leftColumn()->isEnabled()) << "the summary is still current";
    runQueries();
    EXPECT_EQ(listed(), (QStringList{"new1.txt", "new2.txt", "new3.png"}));
    EXPECT_EQ(view.listCaption()->title(), QStringLiteral("Last 7 days"));
    EXPECT_EQ(view.listCaption()->trailing(), QString());
    EXPECT_TRUE(view.clearButton()->isVisible());

    // Twenty days back holds month1.mp3 and month2.mp3. In the first days of a month it can also
    // hold the week's files, which is why the check uses contains and not equality.
    const ModificationMonth month = monthOf(20);
    MonthHeatmap* heatmap = view.heatmap();
    QTest::mouseClick(heatmap, Qt::LeftButton, {}, heatmap->cellRect(month).center());
    EXPECT_EQ(view.selectedMonth(), month);
    EXPECT_EQ(view.selectedRange(), std::nullopt);
    runQueries();
    EXPECT_TRUE(listed().contains(QStringLiteral("month1.mp3")));
    // A month's caption is the locale's long month name followed by the year.
    EXPECT_EQ(view.listCaption()->title(), QLocale().monthName(int(month.month), QLocale::LongFormat) +
                                               QLatin1Char(' ') + QString::number(month.year));

    view.tapRange(AgeRange::older);
    EXPECT_EQ(view.selectedMonth(), std::nullopt);
    EXPECT_EQ(view.selectedRange(), AgeRange::older);
    // Tapping the chosen range or month again clears it, leaving nothing chosen.
    view.tapRange(AgeRange::older);
    EXPECT_EQ(view.selectedRange(), std::nullopt) << "a second tap clears";
    view.tapMonth(month);
    view.tapMonth(month);
    EXPECT_EQ(view.selectedMonth(), std::nullopt);

    view.tapRange(AgeRange::quarter);
    runQueries();
    EXPECT_EQ(view.list()->emptyText(), QStringLiteral("No files in this period."));
    // Nothing in the quarter range gives the period's empty text. Clear then drops the choice and
    // brings back the default list of old, big files.
    QTest::mouseClick(view.clearButton(), Qt::LeftButton);
    runQueries();
    EXPECT_EQ(view.selectedRange(), std::nullopt);
    EXPECT_EQ(listed(), (QStringList{"old.iso"}));
}

// A filter change clears the choice at once, but keeps the old summary object on screen, disabled
// and dimmed, until the new one arrives.
TEST_F(AgeMapTest, ANewKeyClearsTheChoiceAtOnceAndKeepsTheOldResultWaiting) {
    install(agesScan());
    AgeMapView& view = makeMap();
    view.tapMonth(monthOf(20));
    runQueries();
    const AgeSummary* before = view.summary();
    model->setFilter(QStringLiteral("new"));
    settle();
    EXPECT_EQ(view.selectedMonth(), std::nullopt) << "cleared as the new summary starts";
    EXPECT_EQ(view.summary(), before) << "the old summary stays on screen";
    EXPECT_FALSE(view.summaryIsCurrent());
    EXPECT_FALSE(view.leftColumn()->isEnabled());
    EXPECT_TRUE(view.isListDimmed());
    EXPECT_FALSE(view.listCard()->isEnabled());
    EXPECT_TRUE(view.progress()->isVisible());
    runQueries();
    EXPECT_TRUE(view.showsCurrentResult());
    EXPECT_NE(view.summary(), before);
    // The filter "new" keeps only the three recent files, so week stays 6 KB, older drops to 0,
    // and the default list is empty.
    EXPECT_EQ(view.bars()->bytesText(AgeRange::week), QStringLiteral("6 KB"));
    EXPECT_EQ(view.bars()->bytesText(AgeRange::older), QStringLiteral("0 bytes"));
    EXPECT_EQ(listed(), QStringList()) << "the untouched files of the new summary";
    EXPECT_FALSE(view.isListDimmed());
    EXPECT_FALSE(view.progress()->isVisible());
}

// The list shows 40 rows per page: 40, then 80, then all 95, with the more button gone on the last
// page. The totals always cover the whole listing, not just the shown rows.
TEST_F(AgeMapTest, ShowFortyMoreGrowsTheListUpToEveryPath) {
    install(agesScan(95));
    AgeMapView& view = makeMap();
    view.tapMonth(monthOf(400));
    runQueries();
    ASSERT_EQ(view.listing()->files.size(), 95U);
    EXPECT_EQ(view.list()->count(), 40);
    ASSERT_TRUE(view.list()->moreButton()->isVisibleTo(&view));
    QTest::mouseClick(view.list()->moreButton(), Qt::LeftButton);
    EXPECT_EQ(view.list()->count(), 80);
    EXPECT_TRUE(view.list()->moreButton()->isVisibleTo(&view));
    QTest::mouseClick(view.list()->moreButton(), Qt::LeftButton);
    EXPECT_EQ(view.list()->count(), 95);
    EXPECT_FALSE(view.list()->moreButton()->isVisibleTo(&view));
    EXPECT_EQ(view.totalsLabel()->text(), QStringLiteral("95 bytes across 95 items"));

    // A new listing returns to the first page: the range of the same files.
    view.tapRange(AgeRange::twoYears);
    runQueries();
    ASSERT_EQ(view.listing()->files.size(), 95U);
    EXPECT_EQ(view.limit(), 40);
    EXPECT_EQ(view.list()->count(), 40);
}

TEST_F(AgeMapTest, AddAllStagesEveryListedPathAndCanBeCancelled) {
    // A real tree on disk, so the view lists and stages real paths.
    const std::string root = makeTree();
    makeQueryModel();
    finishScan(root);
    AgeMapView& view = makeMap();
    view.tapRange(AgeRange::week);
    runQueries();
    ASSERT_EQ(view.listing()->files.size(), 4U);
    ASSERT_TRUE(view.addAllButton()->isEnabled());
    QTest::mouseClick(view.addAllButton(), Qt::LeftButton);
    runQueries();
    std::vector<std::string> queued;
    // Every file staged by Add all carries the reason "Age Map". Queue order is not part of the
    // contract, so both sides are sorted before comparing.
    for (const CleanupEntry& entry : model->queue()) {
        queued.push_back(entry.node.path);
        EXPECT_EQ(entry.reason, "Age Map");
    }
    std::sort(queued.begin(), queued.end());
    std::vector<std::string> expected = view.listedPaths();
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(queued, expected);

    // While a staging job runs the button gives way to its progress and its Cancel.
    model->setQueue({});
    QTest::mouseClick(view.addAllButton(), Qt::LeftButton);
    settle();
    // Only the first job runs here, so the staging job stays in progress and its row can be
    // checked.
    runner->run(0); // copies the paths; the staging job then waits
    settle();
    ASSERT_TRUE(model->staging());
    EXPECT_TRUE(view.stagingRow()->isVisible());
    EXPECT_FALSE(view.addAllButton()->isVisible());
    // Cancel marks the cancellation at once. The job finishes, and the notice appears, only when
    // the queued work runs.
    QTest::mouseClick(view.cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(model->stagingCancellation()->isCancelled());
    runQueries();
    EXPECT_FALSE(model->staging());
    EXPECT_EQ(model->notice(), std::optional<QString>(QStringLiteral("Staging cancelled.")));
    EXPECT_TRUE(view.addAllButton()->isVisible());
    EXPECT_FALSE(view.stagingRow()->isVisible());
}

// For a saved scan, both Add all and each row's add button are disabled and the note explains why.
// Selecting a row still works.
TEST_F(AgeMapTest, ASavedScanCannotBeStagedAndSaysWhy) {
    install(agesScan());
    AgeMapView& view = makeMap();
    EXPECT_FALSE(view.historicalNote()->isVisible());
    model->setIsHistorical(true);
    settle();
    EXPECT_FALSE(view.addAllButton()->isEnabled());
    EXPECT_TRUE(view.historicalNote()->isVisible());
    EXPECT_EQ(view.historicalNote()->text(), QStringLiteral("Rescan to stage files from a saved scan."));
    AgeFileList* list = view.list();
    ASSERT_EQ(list->count(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->addRect(0).center());
    EXPECT_TRUE(model->queue().empty()) << "the row's add button is disabled too";
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(0).center());
    EXPECT_EQ(model->selection(), std::optional<std::string>("/r/old.iso")) << "a row still selects";
}

// A scan made before a cleanup moved files is no saved scan: the note says what it is.
TEST_F(AgeMapTest, AScanFromBeforeACleanupSaysSoUnderItsButton) {
    install(agesScan());
    AgeMapView& view = makeMap();
    // The test peer sets the model's before-cleanup state directly, and settle lets the view react
    // to it.
    AppModelTestPeer::markScanBeforeCleanup(*model);
    settle();
    EXPECT_FALSE(view.addAllButton()->isEnabled());
    EXPECT_TRUE(view.historicalNote()->isVisible());
    EXPECT_EQ(view.historicalNote()->text(),
              QStringLiteral("This scan is from before the last cleanup. Rescan to bring it up to date."));
}

// A row's context menu starts with the node's name and its file-manager action. The row's own add
// button stages with the reason "Selected in Explore", not "Age Map".
TEST_F(AgeMapTest, ARowsMenuIsTheNodesActionsAndItsButtonAddsIt) {
    install(agesScan());
    AgeMapView& view = makeMap();
    AgeFileList* list = view.list();
    ASSERT_EQ(list->count(), 1);
    // The event position is in viewport coordinates, and its global position is mapped from the
    // same point.
    QContextMenuEvent request(QContextMenuEvent::Mouse, list->rowRect(0).center(),
                              list->viewport()->mapToGlobal(list->rowRect(0).center()));
    QCoreApplication::sendEvent(list->viewport(), &request);
    // The menu is looked up as a child of the list, where the row's menu is parented.
    auto* menu = list->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().at(0)->text(), QStringLiteral("old.iso"));
    EXPECT_EQ(menu->actions().at(1)->text(), QStringLiteral("Show in File Manager"));
    menu->close();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->addRect(0).center());
    ASSERT_EQ(model->queue().size(), 1U) << "the row's add button";
    EXPECT_EQ(model->queue().front().node.path, "/r/old.iso");
    EXPECT_EQ(model->queue().front().reason, "Selected in Explore");
}

TEST_F(AgeMapTest, RowSizesFollowTheSizeMode) {
    ModelFixture tree("/r");
    // A sparse file: logical 90 MB, but the second size is 4096. It stays listed in both modes;
    // only the shown size changes.
    tree.file("/r/sparse.img", 90'000'000, 4096, now() - 800 * kDay);
    install(tree.finish());
    AgeMapView& view = makeMap();
    EXPECT_EQ(view.totalsLabel()->text(), QStringLiteral("4 KB across 1 items"));
    // Switching the size mode queues new queries, and the totals change only after they run.
    model->setLogical(true);
    runQueries();
    EXPECT_EQ(view.totalsLabel()->text(), QStringLiteral("90 MB across 1 items"));
}

// Choosing the ageMap storage view in a full window puts an AgeMapView in the Explore section's
// body.
TEST_F(AgeMapTest, TheStorageViewAgeMapIsThisView) {
    install(agesScan());
    makeWindow();
    model->setStorageView(StorageView::ageMap);
    runQueries();
    auto* explore = qobject_cast<ExploreView*>(content().sectionView());
    ASSERT_NE(explore, nullptr);
    auto* ageMap = qobject_cast<AgeMapView*>(explore->body());
    ASSERT_NE(ageMap, nullptr);
    EXPECT_TRUE(ageMap->showsCurrentResult());
    savePicture(*window, QStringLiteral("window-age-map-light"));
}

// The six range colours: the theme's accent and ink, amber, and the system's orange and red for the two
// oldest ranges, at the opacities the ranges give them, in both appearances.
TEST_F(AgeMapTest, TheRangesTakeTheThemeAndSystemColours) {
    struct Case {
        AgeRange range;
        std::uint32_t dark, light;
        double opacity;
    };
    // Expected RGB per range for dark and light, with the opacity each range applies.
    const Case cases[] = {
        {AgeRange::week, 0xA8C8AE, Paper::accent().light, 1.0}, {AgeRange::month, 0xD5AE6A, 0xAD7D33, 0.65},
        {AgeRange::quarter, 0xF4F1E7, Paper::ink().light, 1.0}, {AgeRange::year, 0xD5AE6A, 0xAD7D33, 1.0},
        {AgeRange::twoYears, 0xFF9F0A, 0xFF9500, 0.65},         {AgeRange::older, 0xFF453A, 0xFF3B30, 0.6},
    };
    for (const bool dark : {false, true}) {
        ThemePalette::apply(dark);
        for (const Case& c : cases) {
            const QColor colour = AgeBars::color(c.range);
            // The alpha is masked off so the RGB and the opacity are checked separately; the
            // opacity may be off by up to 0.005.
            EXPECT_EQ(colour.rgb() & 0xFFFFFF, dark ? c.dark : c.light)
                << title(c.range) << (dark ? " dark" : " light");
            EXPECT_NEAR(colour.alphaF(), c.opacity, 0.005) << title(c.range);
        }
    }
    // Restores the light palette so later tests do not inherit dark colours.
    ThemePalette::apply(false);
}

// The keyboard's ring round a bar and round a row of the list lies outside their texts, however they got
// the keyboard: no pixel of a text's box takes the ring's colour. The first bar's title begins and its
// share ends at the edges of the row, and the list's first row lies at the top of its view, where a ring
// along the row's edge, or the view's, would cross them.
TEST_F(AgeMapTest, TheFocusRingsOfABarAndOfAListRowLieOutsideTheirTexts) {
    ModelFixture tree("/r");
    tree.file("/r/new.txt", 3000, 3000, now() - kDay);
    // Two files, both within the week, so the week's share is 100.0%, the widest share text.
    tree.file("/r/newer.txt", 5000, 5000, now() - kDay / 2);
    install(tree.finish());
    for (const bool dark : {false, true}) {
        for (const bool byKeyboard : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << (dark ? "dark" : "light") << (byKeyboard ? ", Tab" : ", click"));
            ThemePalette::apply(dark);
            AgeMapView& view = makeMap();
            view.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
            AgeBars* bars = view.bars();
            ASSERT_EQ(bars->shareText(AgeRange::week), QStringLiteral("100.0%"));
            if (byKeyboard) {
                // Keyboard focus is given without any click, so this path has no range chosen and
                // no listing queued yet.
                bars->setFocus(Qt::TabFocusReason);
            } else {
                // The click both focuses the bars and chooses the week, queuing its listing.
                QTest::mouseClick(bars, Qt::LeftButton, {}, bars->rowRect(AgeRange::week).center());
                runQueries();
            }
            ASSERT_TRUE(bars->hasFocus());
            ASSERT_EQ(bars->current(), AgeRange::week);
            const QImage picture = bars->grab().toImage();
            savePicture(picture, QStringLiteral("age-bars-focus-%1-%2")
                                     .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                          byKeyboard ? QStringLiteral("tab") : QStringLiteral("click")));
            const QColor ring = FocusRing::colour();
            // Counts pixels within a tolerance of 12 of the ring colour inside a box, skipping
            // points outside the picture.
            const auto ringPixels = [&](const QRect& box) {
                int count = 0;
                for (int y = box.top(); y <= box.bottom(); ++y)
                    for (int x = box.left(); x <= box.right(); ++x)
                        count +=
                            int(picture.rect().contains(x, y) && near(picture.pixelColor(x, y), ring, 12));
                return count;
            };
            EXPECT_GT(ringPixels(picture.rect()), 40) << "the ring is drawn";
            // The title and share boxes are measured with the bars' own font and alignment, so
            // they match where the texts are drawn.
            const QFontMetrics metrics(ViewText::font(10));
            const QRect title =
                metrics.boundingRect(bars->titleRect(AgeRange::week), Qt::AlignLeft | Qt::AlignVCenter,
                                     QStringLiteral("Last 7 days"));
            const QRect share =
                metrics.boundingRect(bars->shareRect(AgeRange::week), Qt::AlignRight | Qt::AlignVCenter,
                                     bars->shareText(AgeRange::week));
            EXPECT_EQ(ringPixels(title), 0) << "the ring crosses \"Last 7 days\"";
            EXPECT_EQ(ringPixels(share), 0) << "the ring crosses \"100.0%\"";

            // The list of the week's files (the click on its bar chose them): its first row holds its name,
            // time and size.
            if (view.selectedRange() != AgeRange::week)
                view.tapRange(AgeRange::week);
            runQueries();
            AgeFileList* list = view.list();
            ASSERT_EQ(list->count(), 2);
            // Tab gives the list the keyboard with the ring round the whole list; Down takes it to the row.
            const auto expectRingOffTheFirstRow = [&](const QString& name) {
                const QImage rows = list->viewport()->grab().toImage();
                savePicture(rows, name);
                int drawn = 0;
                int onRow = 0;
                const QRect row = list->rowRect(0);
                for (int y = 0; y < rows.height(); ++y) {
                    for (int x = 0; x < rows.width(); ++x) {
                        if (near(rows.pixelColor(x, y), ring, 12)) {
                            ++drawn;
                            onRow += int(row.contains(x, y));
                        }
                    }
                }
                EXPECT_GT(drawn, 40) << "the ring is drawn";
                EXPECT_EQ(onRow, 0) << "the ring crosses the first row";
            };
            const QString name = QStringLiteral("age-list-focus-%1").arg(dark ? "dark" : "light");
            if (byKeyboard) {
                list->setFocus(Qt::TabFocusReason);
                ASSERT_TRUE(list->hasFocus());
                // Tab focus leaves no current row, so the ring goes round the whole list. Down
                // then makes row 0 current.
                ASSERT_EQ(list->currentRow(), -1);
                expectRingOffTheFirstRow(name + QStringLiteral("-tab"));
                QTest::keyClick(list, Qt::Key_Down);
            } else {
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(0).center());
                runQueries();
            }
            ASSERT_TRUE(list->hasFocus());
            ASSERT_EQ(list->currentRow(), 0);
            // Focus must be on the row itself, not on its add button, for the ring checked next.
            ASSERT_FALSE(list->onAddButton());
            expectRingOffTheFirstRow(name +
                                     (byKeyboard ? QStringLiteral("-down") : QStringLiteral("-click")));
        }
    }
    ThemePalette::apply(false);
}

// Files every 23 days from day 1 to day 1289 (57 files), cycling four names and extensions, with
// sizes divided by 1 to 5. This spreads bytes over many months and every range.
TEST_F(AgeMapTest, PicturesInBothAppearances) {
    const std::int64_t t = now();
    ModelFixture tree("/r");
    const std::vector<std::pair<const char*, std::int64_t>> sizes{
        {"film", 2'100'000'000}, {"photos", 310'000'000}, {"code", 42'000'000}, {"notes", 4'000'000}};
    int index = 0;
    for (int days = 1; days < 1300; days += 23) {
        const auto& [name, size] = sizes[std::size_t(index % 4)];
        const std::string extension = index % 4 == 0   ? ".mov"
                                      : index % 4 == 1 ? ".jpg"
                                      : index % 4 == 2 ? ".cpp"
                                                       : ".md";
        tree.file("/r/" + std::string(name) + "-" + std::to_string(index) + extension, size / (1 + index % 5),
                  size / (1 + index % 5), t - std::int64_t(days) * kDay);
        ++index;
    }
    install(tree.finish());
    for (const bool dark : {false, true}) {
        // Each pass sets the paper theme, then the appearance, so the corner check has a known
        // background.
        setCurrentTheme(AppTheme::paper);
        ThemePalette::apply(dark);
        auto* view = new AgeMapView(*model);
        // The view sits inside a Backdrop, whose corner pixel (3, 3) must be the paper background
        // for that appearance.
        auto* backdrop = new Backdrop(view, 0);
        show(backdrop, QSize(1000, 720));
        view->tapRange(AgeRange::older);
        runQueries();
        savePicture(*backdrop, dark ? QStringLiteral("age-map-dark") : QStringLiteral("age-map-light"));
        const QImage picture = backdrop->grab().toImage();
        EXPECT_TRUE(near(picture.pixelColor(3, 3), Paper::background().resolved(dark)));
    }
    // Restores the light palette after the dark pass.
    ThemePalette::apply(false);
}

} // namespace
} // namespace ambertrove::test
