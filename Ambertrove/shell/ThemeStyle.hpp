#pragma once

#include <QProxyStyle>

namespace ambertrove {

// Fusion, with check box frames that stand out from the window in both appearances, the theme's focus
// ring on Qt's own controls, and header arrows that point the way the rows run.
//
// Fusion outlines a check box with the window colour darkened: faint on the light window, and on the dark
// one nearly the window itself. The frame is drawn again in the theme's muted colour.
//
// Fusion marks the focus with a faint highlight, and only once a key has moved the focus in the window. Check
// boxes, push and tool buttons, combo boxes, sliders, text areas and the current item of a list wear the
// ring every painted control wears instead, whenever they hold the focus; check boxes, push buttons, combo
// boxes, tool buttons and sliders keep room round their content for it, so that it lies on the window.
//
// A header's sort arrow points the way the rows are ordered: down for a descending sort (largest first), up
// for an ascending one.
class ThemeStyle final : public QProxyStyle {
    Q_OBJECT

public:
    ThemeStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    [[nodiscard]] QRect subElementRect(SubElement element, const QStyleOption* option,
                                       const QWidget* widget = nullptr) const override;
    [[nodiscard]] QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                       SubControl subControl, const QWidget* widget = nullptr) const override;
    [[nodiscard]] QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                         const QWidget* widget = nullptr) const override;
    [[nodiscard]] int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                                  const QWidget* widget = nullptr) const override;
};

} // namespace ambertrove
