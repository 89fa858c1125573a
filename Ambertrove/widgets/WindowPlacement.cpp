/*
 * Sizes and positions secondary windows. fitted shrinks a content size so that it and its frame
 * fit an area. centredOver centres a rectangle over another and moves it back inside the area.
 * placeOver makes a real window transient for its owner's top-level window, grows it to its
 * minimum size hint, then moves it to the place centredOver gives on the owner's screen.
 */
#include "widgets/WindowPlacement.hpp"

#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace ambertrove::WindowPlacement {

QSize fitted(QSize preferred, QRect available, QMargins frame) {
    const int width = available.width() - frame.left() - frame.right();
    const int height = available.height() - frame.top() - frame.bottom();
    return {std::max(1, std::min(preferred.width(), width)),
            std::max(1, std::min(preferred.height(), height))};
}

QRect centredOver(QSize size, QRect owner, QRect available) {
    QRect placed(QPoint(), size);
    placed.moveCenter(owner.center());
    // Without a valid area, for example when the owner has no screen, the centred rectangle is
    // left where it is.
    if (available.isValid()) {
        // Right and bottom are pulled in before left and top are pushed out, so a window 800 wide
        // in an area spanning 0 to 599 ends with its left edge at 0.
        placed.moveRight(std::min(placed.right(), available.right()));
        placed.moveBottom(std::min(placed.bottom(), available.bottom()));
        placed.moveLeft(std::max(placed.left(), available.left()));
        placed.moveTop(std::max(placed.top(), available.top()));
    }
    return placed;
}

void placeOver(QWidget& window, const QWidget* owner) {
    if (!owner)
        return;
    const QWidget* main = owner->window();
    // Both need their native windows for the window manager to learn the relation.
    (void)const_cast<QWidget*>(main)->winId();
    (void)window.winId();
    if (QWindow* handle = window.windowHandle())
        handle->setTransientParent(main->windowHandle());
    // The size it will show at: never below what its layout needs.
    window.resize(window.size().expandedTo(window.minimumSizeHint()));
    // The owner window's screen, not the window being placed, decides the area it is kept inside.
    const QScreen* screen = main->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    window.move(centredOver(window.size(), main->geometry(), available).topLeft());
}

} // namespace ambertrove::WindowPlacement
