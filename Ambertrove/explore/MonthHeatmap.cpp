/*
 * Paints the month heat map and handles its clicks, keys, tooltips and screen-reader items.
 * setMonths turns a month-to-bytes map into a list of years and the busiest month's bytes, and
 * painting and layout read both. Geometry is derived from the widget's width. cellWidth splits
 * what the year column leaves into twelve columns, cellRect places a month in its year's row, and
 * cellAt finds the cell under a point by testing that row's twelve rectangles. Screen-reader items
 * number the cells twelve per year, and monthOfItem and itemOfMonth convert between items and
 * months. A mouse release, Return or Space, and an accessible press each emit tapped.
 */
#include "explore/MonthHeatmap.hpp"

#include "model/Formatting.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/FocusRing.hpp"
#include "widgets/ViewText.hpp"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace ambertrove {

namespace {

// The size of a legend swatch, and the gap between the legend's swatches and words, in pixels.
constexpr int kSwatchWidth = 14;
constexpr int kSwatchHeight = 8;
constexpr int kLegendSpacing = 4;

QFont headerFont() {
    return ViewText::font(9, QFont::DemiBold);
}

QFont yearFont() {
    return ViewText::font(10, QFont::DemiBold);
}

QFont legendFont() {
    return ViewText::font(8);
}

QFont emptyFont() {
    return ViewText::font(10);
}

// `month` is 1 to 12, as QLocale numbers months, and gives the long name ("March").
QString monthName(std::int64_t month) {
    return QLocale().monthName(int(month), QLocale::LongFormat);
}

} // namespace

// Expands sideways so the cells widen, while the height comes from the size hints. Mouse tracking
// lets mouse moves set the pointing cursor without a pressed button, and StrongFocus lets the
// arrow keys reach the cells.
MonthHeatmap::MonthHeatmap(QWidget* parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

int MonthHeatmap::heatLevel(std::int64_t bytes, std::int64_t busiest) {
    if (bytes < 1)
        return 0;
    // ceil(sqrt(bytes / busiest) * 6) in whole numbers: the least level L with L * L * busiest at least
    // 36 * bytes. The bounds (a quarter of the busiest is level 3, a 36th level 1) never fall to rounding.
    __extension__ typedef unsigned __int128 Wide;
    // The products use 128-bit integers, so 36 times any int64 byte count cannot overflow.
    // Clamping busiest to at least 1 means bytes above a zero busiest reach level 6.
    const Wide needed = Wide(36) * Wide(std::uint64_t(bytes));
    const Wide busiestBytes = Wide(std::uint64_t(std::max<std::int64_t>(busiest, 1)));
    // With busiest 1000 and bytes 250, needed is 9000, and level 3 gives 9 * 1000 = 9000, so the
    // result is 3. With bytes 251, needed is 9036, so level 3 fails and level 4 (16000) is
    // returned. Bytes above busiest run past level 5 and return 6.
    for (int level = 1; level < 6; ++level) {
        if (Wide(std::uint64_t(level * level)) * busiestBytes >= needed)
            return level;
    }
    return 6;
}

// Index 0 is the colour of a cell with no bytes, and indices 1 to 6 are the heat levels. The
// legend paints all seven in this order.
std::array<QColor, 7> MonthHeatmap::heatColors(bool dark) {
    const auto rgb = [](double r, double g, double b) {
        return QColor::fromRgbF(float(r), float(g), float(b));
    };
    if (dark)
        return {rgb(0.15, 0.15, 0.15), rgb(0.27, 0.24, 0.19), rgb(0.40, 0.32, 0.22), rgb(0.53, 0.40, 0.24),
                rgb(0.69, 0.51, 0.29), rgb(0.84, 0.66, 0.41), rgb(0.98, 0.82, 0.55)};
    return {rgb(0.94, 0.93, 0.90), rgb(0.85, 0.82, 0.75), rgb(0.75, 0.68, 0.55), rgb(0.63, 0.52, 0.36),
            rgb(0.51, 0.39, 0.24), rgb(0.40, 0.28, 0.15), rgb(0.29, 0.18, 0.08)};
}

// The quarter is found by integer division: with busiest 10 the bound is 2, so a cell of 2 bytes
// shows its label. The bytes >= 1 test keeps empty cells unlabelled when busiest is below 4.
bool MonthHeatmap::showsLabel(std::int64_t bytes, std::int64_t busiest) {
    return bytes >= 1 && bytes >= busiest / 4;
}

// Levels 4 to 6 fill the cell with the deeper end of the scale, so their label switches to black
// in the dark appearance and white in the light one.
QColor MonthHeatmap::labelColor(int level, bool dark) {
    if (level < 4)
        return Appearance::role(ColorRole::ink);
    return dark ? QColor(Qt::black) : QColor(Qt::white);
}

// A year is appended only when it differs from the last year appended, so each year appears once
// when the map yields a year's months together. Reversing the list makes the last year yielded row
// 0.
void MonthHeatmap::setMonths(std::map<ModificationMonth, std::int64_t> months) {
    m_months = std::move(months);
    m_years.clear();
    m_largest = 0;
    for (const auto& [month, bytes] : m_months) {
        if (m_years.empty() || m_years.back() != month.year)
            m_years.push_back(month.year);
        m_largest = std::max(m_largest, bytes);
    }
    std::reverse(m_years.begin(), m_years.end());
    // A cell of a year no longer shown cannot keep the keyboard.
    if (m_current && std::find(m_years.begin(), m_years.end(), m_current->year) == m_years.end())
        m_current.reset();
    // m_largest stays as the true maximum (0 when empty) for the legend's text. The clamped copy
    // is the one that heatLevel and showsLabel receive.
    m_busiest = std::max<std::int64_t>(m_largest, 1);
    // The height depends on the number of years, and the screen-reader item count is years times
    // twelve, so both must be refreshed after every change of months.
    updateGeometry();
    update();
    accessibleItemsChanged();
}

void MonthHeatmap::setSelected(std::optional<ModificationMonth> month) {
    if (m_selected == month)
        return;
    const std::optional<ModificationMonth> before = m_selected;
    m_selected = month;
    // Both the old and the new selection are reported to screen readers, so the "Selected" value
    // moves from one cell to the other.
    for (const std::optional<ModificationMonth>& changed : {before, month}) {
        if (changed)
            accessibleItemChanged(itemOfMonth(*changed));
    }
    update();
}

std::int64_t MonthHeatmap::bytes(const ModificationMonth& month) const {
    const auto found = m_months.find(month);
    return found == m_months.end() ? 0 : found->second;
}

int MonthHeatmap::headerHeight() const {
    return QFontMetrics(headerFont()).height();
}

int MonthHeatmap::rowsTop() const {
    return headerHeight() + kSpacing;
}

// With 3 years the rows take 3 * 39 + 2 * 5 = 127 pixels, below the header and one spacing. With
// no years the rows take one line of the empty message. The spacing, legend gap, spacing and
// legend follow.
int MonthHeatmap::contentHeight() const {
    const int rows = m_years.empty()
                         ? QFontMetrics(emptyFont()).height()
                         : int(m_years.size()) * kCellHeight + int(m_years.size() - 1) * kRowSpacing;
    const int legend = std::max(kSwatchHeight, QFontMetrics(legendFont()).height());
    return rowsTop() + rows + kSpacing + kLegendGap + kSpacing + legend;
}

// With a width of 500, (500 - 31 - 36) / 12 gives about 36.08. The result never falls below 1,
// even in a widget narrower than the year column.
double MonthHeatmap::cellWidth() const {
    return std::max(1.0, (width() - kYearWidth - 12.0 * kCellSpacing) / 12.0);
}

QRect MonthHeatmap::cellRect(const ModificationMonth& month) const {
    const auto found = std::find(m_years.begin(), m_years.end(), month.year);
    if (found == m_years.end() || month.month < 1 || month.month > 12)
        return {};
    const int row = int(found - m_years.begin());
    // The left edge stays fractional, and each edge is rounded on its own, so the 3-pixel gaps do
    // not drift across the row. With a width of 500, March has left 112.17, so x is 112, right is
    // 148 and the width is 36.
    const double left = kYearWidth + kCellSpacing + double(month.month - 1) * (cellWidth() + kCellSpacing);
    const int x = int(std::lround(left));
    const int right = int(std::lround(left + cellWidth()));
    return {x, rowsTop() + row * (kCellHeight + kRowSpacing), right - x, kCellHeight};
}

std::optional<ModificationMonth> MonthHeatmap::cellAt(const QPoint& point) const {
    // Integer division picks the row. A point in the gap between rows, or in the spacing left of
    // January, lies in no cell rectangle and gives nullopt.
    const int y = point.y() - rowsTop();
    if (y < 0 || point.x() < kYearWidth)
        return std::nullopt;
    const int row = y / (kCellHeight + kRowSpacing);
    if (row >= int(m_years.size()))
        return std::nullopt;
    for (std::int64_t month = 1; month <= 12; ++month) {
        const ModificationMonth cell{m_years[std::size_t(row)], month};
        if (cellRect(cell).contains(point))
            return cell;
    }
    return std::nullopt;
}

QString MonthHeatmap::busiestText() const {
    return QStringLiteral("Busiest month: ") + QString::fromStdString(formattedBytes(m_largest));
}

// `item` must lie in 0 to accessibleItemCount() - 1. For example, item 13 is February of the
// second year shown.
ModificationMonth MonthHeatmap::monthOfItem(int item) const {
    return {m_years[std::size_t(item / 12)], std::int64_t(item % 12 + 1)};
}

int MonthHeatmap::itemOfMonth(const ModificationMonth& month) const {
    const auto found = std::find(m_years.begin(), m_years.end(), month.year);
    if (found == m_years.end() || month.month < 1 || month.month > 12)
        return -1;
    // This is the inverse of monthOfItem: March of the second year is 1 * 12 + 2 = 14.
    return int(found - m_years.begin()) * 12 + int(month.month - 1);
}

QString MonthHeatmap::accessibleItemText(int item) const {
    return accessibleTextOf(monthOfItem(item));
}

QString MonthHeatmap::accessibleItemValue(int item) const {
    return m_selected == monthOfItem(item) ? QStringLiteral("Selected") : QString();
}

QRect MonthHeatmap::accessibleItemRect(int item) const {
    return cellRect(monthOfItem(item));
}

int MonthHeatmap::accessibleItemAt(const QPoint& point) const {
    const std::optional<ModificationMonth> cell = cellAt(point);
    return cell ? itemOfMonth(*cell) : -1;
}

int MonthHeatmap::focusedAccessibleItem() const {
    return m_current ? itemOfMonth(*m_current) : -1;
}

bool MonthHeatmap::pressAccessibleItem(int item) {
    // Out-of-range items and a disabled widget are refused with false. Unlike a click, this leaves
    // the keyboard cell where it is.
    if (item < 0 || item >= accessibleItemCount() || !isEnabled())
        return false;
    emit tapped(monthOfItem(item));
    return true;
}

QString MonthHeatmap::accessibleTextOf(const ModificationMonth& month) const {
    return monthName(month.month) + QLatin1Char(' ') + QString::number(month.year) + QStringLiteral(", ") +
           QString::fromStdString(formattedBytes(bytes(month)));
}

void MonthHeatmap::setCurrent(std::optional<ModificationMonth> month) {
    // A month not shown has an empty rectangle, so it becomes no current cell at all.
    if (month && cellRect(*month).isNull())
        month.reset();
    if (m_current == month)
        return;
    m_current = month;
    if (m_current) {
        announceAccessibleFocus(itemOfMonth(*m_current));
        // Within the scrolling column that holds the heat map.
        for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(up); area && area->widget()) {
                const QRect cell = cellRect(*m_current);
                const QPoint centre = mapTo(area->widget(), cell.center());
                area->ensureVisible(centre.x(), centre.y(), cell.width(), cell.height());
                break;
            }
        }
    }
    update();
}

void MonthHeatmap::keyPressEvent(QKeyEvent* event) {
    // Keys with any modifier except the keypad one go to the base class, leaving shortcuts alone.
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || m_years.empty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    // With no keyboard cell, a move starts from January of the newest year, so a first Right lands
    // on February. The year of an existing cell is always in m_years, because setCurrent and
    // setMonths drop cells that are not shown.
    ModificationMonth at = m_current.value_or(ModificationMonth{m_years.front(), 1});
    const auto row = std::size_t(std::find(m_years.begin(), m_years.end(), at.year) - m_years.begin());
    switch (event->key()) {
    case Qt::Key_Left:
        at.month = std::max<std::int64_t>(1, at.month - 1);
        break;
    case Qt::Key_Right:
        at.month = std::min<std::int64_t>(12, at.month + 1);
        break;
    case Qt::Key_Up: // newer years are above
        // Up and Down stop at the first and last years, and Left and Right stop at January and
        // December.
        at.year = m_years[row == 0 ? 0 : row - 1];
        break;
    case Qt::Key_Down:
        at.year = m_years[std::min(m_years.size() - 1, row + 1)];
        break;
    case Qt::Key_Home:
        at.month = 1;
        break;
    case Qt::Key_End:
        at.month = 12;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Return and Space only press an existing keyboard cell; they never move it.
        if (m_current && isEnabled())
            emit tapped(*m_current);
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    setCurrent(at);
}

void MonthHeatmap::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (!m_current && !m_years.empty()) {
        // The selected month comes first, then the first month of the newest year that has bytes.
        // If neither exists, no cell is set.
        std::optional<ModificationMonth> start = m_selected;
        for (std::int64_t month = 1; !start && month <= 12; ++month) {
            if (bytes({m_years.front(), month}) > 0)
                start = ModificationMonth{m_years.front(), month};
        }
        setCurrent(start);
    }
    update();
}

void MonthHeatmap::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

QString MonthHeatmap::toolTipOf(const ModificationMonth& month) const {
    return monthName(month.month) + QLatin1Char(' ') + QString::number(month.year) + QStringLiteral(" — ") +
           QString::fromStdString(formattedBytes(bytes(month)));
}

QSize MonthHeatmap::sizeHint() const {
    // The preferred width gives 16-pixel cells: 31 + 12 * 19 = 259. The minimum gives 8-pixel
    // cells. Both take the height of the content.
    return {kYearWidth + 12 * (kCellSpacing + 16), contentHeight()};
}

QSize MonthHeatmap::minimumSizeHint() const {
    return {kYearWidth + 12 * (kCellSpacing + 8), contentHeight()};
}

void MonthHeatmap::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = Appearance::dark();
    const std::array<QColor, 7> colours = heatColors(dark);
    const QColor muted = Appearance::role(ColorRole::muted);

    // The month letters over the columns.
    painter.setFont(headerFont());
    painter.setPen(muted);
    for (int month = 1; month <= 12; ++month) {
        // This uses the same left edge as cellRect, unrounded, so each letter is centred over its
        // column.
        const double left = kYearWidth + kCellSpacing + (month - 1) * (cellWidth() + kCellSpacing);
        painter.drawText(QRectF(left, 0, cellWidth(), headerHeight()), Qt::AlignCenter,
                         QLocale().monthName(month, QLocale::NarrowFormat));
    }

    // Only the years in view are drawn.
    const QRect dirty = event->rect();
    QFont labelFont = ViewText::font(8, QFont::DemiBold);
    for (std::size_t row = 0; row < m_years.size(); ++row) {
        const int top = rowsTop() + int(row) * (kCellHeight + kRowSpacing);
        // Rows wholly outside the area being repainted are skipped.
        if (top > dirty.bottom() || top + kCellHeight < dirty.top())
            continue;
        painter.setFont(yearFont());
        painter.setPen(muted);
        painter.drawText(QRect(0, top, kYearWidth, kCellHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::number(m_years[row]));
        for (std::int64_t month = 1; month <= 12; ++month) {
            const ModificationMonth cell{m_years[row], month};
            const QRectF box = cellRect(cell);
            const std::int64_t cellBytes = bytes(cell);
            const int level = heatLevel(cellBytes, m_busiest);
            painter.setPen(Qt::NoPen);
            painter.setBrush(colours[std::size_t(level)]);
            painter.drawRoundedRect(box, 4, 4);
            if (showsLabel(cellBytes, m_busiest)) {
                const QString text = QString::fromStdString(formattedBytes(cellBytes));
                const QRectF inner = box.adjusted(2, 2, -2, -2);
                // Shrinks to 0.7 of its size to fit, then is shortened.
                QFont fitted = labelFont;
                const double natural = QFontMetricsF(fitted).horizontalAdvance(text);
                // The pixel size becomes 8 times the ratio of inner to natural width, but never
                // less than 0.7 of it. With natural 50 and inner 40 the size is 6. With natural
                // 100 and inner 40 the ratio clamps to 0.7, giving 5, and the text is then elided.
                if (natural > inner.width() && natural > 0)
                    fitted.setPixelSize(
                        std::max(1, int(std::floor(8 * std::max(0.7, inner.width() / natural)))));
                painter.setFont(fitted);
                painter.setPen(labelColor(level, dark));
                painter.drawText(
                    inner, Qt::AlignCenter | Qt::TextSingleLine,
                    ViewText::elided(QFontMetricsF(fitted), text, Qt::ElideRight, inner.width()));
            }
            if (m_selected == cell) {
                painter.setPen(QPen(Appearance::role(ColorRole::ink), 1.5));
                painter.setBrush(Qt::NoBrush);
                // The outline is inset by half its 1.5-pixel pen, so it stays inside the cell.
                painter.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
            }
            if (m_current == cell && hasFocus())
                FocusRing::paint(painter, box.adjusted(-2, -2, 2, 2), 5);
        }
    }
    if (m_years.empty()) {
        painter.setFont(emptyFont());
        painter.setPen(muted);
        painter.drawText(QRect(0, rowsTop(), width(), QFontMetrics(emptyFont()).height()),
                         Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("No timestamps to plot here."));
    }

    // The legend at the bottom.
    const QFontMetrics legend(legendFont());
    const int legendHeight = std::max(kSwatchHeight, legend.height());
    // When the widget is taller than its content, the legend stays pinned to the widget's bottom.
    const int top = std::max(contentHeight(), height()) - legendHeight;
    painter.setFont(legendFont());
    painter.setPen(muted);
    int x = 0;
    const QString less = QStringLiteral("less");
    painter.drawText(QRect(x, top, legend.horizontalAdvance(less), legendHeight), Qt::AlignVCenter, less);
    x += legend.horizontalAdvance(less) + kLegendSpacing;
    for (const QColor& colour : colours) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawRoundedRect(
            QRectF(x, top + (legendHeight - kSwatchHeight) / 2.0, kSwatchWidth, kSwatchHeight), 2, 2);
        x += kSwatchWidth + kLegendSpacing;
    }
    painter.setPen(muted);
    const QString more = QStringLiteral("more");
    painter.drawText(QRect(x, top, legend.horizontalAdvance(more), legendHeight), Qt::AlignVCenter, more);
    x += legend.horizontalAdvance(more) + kLegendSpacing;
    // The busiest text gets whatever width the legend leaves, right-aligned and elided. That width
    // is zero when the legend already fills the widget.
    const int busiestWidth = std::max(0, width() - x);
    painter.drawText(QRect(x, top, busiestWidth, legendHeight), Qt::AlignRight | Qt::AlignVCenter,
                     ViewText::elided(legend, busiestText(), Qt::ElideRight, busiestWidth));
}

void MonthHeatmap::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    if (const std::optional<ModificationMonth> cell = cellAt(event->position().toPoint())) {
        // This sets the keyboard cell directly rather than through setCurrent, so there is no
        // scrolling and no focus announcement. Tapping happens on release, not on press.
        m_current = cell;
        emit tapped(*cell);
    }
}

bool MonthHeatmap::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        // The tip is bound to the cell's rectangle, so it hides when the pointer leaves the cell.
        // Returning true stops the base class from showing the widget's own tooltip.
        if (const std::optional<ModificationMonth> cell = cellAt(help->pos()))
            QToolTip::showText(help->globalPos(), ViewText::plainToolTip(toolTipOf(*cell)), this,
                               cellRect(*cell));
        else
            QToolTip::hideText();
        return true;
    }
    // The cursor is set here, and the event still passes on to QWidget::event.
    if (event->type() == QEvent::MouseMove)
        setCursor(cellAt(static_cast<QMouseEvent*>(event)->position().toPoint()) ? Qt::PointingHandCursor
                                                                                 : Qt::ArrowCursor);
    return QWidget::event(event);
}

} // namespace ambertrove
