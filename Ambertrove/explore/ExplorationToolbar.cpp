/*
 * Builds the explorer's toolbar: a track of one capsule per storage view, a controls group (colour
 * mode, depth slider with its value, filter menu button) and the active-filters bar beneath. User
 * actions only write to AppModel setters; refresh reads every control back from the model when it
 * signals displayChanged or scanChanged. Layout is manual: arrangement(width) puts selector and
 * controls on one row when they fit, otherwise stacked, with the filters bar below while it is not
 * hidden. heightForWidth, placeChildren and the size hints all use that arrangement, and an event
 * filter relays out when the filters bar shows or hides.
 */
#include "explore/ExplorationToolbar.hpp"

#include "controller/AppModel.hpp"
#include "explore/ActiveFiltersBar.hpp"
#include "widgets/AccessibleChoice.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/ArrowKeyGroup.hpp"
#include "widgets/FocusRing.hpp"
#include "widgets/Icons.hpp"
#include "widgets/PlainButton.hpp"
#include "widgets/PlainLabel.hpp"
#include "widgets/SegmentedChoices.hpp"
#include "widgets/ViewText.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QActionGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>

namespace ambertrove {

namespace {

// Inner padding of the capsule track and the gap between its capsules.
constexpr int kSelectorPadding = 3;
constexpr int kCapsuleSpacing = 1;
// A selected capsule is padded wider than an unselected one because it also draws its title.
constexpr int kSelectedPadding = 10;
constexpr int kPadding = 7;
constexpr int kCapsuleVertical = 8;
constexpr int kLabelSpacing = 5;
constexpr int kSymbolSize = 12;
constexpr int kControlsSpacing = 9;
constexpr int kDepthSpacing = 6;
constexpr int kDepthValueWidth = 9;
constexpr int kMenuSymbol = 16;
// The values of the menu's choices of size (decimal megabytes and gigabytes) and of age (days).
constexpr std::array<std::int64_t, 4> kSizeChoices{0, 10'000'000, 100'000'000, 1'000'000'000};
// Menu items are matched to these by index in both buildMenu and refresh, so the order here must
// match the order of the menu entries.
constexpr std::array<int, 4> kAgeChoices{0, 30, 365, 730};

QString symbolOf(StorageView view) {
    return QString::fromLatin1(symbolName(view));
}

QFont capsuleFont() {
    return ViewText::font(10, QFont::DemiBold);
}

// Declared ahead because the capsule's constructor installs it, while its body needs ViewCapsule
// to be complete.
QAccessibleInterface* capsuleFactory(const QString&, QObject* object);

// One storage view's capsule: its symbol, and its title while selected. A reader hears it as one choice
// of a row: its name once (its tooltip repeats it for the eye) and "Selected" on the chosen one.
class ViewCapsule final : public QAbstractButton {
public:
    ViewCapsule(StorageView view, QWidget* parent)
        : QAbstractButton(parent)
        , m_view(view) {
        // A function-local static runs its initializer once, on the first capsule built, so the
        // accessibility factory is installed only once however many toolbars exist.
        static const bool readable = [] {
            QAccessible::installFactory(capsuleFactory);
            return true;
        }();
        (void)readable;
        setText(rawValue(view));
        setAccessibleName(rawValue(view));
        // Focus by Tab only; a click does not take focus, so clicking a capsule does not draw the
        // focus ring.
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
    }

    [[nodiscard]] bool isSelected() const { return m_selected; }
    // Unchanged selection returns early, so readers hear no repeated announcement. The size hint
    // depends on selection, hence updateGeometry.
    void setSelected(bool selected) {
        if (selected == m_selected)
            return;
        m_selected = selected;
        AccessibleChoice::announceChoice(this);
        updateGeometry();
        update();
    }

    // Unselected: 12 + 2 × 7 = 26 wide. Selected: 12 + 5 + title width + 2 × 10. Height in both
    // cases is the larger of 12 and the font's height, plus 16.
    [[nodiscard]] QSize sizeHint() const override {
        const QFontMetrics metrics(capsuleFont());
        const int height = std::max(kSymbolSize, metrics.height()) + 2 * kCapsuleVertical;
        if (!m_selected)
            return {kSymbolSize + 2 * kPadding, height};
        return {kSymbolSize + kLabelSpacing + metrics.horizontalAdvance(rawValue(m_view)) +
                    2 * kSelectedPadding,
                height};
    }
    // The minimum equals the preferred size, so a layout never squeezes a capsule's title.
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(isEnabled() ? 1.0 : 0.38);
        QColor label = Appearance::role(ColorRole::muted);
        // A selected capsule is filled with ink and labelled in the background colour; an
        // unselected one turns from muted to ink while hovered and enabled.
        if (m_selected) {
            QPainterPath capsule;
            capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
            painter.fillPath(capsule, Appearance::role(ColorRole::ink));
            label = Appearance::role(ColorRole::background);
        } else if (underMouse() && isEnabled()) {
            label = Appearance::role(ColorRole::ink);
        }
        const int x = m_selected ? kSelectedPadding : kPadding;
        Icons::paint(painter, symbolOf(m_view),
                     QRectF(x, (height() - kSymbolSize) / 2.0, kSymbolSize, kSymbolSize), label);
        if (m_selected) {
            painter.setFont(capsuleFont());
            painter.setPen(label);
            painter.drawText(QRect(x + kSymbolSize + kLabelSpacing, 0, width(), height()),
                             Qt::AlignLeft | Qt::AlignVCenter, rawValue(m_view));
        }
        if (FocusRing::shown(*this))
            FocusRing::paint(painter, QRectF(rect()), height() / 2.0);
    }
    // The hover colour depends on underMouse(), so entering and leaving must repaint.
    void enterEvent(QEnterEvent* event) override {
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        update();
        QAbstractButton::leaveEvent(event);
    }

private:
    StorageView m_view;
    bool m_selected = false;
};

// Any other object gets null, which lets Qt try its other factories and its default interfaces.
QAccessibleInterface* capsuleFactory(const QString&, QObject* object) {
    if (auto* capsule = dynamic_cast<ViewCapsule*>(object))
        return new AccessibleChoice(capsule, [](const QAbstractButton& each) {
            return static_cast<const ViewCapsule&>(each).isSelected();
        });
    return nullptr;
}

// The capsules' track: a surface-coloured capsule with a border line.
class SelectorTrack final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the 1-pixel border on pixel centres, so it is drawn sharp and
        // inside the widget.
        const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath capsule;
        capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
        painter.fillPath(capsule, Appearance::role(ColorRole::surface));
        painter.strokePath(capsule, QPen(Appearance::role(ColorRole::border), 1));
    }
};

// A menu of exclusive choices, each carrying its value.
template <typename T>
std::vector<QAction*> addChoices(QMenu* menu, QObject* context,
                                 const std::vector<std::pair<QString, T>>& choices,
                                 std::function<void(T)> choose) {
    // The group, owned by the menu, makes the items exclusive. The returned actions follow the
    // order of choices, which refresh relies on to check them by index.
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    std::vector<QAction*> items;
    for (const auto& [title, value] : choices) {
        QAction* item = menu->addAction(title);
        item->setCheckable(true);
        group->addAction(item);
        QObject::connect(item, &QAction::triggered, context, [choose, value = value] { choose(value); });
        items.push_back(item);
    }
    return items;
}

} // namespace

ExplorationToolbar::ExplorationToolbar(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model) {
    // Height-for-width lets a parent layout ask heightForWidth, which grows when the row must
    // stack.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    m_selector = new SelectorTrack(this);
    auto* capsules = new QHBoxLayout(m_selector);
    capsules->setContentsMargins(kSelectorPadding, kSelectorPadding, kSelectorPadding, kSelectorPadding);
    capsules->setSpacing(kCapsuleSpacing);
    // A fixed-size constraint makes the track exactly its capsules' size, which arrangement reads
    // from its size hint.
    capsules->setSizeConstraint(QLayout::SetFixedSize);
    // The capsules are one Tab stop, on the shown view; the arrows move between them.
    m_capsuleKeys = new ArrowKeyGroup(
        this, [](const QAbstractButton& capsule) { return static_cast<const ViewCapsule&>(capsule).isSelected(); });
    // capsule() indexes m_capsules by the view's numeric value, so the order of this loop must
    // match those values.
    for (const StorageView view : allCases<StorageView>()) {
        auto* capsule = new ViewCapsule(view, m_selector);
        // A click only writes the model; the capsule shows as selected when the model's signal
        // reaches refresh.
        connect(capsule, &QAbstractButton::clicked, this, [this, view] {
            m_model.setStorageView(view);
            m_model.setActiveQuickWin(std::nullopt);
        });
        capsules->addWidget(capsule);
        m_capsules.push_back(capsule);
        m_capsuleKeys->add(capsule);
    }

    m_controls = new QWidget(this);
    auto* controls = new QHBoxLayout(m_controls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(kControlsSpacing);
    controls->setSizeConstraint(QLayout::SetFixedSize);
    m_colors = new SegmentedChoices({{QStringLiteral("By type"), int(ColorMode::type)},
                                     {QStringLiteral("By folder"), int(ColorMode::folder)},
                                     {QStringLiteral("By age"), int(ColorMode::age)}},
                                    int(m_model.colorMode()), m_controls);
    // The choices' titles in this font need a little more than the row's width in some fonts: never cut.
    m_colors->setFixedWidth(std::max(kColorWidth, m_colors->sizeHint().width()));
    m_colors->setToolTip(QStringLiteral("What the colours mean"));
    connect(m_colors, &SegmentedChoices::activated, this,
            [this](const QVariant& value) { m_model.setColorMode(ColorMode(value.toInt())); });
    controls->addWidget(m_colors);
    auto* depth = new QHBoxLayout;
    depth->setSpacing(kDepthSpacing);
    m_depth = new QSlider(Qt::Horizontal, m_controls);
    // Levels 1 to 8, one level per step or page, so every key press changes the depth by one.
    m_depth->setRange(1, 8);
    m_depth->setSingleStep(1);
    m_depth->setPageStep(1);
    m_depth->setFixedWidth(kSliderWidth);
    m_depth->setToolTip(QStringLiteral("How many folder levels to draw"));
    m_depth->setAccessibleName(QStringLiteral("How many folder levels to draw"));
    // Its value is read as its value; the tooltip, its name again, is not its description.
    m_depth->setAccessibleDescription(
        QStringLiteral("From %1 to %2").arg(m_depth->minimum()).arg(m_depth->maximum()));
    // The groove's filled part in the theme's accent rather than the style's highlight.
    QPalette sliderColours = m_depth->palette();
    sliderColours.setColor(QPalette::Highlight, Appearance::role(ColorRole::accent));
    m_depth->setPalette(sliderColours);
    // Each value change is written to the model; refresh blocks these signals when it sets the
    // slider from the model, so the value does not echo back.
    connect(m_depth, &QSlider::valueChanged, this,
            [this](int value) { m_model.setVisualizationDepth(value); });
    depth->addWidget(m_depth);
    m_depthValue = plainLabel(ViewText::font(9), ColorRole::muted, m_controls);
    m_depthValue->setFixedWidth(kDepthValueWidth);
    depth->addWidget(m_depthValue);
    controls->addLayout(depth);
    m_filterButton = new PlainButton(QStringLiteral("line.3.horizontal.decrease.circle"), kMenuSymbol,
                                     ColorRole::ink, m_controls);
    m_filterButton->setToolTip(QStringLiteral("Filter current items"));
    m_filterButton->setAccessibleName(QStringLiteral("Filter current items"));
    controls->addWidget(m_filterButton);
    buildMenu();
    connect(m_filterButton, &PlainButton::clicked, this, [this] {
        // The menu opens at the button's bottom-left corner, mapped to screen coordinates.
        m_filterMenu->popup(m_filterButton->mapToGlobal(QPoint(0, m_filterButton->height())));
    });

    m_filters = new ActiveFiltersBar(m_model, this);
    // The toolbar watches the filters bar's show and hide events in eventFilter.
    m_filters->installEventFilter(this);

    connect(&m_model, &AppModel::displayChanged, this, &ExplorationToolbar::refresh);
    connect(&m_model, &AppModel::scanChanged, this, &ExplorationToolbar::refresh);
    refresh();
}

void ExplorationToolbar::buildMenu() {
    m_filterMenu = new QMenu(this);
    m_labelsItem = m_filterMenu->addAction(QStringLiteral("Draw labels on visualisations"));
    m_labelsItem->setCheckable(true);
    connect(m_labelsItem, &QAction::triggered, this, [this](bool on) { m_model.setShowLabels(on); });
    m_hiddenItem = m_filterMenu->addAction(QStringLiteral("Show hidden files"));
    m_hiddenItem->setCheckable(true);
    connect(m_hiddenItem, &QAction::triggered, this, [this](bool on) { m_model.setShowHidden(on); });
    m_filterMenu->addSeparator();

    // Items are listed in kSizeChoices order, which refresh uses to check the one matching the
    // model.
    m_sizeItems = addChoices<std::int64_t>(m_filterMenu->addMenu(QStringLiteral("Minimum size")), this,
                                           {{QStringLiteral("Any size"), kSizeChoices[0]},
                                            {QStringLiteral("10 MB+"), kSizeChoices[1]},
                                            {QStringLiteral("100 MB+"), kSizeChoices[2]},
                                            {QStringLiteral("1 GB+"), kSizeChoices[3]}},
                                           [this](std::int64_t bytes) { m_model.setMinimumBytes(bytes); });
    // Item 0 is "All types" (no filter); item i then holds the category listed i − 1 in
    // kAllFileCategories.
    std::vector<std::pair<QString, std::optional<FileCategory>>> types{
        {QStringLiteral("All types"), std::nullopt}};
    for (const FileCategory category : kAllFileCategories) {
        types.emplace_back(ViewText::fromBytes(displayName(category)), category);
    }
    m_typeItems = addChoices<std::optional<FileCategory>>(
        m_filterMenu->addMenu(QStringLiteral("File type")), this, types,
        [this](std::optional<FileCategory> category) { m_model.setCategoryFilter(category); });
    m_ageItems = addChoices<int>(m_filterMenu->addMenu(QStringLiteral("Modified before")), this,
                                 {{QStringLiteral("Any date"), kAgeChoices[0]},
                                  {QStringLiteral("30 days ago"), kAgeChoices[1]},
                                  {QStringLiteral("1 year ago"), kAgeChoices[2]},
                                  {QStringLiteral("2 years ago"), kAgeChoices[3]}},
                                 [this](int days) { m_model.setModifiedBeforeDays(days); });
    m_clearItem = m_filterMenu->addAction(QStringLiteral("Clear all filters"));
    connect(m_clearItem, &QAction::triggered, this, [this] { m_model.clearFilters(); });
}

// The depth controls exist only for a graph view while no quick win is shown.
bool ExplorationToolbar::hasDepth() const {
    return !m_model.activeQuickWin() && isGraph(m_model.storageView());
}

QAbstractButton* ExplorationToolbar::capsule(StorageView view) const {
    return m_capsules[std::size_t(view)];
}

// Every entry of m_capsules is a ViewCapsule made by the constructor, which this cast relies on.
bool ExplorationToolbar::isCapsuleSelected(StorageView view) const {
    return static_cast<ViewCapsule*>(capsule(view))->isSelected();
}

void ExplorationToolbar::refresh() {
    const bool quickWin = m_model.activeQuickWin().has_value();
    const StorageView shown = m_model.storageView();
    for (const StorageView view : allCases<StorageView>()) {
        auto* button = static_cast<ViewCapsule*>(capsule(view));
        // While a quick win is shown, no capsule is selected.
        button->setSelected(!quickWin && view == shown);
        // While scanning, the views not available during a scan are disabled, and their tooltips
        // and descriptions say why.
        const bool unavailable = m_model.scanning() && !availableWhileScanning(view);
        button->setEnabled(!unavailable);
        button->setToolTip(unavailable ? rawValue(view) + QStringLiteral(" — available after scanning")
                                       : rawValue(view));
        // What a reader hears after the name: why it cannot be chosen now, if it cannot.
        button->setAccessibleDescription(unavailable ? QStringLiteral("Available after scanning")
                                                     : QString());
    }
    m_capsuleKeys->refresh();
    m_colors->setVisible(!quickWin && supportsColor(shown));
    m_colors->setSelection(int(m_model.colorMode()));
    const bool depth = hasDepth();
    m_depth->setVisible(depth);
    m_depthValue->setVisible(depth);
    {
        // The blocker holds only for this scope, so setting the slider from the model does not
        // call setVisualizationDepth again.
        const QSignalBlocker quiet(m_depth);
        m_depth->setValue(m_model.visualizationDepth());
    }
    m_depthValue->setText(QString::number(m_model.visualizationDepth()));

    m_labelsItem->setVisible(depth);
    m_labelsItem->setChecked(m_model.showLabels());
    m_hiddenItem->setChecked(m_model.showHidden());
    // A value no choice carries (set elsewhere) checks none.
    for (std::size_t i = 0; i < m_sizeItems.size(); ++i)
        m_sizeItems[i]->setChecked(kSizeChoices[i] == m_model.minimumBytes());
    const std::optional<FileCategory> category = m_model.categoryFilter();
    for (std::size_t i = 0; i < m_typeItems.size(); ++i)
        m_typeItems[i]->setChecked(i == 0 ? !category : category && std::size_t(*category) == i - 1);
    for (std::size_t i = 0; i < m_ageItems.size(); ++i)
        m_ageItems[i]->setChecked(kAgeChoices[i] == m_model.modifiedBeforeDays());
    // "Clear all filters" is enabled only while the model reports at least one active filter.
    m_clearItem->setEnabled(!m_model.activeFilters().empty());

    // The capsules' widths and the controls' visibility may have changed, so the size hints and
    // the children's places are recomputed.
    updateGeometry();
    placeChildren();
}

// Selector width, twice the row spacing, the minimum gap and the controls' width: the narrowest
// width that still fits a single row.
int ExplorationToolbar::oneRowWidth() const {
    return m_selector->sizeHint().width() + 2 * kRowSpacing + kMinimumGap + m_controls->sizeHint().width();
}

// Wide enough: one row, each part centred vertically in the taller part's height. Narrower: the
// controls go below the selector. isHidden rather than isVisible is tested, because isVisible is
// false while the toolbar itself is not yet shown.
ExplorationToolbar::Arrangement ExplorationToolbar::arrangement(int width) const {
    Arrangement a;
    const QSize selector = m_selector->sizeHint();
    const QSize controls = m_controls->sizeHint();
    if (width >= oneRowWidth()) {
        const int row = std::max(selector.height(), controls.height());
        a.selector = QRect(QPoint(0, (row - selector.height()) / 2), selector);
        a.controls =
            QRect(QPoint(selector.width() + 2 * kRowSpacing + kMinimumGap, (row - controls.height()) / 2),
                  controls);
        a.height = row;
    } else {
        a.selector = QRect(QPoint(0, 0), selector);
        a.controls = QRect(QPoint(0, selector.height() + kColumnSpacing), controls);
        // QRect's bottom() is top + height − 1, so the + 1 turns it into a height.
        a.height = a.controls.bottom() + 1;
    }
    if (!m_filters->isHidden()) {
        a.filters = QRect(0, a.height + kFiltersSpacing, width, ActiveFiltersBar::kHeight);
        a.height = a.filters.bottom() + 1;
    }
    return a;
}

void ExplorationToolbar::placeChildren() {
    const Arrangement a = arrangement(width());
    m_selector->setGeometry(a.selector);
    m_controls->setGeometry(a.controls);
    // A hidden filters bar leaves a null rectangle, and its geometry is then left alone.
    if (!a.filters.isNull())
        m_filters->setGeometry(a.filters);
}

// The preferred size is the one-row width and that row's height.
QSize ExplorationToolbar::sizeHint() const {
    return {oneRowWidth(), heightForWidth(oneRowWidth())};
}

// The narrowest width is the wider of the selector and the controls, which forces the stacked
// arrangement and its taller height.
QSize ExplorationToolbar::minimumSizeHint() const {
    const int width = std::max(m_selector->sizeHint().width(), m_controls->sizeHint().width());
    return {width, heightForWidth(width)};
}

int ExplorationToolbar::heightForWidth(int width) const {
    return arrangement(width).height;
}

void ExplorationToolbar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeChildren();
}

// ShowToParent and HideToParent arrive when the bar is explicitly shown or hidden, independent of
// whether the toolbar is on screen.
bool ExplorationToolbar::eventFilter(QObject* watched, QEvent* event) {
    // The filters bar shows and hides itself: the toolbar's height follows.
    if (watched == m_filters &&
        (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)) {
        updateGeometry();
        placeChildren();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace ambertrove
