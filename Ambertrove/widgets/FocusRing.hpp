#pragma once

#include <QRectF>

class QPainter;
class QWidget;

namespace ambertrove {

// The ring a painted item wears while the keyboard is on it: the accent colour, two pixels wide, inside
// the item's rectangle, rounded like a button unless told otherwise.
namespace FocusRing {

inline constexpr double kWidth = 2;
inline constexpr double kDefaultRadius = 9;

// Strokes the ring inside `rect`. A negative radius takes the default, never more than half the height.
void paint(QPainter& painter, const QRectF& rect, double radius = -1);

// Whether a control draws its ring: it has the focus and the keyboard moved it in its window, as Qt's own
// controls decide (the window gives its first control the focus when it opens, with no ring).
[[nodiscard]] bool shown(const QWidget& widget);

} // namespace FocusRing

} // namespace ambertrove
