/*
 * Marks which records of a scan lie in a trash folder, working down from the few trash folders
 * instead of building any record's path. The constructor gathers the folders (home trashes,
 * trash-named children of mount tops, and the root when its path lies in a trash), then walks down
 * from them once to fill m_trashed. The queries only read the two vectors.
 */
#include "model/TrashedRecords.hpp"

#include <algorithm>

namespace ambertrove {

TrashedRecords::TrashedRecords(const ScanResult& scan, const TrashFolders& trash) {
    const NodeTable& nodes = scan.nodes;
    const auto directory = [&](NodeIndex i) {
        return i != kNoNode && nodes.isNode(i) && nodes[i].isDirectory();
    };
    // Keeps m_folders free of duplicates, so a folder found by two routes is listed once.
    const auto add = [&](NodeIndex i) {
        if (std::find(m_folders.begin(), m_folders.end(), i) == m_folders.end())
            m_folders.push_back(i);
    };
    for (const std::string& home : trash.homeTrashes())
        if (const NodeIndex i = nodes.find(home); directory(i))
            add(i);
    for (const std::string& top : trash.mountTops()) {
        const NodeIndex i = nodes.find(top);
        if (!directory(i))
            continue;
        nodes.forEachChild(i, [&](NodeIndex child) {
            if (directory(child) && TrashFolders::isTopTrashName(nodes.name(child)))
                add(child);
        });
    }
    // The root is checked by its path, which is the only path this type looks at.
    if (const NodeIndex root = scan.rootIndex(); root != kNoNode && trash.contains(scan.rootPath))
        add(root);
    if (m_folders.empty())
        return;

    m_trashed.assign(nodes.recordCount(), false);
    std::vector<NodeIndex> pending = m_folders;
    while (!pending.empty()) {
        const NodeIndex i = pending.back();
        pending.pop_back();
        // A record reached a second time is already marked, so its children are not queued again.
        if (m_trashed[i])
            continue;
        m_trashed[i] = true;
        nodes.forEachChild(i, [&](NodeIndex child) { pending.push_back(child); });
    }
}

bool TrashedRecords::isTrashFolder(NodeIndex i) const {
    return std::find(m_folders.begin(), m_folders.end(), i) != m_folders.end();
}

} // namespace ambertrove
