#include "widgets/FocusRing.hpp"

#include "widgets/Appearance.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>

namespace ambertrove {

namespace {

QPainterPath roundedInside(const QRectF& rect, double inset, double radius) {
    QPainterPath shape;
    const QRectF inner = rect.adjusted(inset, inset, -inset, -inset);
    if (inner.isEmpty())
        return shape;
    const double corner = std::max(0.0, std::min(radius - inset, inner.height() / 2));
    shape.addRoundedRect(inner, corner, corner);
    return shape;
}

} // namespace

void FocusRing::paint(QPainter& painter, const QRectF& rect, double radius) {
    if (rect.width() <= 2 * kWidth || rect.height() <= 2 * kWidth)
        return;
    const double corner = std::min(radius < 0 ? kDefaultRadius : radius, rect.height() / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(1.0);
    painter.setBrush(Qt::NoBrush);
    // The band first, then the ring over its outer edge, each stroked along its middle line.
    const QPainterPath band = roundedInside(rect, kWidth + kBand / 2, corner);
    if (!band.isEmpty())
        painter.strokePath(band, QPen(Appearance::role(ColorRole::background), kBand));
    painter.strokePath(roundedInside(rect, kWidth / 2, corner),
                       QPen(Appearance::role(ColorRole::accent), kWidth));
    painter.restore();
}

void FocusRing::paintOutline(QPainter& painter, const QPainterPath& shape) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(1.0);
    painter.setBrush(Qt::NoBrush);
    painter.strokePath(shape, QPen(Appearance::role(ColorRole::background), kOutlineWidth, Qt::SolidLine,
                                   Qt::RoundCap, Qt::RoundJoin));
    painter.strokePath(shape, QPen(Appearance::role(ColorRole::ink), kOutlineLine, Qt::SolidLine,
                                   Qt::RoundCap, Qt::RoundJoin));
    painter.restore();
}

bool FocusRing::shown(const QWidget& widget) {
    return widget.hasFocus();
}

} // namespace ambertrove
