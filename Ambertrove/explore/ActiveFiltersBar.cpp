/*
 * Shows the model's active explorer filters as a scrolling row of capsule chips with a Clear all
 * button, and hides itself when no filter is active. The bar rebuilds its chips from
 * AppModel::activeFilters() on each displayChanged, unless the list equals the one shown. A chip's
 * click removes its filter by id, and Clear all clears every filter. Both go through the model,
 * whose displayChanged then brings refresh() back round.
 */
#include "explore/ActiveFiltersBar.hpp"

#include "controller/AppModel.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/FocusRing.hpp"
#include "widgets/Icons.hpp"
#include "widgets/PlainButton.hpp"
#include "widgets/ScrollingRow.hpp"
#include "widgets/ViewText.hpp"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace ambertrove {

namespace {

// Padding on each side, padding above and below, the gap between title and cross, and the cross's
// size, shared by sizeHint() and paintEvent() so that both measure alike.
constexpr int kChipHorizontal = 10;
constexpr int kChipVertical = 6;
constexpr int kChipGap = 6;
constexpr int kMarkSize = 8;

// One filter's chip: its title, shortened in the middle to fit, and a cross; pressing it removes the filter.
class FilterChip final : public QAbstractButton {
public:
    FilterChip(const QString& title, QWidget* parent)
        : QAbstractButton(parent)
        , m_title(title) {
        // Stripping the mnemonic keeps an "&" in a title from becoming a shortcut; the chip draws
        // m_title itself.
        setText(ViewText::withoutMnemonic(title));
        setToolTip(ViewText::plainToolTip(QStringLiteral("Remove filter — ") + title));
        setAccessibleName(QStringLiteral("Remove filter — ") + title);
        setCursor(Qt::PointingHandCursor);
        // Tab focus only, so clicking a chip never takes focus.
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    [[nodiscard]] QSize sizeHint() const override {
        const QFontMetrics metrics(ViewText::font(11));
        // For a title 80 px wide: 10 + 80 + 6 + 8 + 10 = 114, capped at kChipMaximum; the height
        // is the font's plus 12.
        const int width =
            kChipHorizontal + metrics.horizontalAdvance(m_title) + kChipGap + kMarkSize + kChipHorizontal;
        return {std::min(ActiveFiltersBar::kChipMaximum, width), metrics.height() + 2 * kChipVertical};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath capsule;
        // A radius of half the height makes both ends semicircles.
        capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.fillPath(capsule, Appearance::role(ColorRole::accent, isDown() ? 0.2 : 0.1));
        const QColor ink = Appearance::role(ColorRole::ink);
        const QFont font = ViewText::font(11);
        // What remains for the title. At the hinted width this is the title's full advance; when
        // the width is capped, the title is elided in the middle to fit.
        const int textWidth = width() - 2 * kChipHorizontal - kChipGap - kMarkSize;
        painter.setFont(font);
        painter.setPen(ink);
        painter.drawText(QRect(kChipHorizontal, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         ViewText::elided(QFontMetrics(font), m_title, Qt::ElideMiddle, textWidth));
        Icons::paint(
            painter, QStringLiteral("xmark"),
            QRectF(width() - kChipHorizontal - kMarkSize, (height() - kMarkSize) / 2.0, kMarkSize, kMarkSize),
            ink);
        if (FocusRing::shown(*this))
            FocusRing::paint(painter, QRectF(rect()), height() / 2.0);
    }

private:
    QString m_title;
};

} // namespace

ActiveFiltersBar::ActiveFiltersBar(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model) {
    setFixedHeight(kHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSpacing);
    m_chipRow = new ScrollingRow(kChipSpacing, this);
    // Stretch 1 gives the row all spare width, leaving Clear all at its own size on the right.
    layout->addWidget(m_chipRow, 1);
    m_clear = new PlainButton(QStringLiteral("Clear all"), ViewText::font(11, QFont::DemiBold),
                              ColorRole::accent, this);
    m_clear->setToolTip(QStringLiteral("Clear all filters"));
    m_clear->setAccessibleName(QStringLiteral("Clear all filters"));
    m_clear->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_clear, &PlainButton::clicked, this, [this] { m_model.clearFilters(); });
    layout->addWidget(m_clear);
    connect(&m_model, &AppModel::displayChanged, this, &ActiveFiltersBar::refresh);
    refresh();
}

void ActiveFiltersBar::refresh() {
    std::vector<ActiveExplorerFilter> filters = m_model.activeFilters();
    // Visibility is set before the equality check, so the bar hides or shows even when the list is
    // unchanged.
    setVisible(!filters.empty());
    // An unchanged list keeps the existing chips rather than deleting and recreating them.
    if (filters == m_shown)
        return;
    m_shown = std::move(filters);
    // The chip pressed may be the one replaced: the row deletes its old chips later.
    m_chipRow->clear();
    m_chips.clear();
    for (const ActiveExplorerFilter& filter : m_shown) {
        auto* chip = new FilterChip(filter.title, m_chipRow->content());
        // The id is copied because m_shown is replaced on the next refresh.
        const ExplorerFilterID id = filter.id;
        connect(chip, &QAbstractButton::clicked, this, [this, id] { m_model.removeFilter(id); });
        m_chipRow->append(chip);
        m_chips.push_back(chip);
    }
}

} // namespace ambertrove
