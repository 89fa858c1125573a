#pragma once

#include "widgets/AccessibleItems.hpp"

#include <QAccessibleWidget>
#include <QHash>

namespace ambertrove {

// The interface of a widget that paints its items (see AccessibleItems): its children are the items, made
// when a reader first asks for one and kept until the canvas's items change or the canvas goes; after
// them come the canvas's child widgets, if it has any. Made by the factory installAccessibleCanvases()
// installs.
class AccessibleCanvas final : public QAccessibleWidget {
public:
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
    AccessibleItems* m_items;
    mutable QHash<int, QAccessible::Id> m_made;
};

} // namespace ambertrove
