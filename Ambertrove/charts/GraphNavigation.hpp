#pragma once

#include "charts/GraphScene.hpp"

#include <QRectF>

#include <cstddef>
#include <unordered_map>
#include <vector>

namespace ambertrove {

// The items a chart draws as a tree, for the keyboard and the screen reader: one item per node of the
// scene (a node drawn with several marks, as the mind map's line and dot, is one item), numbered in the
// order their first mark is drawn, so parents come before their children. Each item knows the nearest
// drawn item above it and its children in drawing order. Made from a finished scene when first needed,
// in one pass over its marks; it holds indexes only and lives as long as the scene it was made from.
//
// The keys read the same in every chart style: Left and Right step to the previous and next sibling (the
// scene's order: largest first), Down goes into a folder's first child, Up out to its parent, Home and
// End to the first and last sibling.
class GraphNavigation {
public:
    explicit GraphNavigation(const GraphScene& scene);

    [[nodiscard]] int count() const { return int(m_items.size()); }
    [[nodiscard]] NodeIndex node(int item) const { return m_items[std::size_t(item)].node; }
    // The item of a node the scene draws, or -1.
    [[nodiscard]] int itemOf(NodeIndex node) const;
    // The nearest drawn item above, or -1 (the root, or a treemap's top tiles, which have no drawn root).
    [[nodiscard]] int parent(int item) const { return m_items[std::size_t(item)].parent; }
    [[nodiscard]] const std::vector<int>& children(int item) const {
        return m_items[std::size_t(item)].children;
    }
    // The chart's root folder when the style draws it, else -1.
    [[nodiscard]] int root() const { return m_root; }
    // The items without a drawn parent, in drawing order.
    [[nodiscard]] const std::vector<int>& tops() const { return m_tops; }
    // Where the keyboard starts: the first drawn child of the chart's root (the largest item).
    [[nodiscard]] int first() const;
    // The sibling `step` places away, or -1 past either end.
    [[nodiscard]] int sibling(int item, int step) const;
    // The first or the last of the item's siblings (itself included).
    [[nodiscard]] int firstSibling(int item) const;
    [[nodiscard]] int lastSibling(int item) const;
    // The bounding rectangle of all the item's marks, in the chart's coordinates.
    [[nodiscard]] QRectF bounds(int item) const;
    // The item's marks, indexes into the scene's marks.
    [[nodiscard]] const std::vector<std::size_t>& marks(int item) const;

private:
    struct Item {
        NodeIndex node = kNoNode;
        int parent = -1;
        std::vector<int> children;
    };
    [[nodiscard]] const std::vector<int>& siblings(int item) const;

    const GraphScene& m_scene;
    std::vector<Item> m_items;
    std::vector<int> m_tops;
    int m_root = -1; // the chart's root when it is drawn
    std::unordered_map<NodeIndex, int> m_itemOf;
};

} // namespace ambertrove
