/*
 * A list widget that paints up to kMostVolumes volumes. Each row has the name on the left, "used /
 * total" on the right, and a usage bar below. setVolumes keeps only the first rows and ignores an
 * unchanged list. Only a change in count alters the fixed height and the accessible items.
 * accessibleItemRect uses the same row height and spacing as paintEvent, so each reader element
 * covers its painted row.
 */
#include "screens/VolumeList.hpp"

#include "model/Formatting.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/ViewText.hpp"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace ambertrove {

namespace {

// The gap between a row's text line and its bar.
constexpr int kSpacing = 7;
// The gap between one volume's bar and the next volume's text.
constexpr int kVolumeSpacing = 11;

QFont nameFont() {
    return ViewText::font(11, QFont::Medium);
}
QFont usageFont() {
    return ViewText::font(10);
}

QString bytes(std::int64_t value) {
    return QString::fromStdString(formattedBytes(value));
}

} // namespace

VolumeList::VolumeList(QWidget* parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

double VolumeList::barFraction(const VolumeInfo& volume) {
    const double fraction = volume.fraction();
    // Values above 1 are clamped to 1, and zero, negative and NaN values all give 0 (NaN > 0 is
    // false). So 1.3 gives 1 and -0.2 gives 0.
    return fraction > 0 ? std::min(fraction, 1.0) : 0.0;
}

void VolumeList::setVolumes(const std::vector<VolumeInfo>& volumes) {
    // Copies at most the first kMostVolumes entries; a shorter list is copied whole.
    std::vector<VolumeInfo> shown(volumes.begin(),
                                  volumes.begin() + std::ptrdiff_t(std::min(volumes.size(), kMostVolumes)));
    // An identical list causes no relayout and no repaint.
    if (shown == m_volumes)
        return;
    // Row contents can change without the count changing, and then only a repaint is needed.
    const bool resized = shown.size() != m_volumes.size();
    m_volumes = std::move(shown);
    if (resized) {
        accessibleItemsChanged();
        // The height is fixed to the hint, so the layout cannot stretch or squeeze the rows.
        setFixedHeight(sizeHint().height());
        updateGeometry();
    }
    update();
}

int VolumeList::volumeHeight() const {
    // A row is the taller of the two fonts' line heights, plus the 7px gap, plus the 5px bar.
    return std::max(QFontMetrics(nameFont()).height(), QFontMetrics(usageFont()).height()) + kSpacing +
           kBarHeight;
}

QSize VolumeList::sizeHint() const {
    const int count = int(m_volumes.size());
    // With three volumes and row height h the height is 3h + 22, with the spacing only between
    // rows; no volumes gives zero height.
    return {200, count == 0 ? 0 : count * volumeHeight() + (count - 1) * kVolumeSpacing};
}

QSize VolumeList::minimumSizeHint() const {
    // The width may shrink to nothing, while the height stays the full list's.
    return {0, sizeHint().height()};
}

QString VolumeList::accessibleItemText(int item) const {
    if (item < 0 || item >= int(m_volumes.size()))
        return {};
    const VolumeInfo& volume = m_volumes[std::size_t(item)];
    return QString::fromStdString(volume.name) + QStringLiteral(", ") + bytes(volume.used()) +
           QStringLiteral(" / ") + bytes(volume.total);
}

QRect VolumeList::accessibleItemRect(int item) const {
    if (item < 0 || item >= int(m_volumes.size()))
        return {};
    // Row i starts at i times (row height + 11), the same step paintEvent advances y by per
    // volume.
    return {0, item * (volumeHeight() + kVolumeSpacing), width(), volumeHeight()};
}

void VolumeList::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int line = std::max(QFontMetrics(nameFont()).height(), QFontMetrics(usageFont()).height());
    int y = 0;
    for (const VolumeInfo& volume : m_volumes) {
        const QString usage = bytes(volume.used()) + QStringLiteral(" / ") + bytes(volume.total);
        const QFontMetrics usageMetrics(usageFont());
        const int usageWidth = usageMetrics.horizontalAdvance(usage);
        painter.setFont(usageFont());
        painter.setPen(Appearance::role(ColorRole::muted));
        // Usage is drawn first, against the right edge, so the name gets whatever width is left.
        painter.drawText(QRect(width() - usageWidth, y, usageWidth, line), Qt::AlignRight | Qt::AlignVCenter,
                         usage);
        // The name keeps 8px clear of the usage text, never goes below zero width, and is elided
        // on the right.
        const int nameWidth = std::max(0, width() - usageWidth - 8);
        painter.setFont(nameFont());
        painter.setPen(Appearance::role(ColorRole::ink));
        painter.drawText(QRect(0, y, nameWidth, line), Qt::AlignLeft | Qt::AlignVCenter,
                         ViewText::elided(QFontMetrics(nameFont()), QString::fromStdString(volume.name),
                                          Qt::ElideRight, nameWidth));
        y += line + kSpacing;
        const QRectF bar(0, y, width(), kBarHeight);
        QPainterPath track;
        track.addRoundedRect(bar, kBarHeight / 2.0, kBarHeight / 2.0);
        painter.fillPath(track, Appearance::role(ColorRole::border));
        const double filled = bar.width() * barFraction(volume);
        // A zero fraction draws no filled shape at all, leaving only the track.
        if (filled > 0) {
            QPainterPath used;
            used.addRoundedRect(QRectF(0, y, filled, kBarHeight), kBarHeight / 2.0, kBarHeight / 2.0);
            painter.fillPath(used, Appearance::color(Paper::amber(), 0.8));
        }
        y += kBarHeight + kVolumeSpacing;
    }
}

} // namespace ambertrove
