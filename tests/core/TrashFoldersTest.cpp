/*
 * Checks which paths TrashFolders counts as trash: the home trash folders, and .Trash or
 * .Trash-<digits> folders directly under a mount top. It also checks how TrashFolders::of builds
 * those lists from a data folder and a mountinfo-style table.
 */
#include "platform/TrashFolders.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

namespace ambertrove {
namespace {

using test::TempDir;

TEST(TrashFolders, TheHomeTrashAndTheTrashFoldersAtTheTopOfEveryMountHoldWhatWasTrashed) {
    // Built from a list of home trash folders and a list of mount tops.
    const TrashFolders trash({"/home/ann/.local/share/Trash"}, {"/media/ann/usb", "/srv"});
    struct Case {
        const char* path;
        bool inTrash;
    };
    // A mount top must match whole path parts, so usbstick is not usb. The part after .Trash- must
    // be nonempty digits. A plain .Trash folder counts both alone and with a subfolder.
    const Case cases[] = {
        {"/home/ann/.local/share/Trash", true},
        {"/home/ann/.local/share/Trash/files/jdk/lib.bin", true},
        {"/home/ann/.local/share/Trash/info/jdk.trashinfo", true},
        {"/home/ann/.local/share/Trashcan/a", false},
        {"/home/ann/Projects/jdk/lib.bin", false},
        {"/media/ann/usb/.Trash-1000/files/photo.jpg", true},
        {"/media/ann/usb/.Trash/1001/files/photo.jpg", true},
        {"/media/ann/usb/.Trash", true},
        {"/srv/.Trash-0/files/x", true},
        {"/.Trash-1000/files/x", true},                 // "/" is the top of its own file system
        {"/media/ann/usb/photos/.Trash-1000/a", false}, // not at the top of a mount
        {"/media/ann/usb/.Trash-x/a", false},
        {"/media/ann/usb/.Trash-/a", false},
        {"/media/ann/usbstick/.Trash-1000/a", false},
        {"/home/.Trash-1000/a", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trash.contains(c.path), c.inTrash) << c.path;
    // containsTopTrash accepts only a trash at a mount top, so a path under the home trash is
    // refused.
    EXPECT_TRUE(trash.containsTopTrash("/srv/.Trash-0"));
    EXPECT_FALSE(trash.containsTopTrash("/home/ann/.local/share/Trash/files"))
        << "the home trash is no top trash";
}

TEST(TrashFolders, TheHomeTrashIsKnownAsWrittenAndWhereItsLinksLead) {
    TempDir dir;
    const std::string data = dir.makeDir("elsewhere/share");
    dir.makeDir("home/.local");
    // share is a symbolic link, so the home trash is listed both as written and under the link's
    // target.
    dir.makeSymlink("home/.local/share", data);
    const std::string usb = dir.makeDir("usb");
    // Two mountinfo lines whose fifth fields, the mount points, give "/" and the usb folder.
    const std::string table = dir.makeFile("mountinfo", "21 1 8:1 / / rw - ext4 /dev/sda1 rw\n40 21 8:17 / " +
                                                            usb + " rw - vfat /dev/sdb1 rw\n");
    const TrashFolders trash = TrashFolders::of(dir / "home/.local/share", table);
    EXPECT_EQ(trash.homeTrashes(),
              (std::vector<std::string>{dir / "home/.local/share/Trash", data + "/Trash"}));
    EXPECT_EQ(trash.mountTops(), (std::vector<std::string>{"/", usb}));
    EXPECT_TRUE(trash.contains(data + "/Trash/files/a"));
    EXPECT_TRUE(trash.contains(usb + "/.Trash-1000/files/a"));
    EXPECT_FALSE(trash.contains(usb + "/a"));
    // Without a mount table, "/" alone is a mount top.
    EXPECT_EQ(TrashFolders::of(data, dir / "missing").mountTops(), std::vector<std::string>{"/"});
}

} // namespace
} // namespace ambertrove
