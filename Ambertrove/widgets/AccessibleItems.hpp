#pragma once

#include <QAccessible>
#include <QKeySequence>
#include <QRect>
#include <QString>

#include <functional>

class QWidget;

namespace ambertrove {

class AccessibleCanvas;

// What a painted canvas tells a screen reader about the items it paints (rows, buttons inside rows, cards,
// cells, the marks of a chart). A QWidget subclass that paints its items itself inherits this beside QWidget;
// the accessibility factory finds it there and gives the widget an interface whose children are the items,
// each made only when a reader asks for it and forgotten when the canvas says its items changed or the
// canvas goes away. Items are numbered 0 .. accessibleItemCount() - 1 in reading order; the numbers only
// have to stay stable until the next accessibleItemsChanged().
class AccessibleItems {
public:
    AccessibleItems();
    virtual ~AccessibleItems();
    AccessibleItems(const AccessibleItems&) = delete;
    AccessibleItems& operator=(const AccessibleItems&) = delete;

    // The canvas's own role: a list, a table, a chart...
    [[nodiscard]] virtual QAccessible::Role accessibleCanvasRole() const;
    [[nodiscard]] virtual int accessibleItemCount() const = 0;
    // The item's label, as a reader speaks it.
    [[nodiscard]] virtual QString accessibleItemText(int item) const = 0;
    // The item's value: "Selected" on the chosen one of a set, else empty.
    [[nodiscard]] virtual QString accessibleItemValue(int item) const;
    // What a reader says after the label when asked for more (where the item lies), else empty.
    [[nodiscard]] virtual QString accessibleItemDescription(int item) const;
    // Button, Cell, ListItem, CheckBox, RadioButton, StaticText...
    [[nodiscard]] virtual QAccessible::Role accessibleItemRole(int item) const = 0;
    // The item's rectangle in the coordinates of accessibleItemSurface().
    [[nodiscard]] virtual QRect accessibleItemRect(int item) const = 0;
    // The widget whose coordinates the rectangles are in (a scroll area's viewport); the canvas by default.
    [[nodiscard]] virtual QWidget* accessibleItemSurface() const;
    // The item at `point` (surface coordinates), or -1. By default every item's rectangle is tried, so a
    // canvas of many items answers from its own layout instead.
    [[nodiscard]] virtual int accessibleItemAt(const QPoint& point) const;
    [[nodiscard]] virtual bool accessibleItemEnabled(int item) const;
    // Whether the item does something when pressed, and whether it has a context menu; a row of figures
    // that only reads has neither. Both by default.
    [[nodiscard]] virtual bool accessibleItemPressable(int item) const;
    [[nodiscard]] virtual bool accessibleItemHasMenu(int item) const;
    // The key that does what pressing the item does while the keyboard is on it (Return by default);
    // empty where no key does exactly that (Return opens a folder whose press only selects it).
    [[nodiscard]] virtual QKeySequence accessibleItemPressKey(int item) const;
    // Whether the item is the selected (or kept, or checked) one; by default when its value says so.
    [[nodiscard]] virtual bool accessibleItemSelected(int item) const;
    // The item the keyboard is on, or -1.
    [[nodiscard]] virtual int focusedAccessibleItem() const;
    // Does what a click on the item does; false when the item does nothing now.
    virtual bool pressAccessibleItem(int item) = 0;
    // Opens the item's context menu at the item; false when it has none. By default a keyboard context
    // menu event at the item's centre is sent to the surface, so the canvas's own menu code answers it.
    virtual bool showAccessibleItemMenu(int item);

    // Tells a reader that the keyboard moved to `item` (and, for a selection, that it is now selected).
    void announceAccessibleFocus(int item);
    void announceAccessibleSelection(int item);
    // Forgets every element made so far: the items were replaced, reordered or renumbered.
    void accessibleItemsChanged();
    // Tells a reader that the label or value of `item` changed.
    void accessibleItemChanged(int item);

    // The widget these items are painted in (this object as a QWidget).
    [[nodiscard]] QWidget* accessibleCanvasWidget() const;

    // Hears every announcement as it is made, whether or not a reader listens (for tests: without an
    // accessibility bus Qt drops the events). An empty function stops it.
    using AnnouncementObserver = std::function<void(QWidget* canvas, QAccessible::Event event, int item)>;
    static void observeAnnouncements(AnnouncementObserver observer);

private:
    friend class AccessibleCanvas;
    // Whether an announcement is heard by anyone.
    [[nodiscard]] static bool announcing();
    void announce(QAccessible::Event event, int item);

    AccessibleCanvas* m_interface = nullptr;
};

// Installs the factory that gives every AccessibleItems widget its interface, and the watch that tells a
// reader which item the keyboard is on whenever such a widget takes the focus (by Tab, a click or a
// closing menu). The same factory gives the application an element whose children are also the popup menus
// open on their own (a context menu is thus in the tree a reader walks), gives a combo box an element named
// by its label rather than by its choice (AccessibleComboBox), and a watch gives a widget whose
// tooltip is rich text the plain text of it as its description. Called once from the application's start;
// further calls do nothing. The first canvas made calls it too.
void installAccessibleCanvases();

// Gives a widget that paints one figure (a bar, a chart) the role a reader announces it by, in place of a
// plain area; the reader gets the widget's accessible name and description. Called before a reader first
// asks for the widget (in its constructor).
void setAccessibleFigureRole(QWidget* widget, QAccessible::Role role);

} // namespace ambertrove
