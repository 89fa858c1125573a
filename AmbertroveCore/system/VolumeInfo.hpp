#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ambertrove {

// What statvfs reports of a file system: f_blocks, f_bfree, f_bavail, in blocks of f_frsize bytes.
struct FileSystemBlocks {
    std::uint64_t blocks = 0;
    std::uint64_t freeBlocks = 0;
    std::uint64_t availableBlocks = 0;
    std::uint64_t fragmentSize = 0;
};

// A file system's figures as `df` shows them: Size, Used, Avail and Use%. Blocks that only the superuser may
// write are counted in the size but neither in used nor in available, so used + available may be less than
// the size; the percentage is used / (used + available), rounded up as df rounds it.
struct DiskFigures {
    std::int64_t total = 0;     // f_blocks × f_frsize (df's Size)
    std::int64_t used = 0;      // (f_blocks − f_bfree) × f_frsize (df's Used)
    std::int64_t available = 0; // f_bavail × f_frsize (df's Avail)
    int percent = 0;            // df's Use%

    friend bool operator==(const DiskFigures&, const DiskFigures&) = default;
};

[[nodiscard]] DiskFigures diskFigures(const FileSystemBlocks& values);
// df's Use% of `used` and `available` bytes: the share of what the user can reach, rounded up; 0 when both
// are 0 or less.
[[nodiscard]] int dfPercent(std::int64_t used, std::int64_t available);

// The capacity of one mounted volume, identified by `path`.
struct VolumeInfo {
    static constexpr const char* kMountTable = "/proc/self/mountinfo";

    std::string path;
    std::string name;
    std::int64_t total = 0;
    std::int64_t free = 0;
    std::int64_t importantAvailable = 0;
    // Bytes that only the superuser may write: part of `total`, neither used nor free for the user.
    std::int64_t reserved = 0;

    // total − free − reserved, never negative (df's Used).
    [[nodiscard]] std::int64_t used() const;
    // used / (used + free), the share df's Use% shows; 0 when nothing is used or free.
    [[nodiscard]] double fraction() const;
    // df's Use%: the fraction as a whole percentage rounded up.
    [[nodiscard]] int percentUsed() const;

    // The name shown for the volume mounted at `mountPath`: the computer's name for "/", the system's own
    // volume, else the last component of the path.
    [[nodiscard]] static std::string nameOf(std::string_view mountPath);

    // A volume measured as `df` does (see DiskFigures): `total` is the file system's size, `free` what the
    // user may still write, and the superuser's reserve is kept apart in `reserved`.
    static VolumeInfo fromBlocks(std::string path, std::string name, const FileSystemBlocks& values);
    static VolumeInfo fromBlocks(std::string path, std::string name, std::uint64_t blocks,
                                 std::uint64_t freeBlocks, std::uint64_t availableBlocks,
                                 std::uint64_t blockSize);
    // The volume holding `path` (a volume's mount path or any path on it); nothing when its values cannot be
    // read. `path` is kept as given; the name is that of the volume's mount path (nameOf), or of `path` when
    // the mount path cannot be found.
    static std::optional<VolumeInfo> read(const std::string& path);
    // The mounted volumes of `mountTable` (a mountinfo or mtab file) in its order, each named by nameOf,
    // pseudo file systems and volumes whose values cannot be read left out; empty when the table cannot be
    // read.
    static std::vector<VolumeInfo> mounted(const std::string& mountTable = kMountTable);

    friend bool operator==(const VolumeInfo&, const VolumeInfo&) = default;
};

} // namespace ambertrove
