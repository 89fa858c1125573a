#include "charts/GraphNavigation.hpp"

#include <algorithm>

namespace ambertrove {

GraphNavigation::GraphNavigation(const GraphScene& scene)
    : m_scene(scene) {
    if (!scene.scan)
        return;
    const NodeTable& nodes = scene.scan->nodes;
    m_items.reserve(scene.pathsByNode.size());
    m_itemOf.reserve(scene.pathsByNode.size());
    for (const GraphMark& mark : scene.marks) {
        if (m_itemOf.contains(mark.node))
            continue;
        m_itemOf.emplace(mark.node, int(m_items.size()));
        m_items.push_back({mark.node, -1, {}});
    }
    // The chart's root: the parent of its items. The walk up from an item stops there, so it never goes
    // further than the chart's depth.
    const NodeIndex root = scene.items.empty() ? kNoNode : nodes.parentNode(scene.items.front());
    m_root = itemOf(root);
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        Item& item = m_items[i];
        if (item.node != root) {
            for (NodeIndex up = nodes.parentNode(item.node); up != kNoNode; up = nodes.parentNode(up)) {
                if (const auto found = m_itemOf.find(up); found != m_itemOf.end()) {
                    item.parent = found->second;
                    break;
                }
                if (up == root)
                    break;
            }
        }
        // Parents are drawn before their children, so a parent's list fills in drawing order.
        if (item.parent >= 0)
            m_items[std::size_t(item.parent)].children.push_back(int(i));
        else
            m_tops.push_back(int(i));
    }
}

int GraphNavigation::itemOf(NodeIndex node) const {
    const auto found = m_itemOf.find(node);
    return found == m_itemOf.end() ? -1 : found->second;
}

int GraphNavigation::first() const {
    // A drawn root (the flame's top bar, the sunburst's disc, the outer bubble, the mind map's centre) is
    // where Up ends; the keyboard starts at its first child.
    if (m_root >= 0 && !children(m_root).empty())
        return children(m_root).front();
    return m_tops.empty() ? -1 : m_tops.front();
}

const std::vector<int>& GraphNavigation::siblings(int item) const {
    const int up = parent(item);
    return up >= 0 ? children(up) : m_tops;
}

int GraphNavigation::sibling(int item, int step) const {
    const std::vector<int>& list = siblings(item);
    const auto at = std::find(list.begin(), list.end(), item);
    if (at == list.end())
        return -1;
    const std::ptrdiff_t to = (at - list.begin()) + step;
    return to < 0 || to >= std::ptrdiff_t(list.size()) ? -1 : list[std::size_t(to)];
}

int GraphNavigation::firstSibling(int item) const {
    return siblings(item).front();
}

int GraphNavigation::lastSibling(int item) const {
    return siblings(item).back();
}

const std::vector<std::size_t>& GraphNavigation::marks(int item) const {
    return m_scene.pathsByNode.at(node(item));
}

QRectF GraphNavigation::bounds(int item) const {
    QRectF area;
    for (std::size_t mark : marks(item))
        area |= m_scene.marks[mark].path.boundingRect();
    return area;
}

} // namespace ambertrove
