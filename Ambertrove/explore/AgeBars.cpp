/*
 * Paints one row per age range from six byte totals and turns clicks, keys and screen-reader
 * presses into tapped signals. Every rectangle derives from rowRect, so painting, hit testing and
 * accessible rectangles share one layout. The track and its bar sit between the title column and
 * the bytes and share columns. The keyboard's row, m_current, is kept apart from the selection,
 * which changes only through setSelected. Indexing assumes that each range's rawValue is its
 * position in kAllAgeRanges and in m_totals.
 */
#include "explore/AgeBars.hpp"

#include "model/Formatting.hpp"
#include "platform/Saturating.hpp"
#include "theme/Paper.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/FocusRing.hpp"
#include "widgets/ViewText.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>

namespace ambertrove {

namespace {

// The title and share texts use the normal weight, and the bytes text uses DemiBold; rowHeight
// measures the DemiBold line so a row fits the bolder text.
QFont rowFont(QFont::Weight weight = QFont::Normal) {
    return ViewText::font(10, weight);
}

} // namespace

AgeBars::AgeBars(QWidget* parent)
    : QWidget(parent) {
    // StrongFocus lets both Tab and a click bring the keyboard in, and focusInEvent answers by
    // choosing a row.
    setFocusPolicy(Qt::StrongFocus);
    // Fixed vertically, so the height is sizeHint's, which fits all rows exactly.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

QColor AgeBars::color(AgeRange range) {
    switch (range) {
    case AgeRange::week:
        return Appearance::role(ColorRole::accent);
    case AgeRange::month:
        return Appearance::color(Paper::amber(), 0.65);
    case AgeRange::quarter:
        return Appearance::role(ColorRole::ink);
    case AgeRange::year:
        return Appearance::color(Paper::amber());
    case AgeRange::twoYears:
        return Appearance::color(Paper::systemOrange(), 0.65);
    case AgeRange::older:
        return Appearance::color(Paper::systemRed(), 0.6);
    }
    // Reached only for a value outside the six enumerators, which then gets the muted colour.
    return Appearance::role(ColorRole::muted);
}

double AgeBars::barFraction(std::int64_t bytes, std::int64_t largest) {
    // Clamped to 0..1 and guarded against a zero divisor: 500 of a largest 2000 gives 0.25, a
    // largest of 0 divides by 1, and negative bytes give 0.
    return std::clamp(double(bytes) / double(std::max<std::int64_t>(largest, 1)), 0.0, 1.0);
}

void AgeBars::setTotals(const std::array<std::int64_t, 6>& totals) {
    // Bars are scaled at paint time against the new largest, so storing and repainting is enough.
    m_totals = totals;
    update();
}

void AgeBars::setSelected(std::optional<AgeRange> range) {
    // An unchanged selection sends no accessibility notices.
    if (m_selected == range)
        return;
    const std::optional<AgeRange> before = m_selected;
    m_selected = range;
    // Both the row losing and the row gaining the selection are notified, since each one's
    // accessible value changed; an empty side is skipped.
    for (const std::optional<AgeRange>& changed : {before, range}) {
        if (changed)
            accessibleItemChanged(rawValue(*changed));
    }
    update();
}

std::int64_t AgeBars::total() const {
    std::int64_t sum = 0;
    for (std::int64_t bytes : m_totals)
        sum = Saturating::add(sum, bytes);
    return sum;
}

std::int64_t AgeBars::largest() const {
    // At least 1, so barFraction's divisor is positive even when every total is 0.
    return std::max<std::int64_t>(1, *std::max_element(m_totals.begin(), m_totals.end()));
}

QString AgeBars::bytesText(AgeRange range) const {
    return QString::fromStdString(formattedBytes(m_totals[std::size_t(rawValue(range))]));
}

// The denominator is the total but at least 1, so all-zero totals format 0 over 1 instead of
// dividing by zero.
QString AgeBars::shareText(AgeRange range) const {
    return QString::fromStdString(
        formattedShare(m_totals[std::size_t(rawValue(range))], std::max<std::int64_t>(total(), 1)));
}

int AgeBars::rowHeight() const {
    // The taller of the bar and a DemiBold line, plus kRowPadding above and below: with a 16-pixel
    // line, max(13, 16) + 4 = 20.
    return std::max(kBarHeight, QFontMetrics(rowFont(QFont::DemiBold)).height()) + 2 * kRowPadding;
}

QRect AgeBars::rowRect(AgeRange range) const {
    const int height = rowHeight();
    // Rows stack from kRoom with kRowSpacing between them: with height 20, the row at raw value 2
    // starts at kRoom + 2 * 29 = kRoom + 58.
    return {kRoom, kRoom + rawValue(range) * (height + kRowSpacing), width() - 2 * kRoom, height};
}

QRect AgeBars::focusRect(AgeRange range) const {
    // Grows the row by kRoom on each side, which is exactly the margin rowRect leaves at the
    // widget's edges.
    return rowRect(range).adjusted(-kRoom, -kRoom, kRoom, kRoom);
}

QRect AgeBars::titleRect(AgeRange range) const {
    const QRect row = rowRect(range);
    return {row.left(), row.top(), kTitleWidth, row.height()};
}

QRect AgeBars::shareRect(AgeRange range) const {
    const QRect row = rowRect(range);
    return {row.right() + 1 - kShareWidth, row.top(), kShareWidth, row.height()};
}

QRectF AgeBars::trackRect(AgeRange range) const {
    const QRect row = rowRect(range);
    // The track runs from after the title column and kSpacing to before the bytes and share
    // columns and their two spacings: a 300-pixel row leaves 300 - 82 - 8 - 61 - 45 - 16 = 88.
    const int left = row.left() + kTitleWidth + kSpacing;
    const int right = row.right() + 1 - kShareWidth - kBytesWidth - 2 * kSpacing;
    // Width floors at 0 for narrow rows; vertically, a row from 0 to 20 has center().y() 9, which
    // gives a track from 3 to 16.
    return {double(left), row.center().y() - kBarHeight / 2.0 + 0.5, double(std::max(0, right - left)),
            double(kBarHeight)};
}

QRectF AgeBars::barRect(AgeRange range) const {
    QRectF bar = trackRect(range);
    bar.setWidth(bar.width() * barFraction(m_totals[std::size_t(rawValue(range))], largest()));
    return bar;
}

QSize AgeBars::sizeHint() const {
    // The width leaves the track exactly 60 pixels (a row of 272 minus the 212 that the columns
    // and spacing take); the height fits every row, the gaps between them and kRoom above and
    // below.
    return {kTitleWidth + kBytesWidth + kShareWidth + 3 * kSpacing + 60 + 2 * kRoom,
            int(kAllAgeRanges.size()) * rowHeight() + int(kAllAgeRanges.size() - 1) * kRowSpacing +
                2 * kRoom};
}

QSize AgeBars::minimumSizeHint() const {
    // Layouts cannot squeeze the widget below its natural size, so the rows and the track keep
    // their room.
    return sizeHint();
}

QString AgeBars::accessibleItemText(int item) const {
    // item is a position in kAllAgeRanges and must lie within accessibleItemCount, which this does
    // not check.
    const AgeRange range = kAllAgeRanges[std::size_t(item)];
    const std::string_view name = title(range);
    return QString::fromUtf8(name.data(), qsizetype(name.size())) + QStringLiteral(", ") + bytesText(range) +
           QStringLiteral(", ") + shareText(range);
}

QString AgeBars::accessibleItemValue(int item) const {
    return m_selected == kAllAgeRanges[std::size_t(item)] ? QStringLiteral("Selected") : QString();
}

QRect AgeBars::accessibleItemRect(int item) const {
    return rowRect(kAllAgeRanges[std::size_t(item)]);
}

int AgeBars::focusedAccessibleItem() const {
    // -1 while the keyboard has not yet chosen a row.
    return m_current ? rawValue(*m_current) : -1;
}

bool AgeBars::pressAccessibleItem(int item) {
    // Out-of-range items and a disabled widget are refused with false before anything is emitted.
    if (item < 0 || item >= accessibleItemCount() || !isEnabled())
        return false;
    emit tapped(kAllAgeRanges[std::size_t(item)]);
    return true;
}

void AgeBars::setCurrent(std::optional<AgeRange> range) {
    if (m_current == range)
        return;
    m_current = range;
    // A screen reader hears the new keyboard row; clearing it with nullopt announces nothing.
    if (m_current)
        announceAccessibleFocus(rawValue(*m_current));
    if (m_current) {
        // Within the scrolling column that holds the bars.
        for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(up); area && area->widget()) {
                const QRect row = focusRect(*m_current);
                // ensureVisible takes coordinates in the area's content widget, hence mapTo; a y
                // margin of the ring's height keeps the whole focus rectangle in view around its
                // centre.
                const QPoint centre = mapTo(area->widget(), row.center());
                area->ensureVisible(centre.x(), centre.y(), 0, row.height());
                break;
            }
        }
    }
    update();
}

void AgeBars::keyPressEvent(QKeyEvent* event) {
    // Any modifier other than the keypad flag leaves the key to the base class, so Ctrl or Alt
    // shortcuts still reach it.
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int last = int(kAllAgeRanges.size()) - 1;
    // -1 without a row, so Up gives max(0, -2) = 0 and Down gives min(last, 0) = 0: the first
    // arrow always lands on the first row.
    const int at = m_current ? rawValue(*m_current) : -1;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        setCurrent(kAllAgeRanges[std::size_t(std::max(0, at - 1))]);
        return;
    case Qt::Key_Down:
    case Qt::Key_Right:
        setCurrent(kAllAgeRanges[std::size_t(std::min(last, at + 1))]);
        return;
    case Qt::Key_Home:
        setCurrent(kAllAgeRanges.front());
        return;
    case Qt::Key_End:
        setCurrent(kAllAgeRanges.back());
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Without a keyboard row, or while disabled, these keys do nothing.
        if (m_current && isEnabled())
            emit tapped(*m_current);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void AgeBars::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // A row is chosen only when there is none: the selected range if any, else the first; later
    // focus returns to the row last left.
    if (!m_current)
        setCurrent(m_selected ? *m_selected : kAllAgeRanges.front());
    // Repaints so the ring appears; focusOutEvent repaints so it goes.
    update();
}

void AgeBars::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void AgeBars::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics plain(rowFont());
    const QFontMetrics bold(rowFont(QFont::DemiBold));
    for (AgeRange range : kAllAgeRanges) {
        const QRect row = rowRect(range);
        if (m_selected == range)
            painter.fillRect(row, Appearance::role(ColorRole::accent, 0.08));
        painter.setPen(Appearance::role(ColorRole::ink));
        painter.setFont(rowFont());
        const std::string_view name = title(range);
        painter.drawText(titleRect(range), Qt::AlignLeft | Qt::AlignVCenter,
                         ViewText::elided(plain, QString::fromUtf8(name.data(), qsizetype(name.size())),
                                          Qt::ElideRight, kTitleWidth));

        const QRectF track = trackRect(range);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Appearance::role(ColorRole::background));
        painter.drawRoundedRect(track, kBarHeight / 2.0, kBarHeight / 2.0);
        const QRectF bar = barRect(range);
        // Zero-byte ranges draw no fill; the horizontal radius is capped at half the width, so it
        // never exceeds a short bar's size.
        if (bar.width() > 0) {
            painter.setBrush(color(range));
            painter.drawRoundedRect(bar, std::min(kBarHeight / 2.0, bar.width() / 2), kBarHeight / 2.0);
        }

        const QRect share = shareRect(range);
        // The bytes column ends kSpacing left of the share column, and its text is right-aligned
        // so the figures line up across rows.
        const int bytesLeft = share.left() - kSpacing - kBytesWidth;
        painter.setFont(rowFont(QFont::DemiBold));
        painter.setPen(Appearance::role(ColorRole::ink));
        painter.drawText(QRect(bytesLeft, row.top(), kBytesWidth, row.height()),
                         Qt::AlignRight | Qt::AlignVCenter,
                         ViewText::elided(bold, bytesText(range), Qt::ElideRight, kBytesWidth));
        painter.setFont(rowFont());
        painter.setPen(Appearance::role(ColorRole::muted));
        painter.drawText(share, Qt::AlignRight | Qt::AlignVCenter, shareText(range));
    }
    // The ring follows m_current, not the selection, and shows only while the widget has focus.
    if (hasFocus() && m_current)
        FocusRing::paint(painter, focusRect(*m_current), 5 + kRoom);
}

void AgeBars::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    for (AgeRange range : kAllAgeRanges) {
        // Hit testing uses rowRect, so a release in the gaps between rows chooses nothing.
        if (rowRect(range).contains(event->position().toPoint())) {
            // Assigned directly rather than through setCurrent, so a click moves the keyboard row
            // without an accessibility announcement or scrolling; m_selected is left as it is.
            m_current = range;
            emit tapped(range);
            return;
        }
    }
}

} // namespace ambertrove
