/*
 * Paints the focus ring, its background band and the thicker chart outline, always with
 * antialiasing and full opacity inside a save and restore so the caller's painter state is kept.
 * The ring's colour is the first mix from accent towards ink that reaches 4.5:1 contrast with the
 * background, measured by relative luminance.
 */
#include "widgets/FocusRing.hpp"

#include "widgets/Appearance.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace ambertrove {

namespace {

QPainterPath roundedInside(const QRectF& rect, double inset, double radius) {
    QPainterPath shape;
    const QRectF inner = rect.adjusted(inset, inset, -inset, -inset);
    if (inner.isEmpty())
        return shape;
    // The radius shrinks by the inset so the inner curve runs parallel to the outer, never below
    // zero nor past half the inner height.
    const double corner = std::max(0.0, std::min(radius - inset, inner.height() / 2));
    shape.addRoundedRect(inner, corner, corner);
    return shape;
}

double luminance(const QColor& colour) {
    const auto linear = [](double v) {
        // sRGB components turned linear before weighting, as relative luminance needs.
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    // The ratio runs from 1 for equal colours to 21 for black against white: 1.05 / 0.05.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor mixed(const QColor& from, const QColor& to, double amount) {
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * amount),
                            float(from.greenF() + (to.greenF() - from.greenF()) * amount),
                            float(from.blueF() + (to.blueF() - from.blueF()) * amount));
}

} // namespace

QColor FocusRing::colour() {
    constexpr double kLeast = 4.5;
    const QColor accent = Appearance::role(ColorRole::accent);
    const QColor background = Appearance::role(ColorRole::background);
    const QColor ink = Appearance::role(ColorRole::ink);
    // Mixes of 0, 10, … 100 percent; step 10 is the ink itself, and the ink is also the answer
    // when even it falls short.
    for (int step = 0; step <= 10; ++step) {
        const QColor candidate = mixed(accent, ink, step / 10.0);
        if (contrast(candidate, background) >= kLeast)
            return candidate;
    }
    return ink;
}

void FocusRing::paint(QPainter& painter, const QRectF& rect, double radius) {
    // Too small for the ring: a rectangle 4 pixels wide or less draws nothing.
    if (rect.width() <= 2 * kWidth || rect.height() <= 2 * kWidth)
        return;
    // A 14-pixel-high rectangle with the default radius gets min(9, 7) = 7.
    const double corner = std::min(radius < 0 ? kDefaultRadius : radius, rect.height() / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(1.0);
    painter.setBrush(Qt::NoBrush);
    // The band first, then the ring over its outer edge, each stroked along its middle line.
    const QPainterPath band = roundedInside(rect, kWidth + kBand / 2, corner);
    if (!band.isEmpty())
        painter.strokePath(band, QPen(Appearance::role(ColorRole::background), kBand));
    painter.strokePath(roundedInside(rect, kWidth / 2, corner), QPen(colour(), kWidth));
    painter.restore();
}

void FocusRing::paintOutline(QPainter& painter, const QPainterPath& shape) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(1.0);
    painter.setBrush(Qt::NoBrush);
    // The 9-pixel background stroke under the 5-pixel ink one leaves 2 pixels of background on
    // each side.
    painter.strokePath(shape, QPen(Appearance::role(ColorRole::background), kOutlineWidth, Qt::SolidLine,
                                   Qt::RoundCap, Qt::RoundJoin));
    painter.strokePath(shape, QPen(Appearance::role(ColorRole::ink), kOutlineLine, Qt::SolidLine,
                                   Qt::RoundCap, Qt::RoundJoin));
    painter.restore();
}

bool FocusRing::shown(const QWidget& widget) {
    return widget.hasFocus();
}

} // namespace ambertrove
