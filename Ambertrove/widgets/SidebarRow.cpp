/*
 * Implements a sidebar row as a button that paints an optional symbol and an elided label over a
 * background chosen by SidebarRowStyle. The look comes from three inputs: the selected flag kept
 * in m_style, hover tracked through enter and leave events, and the pressed state. Size hints come
 * from the label width and a symbol square sized from the font's pixel size, grown by the style's
 * padding. A click counts only inside the rounded outline that is painted.
 */
#include "widgets/SidebarRow.hpp"

#include "widgets/Appearance.hpp"
#include "widgets/FocusRing.hpp"
#include "widgets/Icons.hpp"
#include "widgets/ViewText.hpp"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace ambertrove {

namespace {
constexpr int kSymbolGap = 6;
}

SidebarRow::SidebarRow(const QString& symbol, const QString& label, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol) {
    setAttribute(Qt::WA_Hover);
    // Reached by Tab only, so a click leaves no focus tint behind.
    setFocusPolicy(Qt::TabFocus);
    setFont(ViewText::font(11));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setLabel(label);
}

void SidebarRow::setSelected(bool selected) {
    // An unchanged value skips the repaint.
    if (m_style.selected == selected)
        return;
    m_style.selected = selected;
    update();
}

void SidebarRow::setLabel(const QString& label) {
    m_label = label;
    // The button's text has mnemonics removed, while m_label keeps the original; m_label is what
    // gets measured, painted and used as the accessible name.
    QAbstractButton::setText(ViewText::withoutMnemonic(label));
    setAccessibleName(label);
    updateGeometry();
    update();
}

void SidebarRow::setSymbol(const QString& symbol) {
    m_symbol = symbol;
    update();
}

SidebarRowStyle::Look SidebarRow::currentLook() const {
    // Selection is held in m_style itself; hover and press are passed in on each call.
    return m_style.look(m_hovered, isDown());
}

QSize SidebarRow::contentSizeHint() const {
    const QFontMetrics metrics(font());
    // The symbol side is the font's pixel size plus two, the same formula paintContent uses.
    const int side = font().pixelSize() + 2;
    int width = metrics.horizontalAdvance(m_label);
    if (!m_symbol.isEmpty())
        width += side + kSymbolGap;
    // The height is the taller of the text line and the symbol; with no symbol, only the text
    // counts.
    return {width, std::max(metrics.height(), m_symbol.isEmpty() ? 0 : side)};
}

QSize SidebarRow::sizeHint() const {
    return contentSizeHint().grownBy(SidebarRowStyle::padding());
}

QSize SidebarRow::minimumSizeHint() const {
    // The minimum width keeps the padding and one symbol-sized square, and lets the label elide.
    return {SidebarRowStyle::padding().left() + SidebarRowStyle::padding().right() + font().pixelSize() + 2,
            sizeHint().height()};
}

void SidebarRow::paintContent(QPainter& painter, const QRect& rect) {
    const QColor ink = Appearance::role(ColorRole::ink);
    int x = rect.left();
    if (!m_symbol.isEmpty()) {
        const int side = font().pixelSize() + 2;
        // Vertically centred, one pixel below the rect's centre.
        Icons::paint(painter, m_symbol, QRectF(x, rect.center().y() + 1 - side / 2.0, side, side), ink);
        x += side + kSymbolGap;
    }
    const QFontMetrics metrics(font());
    painter.setFont(font());
    painter.setPen(ink);
    const QRect textRect(x, rect.top(), rect.right() - x + 1, rect.height());
    // TextDontClip lets glyphs extend past the text rect; the label is already elided to that
    // width.
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                     ViewText::elided(metrics, m_label, Qt::ElideRight, textRect.width()));
}

void SidebarRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const SidebarRowStyle::Look look = currentLook();
    // The look's opacity applies to everything painted afterwards: background, content and focus
    // ring.
    painter.setOpacity(look.opacity);
    SidebarRowStyle::paintBackground(painter, QRectF(rect()), look);
    paintContent(painter, rect().marginsRemoved(SidebarRowStyle::padding()));
    // Inside the selected row's outline, on its tint.
    if (FocusRing::shown(*this))
        FocusRing::paint(painter, QRectF(rect()).adjusted(1, 1, -1, -1), SidebarRowStyle::kCornerRadius - 1);
}

void SidebarRow::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    // The base handler runs first, then the flag changes and the row repaints with the hover look.
    m_hovered = true;
    update();
}

void SidebarRow::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    update();
}

bool SidebarRow::hitButton(const QPoint& pos) const {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), SidebarRowStyle::kCornerRadius, SidebarRowStyle::kCornerRadius);
    // Adds half a pixel so the pixel's centre is tested; a pixel on the curved corner counts only
    // if its centre lies inside.
    return shape.contains(QPointF(pos) + QPointF(0.5, 0.5));
}

} // namespace ambertrove
