/*
 * Picks and paints the busiest processes of a reading as one widget, with no child widgets. The
 * static rows() filters the processes by name, orders them and keeps at most kMostRows. setRows()
 * stores those rows, fixes the widget's height to fit their count and repaints. The height comes
 * only from the fonts and the row count, and paintEvent() and accessibleItemRect() place row i by
 * the same sum: heading height, plus kHeaderGap, plus i times rowHeight().
 */
#include "screens/ProcessTable.hpp"

#include "analysis/NameMatcher.hpp"
#include "model/Formatting.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/ViewText.hpp"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ambertrove {

namespace {

// Space above and below the text of each row; rowHeight() adds it twice, plus one pixel for the
// divider.
constexpr int kRowPadding = 9;
constexpr int kHeaderGap = 15;
constexpr int kSpacing = 8;

QFont headerFont() {
    return ViewText::font(9, QFont::DemiBold);
}
QFont rowFont() {
    return ViewText::font(11);
}

// NaN compares false both ways, which would break the strict weak ordering stable_sort needs; as
// minus infinity it sorts after every number, negative ones included.
double rank(double value) {
    return std::isnan(value) ? -std::numeric_limits<double>::infinity() : value;
}

} // namespace

ProcessTable::ProcessTable(QWidget* parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height is fixed from the start; with no rows it is just the heading and the gap.
    setFixedHeight(sizeHint().height());
}

std::vector<ProcessInfoRow> ProcessTable::rows(const std::vector<ProcessInfoRow>& processes,
                                               const QString& filter, bool byMemory) {
    // NameMatcher is built over a byte view, so the filter goes to UTF-8 in `needle`, which lives
    // until the function returns.
    const QByteArray needle = filter.toUtf8();
    const NameMatcher matcher(std::string_view(needle.constData(), std::size_t(needle.size())));
    std::vector<ProcessInfoRow> out;
    for (const ProcessInfoRow& process : processes)
        if (matcher.empty() || matcher.matches(process.name))
            out.push_back(process);
    // stable_sort keeps equal values in the reading's order, and the greater-than puts the largest
    // first: CPU shares 5, NaN, 5, 9 come out as 9, 5, 5, NaN, with the two 5s in their original
    // order.
    std::stable_sort(out.begin(), out.end(), [byMemory](const ProcessInfoRow& a, const ProcessInfoRow& b) {
        return byMemory ? a.memory > b.memory : rank(a.cpu) > rank(b.cpu);
    });
    // Cutting after sorting keeps the 40 busiest matches rather than the first 40 read.
    if (out.size() > kMostRows)
        out.resize(kMostRows);
    return out;
}

void ProcessTable::setRows(std::vector<ProcessInfoRow> rows) {
    // Equal rows return early, so a reading that changes nothing causes no repaint.
    if (rows == m_rows)
        return;
    const bool resized = rows.size() != m_rows.size();
    m_rows = std::move(rows);
    // The elements read their row when asked; only a new number of rows makes them again.
    if (resized)
        accessibleItemsChanged();
    if (resized)
        setFixedHeight(sizeHint().height());
    update();
}

int ProcessTable::rowHeight() const {
    // For a row font 14 pixels high: 9 + 14 + 9 + 1 = 33 pixels a row.
    return kRowPadding + QFontMetrics(rowFont()).height() + kRowPadding + 1;
}

int ProcessTable::headerHeight() const {
    return QFontMetrics(headerFont()).height();
}

QSize ProcessTable::sizeHint() const {
    // The width of 400 is only a hint; the Expanding policy lets the layout widen it.
    return {400, headerHeight() + kHeaderGap + int(m_rows.size()) * rowHeight()};
}

QSize ProcessTable::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

QString ProcessTable::accessibleItemText(int item) const {
    if (item < 0 || item >= int(m_rows.size()))
        return {};
    const ProcessInfoRow& process = m_rows[std::size_t(item)];
    return QString::fromStdString(process.name) + QStringLiteral(", process ID ") +
           QString::number(process.id) + QStringLiteral(", CPU ") + QString::asprintf("%.1f%%", process.cpu) +
           QStringLiteral(", memory ") + QString::fromStdString(formattedBytes(process.memory));
}

QRect ProcessTable::accessibleItemRect(int item) const {
    if (item < 0 || item >= int(m_rows.size()))
        return {};
    // The same place paintEvent gives row `item`: header height + kHeaderGap + item × rowHeight(),
    // across the whole width.
    return {0, headerHeight() + kHeaderGap + item * rowHeight(), width(), rowHeight()};
}

void ProcessTable::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const int widths[] = {kPidWidth, kCpuWidth, kMemoryWidth};
    // The columns from the trailing edge: memory, CPU, process id; the name takes the rest.
    const auto columns = [&](int top, int height, const QString(&texts)[3]) {
        int right = width();
        for (int i = 2; i >= 0; --i) {
            painter.drawText(QRect(right - widths[i], top, widths[i], height),
                             Qt::AlignRight | Qt::AlignVCenter, texts[i]);
            right -= widths[i] + kSpacing;
        }
        return right;
    };
    painter.setFont(headerFont());
    painter.setPen(Appearance::role(ColorRole::muted));
    const int header = headerHeight();
    const QString headings[3] = {QStringLiteral("PID"), QStringLiteral("CPU"), QStringLiteral("MEMORY")};
    const int nameRight = columns(0, header, headings);
    painter.drawText(QRect(0, 0, nameRight, header), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("PROCESS"));

    const QFontMetrics metrics(rowFont());
    const int row = rowHeight();
    painter.setFont(rowFont());
    int y = header + kHeaderGap;
    for (const ProcessInfoRow& process : m_rows) {
        // Later rows only lie lower, so the loop stops below the dirty area; rows wholly above it
        // are skipped but still move y on.
        if (y > event->rect().bottom())
            break;
        if (y + row >= event->rect().top()) {
            const QRect line(0, y + kRowPadding, width(), metrics.height());
            painter.setPen(Appearance::role(ColorRole::muted));
            const QString figures[3] = {QString::number(process.id), QString::asprintf("%.1f%%", process.cpu),
                                        QString::fromStdString(formattedBytes(process.memory))};
            const int right = columns(line.top(), line.height(), figures);
            painter.setPen(Appearance::role(ColorRole::ink));
            // A narrow widget can make `right` negative; clamping to zero keeps the rectangle and
            // the elision width non-negative.
            painter.drawText(QRect(0, line.top(), std::max(0, right), line.height()),
                             Qt::AlignLeft | Qt::AlignVCenter,
                             ViewText::elided(metrics, QString::fromStdString(process.name), Qt::ElideRight,
                                              std::max(0, right)));
            // The divider takes the row's last pixel, the one rowHeight() adds beyond the padding.
            painter.fillRect(QRect(0, y + row - 1, width(), 1), Appearance::role(ColorRole::border, 0.4));
        }
        y += row;
    }
}

} // namespace ambertrove
