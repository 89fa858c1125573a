#include "system/VolumeInfo.hpp"

#include "base/PathText.hpp"
#include "base/PlatformWords.hpp"
#include "platform/MountTable.hpp"
#include "platform/Saturating.hpp"

#include <algorithm>
#include <cerrno>
#include <sys/statvfs.h>

namespace ambertrove {

namespace {

std::optional<VolumeInfo> readVolume(const std::string& path, std::string name) {
    struct statvfs values {};
    int rc;
    do
        rc = ::statvfs(path.c_str(), &values);
    while (rc != 0 && errno == EINTR);
    if (rc != 0)
        return std::nullopt;
    return VolumeInfo::fromBlocks(
        path, std::move(name),
        FileSystemBlocks{values.f_blocks, values.f_bfree, values.f_bavail, values.f_frsize});
}

} // namespace

// Wide enough for a hundred times any byte count.
__extension__ typedef unsigned __int128 Wide;

int dfPercent(std::int64_t used, std::int64_t available) {
    if (used <= 0)
        return 0;
    const auto u = static_cast<Wide>(used);
    const auto whole = u + static_cast<Wide>(std::max<std::int64_t>(available, 0));
    const Wide hundredths = u * 100;
    return int(hundredths / whole + (hundredths % whole != 0 ? 1 : 0));
}

DiskFigures diskFigures(const FileSystemBlocks& values) {
    const std::uint64_t usedBlocks =
        values.blocks > values.freeBlocks ? values.blocks - values.freeBlocks : 0;
    // What the user may write is never more than what is free at all (a file system that reports more
    // available than free, or more free than its size, is held to its own size).
    const std::uint64_t available = std::min(values.availableBlocks, values.blocks - usedBlocks);
    DiskFigures figures;
    figures.total = Saturating::bytes(values.blocks, values.fragmentSize);
    figures.used = Saturating::bytes(usedBlocks, values.fragmentSize);
    figures.available = Saturating::bytes(available, values.fragmentSize);
    figures.percent = dfPercent(figures.used, figures.available);
    return figures;
}

VolumeInfo VolumeInfo::fromBlocks(std::string path, std::string name, const FileSystemBlocks& values) {
    const DiskFigures figures = diskFigures(values);
    VolumeInfo volume;
    volume.path = std::move(path);
    volume.name = std::move(name);
    volume.total = figures.total;
    volume.free = figures.available;
    volume.reserved = std::max<std::int64_t>(figures.total - figures.used - figures.available, 0);
    // Linux keeps no purgeable space that it would free on demand: what is available is all there is.
    volume.importantAvailable = volume.free;
    return volume;
}

VolumeInfo VolumeInfo::fromBlocks(std::string path, std::string name, std::uint64_t blocks,
                                  std::uint64_t freeBlocks, std::uint64_t availableBlocks,
                                  std::uint64_t blockSize) {
    return fromBlocks(std::move(path), std::move(name),
                      FileSystemBlocks{blocks, freeBlocks, availableBlocks, blockSize});
}

std::int64_t VolumeInfo::used() const {
    const std::int64_t kept =
        Saturating::add(std::max<std::int64_t>(free, 0), std::max<std::int64_t>(reserved, 0));
    return total > kept ? total - kept : 0;
}

double VolumeInfo::fraction() const {
    const std::int64_t u = used();
    const double whole = double(u) + double(std::max<std::int64_t>(free, 0));
    return whole < 1 ? 0.0 : double(u) / whole;
}

int VolumeInfo::percentUsed() const {
    return dfPercent(used(), free);
}

std::string VolumeInfo::nameOf(std::string_view mountPath) {
    const std::string_view name = PathText::name(mountPath);
    // The root's own name is its path, "/", which names nothing a person would call a disk.
    return name == "/" ? std::string(PlatformWords::kComputer) : std::string(name);
}

std::optional<VolumeInfo> VolumeInfo::read(const std::string& path) {
    const std::optional<std::string> mountPoint = MountTable::mountPointOf(path);
    return readVolume(path, nameOf(mountPoint ? *mountPoint : path));
}

std::vector<VolumeInfo> VolumeInfo::mounted(const std::string& mountTable) {
    std::vector<VolumeInfo> volumes;
    const std::optional<std::vector<std::string>> paths = MountTable::volumePaths(mountTable);
    if (!paths)
        return volumes;
    for (const std::string& path : *paths)
        if (std::optional<VolumeInfo> volume = readVolume(path, nameOf(path)))
            volumes.push_back(std::move(*volume));
    return volumes;
}

} // namespace ambertrove
