#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ambertrove {

// The system's mount table, read with libmount (which undoes the table's escapes such as "\040").
class MountTable {
public:
    MountTable() = delete;

    // The kernel's mount table of this process.
    static constexpr const char* kOwnMounts = "/proc/self/mountinfo";
    // What a folder with another volume mounted in it is told: neither a scan nor a move to the Trash
    // crosses into that volume.
    static constexpr const char* kNestedVolume = "Nested volume skipped. Scan this volume separately.";

    // The mount paths of the file systems listed in `file` (a mountinfo, mtab or fstab file), one per file
    // system, in the order they first appear: a file system mounted again, or one of its folders mounted
    // elsewhere (a bind mount), is the volume already listed, shown at the mount of the whole file system
    // when there is one. Pseudo file systems (proc, sysfs, tmpfs, cgroup…) are left out; nothing when the
    // file cannot be read.
    static std::optional<std::vector<std::string>> volumePaths(const std::string& file);
    struct Mount {
        // Where it is mounted.
        std::string target;
        // The folder of its file system shown there ("/" for the whole file system).
        std::string root;
        // The file system's device number, as the table gives it.
        std::uint64_t device = 0;
    };
    // Every mount listed in `file` (a mountinfo file), pseudo file systems included, in its order; nothing
    // when the file cannot be read.
    static std::optional<std::vector<Mount>> mounts(const std::string& file);

    // The mount path of the file system holding `path`; nothing when it cannot be found.
    static std::optional<std::string> mountPointOf(const std::string& path);
};

} // namespace ambertrove
