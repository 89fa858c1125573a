// The explorer's filters as chips: which are active, their titles in the fixed order, removing one,
// clearing all, and the bar that lists them.
#include "ExplorerTestSupport.hpp"

#include "explore/ActiveFiltersBar.hpp"
#include "model/Formatting.hpp"
#include "widgets/PlainButton.hpp"

#include <QAbstractButton>

namespace ambertrove::test {
namespace {

class ExplorerFiltersTest : public ExplorerTest {
protected:
    // Collects the titles of the model's active filters in the order the model reports them, so a
    // whole list can be checked with one EXPECT_EQ; an empty list means no filter is active.
    [[nodiscard]] QStringList titles() const {
        QStringList out;
        for (const ActiveExplorerFilter& filter : model->activeFilters())
            out << filter.title;
        return out;
    }

    // Every filter active, set in the reverse of the chips' order.
    void setAll() {
        model->setModifiedBeforeDays(365);
        model->setCategoryFilter(FileCategory::image);
        model->setMinimumBytes(10'000'000);
        // Showing hidden files is the neutral value, so false is what turns the hidden chip on, as
        // the "hidden shown" and "hidden left out" cases below confirm.
        model->setShowHidden(false);
        model->setFilter(QStringLiteral("two words"));
    }
};

// One table row: a name for SCOPED_TRACE, the setters to apply to a cleared model, and the titles
// expected afterwards.
struct TitleCase {
    const char* name;
    std::function<void(AppModel&)> set;
    QStringList titles;
};

TEST_F(ExplorerFiltersTest, ChipTitlesComeInTheFixedOrderWhateverTheOrderTheyWereSetIn) {
    // The age cases show that 365 and 730 days read as whole years while 364 and 30 stay in days.
    // The name cases show that blanks are kept as typed, and that an all-blank name still counts
    // as an active filter.
    const std::vector<TitleCase> cases{
        {"none", [](AppModel&) {}, {}},
        {"one year", [](AppModel& m) { m.setModifiedBeforeDays(365); }, {"Older than 1 year"}},
        {"two years", [](AppModel& m) { m.setModifiedBeforeDays(730); }, {"Older than 2 years"}},
        {"a day short of a year", [](AppModel& m) { m.setModifiedBeforeDays(364); }, {"Older than 364 days"}},
        {"thirty days", [](AppModel& m) { m.setModifiedBeforeDays(30); }, {"Older than 30 days"}},
        {"blanks are a name", [](AppModel& m) { m.setFilter(QStringLiteral("   ")); }, {"Name:    "}},
        {"a name with blanks", [](AppModel& m) { m.setFilter(QStringLiteral(" a b ")); }, {"Name:  a b "}},
        {"hidden shown", [](AppModel& m) { m.setShowHidden(true); }, {}},
        {"hidden left out", [](AppModel& m) { m.setShowHidden(false); }, {"Hidden files excluded"}},
        {"size", [](AppModel& m) { m.setMinimumBytes(10'000'000); }, {"10 MB+"}},
        {"plural category", [](AppModel& m) { m.setCategoryFilter(FileCategory::document); }, {"Documents"}},
        {"all, set backwards",
         [](AppModel& m) {
             m.setModifiedBeforeDays(365);
             m.setCategoryFilter(FileCategory::image);
             m.setMinimumBytes(10'000'000);
             m.setShowHidden(false);
             m.setFilter(QStringLiteral("two words"));
         },
         {"Name: two words", "Hidden files excluded", "10 MB+", "Images", "Older than 1 year"}},
    };
    for (const TitleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing before each row keeps the rows independent; without it, filters set by the
        // previous row would leak into this row's titles.
        model->clearFilters();
        c.set(*model);
        EXPECT_EQ(titles(), c.titles);
    }
    // The size chip is the byte text of the size, as the menu's choice names it.
    model->clearFilters();
    model->setMinimumBytes(10'000'000);
    // Compares the size chip against formattedBytes rather than a literal, so the chip and the
    // menu's choice stay equal if the formatting changes; the "10 MB+" row above pins today's
    // output.
    EXPECT_EQ(titles().front(), QString::fromStdString(formattedBytes(10'000'000)) + QLatin1Char('+'));
}

TEST_F(ExplorerFiltersTest, RemovingAChipResetsItsFilterAlone) {
    // The chips' fixed order; after any one removal, the other four must keep this same order.
    const std::vector<ExplorerFilterID> order{ExplorerFilterID::name, ExplorerFilterID::hidden,
                                              ExplorerFilterID::size, ExplorerFilterID::type,
                                              ExplorerFilterID::age};
    for (const ExplorerFilterID removed : order) {
        SCOPED_TRACE(rawValue(removed).toStdString());
        setAll();
        model->removeFilter(removed);
        std::vector<ExplorerFilterID> left;
        for (const ActiveExplorerFilter& filter : model->activeFilters())
            left.push_back(filter.id);
        std::vector<ExplorerFilterID> expected = order;
        // For example, removing size leaves name, hidden, type and age expected.
        std::erase(expected, removed);
        EXPECT_EQ(left, expected);
        // Each check below is true only for the removed filter: it alone is back at its neutral
        // value (empty name, hidden shown, zero bytes, no category, zero days), while the rest
        // keep the values setAll gave them.
        EXPECT_EQ(model->filter().isEmpty(), removed == ExplorerFilterID::name);
        EXPECT_EQ(model->showHidden(), removed == ExplorerFilterID::hidden);
        EXPECT_EQ(model->minimumBytes() == 0, removed == ExplorerFilterID::size);
        EXPECT_EQ(!model->categoryFilter(), removed == ExplorerFilterID::type);
        EXPECT_EQ(model->modifiedBeforeDays() == 0, removed == ExplorerFilterID::age);
    }
}

TEST_F(ExplorerFiltersTest, ClearingLeavesAllFiveNeutral) {
    // Clears from two starting points, all five filters active and only a 5-byte minimum, and both
    // must end fully neutral.
    for (const bool some : {false, true}) {
        SCOPED_TRACE(some);
        if (some)
            model->setMinimumBytes(5);
        else
            setAll();
        model->clearFilters();
        EXPECT_TRUE(model->activeFilters().empty());
        EXPECT_EQ(model->filter(), QString());
        EXPECT_TRUE(model->showHidden());
        EXPECT_EQ(model->minimumBytes(), 0);
        EXPECT_EQ(model->categoryFilter(), std::nullopt);
        EXPECT_EQ(model->modifiedBeforeDays(), 0);
    }
}

TEST_F(ExplorerFiltersTest, TheBarShowsOneChipPerFilterAndRemovesThem) {
    // The bar is created with new and passed to Backdrop, and is not deleted here; the reference
    // below only shortens the checks.
    auto* shown = new ActiveFiltersBar(*model);
    Backdrop backdrop(shown, 12, 700);
    ActiveFiltersBar& bar = *shown;
    backdrop.show();
    settle();
    EXPECT_FALSE(bar.isVisible()) << "no filter, no bar";

    setAll();
    // The name holds an ampersand and markup, so the first chip is checked three ways: the
    // accessible name is raw, the button text doubles the & so Qt does not treat it as a mnemonic,
    // and the tooltip escapes the tags.
    model->setFilter(QStringLiteral("Tom & <b>Jerry</b>"));
    settle();
    ASSERT_TRUE(bar.isVisible());
    EXPECT_EQ(bar.height(), ActiveFiltersBar::kHeight);
    ASSERT_EQ(bar.chips().size(), 5u);
    EXPECT_EQ(bar.chips()[0]->accessibleName(), QStringLiteral("Remove filter — Name: Tom & <b>Jerry</b>"));
    EXPECT_EQ(bar.chips()[0]->text(), QStringLiteral("Name: Tom && <b>Jerry</b>")) << "no mnemonic is made";
    EXPECT_TRUE(bar.chips()[0]->toolTip().contains(QStringLiteral("&lt;b&gt;Jerry&lt;/b&gt;")))
        << "the tooltip shows the markup as text";
    EXPECT_EQ(bar.clearAllButton()->toolTip(), QStringLiteral("Clear all filters"));
    savePicture(backdrop, QStringLiteral("explorer-filter-chips"));

    // In the fixed order, index 3 is the type chip; clicking it drops the category filter and
    // leaves four chips, with age still last.
    QTest::mouseClick(bar.chips()[3], Qt::LeftButton);
    settle();
    EXPECT_EQ(model->categoryFilter(), std::nullopt);
    ASSERT_EQ(bar.chips().size(), 4u);
    EXPECT_EQ(bar.shownFilters().back().title, QStringLiteral("Older than 1 year"));

    // After Clear all the model has no active filters, so the bar hides again, just as it did
    // before any filter was set.
    QTest::mouseClick(bar.clearAllButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(model->activeFilters().empty());
    EXPECT_FALSE(bar.isVisible());
}

TEST_F(ExplorerFiltersTest, ALongNameMakesAChipOfTheLargestWidth) {
    auto* shown = new ActiveFiltersBar(*model);
    Backdrop backdrop(shown, 12, 500);
    ActiveFiltersBar& bar = *shown;
    backdrop.show();
    // A 200-character name cannot fit in a 500-pixel-wide backdrop, so the name chip must be
    // capped at kChipMaximum rather than sized to its text.
    model->setFilter(QString(200, QLatin1Char('x')));
    model->setMinimumBytes(100'000'000);
    settle();
    ASSERT_EQ(bar.chips().size(), 2u);
    EXPECT_EQ(bar.chips()[0]->width(), ActiveFiltersBar::kChipMaximum);
    // The chips scroll sideways; "Clear all" stays whole and in view.
    EXPECT_EQ(bar.clearAllButton()->width(), bar.clearAllButton()->sizeHint().width());
    EXPECT_LE(bar.clearAllButton()->geometry().right(), bar.width());
}

} // namespace
} // namespace ambertrove::test
