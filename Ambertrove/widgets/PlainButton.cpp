/*
 * Builds a borderless button that shows either a centred symbol or one line of text. A non-empty
 * symbol wins in both sizing and painting, so a label set later is not drawn. The size hint leaves
 * FocusRing's room on every side. Painting takes the theme colour, faded when disabled or pressed,
 * then draws the focus ring and then the content.
 */
#include "widgets/PlainButton.hpp"

#include "widgets/AccessibleButton.hpp"
#include "widgets/Appearance.hpp"
#include "widgets/FocusRing.hpp"
#include "widgets/Icons.hpp"

#include <QPainter>

namespace ambertrove {

namespace {
// Room around a symbol so that it is easy to hit, and around the symbol or the text for the focus ring.
constexpr int kSymbolMargin = FocusRing::kRoom;
constexpr int kTextMargin = FocusRing::kRoom;
} // namespace

PlainButton::PlainButton(const QString& symbol, int symbolSize, ColorRole role, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_symbolSize(symbolSize)
    , m_role(role) {
    AccessibleButton::install();
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

PlainButton::PlainButton(const QString& text, const QFont& font, ColorRole role, QWidget* parent)
    : QAbstractButton(parent)
    , m_label(text)
    , m_font(font)
    , m_role(role) {
    AccessibleButton::install();
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Only the text button gets an accessible name here; setLabel keeps it in step with the shown
    // text.
    setAccessibleName(text);
}

void PlainButton::setLabel(const QString& text) {
    m_label = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void PlainButton::setUnderlined(bool underlined) {
    m_font.setUnderline(underlined);
    updateGeometry();
    update();
}

QSize PlainButton::sizeHint() const {
    if (!m_symbol.isEmpty())
        return {m_symbolSize + 2 * kSymbolMargin, m_symbolSize + 2 * kSymbolMargin};
    const QFontMetrics metrics(m_font);
    // A 16-pixel symbol would instead give a square of 16 + 2 × kSymbolMargin on each side.
    return {metrics.horizontalAdvance(m_label) + 2 + 2 * kTextMargin, metrics.height() + 2 * kTextMargin};
}

void PlainButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = Appearance::role(m_role, isEnabled() ? 1.0 : 0.5);
    // An enabled button's full opacity drops to 0.6 while it is held down.
    if (isDown())
        colour.setAlphaF(colour.alphaF() * 0.6f);
    if (FocusRing::shown(*this))
        FocusRing::paint(painter, QRectF(rect()), 5);
    if (!m_symbol.isEmpty()) {
        // A 16-pixel symbol in a button 28 pixels wide starts at x = 6.
        const QRectF box((width() - m_symbolSize) / 2.0, (height() - m_symbolSize) / 2.0, m_symbolSize,
                         m_symbolSize);
        Icons::paint(painter, m_symbol, box, colour);
        return;
    }
    painter.setFont(m_font);
    painter.setPen(colour);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_label);
}

} // namespace ambertrove
