#pragma once

#include <QColor>
#include <QRectF>

class QPainter;
class QPainterPath;
class QWidget;

namespace ambertrove {

// The one way every control shows that it holds the keyboard: a ring in the theme's accent (colour()),
// two pixels wide, inside the given rectangle, with a band of the window's background just inside it. Against
// the window the ring stands out by itself; laid over a filled control (a primary button, a selected tab) the
// band sets it apart from the fill, whose colour may be close to the accent. Rounded like a button unless
// told otherwise. A control keeps `kRoom` pixels between its rectangle and its text, so the ring never
// covers it.
namespace FocusRing {

inline constexpr double kWidth = 2;
inline constexpr double kBand = 2;
inline constexpr int kRoom = 4;
inline constexpr double kDefaultRadius = 9;

// The ring's colour: the theme's accent, taken towards the ink where the accent alone stands out less
// than 4.5:1 from the window's background, so that on the tints of selected rows and buttons, a little
// closer to it, the ring still stands out 3:1.
[[nodiscard]] QColor colour();

// Strokes the ring and its band inside `rect`. A negative radius takes the default, never more than half
// the height.
void paint(QPainter& painter, const QRectF& rect, double radius = -1);

// The outline of a chart's mark, whose neighbours may have any colour: a line in the ink colour along the
// shape's edge, wider than a ring, with a band of the window's background on each side. The ink and
// the background lie at the two ends of the theme's lightness, so every colour stands apart from one of the
// two, which the accent alone does not promise against a chart's mid tones; and the line is wider than the
// thin ink outline a chart draws round its selected and hovered items. `kOutlineWidth` is the whole width,
// centred on the edge.
inline constexpr double kOutlineLine = 5;
inline constexpr double kOutlineWidth = kOutlineLine + 2 * kBand;
void paintOutline(QPainter& painter, const QPainterPath& shape);

// Whether a control draws its ring: whenever it has the focus, however it got it (the Tab key, a window
// opening on it, a program moving it), so that the keyboard's place is always seen.
[[nodiscard]] bool shown(const QWidget& widget);

} // namespace FocusRing

} // namespace ambertrove
