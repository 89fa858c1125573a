/*
 * Draws a faint full ring with a 100-degree arc over it. A looping 0 to 360 animation of 900 ms
 * moves the arc's start angle and repaints on each value. Showing the widget starts the loop
 * unless motion is reduced, and hiding it stops the loop, so a hidden indicator does no animation
 * work.
 */
#include "widgets/BusyIndicator.hpp"

#include "widgets/Appearance.hpp"

#include <QPainter>
#include <QVariantAnimation>

namespace ambertrove {

BusyIndicator::BusyIndicator(int size, QWidget* parent)
    : QWidget(parent) {
    setFixedSize(size, size);
    m_turn = new QVariantAnimation(this);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(900);
    // A loop count of -1 repeats until stop() is called.
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_angle = value.toDouble();
        update();
    });
}

bool BusyIndicator::isTurning() const {
    return m_turn->state() == QAbstractAnimation::Running;
}

void BusyIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!Appearance::reducedMotion())
        m_turn->start();
}

void BusyIndicator::hideEvent(QHideEvent* event) {
    m_turn->stop();
    QWidget::hideEvent(event);
}

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double pen = std::max(1.5, width() / 8.0);
    // Insetting by half the pen keeps the stroke inside the widget; for example, size 14 gives a
    // pen of max(1.5, 1.75) = 1.75.
    const QRectF box = QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    painter.setPen(QPen(Appearance::role(ColorRole::muted, 0.25), pen));
    painter.drawEllipse(box);
    painter.setPen(QPen(Appearance::role(ColorRole::muted), pen, Qt::SolidLine, Qt::RoundCap));
    // Qt arc angles are sixteenths of a degree counterclockwise from three o'clock, so 90 - angle
    // starts the arc at twelve o'clock and moves it clockwise as the angle grows.
    painter.drawArc(box, int((90 - m_angle) * 16), 100 * 16);
}

} // namespace ambertrove
