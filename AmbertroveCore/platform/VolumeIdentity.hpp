#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace ambertrove {

// What tells one file system from another beyond its device number. A device number is given out again to
// whatever comes next: two USB disks that each become the first disk, rotating backup disks mounted at one
// place, a tmpfs made after another was unmounted. A volume found at a place with the number an entry
// recorded may be another one.
//
// The identity is the file system's own id as statfs gives it when the file system makes it from what it
// keeps (ext2/3/4 and btrfs from their UUID, btrfs with the subvolume; ntfs3 from its serial number; tmpfs
// from a UUID made at each mount), written "fsid:" and 16 hex digits. A file system whose id is only its
// device number (xfs, vfat, exFAT, f2fs, iso9660) is known by the UUID udev links to its block device
// instead, written "uuid:" and the link's name. Otherwise nothing is known beyond the device number.
class VolumeIdentity {
public:
    VolumeIdentity() = delete;

    // Where udev keeps a link per file system UUID to the block device that holds it.
    static constexpr const char* kUdevLinks = "/dev/disk/by-uuid";

    // The identity of the file system that holds the entry at `path` (a final link not followed) when that
    // entry is on `device` (FileStatus::device), and, when `inode` is given, is that inode; nothing when it
    // is not, when it cannot be read, or when nothing is known beyond the device number. `udevLinks` is the
    // folder of links named by UUID.
    [[nodiscard]] static std::optional<std::string> of(const std::string& path, std::int32_t device,
                                                       std::optional<std::uint64_t> inode = std::nullopt,
                                                       const std::string& udevLinks = kUdevLinks);

    // Whether statfs's id, its two words as the kernel keeps them, holds more than the device number of
    // the file system (FileStatus::device): file systems without an id of their own give zero, or their
    // device number in one of its encodings.
    [[nodiscard]] static bool isOwnId(std::uint32_t first, std::uint32_t second, std::int32_t device);

    // The identities of the volumes of the entries read together (a staging, a look through the Trash):
    // each device's is read once, at the first entry on it. Kept only as long as those reads: a device
    // number may name another volume later.
    class Reads {
    public:
        explicit Reads(std::string udevLinks = kUdevLinks)
            : m_udevLinks(std::move(udevLinks)) {}

        // As VolumeIdentity::of; a device's identity is read at its first entry that is on it.
        [[nodiscard]] std::optional<std::string> of(const std::string& path, std::int32_t device,
                                                    std::optional<std::uint64_t> inode = std::nullopt);

    private:
        std::string m_udevLinks;
        std::map<std::int32_t, std::optional<std::string>> m_known;
    };
};

} // namespace ambertrove
