// A volume is told from another one given the same device number by the id its file system makes, or by
// the UUID udev links to its block device; a number is never taken for an identity.
#include "platform/FileStatus.hpp"
#include "platform/VolumeIdentity.hpp"
#include "support/TempDir.hpp"
#include "support/TmpfsMount.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace ambertrove {
namespace {

FileStatus statusOf(const std::string& path) {
    FileStatus status;
    EXPECT_EQ(readFileStatus(AT_FDCWD, path.c_str(), status), 0) << path;
    return status;
}

TEST(VolumeIdentity, AnIdMadeOfTheDeviceNumberAloneIsNotTheFileSystemsOwn) {
    struct Case {
        const char* name;
        std::int32_t device;
        std::uint32_t first;
        std::uint32_t second;
        bool own;
    };
    const std::int32_t disk = encodeDevice(8, 1);
    const std::int32_t loop = encodeDevice(7, 0);
    // A device whose minor number needs more than eight bits: its encodings part ways.
    const std::int32_t wide = encodeDevice(259, 70'000);
    const auto word = [](std::int32_t device) {
        return static_cast<std::uint32_t>(device);
    };
    const std::vector<Case> cases{
        {"none at all", disk, 0, 0, false},
        // What xfs, vfat, exFAT and f2fs give: the kernel's encoding of their block device.
        {"the kernel's encoding", disk, word(disk), 0, false},
        {"the kernel's encoding of a loop device", loop, word(loop), 0, false},
        {"the kernel's encoding of a wide minor number", wide, word(wide), 0, false},
        {"the encoding in the other word", disk, 0, word(disk), false},
        {"the C library's encoding of a wide minor number", wide,
         static_cast<std::uint32_t>(makedev(259, 70'000)),
         static_cast<std::uint32_t>(makedev(259, 70'000) >> 32), false},
        {"major and minor apart", disk, 8, 1, false},
        // What ext4 makes of its UUID, and what a tmpfs makes of the one it draws at each mount.
        {"ext4's id", disk, 0x17111c18, 0x94652a31, true},
        {"a tmpfs's id", encodeDevice(0, 40), 0x8744c20f, 0x8a9aaf4f, true},
        {"another device's encoding", disk, word(loop), 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VolumeIdentity::isOwnId(c.first, c.second, c.device), c.own) << c.name;
}

TEST(VolumeIdentity, IsReadOnlyFromTheEntryNamed) {
    test::TempDir dir;
    const std::string file = dir.makeFile("a/file.txt", "text");
    const FileStatus status = statusOf(file);
    // One volume holds the file and its folder, whatever the identity it is known by.
    EXPECT_EQ(VolumeIdentity::of(file, status.device, status.inode),
              VolumeIdentity::of(dir.path(), status.device));
    // The entry is not on the device, or is not the item, that it is said to be: it tells nothing.
    EXPECT_EQ(VolumeIdentity::of(file, status.device + 1), std::nullopt);
    EXPECT_EQ(VolumeIdentity::of(file, status.device, status.inode + 1), std::nullopt);
    EXPECT_EQ(VolumeIdentity::of(dir / "missing", status.device), std::nullopt);
}

// A block device node whose device number is `device`, made where udev would link it.
std::optional<std::string> makeBlockNode(const std::string& path, std::int32_t device) {
    const auto value = static_cast<std::uint32_t>(device);
    const dev_t number = makedev((value >> 8) & 0xfffu, (value & 0xffu) | ((value >> 12) & 0xfff00u));
    if (::mknod(path.c_str(), S_IFBLK | 0600, number) != 0)
        return std::string("a device node cannot be made here: ") + std::strerror(errno);
    return std::nullopt;
}

// A file system whose id is its device number (as the process table's is, on every kernel) is known by the
// UUID that udev links to its block device, and only when one link alone leads there.
TEST(VolumeIdentity, AFileSystemWithoutAnIdOfItsOwnIsKnownByTheUuidUdevLinksToItsDevice) {
    FileStatus proc;
    if (readFileStatus(AT_FDCWD, "/proc", proc) != 0)
        GTEST_SKIP() << "no process table at /proc";
    test::TempDir dir;
    const std::string nodes = dir.makeDir("dev");
    const std::string elsewhere = nodes + "/elsewhere";
    const std::string device = nodes + "/device";
    if (const std::optional<std::string> why = makeBlockNode(device, proc.device))
        GTEST_SKIP() << *why;
    ASSERT_EQ(makeBlockNode(elsewhere, proc.device + 1), std::nullopt);
    struct Case {
        const char* name;
        // Link names and what each leads to.
        std::vector<std::pair<std::string, std::string>> links;
        std::optional<std::string> identity;
    };
    const std::vector<Case> cases{
        {"no links", {}, std::nullopt},
        {"a link to its device", {{"2F6E-11A0", device}, {"4A1B-22CD", elsewhere}}, "uuid:2F6E-11A0"},
        {"only a link to another device", {{"4A1B-22CD", elsewhere}}, std::nullopt},
        {"two links to its device", {{"2F6E-11A0", device}, {"9F30-07E1", device}}, std::nullopt},
        {"a link to what is no device", {{"2F6E-11A0", dir.path()}}, std::nullopt},
        {"a name udev never writes", {{"2F6E 11A0", device}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string links = dir.makeDir(std::string("links/") + c.name);
        for (const auto& [name, target] : c.links)
            ASSERT_EQ(::symlink(target.c_str(), (links + "/" + name).c_str()), 0);

        EXPECT_EQ(VolumeIdentity::of("/proc", proc.device, std::nullopt, links), c.identity);
    }
}

// Two tmpfs mounted one after the other at one place, as the kernel gives the second the device number the
// first had: each is known by its own identity.
TEST(VolumeIdentity, TellsAFileSystemFromTheOneMountedBeforeItWithTheSameDeviceNumber) {
    test::TempDir dir;
    const std::string place = dir.makeDir("disk");
    auto first = std::make_unique<test::TmpfsMount>(place);
    if (!first->made())
        GTEST_SKIP() << first->why();
    const FileStatus before = statusOf(place);
    const std::optional<std::string> was = VolumeIdentity::of(place, before.device);
    if (!was)
        GTEST_SKIP() << "this kernel gives a tmpfs no identity of its own";
    EXPECT_EQ(VolumeIdentity::of(place, before.device), was);
    first.reset();
    const test::TmpfsMount second(place);
    ASSERT_TRUE(second.made()) << second.why();
    const FileStatus after = statusOf(place);
    RecordProperty("sameDeviceNumber", after.device == before.device ? "yes" : "no");

    const std::optional<std::string> is = VolumeIdentity::of(place, after.device);

    ASSERT_TRUE(is);
    EXPECT_NE(is, was);
}

} // namespace
} // namespace ambertrove
