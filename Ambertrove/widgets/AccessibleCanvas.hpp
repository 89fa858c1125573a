#pragma once

#include "widgets/AccessibleItems.hpp"

#include <QAccessibleWidget>
#include <QHash>

namespace ambertrove {

// The interface of a widget that paints its items (see AccessibleItems): its children are the items, made
// when a reader first asks for one; after them the widgets laid on the surface the items are painted on
// (a scroll area's buttons and panels, shown ones only, top to bottom), then the canvas's own child
// widgets, if it has any. An element lives until the canvas's items change or the canvas goes, but only so
// many are kept: past kKeptElements the ones out of view are dropped (a reader walking a long list asks
// for every item), and past kMostElements the least recently asked for as well. The items on screen and
// the one with the keyboard keep their elements. Made by the factory installAccessibleCanvases() installs.
class AccessibleCanvas final : public QAccessibleWidget {
public:
    static constexpr int kKeptElements = 256;
    static constexpr int kMostElements = 4096;

    AccessibleCanvas(QWidget* widget, AccessibleItems* items);
    ~AccessibleCanvas() override;
    AccessibleCanvas(const AccessibleCanvas&) = delete;
    AccessibleCanvas& operator=(const AccessibleCanvas&) = delete;

    [[nodiscard]] int childCount() const override;
    [[nodiscard]] QAccessibleInterface* child(int index) const override;
    [[nodiscard]] int indexOfChild(const QAccessibleInterface* child) const override;
    [[nodiscard]] QAccessibleInterface* childAt(int x, int y) const override;
    [[nodiscard]] QAccessibleInterface* focusChild() const override;

    // The provider, or nothing once the canvas is being destroyed.
    [[nodiscard]] AccessibleItems* items() const { return m_items; }
    // How many item elements exist now (for tests of the on-demand making).
    [[nodiscard]] int madeItemCount() const { return int(m_made.size()); }
    // Deletes every item element made so far.
    void forgetItems();

private:
    friend class AccessibleItems;
    struct Made {
        QAccessible::Id id = 0;
        quint64 used = 0; // when it was last asked for
    };
    // The widgets after the items, in order.
    [[nodiscard]] QList<QWidget*> widgetChildren() const;
    // Drops elements once there are too many, never `keep`'s.
    void dropElements(int keep) const;

    AccessibleItems* m_items;
    mutable QHash<int, Made> m_made;
    mutable quint64 m_clock = 0;
    mutable int m_dropAt = kKeptElements;
};

} // namespace ambertrove
