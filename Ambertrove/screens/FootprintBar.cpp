/*
 * Draws a fixed-height bar in two rounded segments: the bundle's share of the total bytes on the
 * left in ink, and the rest, the support files, on the right in amber, with kGap between them. On
 * every paint, paintEvent asks segments for the two widths, so the bar follows the widget's width.
 * The constructor gives readers the same two figures as text.
 */
#include "screens/FootprintBar.hpp"

#include "model/Formatting.hpp"
#include "widgets/AccessibleItems.hpp"
#include "widgets/Appearance.hpp"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace ambertrove {

FootprintBar::FootprintBar(std::int64_t bundleBytes, std::int64_t totalBytes, QWidget* parent)
    : QWidget(parent)
    , m_bundle(bundleBytes)
    , m_total(totalBytes) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A reader gets the two figures the bar draws.
    setAccessibleFigureRole(this, QAccessible::Chart);
    setAccessibleName(QStringLiteral("Footprint"));
    // The support figure is total minus bundle, held at 0 when the bundle is larger than the
    // total.
    setAccessibleDescription(
        QStringLiteral("Bundle ") + QString::fromStdString(formattedBytes(bundleBytes)) +
        QStringLiteral(", Support files ") +
        QString::fromStdString(formattedBytes(std::max<std::int64_t>(totalBytes - bundleBytes, 0))));
}

std::pair<double, double> FootprintBar::segments(double width, std::int64_t bundleBytes,
                                                 std::int64_t totalBytes) {
    // The gap comes off the width first, and the bundle takes its share of what is left. Example:
    // a bundle of 1 out of 4 takes a quarter of the usable width, and the support segment takes
    // the rest. A total of 0 or less divides as 1, a negative bundle counts as 0, and a bundle
    // larger than the total fills the usable width and leaves the support segment at 0.
    const double usable = std::max(width - kGap, 0.0);
    const double share =
        double(std::max<std::int64_t>(bundleBytes, 0)) / double(std::max<std::int64_t>(totalBytes, 1));
    const double bundle = std::clamp(usable * share, 0.0, usable);
    return {bundle, std::max(width - bundle - kGap, 0.0)};
}

void FootprintBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto [bundle, support] = segments(width(), m_bundle, m_total);
    const auto bar = [&](double x, double w, const QColor& colour) {
        // An empty segment is skipped, so no rounded sliver is drawn.
        if (w <= 0)
            return;
        QPainterPath shape;
        shape.addRoundedRect(QRectF(x, 0, w, height()), 3, 3);
        painter.fillPath(shape, colour);
    };
    bar(0, bundle, Appearance::role(ColorRole::ink));
    // The support segment is aligned to the right edge, so the gap stays between the two segments.
    bar(width() - support, support, Appearance::color(Paper::amber()));
}

} // namespace ambertrove
