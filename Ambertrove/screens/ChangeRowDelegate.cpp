/*
 * Paints the rows of a list of snapshot changes. Each row resolves through the Change callback to
 * a SnapshotChange. Three fixed-width columns (delta, before → after sizes, status) are drawn from
 * the right edge inward. The width left over goes to the file name above its full path, and a
 * one-pixel divider finishes the row. deltaText, sizesText and spokenChange are static and depend
 * only on the change.
 */
#include "screens/ChangeRowDelegate.hpp"

#include "base/PathText.hpp"
#include "model/Formatting.hpp"
#include "snapshots/SnapshotChange.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/FocusRing.hpp"
#include "widgets/ViewText.hpp"

#include <QFontMetrics>
#include <QPainter>

namespace ambertrove {

namespace {

// Vertical padding above and below the two text lines.
constexpr int kPadding = 12;
constexpr int kLineSpacing = 5;
constexpr int kSpacing = 8;
// Horizontal inset: the focus ring's own room plus 2 px.
constexpr int kRingRoom = FocusRing::kRoom + 2;

QFont nameFont() {
    return ViewText::font(12, QFont::Medium);
}
QFont pathFont() {
    return ViewText::font(9);
}

using ViewText::fromBytes;

QString bytes(std::int64_t value) {
    return QString::fromStdString(formattedBytes(value));
}

} // namespace

ChangeRowDelegate::ChangeRowDelegate(RowListView* view, Change change)
    : RowDelegate(view)
    , m_change(std::move(change)) {}

// The sign is chosen from delta() and the figure from magnitude(); a zero delta shows "+". The
// minus is U+2212, the typographic minus sign, rather than a hyphen.
QString ChangeRowDelegate::deltaText(const SnapshotChange& change) {
    const std::int64_t delta = change.delta();
    return (delta >= 0 ? QStringLiteral("+") : QString(QChar(0x2212))) + bytes(change.magnitude());
}

QString ChangeRowDelegate::sizesText(const SnapshotChange& change) {
    return bytes(change.before) + QStringLiteral(" → ") + bytes(change.after);
}

// Builds a sentence such as "<status>, grew by X, from A to B". A negative delta reads "shrank by"
// with the magnitude, and a zero delta reads "same size".
QString ChangeRowDelegate::spokenChange(const SnapshotChange& change) {
    const std::int64_t delta = change.delta();
    const QString how = delta > 0   ? QStringLiteral("grew by ") + bytes(delta)
                        : delta < 0 ? QStringLiteral("shrank by ") + bytes(change.magnitude())
                                    : QStringLiteral("same size");
    return fromBytes(change.status) + QStringLiteral(", ") + how + QStringLiteral(", from ") +
           bytes(change.before) + QStringLiteral(" to ") + bytes(change.after);
}

// Both paddings, two text lines, the gap between them and one pixel for the divider; every row is
// the same height.
int ChangeRowDelegate::rowHeight(const QModelIndex&, int) const {
    // The divider is the last pixel of the row.
    return kPadding + QFontMetrics(nameFont()).height() + kLineSpacing + QFontMetrics(pathFont()).height() +
           kPadding + 1;
}

void ChangeRowDelegate::paintRow(QPainter& painter, const QRect& rect, const QModelIndex& index, bool) const {
    const SnapshotChange* change = m_change(index.row());
    if (!change)
        return;
    // The keyboard's ring round the row stays clear of its texts, with a little air.
    const QRect inner = rect.adjusted(kRingRoom, kPadding, -kRingRoom, -kPadding - 1);
    // Starts one past the last inner pixel. Each column takes its width plus kSpacing from here,
    // moving leftward. For example, if right is 400, the delta box starts at 400 - kDeltaWidth,
    // and right then becomes 400 - kDeltaWidth - 8.
    int right = inner.right() + 1;
    // Captures right by reference and moves it leftward on every call, so the columns must be
    // drawn from right to left.
    const auto column = [&](int width, const QString& text, const QFont& font, const QColor& colour,
                            Qt::Alignment alignment) {
        const QRect box(right - width, inner.top(), width, inner.height());
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(box, alignment | Qt::AlignVCenter | Qt::TextDontClip,
                         ViewText::elided(QFontMetrics(font), text, Qt::ElideRight, width));
        right -= width + kSpacing;
    };
    const std::int64_t delta = change->delta();
    // Growth is amber; shrinking and no change share the accent colour.
    column(kDeltaWidth, deltaText(*change), ViewText::font(12, QFont::DemiBold),
           delta > 0 ? Appearance::color(Paper::amber()) : Appearance::role(ColorRole::accent),
           Qt::AlignRight);
    column(kSizesWidth, sizesText(*change), ViewText::font(11), Appearance::role(ColorRole::muted),
           Qt::AlignRight);
    column(kStatusWidth, fromBytes(change->status), ViewText::font(10), Appearance::role(ColorRole::muted),
           Qt::AlignHCenter);

    // The name and path get what the columns left over, clamped at zero when they fill the row.
    const int width = std::max(0, right - inner.left());
    const QFontMetrics nameMetrics(nameFont());
    const QFontMetrics pathMetrics(pathFont());
    const int height = nameMetrics.height() + kLineSpacing + pathMetrics.height();
    // Centres the name-and-path block vertically within the padded area.
    const int top = inner.top() + (inner.height() - height) / 2;
    painter.setFont(nameFont());
    painter.setPen(Appearance::role(ColorRole::ink));
    painter.drawText(
        QRect(inner.left(), top, width, nameMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
        ViewText::elided(nameMetrics, fromBytes(PathText::name(change->path)), Qt::ElideRight, width));
    painter.setFont(pathFont());
    painter.setPen(Appearance::role(ColorRole::muted));
    painter.drawText(
        QRect(inner.left(), top + nameMetrics.height() + kLineSpacing, width, pathMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
        ViewText::elided(pathMetrics, fromBytes(change->path), Qt::ElideRight, width));

    // The divider spans the full row width, not the inset width, on rect.bottom(), the pixel
    // rowHeight reserved for it.
    painter.fillRect(QRectF(rect.left(), rect.bottom(), rect.width(), 1),
                     Appearance::role(ColorRole::border, 0.4));
}

} // namespace ambertrove
