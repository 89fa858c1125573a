#pragma once

#include "model/ScanResult.hpp"
#include "platform/TrashFolders.hpp"

#include <vector>

namespace ambertrove {

// The records of a scan that lie in a trash folder, the trash folders themselves included. A trash folder
// of the scan is the home trash, a trash folder among the entries of a mount's top folder, or the scan's
// root when it lies in a trash folder itself. They are found from those few folders down, so that no
// record's path is made.
class TrashedRecords {
public:
    TrashedRecords() = default;
    TrashedRecords(const ScanResult& scan, const TrashFolders& trash);

    // Whether the scan holds no trash folder, and so no trashed record.
    [[nodiscard]] bool empty() const { return m_folders.empty(); }
    // Whether record `i` is a trash folder or lies in one.
    [[nodiscard]] bool contains(NodeIndex i) const { return !m_trashed.empty() && m_trashed[i]; }
    // Whether record `i` is one of the trash folders.
    [[nodiscard]] bool isTrashFolder(NodeIndex i) const;
    // The trash folders of the scan.
    [[nodiscard]] const std::vector<NodeIndex>& folders() const { return m_folders; }

private:
    std::vector<NodeIndex> m_folders;
    std::vector<bool> m_trashed; // by record; empty when the scan holds no trash folder
};

} // namespace ambertrove
