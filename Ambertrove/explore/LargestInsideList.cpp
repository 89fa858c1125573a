/*
 * Paints the inspector's largest-children rows and turns clicks, keys and screen-reader presses
 * into a chosen signal carrying the row's path. setRows replaces the rows and the folder size that
 * the bars are measured against. rowRect is the one geometry rule shared by painting, hit testing,
 * the size hint, the focus ring and the accessible rectangles. Two indexes ride on the rows.
 * m_hovered follows the mouse and is cleared on each setRows. m_current is the keyboard's row: it
 * is kept across setRows but pulled back into range.
 */
#include "explore/LargestInsideList.hpp"

#include "model/Formatting.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/FocusRing.hpp"
#include "widgets/ViewText.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace ambertrove {

namespace {

QFont nameFont() {
    return ViewText::font(10);
}

QFont sizeFont() {
    return ViewText::font(10, QFont::Medium);
}

} // namespace

LargestInsideList::LargestInsideList(QWidget* parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void LargestInsideList::setRows(std::vector<Row> rows, std::int64_t folderBytes) {
    m_rows = std::move(rows);
    m_folderBytes = folderBytes;
    m_hovered = -1;
    // The keyboard row survives new rows but is capped at the last one, so current 7 with 3 new
    // rows becomes 2; with no rows it becomes -1.
    m_current = std::min(m_current, int(m_rows.size()) - 1);
    // The height follows the row count, so the layout must re-read sizeHint; screen readers are
    // told the items were replaced.
    updateGeometry();
    update();
    accessibleItemsChanged();
}

double LargestInsideList::barFraction(std::int64_t bytes, std::int64_t folderBytes) {
    // The folder size is floored at 1 so a zero-size folder cannot divide by zero. For example,
    // 300 bytes in a 1200-byte folder gives 0.25, and a child larger than its folder is held at 1.
    return std::clamp(double(bytes) / double(std::max<std::int64_t>(folderBytes, 1)), 0.0, 1.0);
}

int LargestInsideList::rowHeight() const {
    // A row is one line of name text, the gap, then the bar; the size text is boxed in the same
    // line height.
    return QFontMetrics(nameFont()).height() + kLineSpacing + kBarHeight;
}

QRect LargestInsideList::rowRect(int index) const {
    // Rows stack from kRoom below the top, kRowSpacing apart, with kRoom kept on every side for
    // the focus ring; if a row were 20 high, row 2 would start at kRoom + 64.
    return {kRoom, kRoom + index * (rowHeight() + kRowSpacing), width() - 2 * kRoom, rowHeight()};
}

int LargestInsideList::rowAt(const QPoint& point) const {
    // The gaps between rows and the margins belong to no row and yield -1.
    for (int i = 0; i < int(m_rows.size()); ++i) {
        if (rowRect(i).contains(point))
            return i;
    }
    return -1;
}

QSize LargestInsideList::sizeHint() const {
    const int count = int(m_rows.size());
    // The width is left to the Expanding policy. The height fits the rows exactly, e.g. 3 rows of
    // 20 give 60 + 24 + 2 * kRoom. No rows collapse to 0 rather than keeping the margins.
    return {0, count == 0 ? 0 : count * rowHeight() + (count - 1) * kRowSpacing + 2 * kRoom};
}

QSize LargestInsideList::minimumSizeHint() const {
    // With the Fixed vertical policy this keeps the layout from giving the list less height than
    // its rows need.
    return sizeHint();
}

void LargestInsideList::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics nameMetrics(nameFont());
    const QFontMetrics sizeMetrics(sizeFont());
    const int line = nameMetrics.height();
    for (int i = 0; i < int(m_rows.size()); ++i) {
        const Row& row = m_rows[std::size_t(i)];
        const QRect box = rowRect(i);
        if (i == m_hovered) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Appearance::role(ColorRole::ink, 0.05));
            // The hover background reaches 3 pixels beyond the row.
            painter.drawRoundedRect(QRectF(box).adjusted(-3, -3, 3, 3), 4, 4);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(row.colour);
        // The dot is centred vertically on the name line.
        painter.drawEllipse(QRectF(box.left(), box.top() + (line - kDot) / 2.0, kDot, kDot));

        // The size is measured first because its width decides how much room the name gets.
        const QString size = QString::fromStdString(formattedBytes(row.bytes));
        const int sizeWidth = sizeMetrics.horizontalAdvance(size);
        painter.setFont(sizeFont());
        painter.setPen(Appearance::role(ColorRole::ink));
        painter.drawText(QRect(box.right() - sizeWidth + 1, box.top(), sizeWidth, line),
                         Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip, size);
        const int nameLeft = box.left() + kDot + 5;
        // The name takes what is left after a 2-pixel gap before the size, never a negative width,
        // and is elided to fit.
        const int nameWidth = std::max(0, box.right() - sizeWidth - 2 - nameLeft);
        painter.setFont(nameFont());
        painter.drawText(QRect(nameLeft, box.top(), nameWidth, line),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                         ViewText::elided(nameMetrics, row.name, Qt::ElideRight, nameWidth));

        const QRectF track(box.left(), box.top() + line + kLineSpacing, box.width(), kBarHeight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Appearance::role(ColorRole::border, 0.5));
        painter.drawRoundedRect(track, kBarHeight / 2.0, kBarHeight / 2.0);
        const double fraction = barFraction(row.bytes, m_folderBytes);
        // The track is always drawn; a zero-byte child shows it empty.
        if (fraction > 0) {
            painter.setBrush(row.colour);
            painter.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * fraction, kBarHeight),
                                    kBarHeight / 2.0, kBarHeight / 2.0);
        }
    }
    // Round the row, in the room kept for it, with corners no rounder than the room: the band never reaches
    // into the row's name, size or bar.
    if (FocusRing::shown(*this) && m_current >= 0)
        FocusRing::paint(painter, QRectF(rowRect(m_current)).adjusted(-kRoom, -kRoom, kRoom, kRoom), kRoom);
}

QString LargestInsideList::accessibleItemText(int item) const {
    const Row& row = m_rows[std::size_t(item)];
    // Read as "name, size", with the size formatted as it is painted.
    return row.name + QStringLiteral(", ") + QString::fromStdString(formattedBytes(row.bytes));
}

bool LargestInsideList::pressAccessibleItem(int item) {
    if (item < 0 || item >= int(m_rows.size()))
        return false;
    // Copied: choosing a row may replace the rows.
    const std::string path = m_rows[std::size_t(item)].path;
    emit chosen(path);
    return true;
}

void LargestInsideList::keyPressEvent(QKeyEvent* event) {
    const int count = int(m_rows.size());
    // Modified keys, other than keypad ones, and keys on an empty list go to the base class so
    // shortcuts still reach the parents.
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || count == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // With no keyboard row, Up or Down lands on the first row; otherwise it moves by one and
        // stops at either end, where nothing repaints or is announced.
        const int next = m_current < 0 ? 0
                         : event->key() == Qt::Key_Up ? std::max(0, m_current - 1)
                                                      : std::min(count - 1, m_current + 1);
        if (next != m_current) {
            m_current = next;
            update();
            announceAccessibleFocus(m_current);
        }
        return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // The range check is in pressAccessibleItem, so a current row of -1 does nothing here.
        pressAccessibleItem(m_current);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void LargestInsideList::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Taking focus puts the keyboard on the first row if none was set, so the ring has a row; it
    // repaints either way because the ring depends on focus.
    if (m_current < 0 && !m_rows.empty())
        m_current = 0;
    update();
}

void LargestInsideList::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void LargestInsideList::mouseMoveEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().toPoint());
    // The list repaints only when the hovered row changes.
    if (row != m_hovered) {
        m_hovered = row;
        update();
    }
}

void LargestInsideList::mouseReleaseEvent(QMouseEvent* event) {
    // A choice is made on release of the left button over a row; where the press happened is not
    // checked.
    if (event->button() != Qt::LeftButton)
        return;
    const int row = rowAt(event->position().toPoint());
    if (row >= 0)
        emit chosen(m_rows[std::size_t(row)].path);
}

void LargestInsideList::leaveEvent(QEvent*) {
    if (m_hovered >= 0) {
        m_hovered = -1;
        update();
    }
}

} // namespace ambertrove
