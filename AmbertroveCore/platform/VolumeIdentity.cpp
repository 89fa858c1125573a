#include "platform/VolumeIdentity.hpp"

#include "platform/FileDescriptor.hpp"
#include "platform/FileStatus.hpp"

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <string_view>
#include <utility>

namespace ambertrove {

namespace {

// What was read of the entry's file system.
struct Read {
    // The entry is on the device, and is the inode, asked for.
    bool onDevice = false;
    std::optional<std::string> identity;
};

// The UUID whose link in `links` leads to the block device `device`; nothing when none does, or when more
// than one does (which of them the file system is cannot be told).
std::optional<std::string> udevIdentity(const std::string& links, std::int32_t device) {
    DIR* folder = ::opendir(links.c_str());
    if (!folder)
        return std::nullopt;
    std::optional<std::string> found;
    bool ambiguous = false;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat target {};
        if (::fstatat(::dirfd(folder), entry->d_name, &target, 0) != 0 || !S_ISBLK(target.st_mode) ||
            encodeDevice(major(target.st_rdev), minor(target.st_rdev)) != device)
            continue;
        // udev writes what is not plain ASCII as "\x" and hex digits: any other name is no link of its.
        if (std::any_of(name.begin(), name.end(), [](char c) { return c <= 0x20 || c >= 0x7F; }))
            continue;
        ambiguous = ambiguous || found.has_value();
        found = "uuid:" + std::string(name);
    }
    ::closedir(folder);
    if (ambiguous)
        return std::nullopt;
    return found;
}

Read readIdentity(const std::string& path, std::int32_t device, std::optional<std::uint64_t> inode,
                  const std::string& udevLinks) {
    Read read;
    // The status and the file system are read through one descriptor, so that both are of one entry.
    const FileDescriptor entry(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    FileStatus status;
    if (!entry.valid() || readOpenFileStatus(entry.get(), status) != 0 || status.device != device ||
        (inode && status.inode != *inode))
        return read;
    read.onDevice = true;
    struct statfs fileSystem {};
    if (::fstatfs(entry.get(), &fileSystem) != 0)
        return read;
    const auto first = static_cast<std::uint32_t>(fileSystem.f_fsid.__val[0]);
    const auto second = static_cast<std::uint32_t>(fileSystem.f_fsid.__val[1]);
    if (VolumeIdentity::isOwnId(first, second, device)) {
        char text[32];
        std::snprintf(text, sizeof text, "fsid:%08x%08x", first, second);
        read.identity = text;
    } else {
        read.identity = udevIdentity(udevLinks, device);
    }
    return read;
}

} // namespace

std::optional<std::string> VolumeIdentity::of(const std::string& path, std::int32_t device,
                                              std::optional<std::uint64_t> inode,
                                              const std::string& udevLinks) {
    return readIdentity(path, device, inode, udevLinks).identity;
}

bool VolumeIdentity::isOwnId(std::uint32_t first, std::uint32_t second, std::int32_t device) {
    if (first == 0 && second == 0)
        return false;
    const auto encoded = static_cast<std::uint32_t>(device);
    const std::uint32_t majorNumber = (encoded >> 8) & 0xfffu;
    const std::uint32_t minorNumber = (encoded & 0xffu) | ((encoded >> 12) & 0xfff00u);
    const std::uint64_t full = makedev(majorNumber, minorNumber);
    const auto low = static_cast<std::uint32_t>(full);
    const auto high = static_cast<std::uint32_t>(full >> 32);
    // The kernel's own encoding in either word (huge_encode_dev), the C library's, and the numbers apart.
    const std::pair<std::uint32_t, std::uint32_t> fromDevice[] = {
        {encoded, 0}, {0, encoded}, {low, high}, {high, low}, {majorNumber, minorNumber}, {minorNumber, majorNumber},
    };
    return std::none_of(std::begin(fromDevice), std::end(fromDevice),
                        [&](const auto& words) { return words == std::pair(first, second); });
}

std::optional<std::string> VolumeIdentity::Reads::of(const std::string& path, std::int32_t device,
                                                     std::optional<std::uint64_t> inode) {
    if (const auto known = m_known.find(device); known != m_known.end())
        return known->second;
    Read read = readIdentity(path, device, inode, m_udevLinks);
    // An entry that is not where it was said to be tells nothing of the volume on its device.
    if (read.onDevice)
        m_known.emplace(device, read.identity);
    return read.identity;
}

} // namespace ambertrove
