/*
 * A fixed-size capsule button with a trash icon and a white label. sizeHint and paintEvent use the
 * same paddings, gap and symbolSide, so the painted icon and text fit the hinted size.
 */
#include "screens/UninstallButton.hpp"

#include "widgets/FocusRing.hpp"
#include "widgets/Icons.hpp"
#include "widgets/ViewText.hpp"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace ambertrove {

namespace {

constexpr int kHorizontalPadding = 13;
constexpr int kVerticalPadding = 10;
constexpr int kSymbolGap = 6;

QFont labelFont() {
    return ViewText::font(11, QFont::DemiBold);
}

int symbolSide() {
    // The icon side follows the label font's pixel size, plus one.
    return labelFont().pixelSize() + 1;
}

} // namespace

UninstallButton::UninstallButton(QWidget* parent)
    : QAbstractButton(parent) {
    setText(QStringLiteral("Uninstall Completely"));
    setAccessibleName(text());
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor UninstallButton::fill() {
    return QColor::fromRgbF(0.70f, 0.27f, 0.22f);
}

QSize UninstallButton::sizeHint() const {
    const QFontMetrics metrics(labelFont());
    // Width is 13px padding on each side, plus the icon, plus a 6px gap, plus the text's advance.
    // Height is 10px padding above and below the font height.
    return {2 * kHorizontalPadding + symbolSide() + kSymbolGap + metrics.horizontalAdvance(text()),
            2 * kVerticalPadding + metrics.height()};
}

void UninstallButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Disabled is tested first, so a disabled button shows 0.38 even while down. Otherwise 0.7
    // while pressed, else opaque.
    painter.setOpacity(!isEnabled() ? 0.38 : isDown() ? 0.7 : 1.0);
    QPainterPath capsule;
    const QRectF bounds(rect());
    // A radius of half the height makes the ends fully round whatever height the layout gives.
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    painter.fillPath(capsule, fill());
    const int side = symbolSide();
    Icons::paint(painter, QStringLiteral("trash.fill"),
                 QRectF(kHorizontalPadding, (height() - side) / 2.0, side, side), Qt::white);
    painter.setFont(labelFont());
    painter.setPen(Qt::white);
    // The text box starts after the padding, icon and gap, and runs to the widget's right edge,
    // centred vertically.
    painter.drawText(rect().adjusted(kHorizontalPadding + side + kSymbolGap, 0, 0, 0),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
    if (FocusRing::shown(*this))
        FocusRing::paint(painter, bounds, bounds.height() / 2);
}

} // namespace ambertrove
