#include "platform/MountTable.hpp"

#include <algorithm>
#include <cstdlib>
#include <libmount/libmount.h>
#include <memory>
#include <string_view>

namespace ambertrove {

namespace {

// Calls `visit` for each entry of the mount table in `file`, in order; false when the table cannot be
// read. Lines that do not parse are skipped by libmount; the rest of the table still counts.
template <typename Visit>
bool forEachMount(const std::string& file, Visit visit) {
    const std::unique_ptr<libmnt_table, void (*)(libmnt_table*)> table(mnt_new_table_from_file(file.c_str()),
                                                                       mnt_unref_table);
    if (!table)
        return false;
    const std::unique_ptr<libmnt_iter, void (*)(libmnt_iter*)> iterator(mnt_new_iter(MNT_ITER_FORWARD),
                                                                        mnt_free_iter);
    if (!iterator)
        return false;
    libmnt_fs* fs = nullptr;
    while (mnt_table_next_fs(table.get(), iterator.get(), &fs) == 0)
        visit(fs);
    return true;
}

// What tells one file system from another in a mount table.
std::string fileSystemKey(std::string_view source, std::uint64_t device, std::string_view target) {
    // A block device names its file system wherever it is mounted, and whichever of its folders (a bind
    // mount, a btrfs subvolume) a mount shows; a file system without one is known by the device number
    // the kernel gave it, which its bind mounts share; a table without numbers (mtab) leaves the mount path.
    if (source.starts_with("/dev/"))
        return "source:" + std::string(source);
    if (device != 0)
        return "device:" + std::to_string(device);
    return "target:" + std::string(target);
}

} // namespace

std::optional<std::vector<std::string>> MountTable::volumePaths(const std::string& file) {
    struct Volume {
        std::string key;
        std::string target;
        bool whole = false;
    };
    std::vector<Volume> volumes;
    const bool read = forEachMount(file, [&](libmnt_fs* fs) {
        const char* target = mnt_fs_get_target(fs);
        if (!target || !*target || mnt_fs_is_pseudofs(fs))
            return;
        const char* source = mnt_fs_get_source(fs);
        const char* root = mnt_fs_get_root(fs);
        Volume volume{
            fileSystemKey(source ? source : "", static_cast<std::uint64_t>(mnt_fs_get_devno(fs)), target),
            target, !root || !*root || std::string_view(root) == "/"};
        const auto same = std::find_if(volumes.begin(), volumes.end(),
                                       [&](const Volume& v) { return v.key == volume.key; });
        if (same == volumes.end())
            volumes.push_back(std::move(volume));
        else if (volume.whole && !same->whole)
            *same = std::move(volume);
    });
    if (!read)
        return std::nullopt;
    std::vector<std::string> paths;
    paths.reserve(volumes.size());
    for (Volume& v : volumes)
        paths.push_back(std::move(v.target));
    return paths;
}

std::optional<std::vector<MountTable::Mount>> MountTable::mounts(const std::string& file) {
    std::vector<Mount> mounts;
    const bool read = forEachMount(file, [&](libmnt_fs* fs) {
        const char* target = mnt_fs_get_target(fs);
        if (!target || !*target)
            return;
        const char* root = mnt_fs_get_root(fs);
        mounts.push_back(
            Mount{target, root && *root ? root : "/", static_cast<std::uint64_t>(mnt_fs_get_devno(fs))});
    });
    if (!read)
        return std::nullopt;
    return mounts;
}

std::optional<std::string> MountTable::mountPointOf(const std::string& path) {
    char* mountPoint = mnt_get_mountpoint(path.c_str());
    if (!mountPoint)
        return std::nullopt;
    std::string result(mountPoint);
    std::free(mountPoint);
    return result;
}

} // namespace ambertrove
