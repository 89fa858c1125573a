/*
 * Tests CleanupPolicy::rejection, which returns the first objection sentence for a path or nullopt
 * when the path may go to the Trash, and the helpers it relies on: PathResolution, Bundle,
 * PropertyList and the static fileProtection. Most tests build the policy from a home, a data
 * folder and a proc root inside a TempDir. They then replace the public members accountsFile,
 * mountTable, statusOf and procRoot, so that the machine's own accounts, mounts and files do not
 * change the outcome. Tests that need privileges, such as the immutable flag or a real bind mount,
 * skip themselves when the host refuses.
 */
#include "cleanup/CleanupPolicy.hpp"
#include "platform/Bundle.hpp"
#include "platform/PathResolution.hpp"
#include "platform/PropertyList.hpp"
#include "storage/AppStorage.hpp"
#include "support/BindMount.hpp"
#include "support/CaseName.hpp"
#include "support/CleanupFixture.hpp"
#include "support/ScopedVariable.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <plist/plist.h>
#include <unistd.h>

namespace ambertrove {
namespace {

using test::setImmutable;
using test::TempDir;

// Results are compared with these whole sentences, so any change of wording in the policy has to
// be copied here.
const std::string kLinks = "Symbolic links and paths through symbolic links cannot be staged.";
const std::string kAppContents = "App contents are protected. Use Applications to uninstall the whole app.";
const std::string kVendorApp = "This system app is protected and cannot be moved to Trash.";
const std::string kData = "Protected system or account data — Ambertrove cannot move this to Trash.";
const std::string kRoot = "This is a protected root folder. Select individual items inside it.";
const std::string kItself = "Ambertrove cannot remove itself while running.";
const std::string kSystemFlag = "This file is protected by the system and cannot be moved to Trash.";
const std::string kInTrash = "Already in the Trash — empty it in your file manager to free this space.";

// The integer entry is there so PropertyList tests can check that values which are not text are
// dropped: two strings are kept out of three keys.
std::string xmlPlist(const std::string& identifier) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\"><dict>\n"
           "<key>CFBundleIdentifier</key><string>" +
           identifier +
           "</string>\n"
           "<key>CFBundleName</key><string>Calc</string>\n"
           "<key>LSMinimumSystemVersion</key><integer>12</integer>\n"
           "</dict></plist>\n";
}

// Same identifier in libplist's binary encoding, so Bundle::identifier is shown to read both
// formats. The output buffer is copied into a std::string before it and the dict are released.
std::string binaryPlist(const std::string& identifier) {
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "CFBundleIdentifier", plist_new_string(identifier.c_str()));
    char* data = nullptr;
    uint32_t length = 0;
    plist_to_bin(dict, &data, &length);
    std::string out(data, length);
    std::free(data);
    plist_free(dict);
    return out;
}

// Rules that depend on the text of the path only: none of these paths exist on a Linux test machine, and
// the policy only reads.
struct TextCase {
    // nullopt means the policy raises no objection to this path.
    const char* path;
    std::optional<std::string> expected;
};

// gtest calls this to label a failing parameter, so a failed row is shown by its path.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.path;
}

class PolicyTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(PolicyTextTest, GivesTheFirstObjection) {
    TempDir dir;
    // The home does not exist here, and the data and proc folders point into an empty temp folder,
    // so no real state folder or running-program link can change a row's result.
    CleanupPolicy policy("/Users/ann", dir / "data", dir / "proc");
    // No other accounts: their homes would make the folders holding them protected data.
    policy.accountsFile = dir / "passwd";
    // Streaming the path names the failing row in the output.
    EXPECT_EQ(policy.rejection(GetParam().path), GetParam().expected) << GetParam().path;
}

// Each row is the first objection reached. "/usr2" and "/usr/../usr2/file" pass, so matching is by
// whole path component after "." and ".." are removed, not by string prefix. "/Users/ann/.sshx"
// passes for the same reason. The ".app" suffix matches in any case ("APP", "aPp"). A bare
// "Calc.app" with no Info.plist has no objection. "/mnt" is a root but "/mnt/usb/photos" below it
// is allowed.
INSTANTIATE_TEST_SUITE_P(
    Table, PolicyTextTest,
    ::testing::Values(
        TextCase{"/", kData}, // contains "/System" before it is a root
        TextCase{"/Users/ann", kData}, TextCase{"/Users", kData}, TextCase{"/Users/ann/Library", kData},
        TextCase{"/Users/ann/Library/Application Support", kData},
        TextCase{"/Users/ann/Library/Containers", kRoot}, TextCase{"/Users/ann/Library/Preferences", kRoot},
        TextCase{"/Applications", kRoot}, TextCase{"/Volumes", kRoot},
        TextCase{"/Library/Caches/com.example/cache.db", kData}, TextCase{"/usr", kData},
        TextCase{"/System/Volumes/Data/Users/ann", kData}, TextCase{"/usr/local/bin/tool", kData},
        TextCase{"/usr2", std::nullopt}, TextCase{"/usr2/file", std::nullopt},
        TextCase{"/usr/../usr2/file", std::nullopt}, TextCase{"/Users/ann/.ssh/id_ed25519", kData},
        TextCase{"/Users/ann/Documents/../.ssh", kData}, TextCase{"/Users/ann/.sshx", std::nullopt},
        TextCase{"/Users/ann/.Trash/old.txt", kData}, TextCase{"/Users/ann/.gnupg", kData},
        TextCase{"/Users/ann/Library/Mobile Documents/x", kData},
        TextCase{"/Users/ann/Library/Application Support/Ambertrove/cleanup.json", kData},
        TextCase{"/Users/ann/Library/Caches", std::nullopt},
        TextCase{"/Users/ann/Documents/report.pdf", std::nullopt},
        TextCase{"/Applications/Calc.app/Contents/Info.plist", kAppContents},
        TextCase{"/Applications/Calc.APP/Contents/MacOS/calc", kAppContents},
        TextCase{"/Users/ann/Tools/Old.aPp/x", kAppContents},
        TextCase{"/Applications/Calc.app", std::nullopt}, // no bundle to open
        TextCase{"/Applications/app/x", std::nullopt}, TextCase{"/private/var/tmp", kData},
        TextCase{"/etc/passwd", kData}, TextCase{"/var/tmp/x", kData}, TextCase{"/boot", kData},
        TextCase{"/libx32", kData}, TextCase{"/proc/1", kData}, TextCase{"/sys", kData},
        TextCase{"/run/user", kData}, TextCase{"/root/.bashrc", kData}, TextCase{"/snap/core", kData},
        TextCase{"/Users/ann/.local/share/Trash/files/a", kData},
        TextCase{"/Users/ann/.local/share", kData}, // contains the home trash
        TextCase{"/home", kRoot}, TextCase{"/media", kRoot}, TextCase{"/mnt", kRoot},
        TextCase{"/mnt/usb/photos", std::nullopt}, TextCase{"/homework", std::nullopt}),
    [](const auto& row) { return test::pathName(row.param.path); });

// With a home under "/home", "/home" holds the home and is data rather than a bare root; the table
// gives kRoot for "/home" when the home is elsewhere. "bob" is not listed in the empty accounts
// file, so his folder is allowed.
TEST(CleanupPolicy, LinuxHomeUnderHomeIsProtectedDataWithItsParent) {
    TempDir dir;
    CleanupPolicy policy("/home/ann", dir / "data", dir / "proc");
    policy.accountsFile = dir / "passwd";
    EXPECT_EQ(policy.rejection("/home"), kData);
    EXPECT_EQ(policy.rejection("/home/ann"), kData);
    EXPECT_EQ(policy.rejection("/home/bob"), std::nullopt);
}

// The home is a real temp folder. The data folder is its default place, which is not created. The
// proc folder is empty, so there is no running-program link.
struct FolderFixture {
    TempDir dir;
    std::string home = dir.makeDir("home");
    CleanupPolicy policy{home, home + "/.local/share", dir.makeDir("proc")};
};

// Builds links of every kind next to a real file: absolute, relative, to a file, dangling and
// self-looping.
TEST(CleanupPolicy, PathsThroughSymbolicLinksAreRefused) {
    FolderFixture f;
    f.dir.makeFile("home/real/notes.txt", "n");
    f.dir.makeSymlink("home/link", f.home + "/real");
    f.dir.makeSymlink("home/relative", "real");
    f.dir.makeSymlink("home/file-link", f.home + "/real/notes.txt");
    f.dir.makeSymlink("home/dangling", f.home + "/missing");
    f.dir.makeSymlink("home/loop", f.home + "/loop");

    EXPECT_EQ(f.policy.rejection(f.home + "/real/notes.txt"), std::nullopt);
    EXPECT_EQ(f.policy.rejection(f.home + "/real"), std::nullopt);
    // A link anywhere in the path refuses it, whether its target is absolute or relative.
    EXPECT_EQ(f.policy.rejection(f.home + "/link/notes.txt"), kLinks);
    EXPECT_EQ(f.policy.rejection(f.home + "/relative/notes.txt"), kLinks);
    EXPECT_EQ(f.policy.rejection(f.home + "/link"), kLinks);
    EXPECT_EQ(f.policy.rejection(f.home + "/file-link"), kLinks);
    // Dangling and looping links are refused too, so the link itself is detected without following
    // it to a target.
    EXPECT_EQ(f.policy.rejection(f.home + "/dangling"), kLinks);
    EXPECT_EQ(f.policy.rejection(f.home + "/loop"), kLinks);
    // Names past the link that do not exist are still refused: the existing prefix already
    // contains a link.
    EXPECT_EQ(f.policy.rejection(f.home + "/link/missing/deeper"), kLinks);
    // "." and ".." are removed by text before links are looked at.
    EXPECT_EQ(f.policy.rejection(f.home + "/real/./notes.txt"), std::nullopt);
    // "missing/.." cancels as text, so the folder that does not exist is never looked up.
    EXPECT_EQ(f.policy.rejection(f.home + "/missing/../real/notes.txt"), std::nullopt);
    // A path that does not exist and has no link in it raises no objection.
    EXPECT_EQ(f.policy.rejection(f.home + "/never/existed"), std::nullopt);
}

// resolvingSymlinks resolves the part of the path that exists and appends the rest unchanged. "l"
// points to "a/b/../b", which is "a/b", so "l/x/y" gives "a/b/x/y". "up" points to "a/..", the
// temp folder itself, so "up/a" gives "a".
TEST(CleanupPolicy, ResolvesTheLongestExistingPrefixAndAppendsTheRest) {
    TempDir dir;
    dir.makeDir("a/b");
    dir.makeSymlink("l", "a/b/../b");
    dir.makeSymlink("up", "a/..");
    EXPECT_EQ(PathResolution::resolvingSymlinks(dir / "l/x/y"), dir / "a/b/x/y");
    EXPECT_EQ(PathResolution::resolvingSymlinks(dir / "up/a"), dir / "a");
    EXPECT_EQ(PathResolution::resolvingSymlinks(dir / "a/b"), dir / "a/b");
    EXPECT_EQ(PathResolution::resolvingSymlinks("/"), "/");
    // standardized drops ".", applies "..", merges "//" and removes the trailing slash. ".." above
    // the root stays at "/".
    EXPECT_EQ(PathResolution::standardized("/a/./b/../c//d/"), "/a/c/d");
    EXPECT_EQ(PathResolution::standardized("/../.."), "/");
}

// Five bundles test the vendor check: XML and binary vendor plists, another vendor, an upper-case
// identifier, an unparsable plist, and an app with no Contents at all.
TEST(CleanupPolicy, SystemVendorApplicationsAreRefusedByTheirInfoPlist) {
    FolderFixture f;
    f.dir.makeFile("home/Apps/Calc.app/Contents/Info.plist", xmlPlist("com.apple.calculator"));
    f.dir.makeFile("home/Apps/Loud.APP/Contents/Info.plist", binaryPlist("com.apple.loud"));
    f.dir.makeFile("home/Apps/Other.app/Contents/Info.plist", xmlPlist("com.example.other"));
    f.dir.makeFile("home/Apps/Upper.app/Contents/Info.plist", xmlPlist("COM.APPLE.upper"));
    f.dir.makeFile("home/Apps/Broken.app/Contents/Info.plist", "not a property list");
    f.dir.makeDir("home/Apps/Empty.app");

    EXPECT_EQ(Bundle::identifier(f.home + "/Apps/Calc.app"), "com.apple.calculator");
    EXPECT_EQ(Bundle::identifier(f.home + "/Apps/Loud.APP"), "com.apple.loud");
    EXPECT_EQ(f.policy.rejection(f.home + "/Apps/Calc.app"), kVendorApp);
    EXPECT_EQ(f.policy.rejection(f.home + "/Apps/Loud.APP"), kVendorApp);
    EXPECT_EQ(f.policy.rejection(f.home + "/Apps/Other.app"), std::nullopt);
    // The upper-case identifier is allowed, so the identifier comparison is case-sensitive even
    // though the ".app" suffix is not.
    EXPECT_EQ(f.policy.rejection(f.home + "/Apps/Upper.app"), std::nullopt);
    // An unreadable or missing Info.plist yields no identifier, and the bundle is then allowed
    // rather than refused.
    EXPECT_EQ(f.policy.rejection(f.home + "/Apps/Broken.app"), std::nullopt);
    EXPECT_EQ(f.policy.rejection(f.home + "/Apps/Empty.app"), std::nullopt);
    // Files inside any bundle's Contents are refused, whoever the vendor is.
    EXPECT_EQ(f.policy.rejection(f.home + "/Apps/Other.app/Contents/Info.plist"), kAppContents);
}

// string() returns only text values, so the integer key gives nullopt and strings() holds two
// entries. A root that is not a dict, empty input and a missing file all give no list.
TEST(CleanupPolicy, PropertyListKeepsTextValuesOnly) {
    const std::optional<PropertyList> list = PropertyList::parse(xmlPlist("com.example.x"));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->string("CFBundleIdentifier"), "com.example.x");
    EXPECT_EQ(list->string("CFBundleName"), "Calc");
    EXPECT_EQ(list->string("LSMinimumSystemVersion"), std::nullopt);
    EXPECT_EQ(list->strings().size(), 2u);
    EXPECT_FALSE(PropertyList::parse("<plist version=\"1.0\"><array/></plist>"));
    EXPECT_FALSE(PropertyList::parse(""));
    EXPECT_FALSE(PropertyList::readFile("/nonexistent/Info.plist"));
}

// stateFolder picks the folder under the current name when nothing exists yet.
TEST(CleanupPolicy, TheStateFolderInUseIsProtected) {
    FolderFixture f;
    const std::string share = f.home + "/.local/share";
    // Nothing yet: the current folder is the one to protect.
    EXPECT_EQ(f.policy.stateFolder(), share + "/Ambertrove");
    EXPECT_EQ(f.policy.rejection(share + "/Ambertrove/receipts.json"), kData);

    // Once only the folder under the former name holds records, stateFolder moves to it, and that
    // folder and its files become protected data.
    f.dir.makeFile("home/.local/share/Tessavale/receipts.json", "[]");
    EXPECT_EQ(f.policy.stateFolder(), share + "/Tessavale");
    EXPECT_EQ(f.policy.rejection(share + "/Tessavale/receipts.json"), kData);
    EXPECT_EQ(f.policy.rejection(share + "/Tessavale"), kData);

    // The former folder still holds the user's records once the current one exists.
    f.dir.makeDir("home/.local/share/Ambertrove");
    EXPECT_EQ(f.policy.stateFolder(), share + "/Ambertrove");
    EXPECT_EQ(f.policy.rejection(share + "/Ambertrove"), kData);
    EXPECT_EQ(f.policy.rejection(share + "/Tessavale"), kData);
    EXPECT_EQ(f.policy.rejection(share + "/Tessavale/receipts.json"), kData);
}

// A plain file under the former name is not a folder, so stateFolder keeps the current name and
// the file itself may be removed.
TEST(CleanupPolicy, AFormerStateFileIsNotTheStateFolder) {
    FolderFixture f;
    f.dir.makeFile("home/.local/share/Tessavale", "plain file");
    EXPECT_EQ(f.policy.stateFolder(), f.home + "/.local/share/Ambertrove");
    EXPECT_EQ(f.policy.rejection(f.home + "/.local/share/Tessavale"), std::nullopt);
}

// The data folder lies outside the home here. Its Trash gives the in-Trash sentence and its state
// folder is data, while ".local/share/Trash" under the home is judged only as account data.
TEST(CleanupPolicy, TheDataFolderTrashIsProtectedWhereverItIs) {
    TempDir dir;
    const std::string home = dir.makeDir("home");
    const std::string data = dir.makeDir("xdg");
    const CleanupPolicy policy(home, data, dir / "proc");
    EXPECT_EQ(policy.rejection(data + "/Trash"), kInTrash);
    EXPECT_EQ(policy.rejection(data + "/Trash/files/x"), kInTrash);
    EXPECT_EQ(policy.rejection(data + "/Ambertrove"), kData);
    EXPECT_EQ(policy.rejection(data + "/other"), std::nullopt);
    EXPECT_EQ(policy.rejection(home + "/.local/share/Trash"), kData);
}

// What lies in the home trash was moved there already: that, not protection, is why it cannot go again.
// The folder holding the trash stays the account's data.
TEST(CleanupPolicy, WhatLiesInTheHomeTrashIsAlreadyInTheTrash) {
    TempDir dir;
    const std::string home = dir.makeDir("home");
    const std::string trash = home + "/.local/share/Trash";
    dir.makeFile("home/.local/share/Trash/files/ubuntu.iso", "iso");
    dir.makeFile("home/.local/share/Trash/files/node_modules/left-pad/index.js", "js");
    dir.makeFile("home/.local/share/Trash/info/ubuntu.iso.trashinfo", "[Trash Info]\n");
    dir.makeFile("home/Downloads/ubuntu.iso", "iso");
    dir.makeSymlink("home/trash-link", trash);
    // The data folder is the home default, so the home trash is the data folder trash.
    CleanupPolicy policy(home, home + "/.local/share", dir / "proc");
    policy.accountsFile = dir / "passwd";
    // "gone-since" does not exist but still lies under the trash path, so the trash is recognised
    // by path, not by what is on disk.
    for (const std::string& path :
         {trash + "/files/ubuntu.iso", trash + "/files/node_modules", trash + "/files/node_modules/left-pad",
          trash + "/files", trash + "/info/ubuntu.iso.trashinfo", trash + "/files/gone-since"})
        EXPECT_EQ(policy.rejection(path), kInTrash) << path;
    EXPECT_EQ(policy.rejection(trash), kInTrash);
    EXPECT_EQ(policy.rejection(home + "/.local/share"), kData);
    // The link check runs before the trash check, so reaching the trash through a link gives the
    // link sentence.
    EXPECT_EQ(policy.rejection(home + "/trash-link/files/ubuntu.iso"), kLinks) << "links are judged first";
    EXPECT_EQ(policy.rejection(home + "/Downloads/ubuntu.iso"), std::nullopt);
}

// The data folder is given as a link. Paths through its real target are still recognised, so the
// policy compares against the resolved data folder.
TEST(CleanupPolicy, TheDataFolderTrashAndStateAreProtectedWhenReachedThroughALink) {
    TempDir dir;
    const std::string home = dir.makeDir("home");
    const std::string real = dir.makeDir("real-data");
    const std::string linked = dir.makeSymlink("xdg", real);
    const CleanupPolicy policy(home, linked, dir / "proc");
    EXPECT_EQ(policy.rejection(real + "/Trash/files/x"), kInTrash);
    EXPECT_EQ(policy.rejection(real + "/Trash"), kInTrash);
    EXPECT_EQ(policy.rejection(real + "/Ambertrove/receipts.json"), kData);
    EXPECT_EQ(policy.rejection(real + "/other"), std::nullopt);
}

// ".ssh" is a link into "dotfiles/ssh". The target is protected where it lies, and "dotfiles" is
// protected because it holds it. The sibling "vimrc" is not.
TEST(CleanupPolicy, AccountDataKeptElsewhereThroughALinkIsProtectedWhereItLies) {
    TempDir dir;
    const std::string home = dir.makeDir("home");
    const std::string keys = dir.makeDir("home/dotfiles/ssh");
    dir.makeFile("home/dotfiles/ssh/id_ed25519", "secret");
    dir.makeSymlink("home/.ssh", keys);
    dir.makeFile("home/dotfiles/vimrc", "set nu");
    const CleanupPolicy policy(home, dir / "data", dir / "proc");
    EXPECT_EQ(policy.rejection(keys + "/id_ed25519"), kData);
    EXPECT_EQ(policy.rejection(keys), kData);
    EXPECT_EQ(policy.rejection(home + "/dotfiles"), kData);
    EXPECT_EQ(policy.rejection(home + "/dotfiles/vimrc"), std::nullopt);
}

// The fake proc folder's self/exe link names the program, so the program itself is refused. The
// folder holding it is allowed.
TEST(CleanupPolicy, TheRunningProgramCannotRemoveItself) {
    FolderFixture f;
    const std::string program = f.dir.makeFile("home/bin/ambertrove", "binary");
    f.dir.makeDir("proc/self");
    f.dir.makeSymlink("proc/self/exe", program);
    EXPECT_EQ(f.policy.rejection(program), kItself);
    EXPECT_EQ(f.policy.rejection(f.home + "/bin"), std::nullopt);
}

// The two-argument constructor reads the real /proc. The zeroed buffer and the size minus one keep
// the result NUL-terminated, since readlink does not add a terminator.
TEST(CleanupPolicy, TheRealProgramLocationIsReadFromProc) {
    TempDir dir;
    const CleanupPolicy policy(dir / "home", dir / "data");
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    EXPECT_EQ(policy.rejection(self), kItself);
}

// A 300-character name is longer than the name limit, so the status read fails and its errno text
// is appended to the refusal.
TEST(CleanupPolicy, AStatusThatCannotBeReadRefusesTheItem) {
    TempDir dir;
    const std::string tooLong = dir / (std::string(300, 'n') + ".txt");
    EXPECT_EQ(CleanupPolicy::fileProtection(tooLong),
              "Ambertrove could not check whether this item is protected: File name too long.");
    // The two-byte string appends a NUL and "b", so the path holds an embedded NUL and the read
    // fails with EINVAL.
    EXPECT_EQ(CleanupPolicy::fileProtection(dir.makeFile("a", "a") + std::string("\0b", 2)),
              "Ambertrove could not check whether this item is protected: Invalid argument.");
    // The policy's own status reads refuse alike.
    CleanupPolicy policy(dir / "home", dir / "data", dir / "proc");
    dir.makeFile("box/a.txt", "a");
    // statusOf fails only for the parent folder, yet the child is refused, so rejection reads the
    // status of ancestors and refuses on any failure.
    policy.statusOf = [&](const std::string& path, FileStatus& out) {
        return path == dir / "box" ? EIO : readFileStatus(AT_FDCWD, path.c_str(), out);
    };
    EXPECT_EQ(policy.rejection(dir / "box/a.txt"),
              "Ambertrove could not check whether this item is protected: Input/output error.");
}

// A path that does not exist is not a failed read, so fileProtection raises no objection; a plain
// file raises none either.
TEST(CleanupPolicy, APathThatDoesNotExistHasNoFlagObjection) {
    TempDir dir;
    EXPECT_EQ(CleanupPolicy::fileProtection(dir / "missing"), std::nullopt);
    EXPECT_EQ(CleanupPolicy::fileProtection(dir.makeFile("plain", "x")), std::nullopt);
}

// Setting the immutable attribute needs privileges, so the test skips where that is denied.
TEST(CleanupPolicy, AnImmutableFileIsProtected) {
    FolderFixture f;
    const std::string file = f.dir.makeFile("home/locked.txt", "x");
    if (const int error = setImmutable(file, true); error != 0)
        GTEST_SKIP() << "the immutable attribute cannot be set here: " << std::strerror(error);
    // Both results are taken before the flag is cleared, and clearing it is asserted first, so the
    // temp folder can be removed even when the checks fail.
    const std::optional<std::string> single = CleanupPolicy::fileProtection(file);
    const std::optional<std::string> judged = f.policy.rejection(file);
    ASSERT_EQ(setImmutable(file, false), 0);
    EXPECT_EQ(single, kSystemFlag);
    EXPECT_EQ(judged, kSystemFlag);
}

// A fake swaps table lists a swap file whose name has an escaped space, and a partition.
TEST(CleanupPolicy, MoreSystemPlacesAndTheSwapFilesInUseAreProtected) {
    TempDir dir;
    CleanupPolicy policy(dir / "home", dir / "data", dir / "proc");
    policy.accountsFile = dir / "passwd";
    // The "\\040" escape stands for a space, so the listed swap file is "/data/my swap".
    dir.makeFile("proc/swaps", "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n"
                               "/data/my\\040swap\t\t\t\tfile\t\t1048572\t\t0\t\t-2\n"
                               "/dev/dm-1\t\t\t\tpartition\t\t8388604\t\t0\t\t-3\n");
    // "/swapfile" and "/swap.img" are refused by name. "/data" is refused because it holds a swap
    // file in use.
    for (const char* path : {"/opt", "/opt/tool/bin/tool", "/srv/www/index.html", "/lost+found",
                             "/lost+found/#1234", "/swapfile", "/swap.img", "/data/my swap", "/data"})
        EXPECT_EQ(policy.rejection(path), kData) << path;
    // "/data/my" is only a text prefix of the swap file and is allowed, as is "/swapfile2".
    for (const char* path : {"/optional", "/srvx", "/data/other", "/data/my", "/swapfile2"})
        EXPECT_EQ(policy.rejection(path), std::nullopt) << path;
}

// The accounts file lists four homes: the user, another real account, a home that does not exist,
// and a relative path.
TEST(CleanupPolicy, TheAccountDataOfEveryAccountIsProtected) {
    TempDir dir;
    const std::string home = dir.makeDir("home/ann");
    const std::string bob = dir.makeDir("home/bob");
    dir.makeFile("home/bob/Documents/letter.txt", "l");
    CleanupPolicy policy(home, home + "/.local/share", dir / "proc");
    policy.accountsFile =
        dir.makeFile("passwd", "ann:x:1000:1000::" + home + ":/bin/sh\n" + "bob:x:1001:1001::" + bob +
                                   ":/bin/sh\n" + "ghost:x:1002:1002::" + dir / "home/ghost" + ":/bin/sh\n" +
                                   "daemon:x:1:1::relative:/bin/sh\n");
    // Another account's keys, trash, keyrings and home folder are protected like the user's own.
    for (const std::string& path :
         {bob + "/.ssh/authorized_keys", bob + "/.gnupg", bob + "/.local/share/Trash/files/x",
          bob + "/.local/share/keyrings/login.keyring", bob, home + "/.local/share/keyrings/login.keyring"})
        EXPECT_EQ(policy.rejection(path), kData) << path;
    // A home that is not a real folder holds nothing to protect.
    for (const std::string& path : {bob + "/Documents/letter.txt", dir / "home/ghost/.ssh/id"})
        EXPECT_EQ(policy.rejection(path), std::nullopt) << path;
}

// ---- trash folders on every disk, and protection by what a path is ----------------------------------

// A mount table in the kernel's form: the root, a disk at `volume`, and `view` showing that disk's
// trash folder of user 1000 a second time.
std::string mountInfo(const std::string& volume, const std::string& view) {
    // Mountinfo lines: mount ID, parent ID, device, root inside the filesystem, mount point and
    // options, then the filesystem type and source after " - ". The third line mounts
    // ".Trash-1000" of the same device 8:17 at `view`.
    return "21 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
           "40 21 8:17 / " +
           volume + " rw,relatime - ext4 /dev/sdb1 rw\n" + "41 21 8:17 /.Trash-1000 " + view +
           " rw,relatime - ext4 /dev/sdb1 rw\n";
}

// The disk at `volume` holds per-user and shared trash folders. A ".Trash-1000" below a home
// subfolder is not at a mount's top.
TEST(CleanupPolicy, TrashFoldersAtTheTopOfEveryMountAreTheTrash) {
    TempDir dir;
    const std::string home = dir.makeDir("home");
    const std::string volume = dir.makeDir("volume");
    const std::string view = dir.makeDir("view");
    dir.makeFile("volume/.Trash-1000/files/x", "x");
    dir.makeFile("volume/.Trash-1000/info/x.trashinfo", "[Trash Info]\n");
    dir.makeFile("volume/.Trash/1000/files/y", "y");
    dir.makeFile("volume/photos/cat.jpg", "meow");
    dir.makeFile("home/docs/.Trash-1000/a", "a");
    CleanupPolicy policy(home, home + "/.local/share", dir / "proc");
    policy.mountTable = dir.makeFile("mountinfo", mountInfo(volume, view));
    // The trash folders and what lies in them are in the Trash already, also where a mount shows a trash
    // folder under another path.
    for (const std::string& path :
         {volume + "/.Trash-1000", volume + "/.Trash", volume + "/.Trash-0", std::string("/.Trash"),
          volume + "/.Trash-1000/files/x", volume + "/.Trash-1000/info", volume + "/.Trash/1000/files/y",
          volume + "/.Trash/1000", std::string("/.Trash-0/files/z"), view, view + "/files/x", view + "/info"})
        EXPECT_EQ(policy.rejection(path), kInTrash) << path;
    // ".Trash-x" is not taken as a trash folder. A ".Trash-1000" that is not at the top of a mount
    // is ordinary data.
    for (const std::string& path : {volume + "/photos/cat.jpg", volume + "/.Trash-x", volume + "/photos",
                                    home + "/docs/.Trash-1000/a", home + "/docs/.Trash-1000"})
        EXPECT_EQ(policy.rejection(path), std::nullopt) << path;
}

// A trash folder itself, asked about (the Trash quick win offers the home one), gets the sentence of what
// lies in it: its space comes back by emptying the Trash. The data folder holding the home trash stays
// protected data.
TEST(CleanupPolicy, EveryTrashFolderItselfIsAlreadyInTheTrash) {
    // dataFolder names the folder holding this trash that must stay protected data; nullopt where
    // the trash sits directly on a mount.
    struct Case {
        const char* name;
        // Relative to the test's folder.
        std::string trash;
        std::optional<std::string> dataFolder;
    };
    for (const Case& c : {Case{"home trash", "home/.local/share/Trash", "home/.local/share"},
                          Case{"trash of $XDG_DATA_HOME", "xdg/Trash", "xdg"},
                          Case{"a user's trash at a mount's top", "volume/.Trash-1000", std::nullopt},
                          Case{"the shared trash at a mount's top", "volume/.Trash", std::nullopt}}) {
        // A fresh temp folder for each case keeps one case's files from affecting the next.
        TempDir dir;
        const std::string home = dir.makeDir("home");
        dir.makeFile(c.trash + "/files/ubuntu.iso", "iso");
        dir.makeFile(c.trash + "/info/ubuntu.iso.trashinfo", "[Trash Info]\n");
        dir.makeFile("volume/photos/cat.jpg", "meow");
        const bool xdg = c.trash.starts_with("xdg/");
        // The one-argument constructor takes the data folder from XDG_DATA_HOME, so it is set here
        // for each case.
        const test::ScopedVariable data("XDG_DATA_HOME", xdg ? dir / "xdg" : home + "/.local/share");
        CleanupPolicy policy(home);
        // These members are set after construction and still take effect, so rejection reads them
        // when it runs.
        policy.procRoot = dir / "proc";
        policy.accountsFile = dir / "passwd";
        policy.mountTable = dir.makeFile("mountinfo", mountInfo(dir / "volume", dir / "view"));
        EXPECT_EQ(policy.rejection(dir / c.trash), kInTrash) << c.name;
        EXPECT_EQ(policy.rejection(dir / c.trash + "/files/ubuntu.iso"), kInTrash) << c.name;
        if (c.dataFolder) {
            EXPECT_EQ(policy.rejection(dir / *c.dataFolder), kData) << c.name;
        }
    }
}

// statusOf maps every path under `view` onto ".ssh", so the policy sees the same file identity
// under another path. isInside keeps names like "keys-viewer" from matching.
TEST(CleanupPolicy, AFolderShowingProtectedDataUnderAnotherPathIsProtected) {
    // "keys-view" stands for a second path to ".ssh" (a bind mount): the status source says what it is.
    TempDir dir;
    const std::string home = dir.makeDir("home");
    const std::string ssh = dir.makeDir("home/.ssh");
    dir.makeFile("home/.ssh/id_ed25519", "secret");
    const std::string view = dir.makeDir("home/keys-view");
    dir.makeFile("home/keys-view/id_ed25519", "secret");
    dir.makeFile("home/other/notes.txt", "n");
    int reads = 0;
    CleanupPolicy policy(home, home + "/.local/share", dir / "proc");
    policy.statusOf = [&](const std::string& path, FileStatus& out) {
        ++reads;
        const bool shown = path == view || PathResolution::isInside(path, view);
        const std::string real = shown ? ssh + path.substr(view.size()) : path;
        return readFileStatus(AT_FDCWD, real.c_str(), out);
    };
    EXPECT_EQ(policy.rejection(view + "/id_ed25519"), kData);
    EXPECT_EQ(policy.rejection(view), kData);
    EXPECT_EQ(policy.rejection(home + "/other/notes.txt"), std::nullopt);
    EXPECT_EQ(policy.rejection(home + "/other"), std::nullopt);
    // A count above zero shows the injected status source was actually used.
    EXPECT_GT(reads, 0);
}

// Same check as the test above with a real bind mount, which needs privileges; the test skips
// where one cannot be made.
TEST(CleanupPolicy, ABindMountOfProtectedDataIsProtected) {
    TempDir dir;
    const std::string home = dir.makeDir("home");
    const std::string ssh = dir.makeDir("home/.ssh");
    dir.makeFile("home/.ssh/id_ed25519", "secret");
    const std::string view = dir.makeDir("home/keys-view");
    const test::BindMount bind(ssh, view);
    if (!bind.made())
        GTEST_SKIP() << bind.why();
    const CleanupPolicy policy(home, home + "/.local/share", dir / "proc");
    EXPECT_EQ(policy.rejection(view + "/id_ed25519"), kData);
    EXPECT_EQ(policy.rejection(view), kData);
    EXPECT_EQ(policy.rejection(home + "/notes.txt"), std::nullopt);
}

TEST(CleanupPolicy, TheCurrentUsersPolicyUsesTheResolvedHome) {
    // Only reads: the real home is never written by the policy.
    const CleanupPolicy policy = CleanupPolicy::forCurrentUser();
    EXPECT_EQ(PathResolution::resolvingSymlinks(policy.home), policy.home);
    EXPECT_EQ(policy.rejection("/"), kData);
    EXPECT_EQ(policy.rejection(policy.home), kData);
    const char* xdg = std::getenv("XDG_DATA_HOME");
    EXPECT_EQ(policy.dataHome, xdg && xdg[0] == '/' ? std::string(xdg) : policy.home + "/.local/share");
    // The state folder is whatever AppStorage::resolve chooses for this data folder.
    EXPECT_EQ(policy.stateFolder(), AppStorage::resolve(policy.dataHome));
}

} // namespace
} // namespace ambertrove
