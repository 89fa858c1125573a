/*
 * Draws one line that describes a search location: a symbol, a bold display name, the path in a
 * muted colour shortened in the middle, and an optional badge for saved scans. setPath and
 * setSaved return early on an equal value; otherwise they store it and call changed, which
 * refreshes the tooltip, accessible name, size hint and painting. sizeHint and paintEvent use the
 * same fonts and spacing constants, so the preferred width fits everything unshortened. When the
 * view is narrower, painting places the badge first, then the name, and gives what is left to the
 * path.
 */
#include "widgets/SearchLocationView.hpp"

#include "base/PlatformWords.hpp"
#include "controller/ReadablePath.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/Icons.hpp"
#include "widgets/ViewText.hpp"

#include <QDir>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace ambertrove {

namespace {

constexpr int kSpacing = 8;
constexpr int kSymbol = 14;
// Treated like "/" as the whole computer, and drawn with the drive symbol instead of the folder.
const QString kDataVolume = QStringLiteral("/System/Volumes/Data");
const QString kBadge = QStringLiteral("Saved scan");

QFont baseFont() {
    return ViewText::font(11);
}
QFont nameFont() {
    return ViewText::font(11, QFont::DemiBold);
}
QFont badgeFont() {
    return ViewText::font(9, QFont::Medium);
}
QSize badgeSize() {
    const QFontMetrics metrics(badgeFont());
    // The badge capsule is the text width plus 7 pixels on each side, and the text height plus 3
    // above and below.
    return {metrics.horizontalAdvance(kBadge) + 14, metrics.height() + 6};
}

} // namespace

SearchLocationView::SearchLocationView(const QString& path, bool saved, QWidget* parent)
    : QWidget(parent), m_path(path), m_saved(saved) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(baseFont());
    // Run here as well, so a view built with a path already has its tooltip and accessible name
    // without a setter call.
    changed();
}

void SearchLocationView::setPath(const QString& path) {
    if (m_path == path)
        return;
    m_path = path;
    changed();
}

void SearchLocationView::setSaved(bool saved) {
    if (m_saved == saved)
        return;
    m_saved = saved;
    changed();
}

void SearchLocationView::changed() {
    setToolTip(ViewText::plainToolTip(m_path));
    setAccessibleName(QStringLiteral("Search location: ") + m_path +
                      (m_saved ? QStringLiteral(", saved scan") : QString()));
    // updateGeometry is needed because the width hint depends on the name, the path and the badge.
    updateGeometry();
    update();
}

QString SearchLocationView::displayName(const QString& path, const QString& home) {
    // Checked before trimming, so these exact strings win over the last-component rule.
    if (path == kDataVolume || path == QLatin1String("/"))
        return QString::fromUtf8(PlatformWords::kEntireComputer);
    if (path == home)
        return QStringLiteral("Home");
    // The last component of the path taken as a folder: trailing slashes do not count.
    QString trimmed = path;
    // Example: "/Users/a/Docs//" becomes "/Users/a/Docs" and shows "Docs"; "///" stops at "/"
    // because size 1 ends the loop, and the next check returns "/".
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    if (trimmed == QLatin1String("/"))
        return trimmed;
    // A path with no slash gives lastIndexOf -1, so mid(0) returns it whole.
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

QString SearchLocationView::name() const {
    return displayName(m_path, QDir::homePath());
}

QString SearchLocationView::symbolFor(const QString& path) {
    return path == kDataVolume ? QStringLiteral("internaldrive") : QStringLiteral("folder");
}

QString SearchLocationView::shownPath() const {
    return readablePath(m_path);
}

QSize SearchLocationView::sizeHint() const {
    const int name = QFontMetrics(nameFont()).horizontalAdvance(this->name());
    const int path = QFontMetrics(baseFont()).horizontalAdvance(shownPath());
    // Symbol, gap, name, gap, path and a trailing gap. For a saved scan, that trailing gap plus
    // one more equals the two gaps paintEvent leaves before the badge.
    int width = kSymbol + kSpacing + name + kSpacing + path + kSpacing;
    if (m_saved)
        width += kSpacing + badgeSize().width();
    // The tallest of the text line, the symbol and, when saved, the badge.
    const int height = std::max({QFontMetrics(baseFont()).height(), kSymbol, m_saved ? badgeSize().height() : 0});
    return {width, height};
}

QSize SearchLocationView::minimumSizeHint() const {
    int width = kSymbol + kSpacing;
    // The minimum keeps the symbol and the badge whole, and lets the name and path shrink to
    // nothing.
    if (m_saved)
        width += 2 * kSpacing + badgeSize().width();
    return {width, sizeHint().height()};
}

void SearchLocationView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int mid = height() / 2;
    int x = 0;
    Icons::paint(painter, symbolFor(m_path), QRectF(x, mid - kSymbol / 2.0, kSymbol, kSymbol),
                 Appearance::role(ColorRole::accent));
    x += kSymbol + kSpacing;

    int right = width();
    if (m_saved) {
        const QSize badge = badgeSize();
        // Right-aligned and vertically centred; a corner radius of half the height makes both ends
        // round.
        const QRect capsule(width() - badge.width(), mid - badge.height() / 2, badge.width(), badge.height());
        QPainterPath shape;
        shape.addRoundedRect(QRectF(capsule), badge.height() / 2.0, badge.height() / 2.0);
        painter.fillPath(shape, Appearance::role(ColorRole::border, 0.45));
        painter.setFont(badgeFont());
        painter.setPen(Appearance::role(ColorRole::ink));
        painter.drawText(capsule, Qt::AlignCenter, kBadge);
        // The name and path must end two gaps before the badge.
        right = capsule.left() - 2 * kSpacing;
    }

    // The name keeps its width before the path does; the path is shortened in the middle.
    const QFontMetrics nameMetrics(nameFont());
    // The name gets its full width when it fits, otherwise all the space up to right; if the
    // symbol already reaches past right, the width is clamped to 0.
    const int nameWidth = std::min(nameMetrics.horizontalAdvance(name()), std::max(0, right - x));
    painter.setFont(nameFont());
    painter.setPen(Appearance::role(ColorRole::ink));
    painter.drawText(QRect(x, 0, nameWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     ViewText::elided(nameMetrics, name(), Qt::ElideRight, nameWidth));
    x += nameWidth + kSpacing;
    // The path is drawn only if room remains after the name and its gap.
    if (right - x > 0) {
        const QFontMetrics pathMetrics(baseFont());
        painter.setFont(baseFont());
        painter.setPen(Appearance::role(ColorRole::muted));
        painter.drawText(QRect(x, 0, right - x, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         ViewText::elided(pathMetrics, shownPath(), Qt::ElideMiddle, right - x));
    }
}

} // namespace ambertrove
