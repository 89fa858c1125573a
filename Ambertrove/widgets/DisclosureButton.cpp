/*
 * A checkable button painted by hand: a chevron pointing right, turned a quarter turn while
 * checked, followed by the title in the given font and colour role. The size hint and the painting
 * both keep FocusRing::kRoom clear on every side, so the ring drawn round the whole rectangle
 * while it has the focus never covers chevron or title.
 */
#include "widgets/DisclosureButton.hpp"

#include "widgets/Appearance.hpp"
#include "widgets/FocusRing.hpp"
#include "widgets/Icons.hpp"

#include <QPainter>

namespace ambertrove {

DisclosureButton::DisclosureButton(const QString& title, const QFont& font, ColorRole role, QWidget* parent)
    : QAbstractButton(parent)
    , m_font(font)
    , m_role(role) {
    setText(title);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(title);
}

QSize DisclosureButton::sizeHint() const {
    const QFontMetrics metrics(m_font);
    // Room round the chevron and the title for the focus ring.
    return {kChevron + kSpacing + metrics.horizontalAdvance(text()) + 2 + 2 * FocusRing::kRoom,
            std::max(kChevron, metrics.height()) + 2 * FocusRing::kRoom};
}

void DisclosureButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The role's colour takes 0.5 while disabled; pressing scales its alpha by a further 0.6.
    QColor colour = Appearance::role(m_role, isEnabled() ? 1.0 : 0.5);
    if (isDown())
        colour.setAlphaF(colour.alphaF() * 0.6f);
    const QRect content =
        rect().adjusted(FocusRing::kRoom, FocusRing::kRoom, -FocusRing::kRoom, -FocusRing::kRoom);
    const QRectF chevron(content.left(), (height() - kChevron) / 2.0, kChevron, kChevron);
    painter.save();
    // Drawing at the origin after moving it to the chevron's centre makes rotate(90) turn the
    // chevron about its own centre; save and restore keep the turn off the ring and title.
    painter.translate(chevron.center());
    if (isChecked())
        painter.rotate(90);
    Icons::paintFallback(painter, QStringLiteral("chevron.right"), chevron.translated(-chevron.center()),
                         colour);
    painter.restore();
    if (FocusRing::shown(*this))
        FocusRing::paint(painter, QRectF(rect()), 5);
    painter.setFont(m_font);
    painter.setPen(colour);
    painter.drawText(content.adjusted(kChevron + kSpacing, 0, 0, 0),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

} // namespace ambertrove
