/*
 * Finds where the keyboard can go under a root: a depth-first search over visible, non-window
 * child widgets for the first one that both can take the focus now and shows items.
 */
#include "widgets/KeyboardLanding.hpp"

#include "widgets/AccessibleItems.hpp"

#include <QAbstractItemView>
#include <QWidget>

namespace ambertrove {

namespace {

// Parents before their children, siblings in the order they were made (the order of their layouts).
QWidget* findList(QWidget* widget) {
    // A widget that qualifies is returned before any of its children are searched.
    if (KeyboardLanding::canLand(widget) && KeyboardLanding::showsItems(widget))
        return widget;
    for (QObject* child : widget->children()) {
        auto* inner = qobject_cast<QWidget*>(child);
        // Hidden children and other windows are skipped with everything under them.
        if (!inner || inner->isWindow() || inner->isHidden())
            continue;
        if (QWidget* found = findList(inner))
            return found;
    }
    return nullptr;
}

} // namespace

QWidget* KeyboardLanding::firstList(QWidget* root) {
    return root ? findList(root) : nullptr;
}

bool KeyboardLanding::showsItems(const QWidget* widget) {
    return dynamic_cast<const AccessibleItems*>(widget) || qobject_cast<const QAbstractItemView*>(widget);
}

bool KeyboardLanding::canLand(const QWidget* widget) {
    return widget && widget->isVisible() && widget->isEnabled() && widget->focusPolicy() != Qt::NoFocus;
}

} // namespace ambertrove
