/*
 * Implements a push button whose size, label painting and colours come from a TroveButtonStyle,
 * with a hover fade driven by a QVariantAnimation. Hover moves m_hover between 0 and 1: each
 * animation step stores the value and repaints, and finished emits hoverSettled. With reduced
 * motion the value jumps straight to its target and hoverSettled is emitted at once. Each paint
 * combines the enabled state, m_hover and the pressed state into the current look.
 */
#include "widgets/TroveButton.hpp"

#include "widgets/AccessibleButton.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/FocusRing.hpp"
#include "widgets/ViewText.hpp"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>

namespace ambertrove {

TroveButton::TroveButton(const QString& label, TroveButtonStyle style, QWidget* parent)
    : TroveButton(style, QString(), label, parent) {}

TroveButton::TroveButton(TroveButtonStyle style, const QString& symbol, const QString& label, QWidget* parent)
    : QPushButton(parent)
    , m_symbol(symbol)
    , m_style(style) {
    AccessibleButton::install();
    // Not auto-default, so focus does not make it the dialog's default button.
    setAutoDefault(false);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::ArrowCursor);
    // Set again in setButtonStyle when the style changes.
    setFont(m_style.font());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(TroveButtonStyle::kHoverMilliseconds);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_hover = value.toDouble();
        update();
    });
    connect(m_animation, &QVariantAnimation::finished, this, &TroveButton::hoverSettled);
    setLabel(label);
}

void TroveButton::setLabel(const QString& label) {
    m_label = label;
    // The button's own text keeps "&" doubled so that Qt makes no shortcut of it.
    QPushButton::setText(ViewText::withoutMnemonic(label));
    setAccessibleName(label);
    updateGeometry();
    update();
}

void TroveButton::setSymbol(const QString& symbol) {
    m_symbol = symbol;
    updateGeometry();
    update();
}

void TroveButton::setButtonStyle(TroveButtonStyle style) {
    m_style = style;
    setFont(m_style.font());
    updateGeometry();
    update();
}

TroveButtonStyle::Look TroveButton::currentLook() const {
    return m_style.look(isEnabled(), m_hover, isDown());
}

QSize TroveButton::sizeHint() const {
    return m_style.sizeFor(m_symbol, m_label);
}

QSize TroveButton::minimumSizeHint() const {
    const QSize full = sizeHint();
    // The minimum is the style's minimum width for the symbol, capped so it never exceeds the full
    // hint.
    return {std::min(full.width(), m_style.minimumWidthFor(m_symbol)), full.height()};
}

void TroveButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const TroveButtonStyle::Look look = currentLook();
    painter.setOpacity(look.opacity);
    TroveButtonStyle::paintBackground(painter, QRectF(rect()), look);

    // Inside the button's outline, on its fill.
    if (FocusRing::shown(*this))
        FocusRing::paint(painter, QRectF(rect()).adjusted(1, 1, -1, -1), TroveButtonStyle::kCornerRadius - 1);

    // The label, centred; when the button is narrower than it, the text is shortened at its end.
    m_style.paintLabel(painter, rect(), m_symbol, m_label, look.text);
}

void TroveButton::enterEvent(QEnterEvent* event) {
    QPushButton::enterEvent(event);
    setHovered(true);
}

void TroveButton::leaveEvent(QEvent* event) {
    QPushButton::leaveEvent(event);
    setHovered(false);
}

bool TroveButton::hitButton(const QPoint& pos) const {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), TroveButtonStyle::kCornerRadius, TroveButtonStyle::kCornerRadius);
    // Tests the pixel's centre against the rounded outline, so the clipped corners do not react to
    // clicks.
    return shape.contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void TroveButton::setHovered(bool hovered) {
    // A repeated enter or leave does nothing, so a running fade is not restarted.
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    const double target = hovered ? 1.0 : 0.0;
    // Stopping first and starting from the current m_hover lets a reversed fade continue from
    // where it was, with no jump.
    m_animation->stop();
    // Reduced motion skips the animation, so hoverSettled is emitted here instead of by finished.
    if (Appearance::reducedMotion()) {
        m_hover = target;
        update();
        emit hoverSettled();
        return;
    }
    m_animation->setStartValue(m_hover);
    m_animation->setEndValue(target);
    m_animation->start();
}

} // namespace ambertrove
