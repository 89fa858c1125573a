#pragma once

#include <QRectF>

class QPainter;

namespace ambertrove {

// The ring a painted item wears while the keyboard is on it: the accent colour, two pixels wide, inside
// the item's rectangle, rounded like a button unless told otherwise.
namespace FocusRing {

inline constexpr double kWidth = 2;
inline constexpr double kDefaultRadius = 9;

// Strokes the ring inside `rect`. A negative radius takes the default, never more than half the height.
void paint(QPainter& painter, const QRectF& rect, double radius = -1);

} // namespace FocusRing

} // namespace ambertrove
