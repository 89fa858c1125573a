#include "explore/BusyBadge.hpp"

#include "widgets/AccessibleItems.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/BusyIndicator.hpp"

#include <QPainter>

namespace ambertrove {

BusyBadge::BusyBadge(QWidget* parent)
    : QWidget(parent) {
    const int side = kIndicatorSize + 2 * kPadding;
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A reader finds it beside the view's items and hears why the view does not answer yet.
    setAccessibleFigureRole(this, QAccessible::ProgressBar);
    setAccessibleName(QStringLiteral("Updating"));
    auto* indicator = new BusyIndicator(kIndicatorSize, this);
    indicator->move(kPadding, kPadding);
}

void BusyBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Appearance::role(ColorRole::surface));
    const double radius = height() / 2.0;
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}

} // namespace ambertrove
