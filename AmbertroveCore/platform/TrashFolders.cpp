/*
 * Tells whether a path lies in a Trash folder: in one of the home trash paths, or below a ".Trash"
 * or ".Trash-<digits>" entry that sits directly in a mount point. The constructor keeps the mount
 * points sorted and unique, with "/" among them, so that isMountTop can binary-search them.
 */
#include "platform/TrashFolders.hpp"

#include "platform/PathResolution.hpp"

#include <algorithm>
#include <optional>

namespace ambertrove {

TrashFolders::TrashFolders(std::vector<std::string> homeTrashes, std::vector<std::string> mountTops)
    : m_homeTrashes(std::move(homeTrashes))
    , m_mountTops(std::move(mountTops)) {
    // Added before the sort so it lands in order; unique drops the copy when the mounts already
    // list "/".
    m_mountTops.emplace_back("/");
    std::sort(m_mountTops.begin(), m_mountTops.end());
    m_mountTops.erase(std::unique(m_mountTops.begin(), m_mountTops.end()), m_mountTops.end());
}

TrashFolders TrashFolders::of(const std::string& dataHome, const std::vector<MountTable::Mount>& mounts) {
    // A data home of "/" gives "/Trash", not "//Trash".
    std::vector<std::string> homeTrashes{(dataHome == "/" ? std::string() : dataHome) + "/Trash"};
    if (std::optional<std::string> resolved = PathResolution::resolvingSymlinks(homeTrashes.front());
        resolved && *resolved != homeTrashes.front())
        homeTrashes.push_back(std::move(*resolved));
    std::vector<std::string> tops;
    tops.reserve(mounts.size());
    for (const MountTable::Mount& m : mounts)
        tops.push_back(m.target);
    return TrashFolders(std::move(homeTrashes), std::move(tops));
}

TrashFolders TrashFolders::of(const std::string& dataHome, const std::string& mountTable) {
    // An unreadable table leaves "/" as the only mount point.
    return of(dataHome, MountTable::mounts(mountTable).value_or(std::vector<MountTable::Mount>{}));
}

bool TrashFolders::isTopTrashName(std::string_view name) {
    if (name == ".Trash")
        return true;
    // ".Trash-" alone has no user number, and all_of would accept its empty rest.
    if (!name.starts_with(".Trash-") || name.size() == 7)
        return false;
    return std::all_of(name.begin() + 7, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool TrashFolders::isMountTop(std::string_view folder) const {
    return std::binary_search(m_mountTops.begin(), m_mountTops.end(), folder);
}

bool TrashFolders::containsTopTrash(std::string_view path) const {
    std::string folder = "/";
    // For "/mnt/usb/.Trash-1000/f", ".Trash-1000" is checked against folder "/mnt/usb", the folder
    // built from the pieces before it.
    for (const std::string_view piece : PathResolution::components(path)) {
        if (isTopTrashName(piece) && isMountTop(folder))
            return true;
        // Only "/" has size 1, so "/" plus "mnt" gives "/mnt", not "//mnt".
        if (folder.size() > 1)
            folder.push_back('/');
        folder.append(piece);
    }
    return false;
}

bool TrashFolders::contains(std::string_view path) const {
    return std::any_of(
               m_homeTrashes.begin(), m_homeTrashes.end(),
               [&](const std::string& trash) { return PathResolution::isSameOrInside(path, trash); }) ||
           containsTopTrash(path);
}

} // namespace ambertrove
