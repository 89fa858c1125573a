/*
 * A one-line label that stores its full text and derives the shortened form from the current width
 * at each paint and tooltip request, so it keeps no elided copy that could go stale after a
 * resize. Geometry is recomputed when the text or font changes, since both set the preferred
 * width.
 */
#include "widgets/ElidedLabel.hpp"

#include "widgets/Appearance.hpp"
#include "widgets/ViewText.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace ambertrove {

ElidedLabel::ElidedLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent)
    : QWidget(parent), m_mode(mode) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setText(text);
}

void ElidedLabel::setText(const QString& text) {
    // Equal text skips the relayout and repaint.
    if (m_text == text)
        return;
    m_text = text;
    setAccessibleName(text);
    // The size hint follows the text, so the layout must ask again.
    updateGeometry();
    update();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode) {
    m_mode = mode;
    update();
}

void ElidedLabel::setColor(const QColor& color) {
    m_color = color;
    update();
}

void ElidedLabel::setAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    update();
}

QString ElidedLabel::shownText() const {
    return ViewText::elided(fontMetrics(), m_text, m_mode, width());
}

QSize ElidedLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(m_text) + 1, fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    // The least it shrinks to is the width of "…" alone, or the whole text's when that is
    // narrower.
    return {std::min(sizeHint().width(), fontMetrics().horizontalAdvance(QStringLiteral("…"))), sizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(m_color.isValid() ? m_color : Appearance::role(ColorRole::ink));
    painter.drawText(rect(), int(m_alignment) | Qt::TextDontClip, shownText());
}

bool ElidedLabel::event(QEvent* event) {
    // Returning true even when the text fits, after hiding any tooltip already up, keeps the base
    // class from handling the event.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (shownText() != m_text)
            QToolTip::showText(help->globalPos(), ViewText::plainToolTip(m_text), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void ElidedLabel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A new font changes both the preferred size and where the text is cut.
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        update();
    }
}

} // namespace ambertrove
