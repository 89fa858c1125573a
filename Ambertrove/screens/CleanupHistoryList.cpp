/*
 * Paints the rows of a history list on a RowCanvas and answers the canvas's questions about them:
 * targets, activation, tooltips and accessible texts. setRows() stores a row function and an
 * enabled function, and gives every row one height from the text stack, the button and the
 * padding. layoutOf() places the button and an optional figure from the trailing edge leftwards,
 * and the symbol and texts from the leading edge. paintRow, the tooltips and the accessible texts
 * fetch a row through m_rowAt only when they need it, while targets() asks only m_enabledAt.
 */
#include "screens/CleanupHistoryList.hpp"

#include "widgets/Appearance.hpp"
#include "widgets/FocusRing.hpp"
#include "widgets/Icons.hpp"
#include "widgets/TroveButtonStyle.hpp"
#include "widgets/ViewText.hpp"

#include <QPainter>

#include <algorithm>

namespace ambertrove {

namespace {

// One button style serves every row, so each button's size depends only on m_buttonLabel.
constexpr TroveButtonStyle kButtonStyle{false, true};

QFont titleFont() {
    return ViewText::font(12, QFont::Medium);
}
QFont subtitleFont() {
    return ViewText::font(10);
}
QFont figureFont() {
    return ViewText::font(12);
}

// The title line, the spacing and the muted line stacked; layoutOf() centres this block in the
// row.
int textHeight() {
    return QFontMetrics(titleFont()).height() + CleanupHistoryList::kTextSpacing +
           QFontMetrics(subtitleFont()).height();
}

// The keyboard's ring round a row's item lies in this room round its texts, inside the row, with a little
// air between it and the texts.
constexpr int kRingRoom = FocusRing::kRoom + 2;

} // namespace

CleanupHistoryList::CleanupHistoryList(const QString& buttonLabel, int verticalPadding, QWidget* parent)
    : RowCanvas(parent)
    , m_buttonLabel(buttonLabel)
    , m_padding(verticalPadding) {
    setRowSpacing(kRowSpacing);
}

void CleanupHistoryList::setRows(std::vector<Row> rows) {
    // The vector is kept in m_rows, and the two functions below index it, the second reading only
    // the flag.
    m_rows = std::move(rows);
    const int count = int(m_rows.size());
    setRows(
        count, [this](int row) { return m_rows[std::size_t(row)]; },
        [this](int row) { return m_rows[std::size_t(row)].buttonEnabled; });
}

void CleanupHistoryList::setRows(int count, RowFunction rowAt, EnabledFunction enabledAt) {
    m_rowAt = std::move(rowAt);
    m_enabledAt = std::move(enabledAt);
    // The taller of the text stack and the button sets every row's content height.
    const int content = std::max(textHeight(), kButtonStyle.sizeFor({}, m_buttonLabel).height());
    setRowHeights(
        std::vector<int>(std::size_t(std::max(0, count)), content + 2 * std::max(m_padding, kRingRoom)));
    // New rows may disable the button the keyboard was on, so the keyboard's target is checked
    // again.
    keepKeyboardOnEnabledTarget();
}

void CleanupHistoryList::rowsChanged() {
    // The heights stay as they are because the count has not changed; only the answers are read
    // again.
    keepKeyboardOnEnabledTarget();
    update();
}

CleanupHistoryList::Row CleanupHistoryList::row(int row) const {
    return m_rowAt(row);
}

CleanupHistoryList::Layout CleanupHistoryList::layoutOf(int row, const QRect& rect) const {
    return layoutOf(m_rowAt(row), rect);
}

CleanupHistoryList::Layout CleanupHistoryList::layoutOf(const Row& entry, const QRect& rect) const {
    const int padding = std::max(m_padding, kRingRoom);
    // The left inset is kRingRoom so the ring round the item fits inside the row, while the button
    // sits flush at the right.
    const QRect content = rect.adjusted(kRingRoom, padding, 0, -padding);
    const int middle = content.center().y();
    Layout layout;
    const QSize button = kButtonStyle.sizeFor({}, m_buttonLabel);
    // The button is right-aligned in the content and centred vertically, and `right` then walks
    // leftwards past it.
    layout.button = QRect(content.right() + 1 - button.width(), middle - button.height() / 2, button.width(),
                          button.height());
    int right = layout.button.left() - kSpacing;
    const int text = textHeight();
    // The item rect is built before the figure is placed, so it spans from the row's left edge to
    // just before the button, covering any figure. It is the text block grown by kRingRoom on
    // every side.
    layout.item = QRect(QPoint(content.left() - kRingRoom, middle - text / 2 - kRingRoom),
                        QPoint(right + kRingRoom, middle - text / 2 + text + kRingRoom - 1));
    if (!entry.figure.isEmpty()) {
        // One pixel is added so the measured figure is not cut by rounding.
        const int width = QFontMetrics(figureFont()).horizontalAdvance(entry.figure) + 1;
        layout.figure = QRect(right - width, content.top(), width, content.height());
        right = layout.figure.left() - kSpacing;
    }
    int left = content.left();
    if (!entry.symbol.isEmpty()) {
        layout.symbol = QRect(left, middle - kSymbolSize / 2, kSymbolSize, kSymbolSize);
        // With a symbol, the texts start 16 + 12 = 28 pixels after the content's left edge.
        left = layout.symbol.right() + 1 + kSpacing;
    }
    // The flexible space between the texts and what follows them is at least the stack's spacing.
    const int width = std::max(0, right - kSpacing - left);
    const int titleHeight = QFontMetrics(titleFont()).height();
    const int top = middle - textHeight() / 2;
    layout.title = QRect(left, top, width, titleHeight);
    layout.subtitle =
        QRect(left, top + titleHeight + kTextSpacing, width, QFontMetrics(subtitleFont()).height());
    return layout;
}

QString CleanupHistoryList::mutedLine(const Row& entry, int width) {
    const QFontMetrics metrics(subtitleFont());
    // Without a place, only the subtitle shows, cut at its end.
    if (entry.place.isEmpty())
        return ViewText::elided(metrics, entry.subtitle, Qt::ElideRight, width);
    // Without a subtitle, the place alone is cut in its middle, keeping both ends of the path.
    if (entry.subtitle.isEmpty())
        return ViewText::elided(metrics, entry.place, Qt::ElideMiddle, width);
    const QString tail = QStringLiteral(" · ") + entry.subtitle;
    // The place keeps at least its first and last letters beside the whole subtitle; a line too short even
    // for that is shortened at its end.
    const int room = width - metrics.horizontalAdvance(tail);
    if (room < metrics.horizontalAdvance(QStringLiteral("a…z")))
        return ViewText::elided(metrics, entry.place + tail, Qt::ElideRight, width);
    return ViewText::elided(metrics, entry.place, Qt::ElideMiddle, room) + tail;
}

void CleanupHistoryList::paintRow(QPainter& painter, int row, const QRect& rect) const {
    // The row is fetched once, and its layout and every text come from that one copy.
    const Row entry = m_rowAt(row);
    const Layout layout = layoutOf(entry, rect);
    if (!layout.symbol.isEmpty())
        Icons::paint(painter, entry.symbol, QRectF(layout.symbol), Appearance::role(ColorRole::accent));
    painter.setFont(titleFont());
    painter.setPen(Appearance::role(ColorRole::ink));
    painter.drawText(
        layout.title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip | Qt::TextSingleLine,
        ViewText::elided(QFontMetrics(titleFont()), entry.title, Qt::ElideRight, layout.title.width()));
    painter.setFont(subtitleFont());
    painter.setPen(Appearance::role(ColorRole::muted));
    painter.drawText(layout.subtitle,
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip | Qt::TextSingleLine,
                     mutedLine(entry, layout.subtitle.width()));
    if (!layout.figure.isEmpty()) {
        painter.setFont(figureFont());
        painter.setPen(Appearance::role(ColorRole::ink));
        painter.drawText(layout.figure,
                         Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip | Qt::TextSingleLine,
                         entry.figure);
    }
    // The hover is given as a 0-or-1 level, so the style's look shows no partial hover.
    const double hover = isHovered(row, buttonTarget) ? 1.0 : 0.0;
    kButtonStyle.paint(painter, layout.button, {}, m_buttonLabel,
                       kButtonStyle.look(entry.buttonEnabled, hover, isPressed(row, buttonTarget)));
}

std::vector<RowCanvas::Target> CleanupHistoryList::targets(int row, const QRect& rect) const {
    // The places do not depend on the row's texts: a screen reader numbering every row's targets makes
    // none of them.
    const Layout layout = layoutOf(Row(), rect);
    return {Target{itemTarget, layout.item, true, {}},
            Target{buttonTarget, layout.button, m_enabledAt(row), {}}};
}

void CleanupHistoryList::activate(int row, int kind) {
    // Only the button reports a click, and only for a row that still exists.
    if (kind == buttonTarget && row >= 0 && row < rowCount())
        emit buttonClicked(row);
}

QString CleanupHistoryList::accessibleTargetText(int row, const Target& target) const {
    if (row < 0 || row >= rowCount())
        return target.kind == buttonTarget ? m_buttonLabel : QString();
    const QString title = m_rowAt(row).title;
    // The button reads the label, " — ", then the title, as in "Restore — report.pdf".
    return target.kind == buttonTarget ? m_buttonLabel + QStringLiteral(" — ") + title : title;
}

QString CleanupHistoryList::accessibleTargetDescription(int row, const Target& target) const {
    if (row < 0 || row >= rowCount())
        return {};
    const Row entry = m_rowAt(row);
    // Two rows of one title are told apart by where their items are.
    if (target.kind != itemTarget)
        return entry.spokenPlace;
    QStringList parts;
    // The shown place stands in when there is no spoken place, and empty parts are left out of the
    // list.
    for (const QString& part :
         {entry.spokenPlace.isEmpty() ? entry.place : entry.spokenPlace, entry.subtitle, entry.figure})
        if (!part.isEmpty())
            parts.push_back(part);
    return parts.join(QStringLiteral(", "));
}

QString CleanupHistoryList::rowToolTip(int row, const QRect& rect, const QPoint& point) const {
    const Row entry = m_rowAt(row);
    const Layout layout = layoutOf(entry, rect);
    // The tooltip shows only over the title and muted line, not over the symbol, figure or button.
    if (layout.title.united(layout.subtitle).contains(point))
        return entry.toolTip;
    return {};
}

} // namespace ambertrove
