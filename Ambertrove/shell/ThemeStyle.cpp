/*
 * Fusion is wrapped so that check boxes, push buttons, combo boxes, tool buttons and sliders are
 * drawn by Fusion with their focus states cleared, inside a rect shrunk by kRoom on each side, and
 * then get the FocusRing painted over their full rect when they hold the focus. sizeFromContents
 * grows those controls' hints by the same room, and subElementRect and subControlRect shrink check
 * box and slider geometry to match, so layout, painting and sub-rects agree. Header sort arrows
 * are flipped, check box frames are drawn again in a theme colour, and text areas get a frame as
 * wide as the ring.
 */
#include "shell/ThemeStyle.hpp"

#include "widgets/Appearance.hpp"
#include "widgets/FocusRing.hpp"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

namespace ambertrove {

namespace {

// What Fusion reads to draw its own focus marks, which the ring replaces.
constexpr QStyle::State kFocusStates = QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
// One value serves both the shrink in inside() and the growth in sizeFromContents(); if they
// differed, content would be squeezed or the ring would be cut off.
constexpr int kRoom = FocusRing::kRoom;
// Push buttons, check boxes, tool buttons and sliders pass kRadius + 1 instead.
constexpr double kRadius = 4;

// Shrinks by kRoom on every side: a 100×30 rect at (0,0) becomes one at (kRoom, kRoom) of size
// (100 − 2·kRoom)×(30 − 2·kRoom).
QRect inside(const QRect& rect) {
    return rect.adjusted(kRoom, kRoom, -kRoom, -kRoom);
}

// Whether a frame is a text area's, which shows its focus round the whole area.
bool isTextArea(const QWidget* widget) {
    // A null widget gives false, so style queries made without a widget keep Fusion's behaviour.
    return widget && (widget->inherits("QPlainTextEdit") || widget->inherits("QTextEdit"));
}

} // namespace

// QProxyStyle takes ownership of the Fusion style passed as its base.
ThemeStyle::ThemeStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void ThemeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const {
    if (element == PE_IndicatorHeaderArrow) {
        // When the cast fails, the element falls through to the plain Fusion call below.
        if (const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option)) {
            // The header view hands a descending sort over as "up" and Fusion draws that as an upward
            // arrow: largest first would show an ascending arrow. The arrow points the way the rows run.
            QStyleOptionHeader turned(*header);
            // SortNone is copied unchanged, so unsorted columns still show no arrow.
            if (header->sortIndicator == QStyleOptionHeader::SortUp)
                turned.sortIndicator = QStyleOptionHeader::SortDown;
            else if (header->sortIndicator == QStyleOptionHeader::SortDown)
                turned.sortIndicator = QStyleOptionHeader::SortUp;
            QProxyStyle::drawPrimitive(element, &turned, painter, widget);
            return;
        }
    }
    // Fusion's own focus frame is never drawn; the ring takes option->rect as it is, with no
    // inset.
    if (element == PE_FrameFocusRect) {
        // The current item of a list, and whatever else asks for a focus frame.
        FocusRing::paint(*painter, QRectF(option->rect), kRadius);
        return;
    }
    // Every other primitive is Fusion's alone; only the check box indicator gets a second frame on
    // top of Fusion's.
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (element != PE_IndicatorCheckBox)
        return;
    // save() and restore() keep the antialiasing, offset, pen and brush from leaking into the
    // caller's later painting.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    // Where Fusion draws its frame: half a pixel in, one pixel short on the right and at the bottom.
    painter->translate(0.5, 0.5);
    const bool enabled = option->state.testFlag(State_Enabled);
    // Enabled boxes take the muted role and disabled ones the border role.
    painter->setPen(QPen(Appearance::role(enabled ? ColorRole::muted : ColorRole::border), 1));
    painter->setBrush(Qt::NoBrush);
    // With the half-pixel offset, a 13-pixel indicator at x = 0 becomes a path from 0.5 to 12.5,
    // and the 1-pixel pen covers exactly pixels 0 to 12.
    painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    painter->restore();
}

void ThemeStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
    if (element == CE_CheckBox || element == CE_PushButton) {
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            QStyleOptionButton plain(*button);
            // Clearing both bits stops Fusion from drawing its faint highlight, whichever way the
            // focus arrived.
            plain.state &= ~kFocusStates;
            plain.rect = inside(button->rect);
            QProxyStyle::drawControl(element, &plain, painter, widget);
            // The focus test reads the original state, because plain has lost the bit, and the
            // ring goes round the unshrunk rect, in the room left round the content.
            if (button->state.testFlag(State_HasFocus))
                FocusRing::paint(*painter, QRectF(button->rect), kRadius + 1);
            return;
        }
    }
    // Without the same inset, the label would be laid out in the full rect and sit off-centre
    // against the shrunk box.
    if (element == CE_ComboBoxLabel) {
        // Inside the room, as the box itself (drawComplexControl()).
        if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option)) {
            QStyleOptionComboBox within(*combo);
            within.rect = inside(combo->rect);
            QProxyStyle::drawControl(element, &within, painter, widget);
            return;
        }
    }
    // Text areas are not shrunk; their room comes from the frame width in pixelMetric(), and the
    // ring is painted over Fusion's frame. Unfocused text areas take the plain Fusion path.
    if (element == CE_ShapedFrame && isTextArea(widget) && option->state.testFlag(State_HasFocus)) {
        QProxyStyle::drawControl(element, option, painter, widget);
        FocusRing::paint(*painter, QRectF(option->rect), kRadius);
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void ThemeStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                    QPainter* painter, const QWidget* widget) const {
    // Read from the original option, before the copies below clear the focus bits.
    const bool focused = option->state.testFlag(State_HasFocus);
    if (control == CC_ComboBox) {
        if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option)) {
            QStyleOptionComboBox plain(*combo);
            plain.state &= ~kFocusStates;
            plain.rect = inside(combo->rect);
            QProxyStyle::drawComplexControl(control, &plain, painter, widget);
            if (focused)
                FocusRing::paint(*painter, QRectF(combo->rect), kRadius);
            return;
        }
    }
    if (control == CC_ToolButton) {
        if (const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option)) {
            QStyleOptionToolButton plain(*tool);
            plain.state &= ~kFocusStates;
            plain.rect = inside(tool->rect);
            QProxyStyle::drawComplexControl(control, &plain, painter, widget);
            if (focused)
                FocusRing::paint(*painter, QRectF(tool->rect), kRadius + 1);
            return;
        }
    }
    // plain.rect stays full size here, since subControlRect() already insets it; shrinking it here
    // as well would inset the groove and handle twice.
    if (control == CC_Slider) {
        if (const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            // Its groove and handle are placed inside the room by subControlRect().
            QStyleOptionSlider plain(*slider);
            plain.state &= ~kFocusStates;
            QProxyStyle::drawComplexControl(control, &plain, painter, widget);
            if (focused)
                FocusRing::paint(*painter, QRectF(slider->rect), kRadius + 1);
            return;
        }
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

QRect ThemeStyle::subElementRect(SubElement element, const QStyleOption* option,
                                 const QWidget* widget) const {
    // All four check box rects are computed from the same inset rect, so the indicator, label,
    // focus and click areas line up with what drawControl() paints.
    switch (element) {
    case SE_CheckBoxIndicator:
    case SE_CheckBoxContents:
    case SE_CheckBoxFocusRect:
    case SE_CheckBoxClickRect:
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            QStyleOptionButton within(*button);
            within.rect = inside(button->rect);
            return QProxyStyle::subElementRect(element, &within, widget);
        }
        break;
    default:
        break;
    }
    return QProxyStyle::subElementRect(element, option, widget);
}

// Every slider sub-control is computed in the inset rect, so drawing and any geometry query
// through this style agree.
QRect ThemeStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                 SubControl subControl, const QWidget* widget) const {
    if (control == CC_Slider) {
        if (const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            QStyleOptionSlider within(*slider);
            within.rect = inside(slider->rect);
            return QProxyStyle::subControlRect(control, &within, subControl, widget);
        }
    }
    return QProxyStyle::subControlRect(control, option, subControl, widget);
}

QSize ThemeStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                   const QWidget* widget) const {
    // Fusion's hint comes first; the room is added on top of it.
    const QSize own = QProxyStyle::sizeFromContents(type, option, size, widget);
    switch (type) {
    case CT_CheckBox:
    case CT_PushButton:
    case CT_ComboBox:
    case CT_ToolButton:
    case CT_Slider:
        // A Fusion hint of 80×24 becomes (80 + 2·kRoom)×(24 + 2·kRoom), which inside() shrinks
        // back to exactly 80×24 when the control is drawn.
        return own.grownBy(QMargins(kRoom, kRoom, kRoom, kRoom));
    default:
        return own;
    }
}

// For a text area, every frame width query returns kRoom, whatever the option.
int ThemeStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    // A text area's frame is as wide as the ring, which its text would otherwise cover.
    if (metric == PM_DefaultFrameWidth && isTextArea(widget))
        return kRoom;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

} // namespace ambertrove
