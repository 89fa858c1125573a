// The exploration toolbar: the view capsules and their rule during a scan, the colour and depth controls,
// the filter menu, and its two arrangements.
#include "ExplorerTestSupport.hpp"

#include "explore/ActiveFiltersBar.hpp"
#include "explore/ExplorationToolbar.hpp"
#include "widgets/PlainButton.hpp"
#include "widgets/SegmentedChoices.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSlider>

namespace ambertrove::test {
namespace {

// Fixture that builds an ExplorationToolbar on the shared test model and shows it inside a
// Backdrop. Each test starts only after SetUp has shown the backdrop and called settle(), so
// visibility and widths are read from a laid-out toolbar.
class ExplorationToolbarTest : public ExplorerTest {
protected:
    // The base SetUp runs first because it creates `model`, which the toolbar's constructor takes
    // by reference.
    void SetUp() override {
        ExplorerTest::SetUp();
        toolbar = new ExplorationToolbar(*model);
        backdrop = std::make_unique<Backdrop>(toolbar, 12, 1100);
        backdrop->show();
        settle();
    }
    // The backdrop is released before the base fixture's TearDown runs, in the reverse of the
    // order SetUp built things.
    void TearDown() override {
        backdrop.reset();
        ExplorerTest::TearDown();
    }

    // The menu's visible items by title, "-" for a separator.
    [[nodiscard]] QStringList menuItems() const {
        // Hidden actions are skipped, so items that depend on the current view drop out of the
        // list. Separators become "-" so that expected lists can show where the menu is divided.
        QStringList out;
        for (const QAction* action : toolbar->filterMenu()->actions()) {
            if (action->isVisible())
                out << (action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        return out;
    }
    // Only the filter menu's top-level actions are searched, by exact text. The result is nullptr
    // when no title matches or when the matching action carries no menu.
    [[nodiscard]] QMenu* submenu(const QString& title) const {
        for (const QAction* action : toolbar->filterMenu()->actions()) {
            if (action->text() == title)
                return action->menu();
        }
        return nullptr;
    }
    // Returns the first action in `menu` whose text equals `title`, or nullptr. Callers that
    // trigger the result directly rely on the title being present.
    [[nodiscard]] QAction* item(QMenu* menu, const QString& title) const {
        for (QAction* action : menu->actions()) {
            if (action->text() == title)
                return action;
        }
        return nullptr;
    }
    // Asks the toolbar about every StorageView in allCases order, so the result holds every
    // selected capsule. Tests compare it with a one-element vector to prove that exactly one
    // capsule is selected, or check that it is empty.
    [[nodiscard]] std::vector<StorageView> selected() const {
        std::vector<StorageView> out;
        for (const StorageView view : allCases<StorageView>()) {
            if (toolbar->isCapsuleSelected(view))
                out.push_back(view);
        }
        return out;
    }

    ExplorationToolbar* toolbar = nullptr;
    std::unique_ptr<Backdrop> backdrop;
};

TEST_F(ExplorationToolbarTest, AtFirstTheTreemapIsSelectedWithColoursDepthAndLabels) {
    EXPECT_EQ(selected(), std::vector<StorageView>{StorageView::treemap});
    for (const StorageView view : allCases<StorageView>()) {
        EXPECT_EQ(toolbar->capsule(view)->accessibleName(), rawValue(view));
        EXPECT_EQ(toolbar->capsule(view)->toolTip(), rawValue(view));
    }
    // The selected capsule is wider: it shows its title.
    EXPECT_GT(toolbar->capsule(StorageView::treemap)->width(), toolbar->capsule(StorageView::table)->width());
    EXPECT_TRUE(toolbar->colorChoices()->isVisible());
    // The colour control must be at least kColorWidth wide, while the slider below must be exactly
    // kSliderWidth.
    EXPECT_GE(toolbar->colorChoices()->width(), ExplorationToolbar::kColorWidth);
    EXPECT_EQ(toolbar->colorChoices()->toolTip(), QStringLiteral("What the colours mean"));
    EXPECT_EQ(toolbar->colorChoices()->choices()[0].title, QStringLiteral("By type"));
    // Index 1 is highlighted at first; index 0 is "By type", as the line above shows.
    EXPECT_TRUE(toolbar->colorChoices()->isHighlighted(1)) << "by folder";
    EXPECT_TRUE(toolbar->depthSlider()->isVisible());
    EXPECT_EQ(toolbar->depthSlider()->width(), ExplorationToolbar::kSliderWidth);
    // The depth starts at 7, inside the range of 1 to 8 that the slider test checks.
    EXPECT_EQ(toolbar->depthValue()->text(), QStringLiteral("7"));
    EXPECT_EQ(toolbar->filterButton()->toolTip(), QStringLiteral("Filter current items"));
    // The labels toggle comes first because the treemap shows the depth slider. Views without the
    // slider hide that toggle, which the next test checks.
    EXPECT_EQ(menuItems(),
              (QStringList{"Draw labels on visualisations", "Show hidden files", "-", "Minimum size",
                           "File type", "Modified before", "Clear all filters"}));
    savePicture(*backdrop, QStringLiteral("explorer-toolbar"));
}

// For one view, whether the colour choices and the depth controls (the slider and its value label)
// should be visible.
struct ViewCase {
    StorageView view;
    bool colours;
    bool depth;
};

TEST_F(ExplorationToolbarTest, EachViewShowsTheControlsThatApplyToIt) {
    // In this table only ageMap and table hide the colours. Depth is shown for treemap, sunburst,
    // flame, bubbles and mindMap, while folders and topSizes show colours without depth.
    const std::vector<ViewCase> cases{
        {StorageView::treemap, true, true},   {StorageView::folders, true, false},
        {StorageView::sunburst, true, true},  {StorageView::flame, true, true},
        {StorageView::bubbles, true, true},   {StorageView::mindMap, true, true},
        {StorageView::topSizes, true, false}, {StorageView::ageMap, false, false},
        {StorageView::table, false, false},
    };
    // The views are clicked in table order, each starting from the previous one's state, so every
    // consecutive switch is covered as well.
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(rawValue(c.view).toStdString());
        QTest::mouseClick(toolbar->capsule(c.view), Qt::LeftButton);
        settle();
        EXPECT_EQ(model->storageView(), c.view);
        EXPECT_EQ(selected(), std::vector<StorageView>{c.view});
        EXPECT_EQ(toolbar->colorChoices()->isVisible(), c.colours);
        EXPECT_EQ(toolbar->depthSlider()->isVisible(), c.depth);
        EXPECT_EQ(toolbar->depthValue()->isVisible(), c.depth);
        EXPECT_TRUE(toolbar->filterButton()->isVisible());
        // The first visible menu item follows the depth flag: the labels toggle is visible exactly
        // where the depth slider is.
        EXPECT_EQ(menuItems().front(), c.depth ? QStringLiteral("Draw labels on visualisations")
                                               : QStringLiteral("Show hidden files"));
    }
}

TEST_F(ExplorationToolbarTest, AQuickWinSelectsNoCapsuleAndAnyCapsuleClearsIt) {
    // Two passes. In the first the pressed capsule is the view the model already holds, and the
    // press must still clear the quick win. In the second the press also changes the view.
    for (const StorageView pressed : {StorageView::treemap, StorageView::table}) {
        SCOPED_TRACE(rawValue(pressed).toStdString());
        // Each pass resets to the treemap before activating the quick win, so the second pass does
        // not start from the first pass's table view.
        model->setStorageView(StorageView::treemap);
        model->setActiveQuickWin(QuickWinKind::caches);
        settle();
        // While a quick win is active no capsule reads selected, and both chart controls and the
        // labels toggle are hidden.
        EXPECT_TRUE(selected().empty());
        EXPECT_FALSE(toolbar->colorChoices()->isVisible());
        EXPECT_FALSE(toolbar->depthSlider()->isVisible());
        EXPECT_EQ(menuItems().front(), QStringLiteral("Show hidden files"));
        QTest::mouseClick(toolbar->capsule(pressed), Qt::LeftButton);
        settle();
        EXPECT_EQ(model->activeQuickWin(), std::nullopt);
        EXPECT_EQ(model->storageView(), pressed);
        EXPECT_EQ(selected(), std::vector<StorageView>{pressed});
    }
}

TEST_F(ExplorationToolbarTest, DuringAScanOnlyTheFoldersAndTheChartsCanBeChosen) {
    model->setScanning(true);
    settle();
    for (const StorageView view : allCases<StorageView>()) {
        SCOPED_TRACE(rawValue(view).toStdString());
        // These three views are the ones whose capsules are disabled during a scan. Their tooltips
        // gain " — available after scanning" after the title; the others keep the bare title.
        const bool later =
            view == StorageView::topSizes || view == StorageView::ageMap || view == StorageView::table;
        EXPECT_EQ(toolbar->capsule(view)->isEnabled(), !later);
        EXPECT_EQ(toolbar->capsule(view)->toolTip(),
                  later ? rawValue(view) + QStringLiteral(" — available after scanning") : rawValue(view));
    }
    // Clicking the disabled table capsule leaves the model on the treemap, the view selected at
    // the start.
    QTest::mouseClick(toolbar->capsule(StorageView::table), Qt::LeftButton);
    EXPECT_EQ(model->storageView(), StorageView::treemap) << "a disabled capsule does nothing";
    model->setScanning(false);
    settle();
    // Once scanning ends the capsule is enabled again and its tooltip drops the suffix, leaving
    // "Table".
    EXPECT_TRUE(toolbar->capsule(StorageView::table)->isEnabled());
    EXPECT_EQ(toolbar->capsule(StorageView::table)->toolTip(), QStringLiteral("Table"));
}

TEST_F(ExplorationToolbarTest, TheSliderGivesOneToEightAndTheColoursFollowTheChoice) {
    QSlider* slider = toolbar->depthSlider();
    // 0 and 9 lie outside the slider's range and are clamped. For example 0 gives 1 and 9 gives 8,
    // in both the model and the value label.
    for (const int value : {0, 1, 5, 8, 9}) {
        slider->setValue(value);
        settle();
        EXPECT_EQ(model->visualizationDepth(), std::clamp(value, 1, 8)) << value;
        EXPECT_EQ(toolbar->depthValue()->text(), QString::number(std::clamp(value, 1, 8)));
    }
    // End and Home jump to the ends of the range, 8 and 1. The model is read straight after each
    // key, with no settle() in between.
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_End);
    EXPECT_EQ(model->visualizationDepth(), 8);
    QTest::keyClick(slider, Qt::Key_Home);
    EXPECT_EQ(model->visualizationDepth(), 1);

    // Button 2 maps to ColorMode::age. Setting ColorMode::type in the model then highlights button
    // 0, so the control follows the model as well as driving it.
    QTest::mouseClick(toolbar->colorChoices()->button(2), Qt::LeftButton);
    EXPECT_EQ(model->colorMode(), ColorMode::age);
    model->setColorMode(ColorMode::type);
    settle();
    EXPECT_TRUE(toolbar->colorChoices()->isHighlighted(0));
}

TEST_F(ExplorationToolbarTest, TheFilterMenuSetsTheFiltersAndClearsThem) {
    QAction* clear = item(toolbar->filterMenu(), QStringLiteral("Clear all filters"));
    ASSERT_NE(clear, nullptr);
    // With no filter set, "Clear all filters" starts disabled.
    EXPECT_FALSE(clear->isEnabled());

    QMenu* sizes = submenu(QStringLiteral("Minimum size"));
    ASSERT_NE(sizes, nullptr);
    QStringList sizeTitles;
    for (const QAction* action : sizes->actions())
        sizeTitles << action->text();
    EXPECT_EQ(sizeTitles, (QStringList{"Any size", "10 MB+", "100 MB+", "1 GB+"}));
    EXPECT_TRUE(item(sizes, QStringLiteral("Any size"))->isChecked());
    // "10 MB+" gives 10'000'000 bytes, a decimal megabyte. The model is checked at once, but the
    // check marks and the enabled Clear item are checked only after settle().
    item(sizes, QStringLiteral("10 MB+"))->trigger();
    EXPECT_EQ(model->minimumBytes(), 10'000'000);
    settle();
    EXPECT_TRUE(clear->isEnabled());
    EXPECT_TRUE(item(sizes, QStringLiteral("10 MB+"))->isChecked());
    EXPECT_FALSE(item(sizes, QStringLiteral("Any size"))->isChecked());

    QMenu* types = submenu(QStringLiteral("File type"));
    QStringList typeTitles;
    for (const QAction* action : types->actions())
        typeTitles << action->text();
    // The type submenu lists "All types" first, then each category in this order.
    EXPECT_EQ(typeTitles, (QStringList{"All types", "Video", "Audio", "Image", "Document", "Developer",
                                       "Archive", "Other"}));
    item(types, QStringLiteral("Image"))->trigger();
    EXPECT_EQ(model->categoryFilter(), FileCategory::image);

    QMenu* ages = submenu(QStringLiteral("Modified before"));
    item(ages, QStringLiteral("1 year ago"))->trigger();
    // "1 year ago" is stored as 365 days.
    EXPECT_EQ(model->modifiedBeforeDays(), 365);
    QAction* hidden = item(toolbar->filterMenu(), QStringLiteral("Show hidden files"));
    // "Show hidden files" starts checked, so triggering it turns hidden files off. The labels
    // toggle below is turned off the same way.
    EXPECT_TRUE(hidden->isChecked());
    hidden->trigger();
    EXPECT_FALSE(model->showHidden());
    QAction* labels = item(toolbar->filterMenu(), QStringLiteral("Draw labels on visualisations"));
    labels->trigger();
    EXPECT_FALSE(model->showLabels());

    // Clearing empties the active filters and also turns hidden files back on. The type and date
    // submenus return their checks to "All types" and "Any date".
    clear->trigger();
    settle();
    EXPECT_TRUE(model->activeFilters().empty());
    EXPECT_TRUE(model->showHidden());
    EXPECT_FALSE(clear->isEnabled());
    EXPECT_TRUE(item(types, QStringLiteral("All types"))->isChecked());
    EXPECT_TRUE(item(ages, QStringLiteral("Any date"))->isChecked());
}

TEST_F(ExplorationToolbarTest, NarrowTheControlsGoUnderTheCapsules) {
    // At oneRowWidth the toolbar keeps a single row; one pixel narrower it wraps. Both widths are
    // tested below.
    const int boundary = toolbar->oneRowWidth();
    QWidget* selector = toolbar->selector();
    QWidget* controls = toolbar->controls();

    toolbar->resize(boundary, toolbar->heightForWidth(boundary));
    EXPECT_TRUE(toolbar->isOneRow());
    // In one row the controls start after the selector plus two row spacings and the minimum gap.
    // They are centred vertically on the selector, and the height is the selector's alone.
    EXPECT_EQ(controls->x(),
              selector->width() + 2 * ExplorationToolbar::kRowSpacing + ExplorationToolbar::kMinimumGap);
    EXPECT_EQ(controls->geometry().center().y(), selector->geometry().center().y());
    EXPECT_EQ(toolbar->heightForWidth(boundary), selector->height());

    // One pixel narrower, the controls wrap to x = 0 under the selector, kColumnSpacing below it.
    // The height then ends at the controls' bottom + 1, since QRect::bottom is inclusive.
    toolbar->resize(boundary - 1, toolbar->heightForWidth(boundary - 1));
    EXPECT_FALSE(toolbar->isOneRow());
    EXPECT_EQ(controls->x(), 0);
    EXPECT_EQ(controls->y(), selector->height() + ExplorationToolbar::kColumnSpacing);
    EXPECT_EQ(toolbar->heightForWidth(boundary - 1), controls->geometry().bottom() + 1);

    // The chips go 8 pixels under whichever arrangement.
    model->setFilter(QStringLiteral("x"));
    // A text filter makes the chips bar appear. The toolbar is resized again because
    // heightForWidth now includes the bar.
    settle();
    toolbar->resize(boundary - 1, toolbar->heightForWidth(boundary - 1));
    ASSERT_TRUE(toolbar->filtersBar()->isVisible());
    // The bar sits kFiltersSpacing below the controls' last row, and the toolbar's height ends at
    // the bar's bottom + 1.
    EXPECT_EQ(toolbar->filtersBar()->y(),
              controls->geometry().bottom() + 1 + ExplorationToolbar::kFiltersSpacing);
    EXPECT_EQ(toolbar->heightForWidth(boundary - 1), toolbar->filtersBar()->geometry().bottom() + 1);
    savePicture(*toolbar, QStringLiteral("explorer-toolbar-narrow"));
}

} // namespace
} // namespace ambertrove::test
