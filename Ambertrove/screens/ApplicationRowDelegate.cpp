/*
 * Paints each row of the applications list and says how tall it is. The Application callback turns
 * a list row into the InstalledApplication it shows, or null, and Selected says whether that row
 * is the chosen one; the owning view supplies both. A row puts the icon at the left, centred
 * vertically, and the total size right-aligned at the right. The size is measured first, so the
 * two-line block of name and leftovers line gets whatever width is left between them. The
 * leftovers figure comes from ApplicationDetail::supportBytes, which sets both the line's wording
 * and its colour.
 */
#include "screens/ApplicationRowDelegate.hpp"

#include "applications/InstalledApplication.hpp"
#include "model/Formatting.hpp"
#include "screens/ApplicationDetail.hpp"
#include "screens/ApplicationIcon.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/SidebarRowStyle.hpp"
#include "widgets/ViewText.hpp"

#include <QFontMetrics>
#include <QPainter>

namespace ambertrove {

namespace {

// Horizontal gap between the icon and the text block.
constexpr int kSpacing = 9;
// Vertical gap between the name line and the leftovers line; rowHeight and paintRow both add it,
// so the painted block fits the measured height.
constexpr int kLineSpacing = 3;

QFont nameFont() {
    return ViewText::font(12, QFont::DemiBold);
}
QFont leftoversFont() {
    return ViewText::font(10);
}
// The desktop's fonts draw their digits at one width.
QFont sizeFont() {
    return ViewText::font(11, QFont::DemiBold);
}

} // namespace

ApplicationRowDelegate::ApplicationRowDelegate(RowListView* view, Application application, Selected selected)
    : RowDelegate(view)
    , m_application(std::move(application))
    , m_selected(std::move(selected)) {}

// An empty Selected callback makes every row report itself unselected.
bool ApplicationRowDelegate::rowSelected(const QModelIndex& index) const {
    return m_selected && m_selected(index.row());
}

// Only a count of one byte or more gets the "+" and the formatted size; zero, or anything below
// it, falls through to the bundle-only wording.
QString ApplicationRowDelegate::leftoversText(const InstalledApplication& app) {
    const std::int64_t leftovers = ApplicationDetail::supportBytes(app);
    if (leftovers >= 1)
        return QStringLiteral("+") + QString::fromStdString(formattedBytes(leftovers)) +
               QStringLiteral(" leftovers");
    return QStringLiteral("App bundle only");
}

// Index and width are ignored, so every row has the same height. For example, with a name font 16
// px high and a leftovers font 13 px high, the texts take 16 + 3 + 13 = 32, which beats the 28 px
// icon; the row is then top padding + 32 + bottom padding.
int ApplicationRowDelegate::rowHeight(const QModelIndex&, int) const {
    const int texts =
        QFontMetrics(nameFont()).height() + kLineSpacing + QFontMetrics(leftoversFont()).height();
    const QMargins padding = SidebarRowStyle::padding();
    return padding.top() + std::max(kIconSize, texts) + padding.bottom();
}

void ApplicationRowDelegate::paintRow(QPainter& painter, const QRect& rect, const QModelIndex& index,
                                      bool hovered) const {
    const InstalledApplication* app = m_application(index.row());
    // A row the callback cannot resolve paints nothing at all, not even its background.
    if (!app)
        return;
    const SidebarRowStyle style{m_selected(index.row())};
    SidebarRowStyle::paintBackground(painter, QRectF(rect), style.look(hovered, false));
    const QRect inner = rect.marginsRemoved(SidebarRowStyle::padding());

    // The icon box is kIconSize square at the inner left edge. Its top is placed so that its
    // centre sits one pixel below the inner centre: for 28 px, top = center.y + 1 - 14.
    ApplicationIcon::paint(
        painter, QRectF(inner.left(), inner.center().y() + 1 - kIconSize / 2.0, kIconSize, kIconSize),
        QString::fromStdString(app->path));

    // The size goes first because its measured width decides how much room the name and leftovers
    // lines get.
    const QString size = QString::fromStdString(formattedBytes(app->bytes()));
    const QFontMetrics sizeMetrics(sizeFont());
    const int sizeWidth = sizeMetrics.horizontalAdvance(size);
    painter.setFont(sizeFont());
    painter.setPen(Appearance::role(ColorRole::ink));
    // QRect::right() is the last pixel inside the rectangle, so right() + 1 - width makes the text
    // end flush with the inner edge.
    painter.drawText(QRect(inner.right() + 1 - sizeWidth, inner.top(), sizeWidth, inner.height()),
                     Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip, size);

    const int left = inner.left() + kIconSize + kSpacing;
    // The text runs from just past the icon to 2 px short of the size, clamped at zero. For
    // example, with inner left 10, inner right 249 and a size 40 px wide: left = 10 + 28 + 9 = 47,
    // so the width is 250 - 40 - 2 - 47 = 161.
    const int textWidth = std::max(0, inner.right() + 1 - sizeWidth - 2 - left);
    const QFontMetrics nameMetrics(nameFont());
    const QFontMetrics lineMetrics(leftoversFont());
    const int height = nameMetrics.height() + kLineSpacing + lineMetrics.height();
    // Centres the two-line block within the inner rectangle. When the block is taller than the
    // row, integer division of the negative difference shifts it upward.
    const int top = inner.top() + (inner.height() - height) / 2;
    painter.setFont(nameFont());
    painter.drawText(
        QRect(left, top, textWidth, nameMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
        ViewText::elided(nameMetrics, QString::fromStdString(app->name), Qt::ElideRight, textWidth));
    // This is the same one-byte threshold leftoversText uses, so the amber colour and the "+…
    // leftovers" wording always appear together.
    const bool leftovers = ApplicationDetail::supportBytes(*app) >= 1;
    painter.setFont(leftoversFont());
    painter.setPen(leftovers ? Appearance::color(Paper::amber()) : Appearance::role(ColorRole::muted));
    painter.drawText(QRect(left, top + nameMetrics.height() + kLineSpacing, textWidth, lineMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                     ViewText::elided(lineMetrics, leftoversText(*app), Qt::ElideRight, textWidth));
}

} // namespace ambertrove
