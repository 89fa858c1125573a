/*
 * Tests QuickWin::discover, which sorts the nodes of a ScanResult into twelve groups of suggested
 * cleanups, and QuickWin::topmost, which drops nodes that lie inside other nodes. A parameterized
 * table builds one entry under /vol per row with ModelFixture, runs discover with a fixed Trash
 * for uid 1000, and checks which single group lists that entry, if any. Further tests cover order
 * by size, nesting within and across groups, the threaded pass over large scans, and cancellation
 * through a stop token. The last tests cover a real scan of a temporary home with its trash, and
 * the titles, symbols and explanations of the kinds.
 */
#include "analysis/QuickWin.hpp"
#include "base/AmbertroveError.hpp"
#include "platform/PathResolution.hpp"
#include "scan/DiskScanner.hpp"
#include "support/CaseName.hpp"
#include "support/Checks.hpp"
#include "support/ModelFixture.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace ambertrove;
using test::ModelFixture;

namespace {

enum class Entry { folder, file, link };

// One row of the rule table: an entry, its logical size, and the one group expected to list it.
struct RuleCase {
    const char* path; // below the scan root /vol
    Entry entry;
    std::int64_t logical;
    // std::nullopt means that no group may list the entry at all.
    std::optional<QuickWinKind> expected;
};

// The Trash of a user "ann" (uid 1000) whose home lies inside the scan, with a disk mounted at /vol/disk.
const QuickWin::Trash kTrash{TrashFolders({"/vol/home/ann/.local/share/Trash"}, {"/vol/disk"}), 1000};

// Builds /vol with the case's entry and its parent folders, and returns the kinds that list the entry.
std::vector<QuickWinKind> kindsListing(const RuleCase& c) {
    ModelFixture f("/vol");
    const std::string full = std::string("/vol/") + c.path;
    // The search starts past the slash at index 4 of "/vol/", so each later slash ends a parent
    // folder to create: "/vol/home/ann/Downloads" makes "/vol/home" and "/vol/home/ann" before the
    // entry itself.
    for (std::size_t slash = full.find('/', 5); slash != std::string::npos; slash = full.find('/', slash + 1))
        f.folder(full.substr(0, slash));
    switch (c.entry) {
    case Entry::folder:
        f.folder(full);
        // A folder's size comes only from a child file named content, whose logical and allocated
        // sizes are both the row's size; a size of 0 leaves the folder empty.
        if (c.logical > 0)
            f.file(full + "/content", c.logical, c.logical);
        break;
    case Entry::file:
        f.file(full, c.logical, c.logical);
        break;
    // A link is added as raw node data, marked as a symbolic link with link mode bits and counted
    // as one file, so it carries the row's size without being a folder or a regular file. The
    // braces scope d to this case.
    case Entry::link: {
        NodeData d;
        d.isSymbolicLink = true;
        d.identity.mode = S_IFLNK | 0777;
        d.logicalSize = d.ownLogicalSize = c.logical;
        d.fileCount = 1;
        f.add(full, d);
        break;
    }
    }
    const ScanResult scan = f.finish();
    std::vector<QuickWinKind> kinds;
    // Every group is searched, so an entry listed by two kinds, or twice by one, appears more than
    // once and fails the size check below.
    for (const QuickWin& win : QuickWin::discover(scan, kTrash))
        for (const DiskNode& node : win.nodes)
            if (node.path == full)
                kinds.push_back(win.kind);
    return kinds;
}

class QuickWinRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(QuickWinRules, Case) {
    const RuleCase& c = GetParam();
    const std::vector<QuickWinKind> kinds = kindsListing(c);
    if (c.expected) {
        // ASSERT ends the row before kinds[0] is read when the count is wrong.
        ASSERT_EQ(kinds.size(), 1u) << c.path;
        EXPECT_EQ(kinds[0], *c.expected) << c.path << " is in " << rawValue(kinds[0]);
    } else {
        // The message is built only when the check fails, which is when kinds is not empty, so
        // kinds[0] is read only then.
        EXPECT_TRUE(kinds.empty()) << c.path << " is in " << rawValue(kinds[0]);
    }
}

using K = QuickWinKind;
// Sizes use decimal units: 100 * kMB is 100,000,000 bytes, the edge that the media rows test from
// either side.
constexpr std::int64_t kMB = 1'000'000;

// Folder names match with case ("downloads" and "p/Build" match nothing), while file extensions
// match without it ("disk.QCOW2", "linux.ISO"). DerivedData and Devices count only at the full
// paths of their rows. Trash folders count only for uid 1000, at a mount's top or in the home
// trash named by kTrash, and nothing inside them is in any group. The same file in another user's
// trash is still an installer. Installer and disk images match at any size, but media files need
// 100,000,000 bytes and a media extension.
const std::vector<RuleCase> kRuleCases = {
    {"Downloads", Entry::folder, 0, K::downloads},
    {"home/ann/Downloads", Entry::folder, 0, K::downloads},
    {"downloads", Entry::folder, 0, std::nullopt},
    {"Downloads", Entry::file, 10, std::nullopt},
    {"Users/ann/Library/Developer/Xcode/DerivedData", Entry::folder, 0, K::derivedData},
    {"Projects/DerivedData", Entry::folder, 0, std::nullopt},
    {"Users/ann/Library/Developer/CoreSimulator/Devices", Entry::folder, 0, K::simulators},
    {"Phone/Devices", Entry::folder, 0, std::nullopt},
    {"app/node_modules", Entry::folder, 0, K::dependencies},
    {"app/node_modules", Entry::file, 10, std::nullopt},
    {"app/node_modules", Entry::link, 10, std::nullopt},
    {"p/.build", Entry::folder, 0, K::builds},
    {"p/build", Entry::folder, 0, K::builds},
    {"p/dist", Entry::folder, 0, K::builds},
    {"p/.next", Entry::folder, 0, K::builds},
    {"p/target", Entry::folder, 0, K::builds},
    {"p/.nuxt", Entry::folder, 0, K::builds},
    {"p/__pycache__", Entry::folder, 0, K::builds},
    {"p/.pytest_cache", Entry::folder, 0, K::builds},
    {"p/.dart_tool", Entry::folder, 0, K::builds},
    {"p/Pods", Entry::folder, 0, K::builds},
    {"p/.turbo", Entry::folder, 0, K::builds},
    {"p/.parcel-cache", Entry::folder, 0, K::builds},
    {"p/Build", Entry::folder, 0, std::nullopt},
    {"p/build", Entry::file, 10, std::nullopt},
    {"home/ann/.android", Entry::folder, 0, K::android},
    {"home/ann/.gradle", Entry::folder, 0, K::android},
    {"home/ann/Android", Entry::folder, 0, K::android},
    {"home/ann/.colima", Entry::folder, 0, K::virtualMachines},
    {"home/ann/.orbstack", Entry::folder, 0, K::virtualMachines},
    {"vms/Virtual Machines.localized", Entry::folder, 0, K::virtualMachines},
    {"Containers/com.docker.docker", Entry::folder, 0, K::virtualMachines},
    {"home/ann/OrbStack", Entry::folder, 0, K::virtualMachines},
    {"vms/Ubuntu.vmwarevm", Entry::folder, 0, K::virtualMachines},
    {"vms/Win.PVM", Entry::folder, 0, K::virtualMachines},
    {"vms/disk.QCOW2", Entry::file, 10, K::virtualMachines},
    {"vms/disk.vmdk", Entry::file, 10, K::virtualMachines},
    {"vms/disk.vhdx", Entry::file, 10, K::virtualMachines},
    {"get/setup.dmg", Entry::file, 5000 * kMB, K::installers},
    {"get/setup.pkg", Entry::file, 10, K::installers},
    {"get/linux.ISO", Entry::file, 10, K::installers},
    {"get/disk.sparseimage", Entry::file, 10, K::installers},
    {"get/setup.dmg", Entry::folder, 0, std::nullopt},
    {"home/ann/.Trash", Entry::folder, 0, K::trash},
    {"home/ann/.local/share/Trash", Entry::folder, 0, K::trash},
    {"home/bob/.local/share/Trash", Entry::folder, 0, std::nullopt},
    {"disk/.Trash-1000", Entry::folder, 0, K::trash},
    {"disk/.Trash-1001", Entry::folder, 0, std::nullopt},
    {"disk/.Trash", Entry::folder, 0, K::trash},
    {"disk/.Trash-ann", Entry::folder, 0, std::nullopt},
    // A folder of a trash folder's name below a mount's top is no trash folder.
    {"disk/photos/.Trash-1000", Entry::folder, 0, std::nullopt},
    // What lies in a trash folder is in no group, whoever's trash it is.
    {"home/ann/.local/share/Trash/files/ubuntu.iso", Entry::file, 10, std::nullopt},
    {"home/ann/.local/share/Trash/files/node_modules", Entry::folder, 0, std::nullopt},
    {"home/ann/.local/share/Trash/files/Downloads", Entry::folder, 0, std::nullopt},
    {"home/ann/.local/share/Trash/files/.Trash", Entry::folder, 0, std::nullopt},
    {"home/ann/.local/share/Trash/files/film.mp4", Entry::file, 200 * kMB, std::nullopt},
    {"disk/.Trash-1000/files/build", Entry::folder, 0, std::nullopt},
    {"disk/.Trash-1001/files/setup.dmg", Entry::file, 10, std::nullopt},
    {"disk/.Trash/1000/files/.cache", Entry::folder, 0, std::nullopt},
    {"home/bob/.local/share/Trash/files/setup.dmg", Entry::file, 10, K::installers},
    {"Users/ann/Library/Mail", Entry::folder, 0, K::mail},
    {"Users/ann/Mail", Entry::folder, 0, std::nullopt},
    {"home/ann/.cache", Entry::folder, 0, K::caches},
    {"deep/inside/.cache", Entry::folder, 0, K::caches},
    {"home/ann/.npm", Entry::folder, 0, K::caches},
    {"Users/ann/Library/Caches", Entry::folder, 0, K::caches},
    {"Users/ann/Library/Logs", Entry::folder, 0, K::caches},
    {"Disk/Caches", Entry::folder, 0, std::nullopt},
    {"Disk/Logs", Entry::folder, 0, std::nullopt},
    {"Library/Caches", Entry::folder, 0, K::caches},
    {"Library/Mail", Entry::folder, 0, K::mail},
    {"m/video.mp4", Entry::file, 99'999'999, std::nullopt},
    {"m/video.mp4", Entry::file, 100'000'000, K::media},
    {"m/song.FLAC", Entry::file, 100'000'000, K::media},
    {"m/photo.png", Entry::file, 200 * kMB, K::media},
    {"m/report.pdf", Entry::file, 2000 * kMB, std::nullopt},
    {"m/clips.mp4", Entry::folder, 300 * kMB, std::nullopt},
    {"m/video.mp4", Entry::link, 300 * kMB, std::nullopt},
};

// Rows are named after the entry: its path, what it is and its size, e.g. m_video_mp4_file_100000000.
INSTANTIATE_TEST_SUITE_P(Table, QuickWinRules, ::testing::ValuesIn(kRuleCases), [](const auto& row) {
    const RuleCase& c = row.param;
    // gtest needs unique row names. The entry word, and the size when it is positive, keep apart
    // rows that share a path, such as the two m/video.mp4 files on either side of the media edge.
    const char* entry = c.entry == Entry::folder ? "folder" : c.entry == Entry::file ? "file" : "link";
    return test::pathName(std::string(c.path) + " " + entry +
                          (c.logical > 0 ? " " + std::to_string(c.logical) : ""));
});

using test::pathsOf;

// Looks a group up by casting its kind to an index, so it relies on discover placing each kind's
// group at the position of the kind's underlying value.
const QuickWin& winOf(const std::vector<QuickWin>& wins, QuickWinKind kind) {
    return wins[static_cast<std::size_t>(kind)];
}

// A node with only its path set, for the topmost tests, which decide by path text alone.
DiskNode nodeAt(const std::string& path) {
    DiskNode n;
    n.path = path;
    return n;
}

} // namespace

TEST(QuickWin, TwelveGroupsInOrderEvenWhenEmpty) {
    ModelFixture f("/Users/ann/Downloads"); // the root is never a quick win
    const ScanResult scan = f.finish();
    const std::vector<QuickWin> wins = QuickWin::discover(scan);
    // Even when nothing matched there is one group per kind, in the order of kAllQuickWinKinds.
    ASSERT_EQ(wins.size(), 12u);
    for (std::size_t k = 0; k < wins.size(); ++k) {
        EXPECT_EQ(wins[k].kind, kAllQuickWinKinds[k]);
        EXPECT_EQ(wins[k].id(), kAllQuickWinKinds[k]);
        EXPECT_TRUE(wins[k].nodes.empty());
        EXPECT_EQ(wins[k].bytes(), 0);
    }
}

TEST(QuickWin, NestedMatchesOfOneKindListOnceAndOrderBySize) {
    ModelFixture f("/vol");
    f.folder("/vol/app");
    f.folder("/vol/app/node_modules");
    f.folder("/vol/app/node_modules/pkg");
    f.folder("/vol/app/node_modules/pkg/node_modules");
    f.file("/vol/app/node_modules/pkg/node_modules/x.js", 10, 8192);
    f.folder("/vol/b");
    f.folder("/vol/b/node_modules");
    f.file("/vol/b/node_modules/y.js", 10, 8192);
    // /vol/a is added after /vol/b, so the path order of equal sizes in the result comes from
    // sorting and not from the order of adding.
    f.folder("/vol/a");
    f.folder("/vol/a/node_modules");
    f.file("/vol/a/node_modules/z.js", 10, 8192);
    f.folder("/vol/big");
    f.folder("/vol/big/node_modules");
    f.file("/vol/big/node_modules/w.js", 10, 65536);
    const ScanResult scan = f.finish();
    const std::vector<QuickWin> wins = QuickWin::discover(scan);
    const QuickWin& deps = winOf(wins, QuickWinKind::dependencies);
    // Largest first; the three of 8192 bytes in path order; the inner node_modules only through the outer.
    EXPECT_EQ(pathsOf(deps.nodes),
              (std::vector<std::string>{"/vol/big/node_modules", "/vol/a/node_modules",
                                        "/vol/app/node_modules", "/vol/b/node_modules"}));
    // bytes() sums the third size given to each file, not the logical 10: 65536 + 3 × 8192 =
    // 90,112, with the inner node_modules counted only through its outer folder.
    EXPECT_EQ(deps.bytes(), 65536 + 3 * 8192);
    EXPECT_EQ(deps.nodes[1].children, PathList{"/vol/a/node_modules/z.js"}); // whole node values
}

TEST(QuickWin, ALargeScanTestedOnSeveralThreadsFindsEveryCandidateInOrder) {
    // Over 32,768 records the records are tested in runs on threads of their own; candidates in every run,
    // nested ones and equal sizes must come out as from one pass.
    ModelFixture f("/vol");
    std::vector<std::pair<std::int64_t, std::string>> expected;
    // Each of the 40 folders adds itself, 900 files, node_modules, inner, the inner node_modules
    // and x.js: about 36,200 records, past the 32,768 that the assertion below checks.
    for (int top = 0; top < 40; ++top) {
        const std::string folder = "/vol/p" + std::to_string(top);
        f.folder(folder);
        for (int k = 0; k < 900; ++k)
            f.file(folder + "/f" + std::to_string(k) + ".txt", 10, 0);
        const std::string deps = folder + "/node_modules";
        f.folder(deps);
        f.folder(deps + "/inner");
        f.folder(deps + "/inner/node_modules");
        // Sizes cycle from 4096 to 20480 by top % 5, so eight folders share each size and their
        // order falls back to path text, where /vol/p10 sorts before /vol/p5.
        const std::int64_t size = 4096 * (top % 5 + 1);
        f.file(deps + "/inner/node_modules/x.js", 10, size);
        // Only the outer node_modules is expected, because the inner one lies inside it.
        expected.emplace_back(size, deps);
    }
    const ScanResult scan = f.finish();
    ASSERT_GT(scan.nodes.recordCount(), std::size_t(1) << 15);
    // Largest first, then ascending path, which is the order the group is expected to list its
    // nodes in.
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    std::vector<std::string> paths;
    for (const auto& [size, path] : expected)
        paths.push_back(path);
    const std::vector<QuickWin> wins = QuickWin::discover(scan);
    EXPECT_EQ(pathsOf(winOf(wins, QuickWinKind::dependencies).nodes), paths);
    std::stop_source source;
    source.request_stop();
    // With the stop already requested, discover throws even on this large scan; the empty braces
    // pass an empty Trash argument.
    EXPECT_THROW((void)QuickWin::discover(scan, {}, source.get_token()), CancellationError);
}

TEST(QuickWin, KindsMayNestAcrossGroups) {
    ModelFixture f("/vol");
    f.folder("/vol/Downloads");
    f.folder("/vol/Downloads/proj");
    f.folder("/vol/Downloads/proj/node_modules");
    f.file("/vol/Downloads/proj/node_modules/a.js", 10, 4096);
    f.file("/vol/Downloads/setup.dmg", 10, 8192);
    const ScanResult scan = f.finish();
    // One tree lists nodes in three groups, because topmost is applied within a kind and not
    // across kinds.
    const std::vector<QuickWin> wins = QuickWin::discover(scan);
    EXPECT_EQ(pathsOf(winOf(wins, QuickWinKind::downloads).nodes),
              (std::vector<std::string>{"/vol/Downloads"}));
    EXPECT_EQ(pathsOf(winOf(wins, QuickWinKind::dependencies).nodes),
              (std::vector<std::string>{"/vol/Downloads/proj/node_modules"}));
    EXPECT_EQ(pathsOf(winOf(wins, QuickWinKind::installers).nodes),
              (std::vector<std::string>{"/vol/Downloads/setup.dmg"}));
}

TEST(QuickWin, RootOfTheFileSystemScanIsNeverAGroupMember) {
    // With / as the scan root, its direct children are still matched; only the root itself is left
    // out.
    ModelFixture f("/");
    f.folder("/Downloads");
    f.folder("/.cache");
    const ScanResult scan = f.finish();
    const std::vector<QuickWin> wins = QuickWin::discover(scan);
    EXPECT_EQ(pathsOf(winOf(wins, QuickWinKind::downloads).nodes), (std::vector<std::string>{"/Downloads"}));
    EXPECT_EQ(pathsOf(winOf(wins, QuickWinKind::caches).nodes), (std::vector<std::string>{"/.cache"}));
}

TEST(QuickWin, StoppedTaskThrowsCancellation) {
    ModelFixture f("/vol");
    f.folder("/vol/Downloads");
    const ScanResult scan = f.finish();
    std::stop_source source;
    // The stop is requested before discover runs, so even a scan with one folder ends in
    // CancellationError.
    source.request_stop();
    EXPECT_THROW((void)QuickWin::discover(scan, {}, source.get_token()), CancellationError);
}

TEST(QuickWin, TopmostByPathText) {
    const auto topmost = [](std::vector<std::string> paths) {
        std::vector<DiskNode> nodes;
        for (const std::string& p : paths)
            nodes.push_back(nodeAt(p));
        return pathsOf(QuickWin::topmost(nodes));
    };
    // /a/bc shares text with /a/b but is not inside it, because containment needs a slash after
    // the prefix; results come back sorted by path.
    EXPECT_EQ(topmost({"/a/b/c", "/a/bc", "/a/b", "/z", "/a/b/c/d"}),
              (std::vector<std::string>{"/a/b", "/a/bc", "/z"}));
    // The root contains every absolute path, so it alone remains.
    EXPECT_EQ(topmost({"/x", "/", "/y/z"}), (std::vector<std::string>{"/"}));
    EXPECT_EQ(topmost({}), (std::vector<std::string>{}));
    // '-' sorts before '/', yet /a-b stays because it is not below /a, and the output lists /a
    // first.
    EXPECT_EQ(topmost({"/a-b", "/a/x", "/a"}), (std::vector<std::string>{"/a", "/a-b"}));

    // Of two nodes with one path the first stays.
    DiskNode first = nodeAt("/d"), second = nodeAt("/d");
    first.allocatedSize = 1;
    second.allocatedSize = 2;
    // Of two nodes with the same path, the first in input order is kept; allocatedSize tells the
    // two apart here.
    const std::vector<DiskNode> kept = QuickWin::topmost({first, second});
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].allocatedSize, 1);
}

// What was moved to the Trash is no suggestion: only the trash folder itself is, in the Trash group. The
// home trash is the data folder's, wherever that is.
TEST(QuickWin, WhatLiesInTheTrashIsInNoGroupButTheTrash) {
    // The home's data folder is tried at .local/share and at another name, so the trash is found
    // from the folder given to TrashFolders::of and not from a fixed path.
    for (const std::string data : {".local/share", "data"}) {
        test::TempDir dir;
        const std::string home = dir.makeDir("home");
        const std::string trash = home + "/" + data + "/Trash";
        dir.makeFileOfSize("home/Downloads/ubuntu.iso", 20000);
        dir.makeFileOfSize("home/" + data + "/Trash/files/ubuntu.iso", 20000);
        dir.makeFileOfSize("home/" + data + "/Trash/files/node_modules/left-pad/index.js", 3000);
        dir.makeFileOfSize("home/" + data + "/Trash/files/Downloads/film.mkv", 3000);
        dir.makeFile("home/" + data + "/Trash/info/ubuntu.iso.trashinfo", "[Trash Info]\n");
        dir.makeFileOfSize("home/Projects/app/node_modules/react/index.js", 3000);
        const CancellationFlag flag;
        const ScanResult scan = DiskScanner().scan(home, flag);
        // No mounts are given, so only the home trash at data/Trash counts, for uid 1000.
        const QuickWin::Trash user{TrashFolders::of(home + "/" + data, std::vector<MountTable::Mount>{}),
                                   1000};
        const std::vector<QuickWin> wins = QuickWin::discover(scan, user);
        for (const QuickWin& win : wins) {
            for (const DiskNode& node : win.nodes) {
                // A listed node may be the trash folder itself but nothing inside it, such as the
                // trashed ubuntu.iso, node_modules or Downloads.
                EXPECT_TRUE(node.path == trash || !PathResolution::isSameOrInside(node.path, trash))
                    << node.path << " in " << rawValue(win.kind);
            }
        }
        EXPECT_EQ(pathsOf(winOf(wins, QuickWinKind::trash).nodes), std::vector<std::string>{trash}) << data;
        // The ISO is listed as an installer at 20,000 bytes, and only the copy outside the trash
        // is listed.
        EXPECT_EQ(pathsOf(winOf(wins, QuickWinKind::installers).nodes),
                  std::vector<std::string>{home + "/Downloads/ubuntu.iso"})
            << data;
        EXPECT_EQ(pathsOf(winOf(wins, QuickWinKind::dependencies).nodes),
                  std::vector<std::string>{home + "/Projects/app/node_modules"})
            << data;
        EXPECT_EQ(pathsOf(winOf(wins, QuickWinKind::downloads).nodes),
                  std::vector<std::string>{home + "/Downloads"})
            << data;
    }
}

TEST(QuickWinKind, TitlesSymbolsAndExplanations) {
    // Titles are given in kind order, and each must round-trip through rawValue and
    // quickWinKindFromRawValue.
    const std::vector<std::string_view> titles = {
        "Downloads",       "Caches & logs",     "iOS Simulators",   "Large media",      "node_modules",
        "Build artifacts", "Xcode DerivedData", "Containers & VMs", "Android & Gradle", "Installers & images",
        "Trash",           "Mail stores"};
    ASSERT_EQ(kAllQuickWinKinds.size(), titles.size());
    for (std::size_t k = 0; k < titles.size(); ++k) {
        EXPECT_EQ(rawValue(kAllQuickWinKinds[k]), titles[k]);
        EXPECT_EQ(quickWinKindFromRawValue(titles[k]), kAllQuickWinKinds[k]);
        EXPECT_FALSE(symbol(kAllQuickWinKinds[k]).empty());
        EXPECT_FALSE(explanation(kAllQuickWinKinds[k]).empty());
    }
    EXPECT_EQ(quickWinKindFromRawValue("Trash"), QuickWinKind::trash);
    // Lookup by title keeps case: lowercase trash gives no kind.
    EXPECT_FALSE(quickWinKindFromRawValue("trash").has_value());
    EXPECT_EQ(symbol(QuickWinKind::caches), "clock.arrow.circlepath");
    EXPECT_EQ(symbol(QuickWinKind::android), "apps.iphone");
    EXPECT_EQ(explanation(QuickWinKind::trash), "Files already in Trash. Review and empty them in your file "
                                                "manager when ready; Ambertrove does not permanently "
                                                "delete them.");
    EXPECT_EQ(
        explanation(QuickWinKind::dependencies),
        "Dependencies can usually be reinstalled from the project's lockfile. Local edits will be lost.");
}
