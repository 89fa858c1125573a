#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace ambertrove::WindowPlacement {

// A window of `preferred` size (its frame adds `frame`) made small enough for its frame to fit `available`,
// never below 1 × 1. The size is the content's, without the frame.
[[nodiscard]] QSize fitted(QSize preferred, QRect available, QMargins frame);

// The rectangle of a window of `size` centred over `owner`, moved inside `available` where it sticks out
// (a window larger than `available` keeps its top-left corner inside).
[[nodiscard]] QRect centredOver(QSize size, QRect owner, QRect available);

// Opens `window` over `owner`'s window: transient for it, so the window manager keeps it above and places
// it with the main window rather than at the screen's corner, and centred over it. Without an owner
// nothing changes.
void placeOver(QWidget& window, const QWidget* owner);

} // namespace ambertrove::WindowPlacement
