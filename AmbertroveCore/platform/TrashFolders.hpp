#pragma once

#include "platform/MountTable.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace ambertrove {

// Where the freedesktop.org Trash keeps what was moved to it: the home trash, and at the top folder of
// every mounted file system ".Trash-UID" (one user's trash there) and ".Trash" (whose "UID" folders are
// each user's). What lies in them is no longer anyone's live data.
class TrashFolders {
public:
    TrashFolders() = default;
    // `homeTrashes`: the home trash as written and where its links lead; `mountTops`: the mount points.
    // "/" is always a mount top.
    TrashFolders(std::vector<std::string> homeTrashes, std::vector<std::string> mountTops);
    // The home trash of the data folder `dataHome` ($XDG_DATA_HOME), as written and where its links lead,
    // and the mount points of `mounts`, or of the mount table `mountTable` (mountinfo form).
    static TrashFolders of(const std::string& dataHome, const std::vector<MountTable::Mount>& mounts);
    static TrashFolders of(const std::string& dataHome,
                           const std::string& mountTable = MountTable::kOwnMounts);

    // The name of a trash folder at the top of a mount: ".Trash", or ".Trash-" and a user number.
    [[nodiscard]] static bool isTopTrashName(std::string_view name);

    // Whether `path` is a trash folder or lies inside one.
    [[nodiscard]] bool contains(std::string_view path) const;
    // Whether `path` is a top-of-mount trash folder or lies inside one.
    [[nodiscard]] bool containsTopTrash(std::string_view path) const;

    [[nodiscard]] const std::vector<std::string>& homeTrashes() const { return m_homeTrashes; }
    // The mount points, "/" among them, sorted.
    [[nodiscard]] const std::vector<std::string>& mountTops() const { return m_mountTops; }

private:
    [[nodiscard]] bool isMountTop(std::string_view folder) const;

    std::vector<std::string> m_homeTrashes;
    std::vector<std::string> m_mountTops;
};

} // namespace ambertrove
