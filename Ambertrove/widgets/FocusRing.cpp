#include "widgets/FocusRing.hpp"

#include "widgets/Appearance.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>

namespace ambertrove {

void FocusRing::paint(QPainter& painter, const QRectF& rect, double radius) {
    const QRectF ring = rect.adjusted(kWidth / 2, kWidth / 2, -kWidth / 2, -kWidth / 2);
    if (ring.isEmpty())
        return;
    const double corner = std::min(radius < 0 ? kDefaultRadius : radius, ring.height() / 2);
    QPainterPath shape;
    shape.addRoundedRect(ring, corner, corner);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.strokePath(shape, QPen(Appearance::role(ColorRole::accent), kWidth));
    painter.restore();
}

bool FocusRing::shown(const QWidget& widget) {
    return widget.hasFocus() && widget.window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

} // namespace ambertrove
