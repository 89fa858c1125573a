/*
 * Draws and sizes one sidebar line: an optional symbol, a fixed gap, then the label shortened at
 * the right, all inset by room() on every side. setLabel and setHelp change what sizeHint,
 * minimumSizeHint and paintEvent read, and call updateGeometry so the layout asks again; hitButton
 * keeps presses off an inert line.
 */
#include "shell/SidebarLink.hpp"

#include "widgets/Appearance.hpp"
#include "widgets/FocusRing.hpp"
#include "widgets/Icons.hpp"
#include "widgets/ViewText.hpp"

#include <QFontMetrics>
#include <QPainter>

namespace ambertrove {

namespace {
constexpr int kSymbolGap = 5;

int symbolSide(const QFont& font) {
    // The symbol's square follows the font: a 12-pixel font gives a 14-pixel symbol.
    return font.pixelSize() + 2;
}
} // namespace

SidebarLink::SidebarLink(const QString& symbol, const QString& label, int pixelSize, ColorRole role,
                         QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_role(role) {
    setFont(ViewText::font(pixelSize));
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setLabel(label);
}

void SidebarLink::setLabel(const QString& label) {
    m_label = label;
    // The button's own text goes through ViewText::withoutMnemonic, while painting and the
    // accessible name use m_label as given.
    QAbstractButton::setText(ViewText::withoutMnemonic(label));
    setAccessibleName(label);
    updateGeometry();
    update();
}

void SidebarLink::setHelp(const QString& help) {
    // Any non-empty help makes the line inert, which drops room() to zero, so the size hint
    // shrinks and needs updateGeometry.
    m_inert = !help.isEmpty();
    setFocusPolicy(m_inert ? Qt::NoFocus : Qt::TabFocus);
    setCursor(m_inert ? Qt::ArrowCursor : Qt::PointingHandCursor);
    setToolTip(m_inert ? ViewText::plainToolTip(help) : QString());
    setAccessibleDescription(help);
    updateGeometry();
}

bool SidebarLink::hitButton(const QPoint& pos) const {
    return !m_inert && QAbstractButton::hitButton(pos);
}

int SidebarLink::room() const {
    // A link the keyboard reaches keeps room round its text for the focus ring; help text needs none.
    return m_inert ? 0 : FocusRing::kRoom;
}

QSize SidebarLink::sizeHint() const {
    const QFontMetrics metrics(font());
    const int side = m_symbol.isEmpty() ? 0 : symbolSide(font());
    const int gap = m_symbol.isEmpty() ? 0 : kSymbolGap;
    // With a 14-pixel symbol, the 5-pixel gap and an 80-pixel label, the width is 100 before
    // room() is added on both sides.
    return QSize(side + gap + metrics.horizontalAdvance(m_label) + 1, std::max(metrics.height(), side))
        .grownBy(QMargins(room(), room(), room(), room()));
}

QSize SidebarLink::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    const int side = m_symbol.isEmpty() ? 0 : symbolSide(font()) + kSymbolGap;
    // Wide enough for the symbol and an ellipsis, but never wider than the full hint, so a short
    // label keeps its own width.
    return {std::min(sizeHint().width(), 2 * room() + side + metrics.horizontalAdvance(QStringLiteral("…"))),
            sizeHint().height()};
}

void SidebarLink::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor color = Appearance::role(m_role);
    if (isDown())
        color.setAlphaF(color.alphaF() * 0.65f);
    const QRect content = rect().adjusted(room(), room(), -room(), -room());
    int x = content.left();
    if (!m_symbol.isEmpty()) {
        const int side = symbolSide(font());
        Icons::paint(painter, m_symbol,
                     QRectF(x, content.top() + content.height() / 2.0 + 0.5 - side / 2.0, side, side), color);
        x += side + kSymbolGap;
    }
    const QFontMetrics metrics(font());
    painter.setFont(font());
    painter.setPen(color);
    // Clamped at zero so that a line narrower than its symbol gets an empty text rectangle, not a
    // negative one.
    const QRect textRect(x, content.top(), std::max(0, content.right() + 1 - x), content.height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     ViewText::elided(metrics, m_label, Qt::ElideRight, textRect.width()));
    if (FocusRing::shown(*this))
        FocusRing::paint(painter, QRectF(rect()), 5);
}

} // namespace ambertrove
