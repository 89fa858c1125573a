/*
 * Runs the directory scanner against small trees built in temporary folders and checks the node
 * table, issues, progress reports and errors it produces. Most tests pass a ScanFileSystem whose
 * status, open, access or loopCheck members are replaced by lambdas, so the scan sees injected
 * errors, borrowed identities, other volumes or a tree that changes between reading a folder's
 * status and opening it. Expected figures are computed from lstat and readdir on the same files,
 * so they hold whatever block sizes and listing order the host file system uses. Several tests
 * repeat the scan with one and several worker threads, or with and without live navigation, and
 * expect identical results. The later groups cover cancellation, open-descriptor counts and chains
 * too deep for a single path.
 */
#include "scan/DiskScanner.hpp"
#include "base/AmbertroveError.hpp"
#include "scan/FolderListings.hpp"
#include "support/BindMount.hpp"
#include "support/CaseName.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace ambertrove {
namespace {

using test::TempDir;

// Sentence the scanner is expected to attach to a folder whose status reports another device or
// another mount id than its parent.
const std::string kNested = "Nested volume skipped. Scan this volume separately.";

// Reads the entry's own status without following a link; a failure is recorded as a non-fatal
// expectation naming the path, and the zero-initialised struct is returned so the caller can go
// on.
struct stat lstatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// Names of a folder in the order the system lists them.
std::vector<std::string> listed(const std::string& folder) {
    std::vector<std::string> names;
    // The listing order from readdir is the reference for every order the tests expect, since the
    // scanner is expected to follow the same order.
    DIR* dir = ::opendir(folder.c_str());
    EXPECT_NE(dir, nullptr) << folder;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        // The two dot entries are dropped, so the result holds only real names.
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// Looks up a node by absolute path. On a miss it records a failure and falls back to index 0, so
// the caller gets a valid reference instead of indexing the table with kNoNode.
NodeTable::NodeRef recordAt(const ScanResult& scan, const std::string& path) {
    const NodeIndex i = scan.nodes.find(path);
    EXPECT_NE(i, kNoNode) << path;
    return scan.nodes[i == kNoNode ? 0 : i];
}

// Table cases print by their `name`.
template <class Case> void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// A fresh hook set for each scan; tests replace individual members before handing it to
// DiskScanner, and members left alone keep whatever defaults ScanFileSystem gives them.
std::shared_ptr<ScanFileSystem> hooks() {
    return std::make_shared<ScanFileSystem>();
}

// Keeps the issues in the order the scan recorded them, so comparing the result also checks that
// order.
std::vector<std::string> issuePaths(const ScanResult& scan) {
    std::vector<std::string> paths;
    for (const ScanIssue& issue : scan.issues)
        paths.push_back(issue.path);
    return paths;
}

// ---- the root --------------------------------------------------------------------------------------

struct RootCase {
    std::string name;
    // Builds the path to scan inside the temporary folder; the path may point at nothing, at a
    // file or at a link.
    std::function<std::string(TempDir&)> makeRoot;
    // Optional; installs hook overrides before the scan starts and is given the temporary folder's
    // path.
    std::function<void(ScanFileSystem&, const std::string& tempPath)> hook;
    int errorCode;        // a std::system_error with this code, or 0
    std::string sentence; // an AmbertroveError with this text, or empty
};
// Gives gtest a readable name for each parameter in failure messages.
void PrintTo(const RootCase& c, std::ostream* os) {
    *os << c.name;
}

class RootFailureTest : public ::testing::TestWithParam<RootCase> {};

// Each case expects exactly one of two outcomes: a std::system_error in the generic category with
// the listed errno, or an AmbertroveError with the listed sentence. Each catch branch also checks
// that the other expected field is unset. A successful scan fails the test, and any other
// exception type escapes and fails it as well.
TEST_P(RootFailureTest, FailsWithTheListedError) {
    const RootCase& c = GetParam();
    TempDir dir;
    const std::string root = c.makeRoot(dir);
    auto fs = hooks();
    if (c.hook)
        c.hook(*fs, dir.path());
    CancellationFlag flag;
    // The result is discarded on purpose; only the thrown error matters here.
    try {
        (void)DiskScanner(fs).scan(root, flag);
        FAIL() << "the scan succeeded";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), c.errorCode) << e.what();
        EXPECT_EQ(e.code().category(), std::generic_category());
        EXPECT_TRUE(c.sentence.empty());
    } catch (const AmbertroveError& e) {
        EXPECT_EQ(e.message(), c.sentence);
        EXPECT_EQ(c.errorCode, 0);
    }
}

// Missing paths and dangling links surface as ENOENT, a file or a link to a file gets the "choose
// a folder" sentence, and failures injected through status, access or open show which hook maps to
// which kind of error.
INSTANTIATE_TEST_SUITE_P(
    Roots, RootFailureTest,
    ::testing::Values(
        RootCase{"Missing", [](TempDir& d) { return d / "nothing-here"; }, {}, ENOENT, ""},
        RootCase{"MissingParent", [](TempDir& d) { return d / "no/such/folder"; }, {}, ENOENT, ""},
        RootCase{"File",
                 [](TempDir& d) { return d.makeFile("plain.txt", "x"); },
                 {},
                 0,
                 "Choose a folder or mounted volume to scan."},
        RootCase{"LinkToFile",
                 [](TempDir& d) {
                     d.makeFile("plain.txt", "x");
                     return d.makeSymlink("link", "plain.txt");
                 },
                 {},
                 0,
                 "Choose a folder or mounted volume to scan."},
        RootCase{"DanglingLink", [](TempDir& d) { return d.makeSymlink("link", "gone"); }, {}, ENOENT, ""},
        RootCase{"UnreadableStatus", [](TempDir& d) { return d.makeDir("root"); },
                 [](ScanFileSystem& fs, const std::string&) {
                     // Replaces every status read, so the first one, the root's own, already fails
                     // and the scan never gets past the root.
                     fs.status = [](const std::string&, FileStatus&) {
                         return EACCES;
                     };
                 },
                 EACCES, ""},
        RootCase{"NotReadable", [](TempDir& d) { return d.makeDir("root"); },
                 [](ScanFileSystem& fs, const std::string&) {
                     // Only the readability check fails here, so the status read succeeds and the
                     // error comes out as a sentence rather than as an errno.
                     fs.access = [](const std::string&) {
                         return EACCES;
                     };
                 },
                 0, "This folder cannot be read. Choose another folder or check the folder's permissions."},
        RootCase{"CannotOpen", [](TempDir& d) { return d.makeDir("root"); },
                 [](ScanFileSystem& fs, const std::string&) {
                     // EMFILE while opening the root is expected to become the generic enumeration
                     // sentence rather than a system_error.
                     fs.open = [](const std::string&) {
                         return EMFILE;
                     };
                 },
                 0, "Unable to enumerate this folder."}),
    test::caseName<RootCase>);

// A root given through a symlink plus redundant components is expected to resolve to the real
// folder's path: link/./inner/.. collapses to link, which resolves to real.
TEST(DiskScannerTest, LinkToFolderAsRootScansTheFolderUnderItsRealPath) {
    TempDir dir;
    dir.makeFileOfSize("real/inner/file.txt", 300);
    const std::string link = dir.makeSymlink("link", "real");
    CancellationFlag flag;
    const ScanResult scan = DiskScanner().scan(link + "/./inner/..", flag);
    EXPECT_EQ(scan.rootPath, dir / "real");
    // Three nodes: real, real/inner and the file. The link itself never gets a node.
    EXPECT_EQ(scan.nodes.size(), 3u);
    EXPECT_TRUE(scan.nodes.contains(dir / "real/inner/file.txt"));
    EXPECT_FALSE(scan.nodes.contains(dir / "link"));
    // The resolved root has no parent, even though the scan started from a link that sits in the
    // temporary folder.
    EXPECT_FALSE(scan.root()->parent.has_value());
    EXPECT_EQ(scan.root()->logicalSize, 300);
}

// The smallest scan: one node, all-zero totals, no issues, and one final progress report that
// names the root with an empty preview.
TEST(DiskScannerTest, EmptyFolderGivesTheRootAloneAndOneFinalReport) {
    TempDir dir;
    const std::string root = dir.makeDir("empty");
    CancellationFlag flag;
    std::vector<ScanProgress> reports;
    const ScanResult scan =
        DiskScanner().scan(root, flag, nullptr, [&](const ScanProgress& p) { reports.push_back(p); });
    ASSERT_EQ(scan.nodes.size(), 1u);
    const DiskNode node = *scan.root();
    EXPECT_EQ(node.path, root);
    EXPECT_TRUE(node.isDirectory);
    EXPECT_EQ(node.logicalSize, 0);
    EXPECT_EQ(node.allocatedSize, 0);
    EXPECT_EQ(node.fileCount, 0);
    EXPECT_EQ(node.folderCount, 0);
    EXPECT_TRUE(node.children.empty());
    EXPECT_TRUE(scan.issues.empty());
    EXPECT_EQ(scan.skippedCount, 0);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].path, root);
    EXPECT_TRUE(reports[0].preview.empty());
    EXPECT_EQ(reports[0].files, 0);
    EXPECT_EQ(reports[0].folders, 0);
    EXPECT_EQ(reports[0].bytes, 0);
    EXPECT_FALSE(reports[0].browsing.has_value());
    // The duration can be zero for a tree this small, so only a lower bound is checked.
    EXPECT_GE(scan.duration, 0);
}

// ---- what the walk measures ------------------------------------------------------------------------

TEST(DiskScannerTest, HardLinksCountTheirBlocksOnceInTheOrderMet) {
    TempDir dir;
    const std::string root = dir.makeDir("root");
    dir.makeFileOfSize("root/one", 4096);
    dir.makeHardLink("root/two", "root/one");
    const std::vector<std::string> order = listed(root);
    ASSERT_EQ(order.size(), 2u);
    const struct stat st = lstatOf(root + "/one");
    // st_blocks counts 512-byte units, for example 8 blocks give 4096 allocated bytes; this is the
    // figure the first name should carry.
    const std::int64_t blocks = static_cast<std::int64_t>(st.st_blocks) * 512;

    CancellationFlag flag;
    // false scans without navigation (totals rolled up at the end) and true with an idle
    // navigation (live totals); both must give the same figures.
    for (const bool live : {false, true}) {
        const ScanNavigation liveNavigation;
        const ScanNavigation* navigation = live ? &liveNavigation : nullptr;
        const ScanResult scan = DiskScanner().scan(root, flag, navigation);
        const auto& first = recordAt(scan, root + "/" + order[0]);
        const auto& second = recordAt(scan, root + "/" + order[1]);
        EXPECT_EQ(first.logicalSize(), 4096);
        EXPECT_EQ(second.logicalSize(), 4096);
        EXPECT_EQ(first.allocatedSize(), blocks);
        EXPECT_EQ(second.allocatedSize(), 0);
        // The raw record of the second name also stores zero own allocated bytes, not only its
        // rolled-up figure.
        EXPECT_EQ(scan.nodes.data(scan.nodes.find(root + "/" + order[1])).ownAllocatedSize, 0);
        const DiskNode top = *scan.root();
        // Logical size counts each name (4096 + 4096 = 8192), while allocated space counts the
        // shared blocks once.
        EXPECT_EQ(top.logicalSize, 8192);
        EXPECT_EQ(top.allocatedSize, blocks);
        EXPECT_EQ(top.fileCount, 2);
        // The link count comes from the inode's status and is the same whichever name is looked
        // up.
        EXPECT_EQ(scan.nodes.identity(scan.nodes.find(root + "/one")).linkCount, 2);
    }
}

TEST(DiskScannerTest, HardLinksInDifferentFoldersFollowTheWalkOrder) {
    TempDir dir;
    const std::string root = dir.makeDir("root");
    dir.makeFileOfSize("root/p/file", 10000);
    dir.makeHardLink("root/q/link", "root/p/file");
    // The root holds only p and q, so its listing decides which folder, and therefore which name
    // of the file, is walked first.
    const std::vector<std::string> order = listed(root); // p and q: the first listed is walked first
    // For example, if readdir lists q before p, q/link is met first and takes the blocks, and
    // p/file shows zero allocated bytes.
    const std::string firstMet = order[0] == "p" ? root + "/p/file" : root + "/q/link";
    const std::string secondMet = order[0] == "p" ? root + "/q/link" : root + "/p/file";
    CancellationFlag flag;
    const ScanResult scan = DiskScanner().scan(root, flag);
    EXPECT_EQ(recordAt(scan, firstMet).allocatedSize(),
              static_cast<std::int64_t>(lstatOf(firstMet).st_blocks) * 512);
    EXPECT_EQ(recordAt(scan, secondMet).allocatedSize(), 0);
    EXPECT_EQ(recordAt(scan, secondMet).logicalSize(), 10000);
}

// The files' keys are set through the hooks, so that the same key can be met under several names and
// neighbouring keys and other devices are covered whatever the real file system hands out.
TEST(DiskScannerTest, RepeatedKeysCarryNoBlocksWhateverTheirNumbers) {
    TempDir dir;
    const std::string root = dir.makeDir("root");
    // The root's real device number, read the same way the scanner reads statuses, so faked keys
    // can sit on it or on the next device.
    const std::int32_t rootDevice = [&] {
        FileStatus status;
        EXPECT_EQ(readFileStatus(AT_FDCWD, root.c_str(), status), 0);
        return status.device;
    }();
    struct Key {
        const char* name;
        std::int32_t device;
        std::uint64_t inode;
    };
    // Ten names map to seven distinct pairs: f0 and f2 share (dev, 7), f3 and f4 share (dev+1, 7),
    // f7 and f9 share (dev, 2^62). f1, f5, f6 and f8 use neighbouring or extreme inodes that must
    // stay distinct.
    const std::vector<Key> keys = {
        {"f0", rootDevice, 7},          {"f1", rootDevice, 7 + 512},    {"f2", rootDevice, 7},
        {"f3", rootDevice + 1, 7},      {"f4", rootDevice + 1, 7},      {"f5", rootDevice, 0},
        {"f6", rootDevice, 6},          {"f7", rootDevice, 1ull << 62}, {"f8", rootDevice, (1ull << 62) + 1},
        {"f9", rootDevice, 1ull << 62},
    };
    for (const Key& key : keys)
        dir.makeFileOfSize(std::string("root/") + key.name, 3000);
    auto fs = hooks();
    // Overwrites only device and inode for the listed files; the root keeps its real status, and
    // returning 0 keeps every read successful.
    fs->status = [&](const std::string& path, FileStatus& status) {
        for (const Key& key : keys)
            if (path == root + "/" + key.name) {
                status.device = key.device;
                status.inode = key.inode;
            }
        return 0;
    };
    CancellationFlag flag;
    const ScanResult scan = DiskScanner(fs).scan(root, flag);
    std::set<std::pair<std::int32_t, std::uint64_t>> seen;
    std::int64_t allocated = 0;
    // Replays the scanner's expected bookkeeping in listing order: the first name met for a key
    // takes its blocks, and later names with the same key take none.
    for (const std::string& name : listed(root)) {
        const auto key = std::find_if(keys.begin(), keys.end(), [&](const Key& k) { return k.name == name; });
        const bool first = seen.insert({key->device, key->inode}).second;
        const std::int64_t blocks = static_cast<std::int64_t>(lstatOf(root + "/" + name).st_blocks) * 512;
        EXPECT_EQ(recordAt(scan, root + "/" + name).allocatedSize(), first ? blocks : 0) << name;
        EXPECT_EQ(recordAt(scan, root + "/" + name).logicalSize(), 3000) << name;
        allocated += first ? blocks : 0;
    }
    // Checks the key table itself: seven distinct device and inode pairs among the ten names.
    EXPECT_EQ(seen.size(), 7u);
    EXPECT_EQ(scan.root()->allocatedSize, allocated);
    // Logical size ignores sharing: 10 files × 3000 bytes.
    EXPECT_EQ(scan.root()->logicalSize, 3000 * 10);
}

// One tree mixing files, nested and empty folders, links to a file and to a folder, and a
// non-ASCII name. Every figure is checked against lstat, with no issues expected.
TEST(DiskScannerTest, MeasuresEveryEntryWithoutFollowingLinks) {
    TempDir dir;
    const std::string root = dir.makeDir("root");
    TempDir& d = dir;
    d.makeFileOfSize("root/a/x.txt", 1000);
    d.makeFileOfSize("root/a/y.bin", 5000);
    d.makeFileOfSize("root/a/b/z.dat", 9000);
    d.makeDir("root/a/b/empty");
    d.makeFileOfSize("root/c.txt", 10);
    d.makeSymlink("root/to-file", "c.txt");
    d.makeSymlink("root/to-folder", "a");
    d.makeFile("root/a/b/ünïcödé ✓.txt", "hello");

    CancellationFlag flag;
    const ScanResult scan = DiskScanner().scan(root, flag);
    EXPECT_TRUE(scan.issues.empty());
    EXPECT_EQ(scan.skippedCount, 0);
    // root, a, a/b, a/b/empty and the seven file-like entries (five files, two links) make 11
    // nodes.
    EXPECT_EQ(scan.nodes.size(), 11u);

    // Own figures come from the entry's status; sizes of folders are the sums below them.
    std::int64_t logical = 0, allocated = 0;
    for (const char* file :
         {"a/x.txt", "a/y.bin", "a/b/z.dat", "c.txt", "to-file", "to-folder", "a/b/ünïcödé ✓.txt"}) {
        const std::string path = root + "/" + file;
        const struct stat st = lstatOf(path);
        const auto& r = recordAt(scan, path);
        EXPECT_EQ(r.logicalSize(), st.st_size) << file;
        EXPECT_EQ(r.allocatedSize(), static_cast<std::int64_t>(st.st_blocks) * 512) << file;
        EXPECT_EQ(r.fileCount(), 1) << file;
        EXPECT_EQ(r.folderCount(), 0) << file;
        EXPECT_EQ(r.inode(), st.st_ino) << file;
        logical += st.st_size;
        allocated += static_cast<std::int64_t>(st.st_blocks) * 512;
    }
    const DiskNode top = *scan.root();
    // Folders add nothing of their own: the root's logical and allocated totals are exactly the
    // sums over the seven leaves.
    EXPECT_EQ(top.logicalSize, logical);
    EXPECT_EQ(top.allocatedSize, allocated);
    EXPECT_EQ(top.fileCount, 7);
    // Folder counts exclude the folder itself: a, a/b and a/b/empty below the root.
    EXPECT_EQ(top.folderCount, 3);

    struct Expected {
        const char* folder;
        std::int64_t files, folders;
    };
    // a holds x, y, z and the non-ASCII file (4) and the folders b and empty (2); a/b holds z and
    // that file (2) and empty (1).
    for (const Expected& e : {Expected{"a", 4, 2}, Expected{"a/b", 2, 1}, Expected{"a/b/empty", 0, 0}}) {
        const auto& r = recordAt(scan, root + "/" + e.folder);
        EXPECT_TRUE(r.isDirectory()) << e.folder;
        EXPECT_EQ(r.fileCount(), e.files) << e.folder;
        EXPECT_EQ(r.folderCount(), e.folders) << e.folder;
    }

    // Links are measured as themselves: no children, nothing of their target.
    const DiskNode toFolder = *scan.nodes.node(root + "/to-folder");
    EXPECT_TRUE(toFolder.isSymbolicLink);
    EXPECT_FALSE(toFolder.isDirectory);
    EXPECT_TRUE(toFolder.children.empty());
    EXPECT_FALSE(scan.nodes.contains(root + "/to-folder/x.txt"));
    EXPECT_TRUE(scan.nodes.node(root + "/to-file")->isSymbolicLink);

    // Children in the order the folder lists them, with parent links.
    for (const char* folder : {"", "/a", "/a/b"}) {
        const DiskNode node = *scan.nodes.node(root + folder);
        PathList expected;
        for (const std::string& name : listed(root + folder))
            expected.push_back(root + folder + "/" + name);
        EXPECT_EQ(node.children, expected) << folder;
        // Every child's parent field points back at the folder whose children list holds it.
        for (const std::string_view child : node.children)
            EXPECT_EQ(scan.nodes.node(child)->parent, root + folder);
    }
}

// ---- entries the walk cannot measure ---------------------------------------------------------------

TEST(DiskScannerTest, UnreadableEntriesBecomeIssuesAndTheWalkGoesOn) {
    // A file whose status fails is dropped with an issue, and a folder that cannot be opened keeps
    // its node but nothing below it; the rest of the tree is still measured.
    TempDir dir;
    const std::string root = dir.makeDir("root");
    dir.makeFileOfSize("root/ok.txt", 100);
    dir.makeFileOfSize("root/secret.txt", 200);
    dir.makeFileOfSize("root/closed/inside.txt", 300);
    dir.makeFileOfSize("root/closed/deeper/more.txt", 300);
    auto fs = hooks();
    // Only secret.txt fails its status read; every other path, the root included, reads normally.
    fs->status = [&](const std::string& path, FileStatus&) {
        return path == root + "/secret.txt" ? EACCES : 0;
    };
    // The open hook fails only for closed, so its status is read and its node made, but its
    // listing is refused.
    fs->open = [&](const std::string& path) {
        return path == root + "/closed" ? EACCES : 0;
    };
    CancellationFlag flag;
    const ScanResult scan = DiskScanner(fs).scan(root, flag);

    // One skipped entry per issue; entries inside closed are not counted because they were never
    // seen.
    EXPECT_EQ(scan.skippedCount, 2);
    std::map<std::string, std::string> issues;
    for (const ScanIssue& issue : scan.issues)
        issues[issue.path] = issue.message;
    EXPECT_EQ(issues, (std::map<std::string, std::string>{{root + "/secret.txt", "Permission denied"},
                                                          {root + "/closed", "Permission denied"}}));
    EXPECT_FALSE(scan.nodes.contains(root + "/secret.txt"));
    // A folder that cannot be listed is still measured itself, with nothing below it.
    const DiskNode closed = *scan.nodes.node(root + "/closed");
    EXPECT_TRUE(closed.children.empty());
    EXPECT_EQ(closed.fileCount, 0);
    EXPECT_FALSE(scan.nodes.contains(root + "/closed/inside.txt"));
    // Only ok.txt contributes: secret.txt has no node and closed's files were never listed.
    EXPECT_EQ(scan.root()->logicalSize, 100);
    EXPECT_EQ(scan.root()->fileCount, 1);
    // The unopened folder still counts as a folder; its subfolder deeper, never listed, does not.
    EXPECT_EQ(scan.root()->folderCount, 1);
}

// 250 files fail their status read with EIO. Only the first 200 issues are kept, but skippedCount
// counts all 250.
TEST(DiskScannerTest, KeepsTheFirst200IssuesAndCountsThemAll) {
    TempDir dir;
    const std::string root = dir.makeDir("root");
    for (int i = 0; i < 250; ++i)
        dir.makeFile("root/f" + std::to_string(i));
    dir.makeFile("root/readable");
    auto fs = hooks();
    fs->status = [&](const std::string& path, FileStatus&) {
        // The root and readable pass, so the table ends with exactly those two nodes.
        return path == root || path == root + "/readable" ? 0 : EIO;
    };
    CancellationFlag flag;
    const ScanResult scan = DiskScanner(fs).scan(root, flag);
    EXPECT_EQ(scan.skippedCount, 250);
    ASSERT_EQ(scan.issues.size(), 200u);
    // The kept issues are expected to be the first 200 failing names in listing order, skipping
    // the readable one wherever readdir places it.
    std::vector<std::string> expected;
    for (const std::string& name : listed(root))
        if (name != "readable" && expected.size() < 200)
            expected.push_back(root + "/" + name);
    EXPECT_EQ(issuePaths(scan), expected);
    EXPECT_EQ(scan.issues.front().message, "Input/output error");
    EXPECT_EQ(scan.nodes.size(), 2u);
}

// One way of making a folder look like another volume, and the sentence expected for it.
struct VolumeCase {
    std::string name;
    std::function<void(FileStatus&)> change;
    std::string message;
};
void PrintTo(const VolumeCase& c, std::ostream* os) {
    *os << c.name;
}

class OtherVolumeTest : public ::testing::TestWithParam<VolumeCase> {};

// Every status claims mount id 7, so only the change applied to root/mnt/vol sets that folder
// apart. The folder must be skipped with one issue, get no node, and not even have its contents
// read.
TEST_P(OtherVolumeTest, FolderIsSkippedWithoutWalkingIt) {
    const VolumeCase& c = GetParam();
    TempDir dir;
    const std::string root = dir.makeDir("root");
    dir.makeFileOfSize("root/mnt/vol/big.bin", 5000);
    dir.makeFileOfSize("root/mnt/vol/sub/more.bin", 5000);
    dir.makeFileOfSize("root/mnt/other.txt", 7);
    const std::string volume = root + "/mnt/vol";
    std::set<std::string> statted;
    auto fs = hooks();
    fs->status = [&](const std::string& path, FileStatus& status) {
        statted.insert(path);
        status.hasMountId = true; // whether or not this kernel reports mount ids
        status.mountId = 7;
        if (path == volume)
            c.change(status);
        return 0;
    };
    CancellationFlag flag;
    const ScanResult scan = DiskScanner(fs).scan(root, flag);
    ASSERT_EQ(scan.issues.size(), 1u);
    EXPECT_EQ(scan.issues[0].path, volume);
    EXPECT_EQ(scan.issues[0].message, c.message);
    EXPECT_EQ(scan.skippedCount, 1);
    EXPECT_FALSE(scan.nodes.contains(volume));
    // The status hook records every path it is asked about, so finding no read of big.bin shows
    // the scanner never descended into the volume.
    EXPECT_FALSE(statted.contains(volume + "/big.bin"));
    EXPECT_TRUE(scan.nodes.node(root + "/mnt")->children == PathList{root + "/mnt/other.txt"});
    // Only other.txt remains: 7 bytes, and mnt is the single folder below the root.
    EXPECT_EQ(scan.root()->logicalSize, 7);
    EXPECT_EQ(scan.root()->folderCount, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, OtherVolumeTest,
    ::testing::Values(VolumeCase{"OtherDevice", [](FileStatus& s) { s.device += 1; }, kNested},
                      VolumeCase{"BindMount", [](FileStatus& s) { s.mountId = 8; }, kNested}),
    test::caseName<VolumeCase>);

// root/a/loop reports the root's inode on the same device, so it looks like its own ancestor. It
// must be skipped with the ELOOP sentence and get no node.
TEST(DiskScannerTest, FolderOnItsOwnDescentChainIsSkipped) {
    TempDir dir;
    const std::string root = dir.makeDir("root");
    dir.makeFileOfSize("root/a/loop/file", 10);
    const struct stat rootStat = lstatOf(root);
    auto fs = hooks();
    fs->status = [&](const std::string& path, FileStatus& status) {
        if (path == root + "/a/loop")
            status.inode = rootStat.st_ino;
        return 0;
    };
    CancellationFlag flag;
    const ScanResult scan = DiskScanner(fs).scan(root, flag);
    ASSERT_EQ(scan.issues.size(), 1u);
    EXPECT_EQ(scan.issues[0].path, root + "/a/loop");
    EXPECT_EQ(scan.issues[0].message, "Too many levels of symbolic links");
    EXPECT_EQ(scan.skippedCount, 1);
    EXPECT_FALSE(scan.nodes.contains(root + "/a/loop"));
}

// A folder that claims to be one of its ancestors is found wherever the two lie: near the root (compared
// with its ancestors) or far below it (looked up among the deep folders met).
struct LoopCase {
    std::string name;
    // Depths count from the root, so depth 2 is root/d/d.
    int depth;    // of the folder that claims an ancestor's identity (the root's children: 1)
    int ancestor; // the depth of the ancestor it claims to be (the root: 0)
};
void PrintTo(const LoopCase& c, std::ostream* os) {
    *os << c.name;
}

class LoopDepthTest : public ::testing::TestWithParam<LoopCase> {};

// Builds a 40-level chain of folders named d with one file at the bottom. The folder at depth
// gives itself the identity of the folder at ancestor, and the scan runs with 1 and with 4
// threads.
TEST_P(LoopDepthTest, FolderOnItsOwnDescentChainIsSkippedAtAnyDepth) {
    const LoopCase& c = GetParam();
    TempDir dir;
    const std::string root = dir.makeDir("root");
    std::vector<std::string> chain{root}; // chain[k]: the folder at depth k
    for (int k = 1; k <= 40; ++k)
        chain.push_back(chain.back() + "/d");
    // makeFileOfSize takes a path relative to the temporary folder, so the temporary folder's path
    // and its slash are cut from the front.
    dir.makeFileOfSize(chain.back().substr(dir.path().size() + 1) + "/file", 10);
    const std::string looping = chain[static_cast<std::size_t>(c.depth)];
    const struct stat claimed = lstatOf(chain[static_cast<std::size_t>(c.ancestor)]);
    for (const unsigned threads : {1u, 4u}) {
        auto fs = hooks();
        fs->status = [&](const std::string& path, FileStatus& status) {
            if (path == looping)
                status.inode = claimed.st_ino;
            return 0;
        };
        CancellationFlag flag;
        const ScanResult scan = DiskScanner(fs, threads).scan(root, flag);
        ASSERT_EQ(scan.issues.size(), 1u) << threads;
        EXPECT_EQ(scan.issues[0].path, looping) << threads;
        EXPECT_EQ(scan.issues[0].message, "Too many levels of symbolic links") << threads;
        EXPECT_FALSE(scan.nodes.contains(looping)) << threads;
        // Folders at depths 1 to depth−1 are counted, and the looping folder and everything below
        // it are not: depth 40 gives 39, depth 2 gives 1.
        EXPECT_EQ(scan.root()->folderCount, c.depth - 1) << threads;
    }
}

// The cases put the claimed ancestor at the root, near the root, near the looping folder and at
// its direct parent, with the looping folder either shallow or deep.
INSTANTIATE_TEST_SUITE_P(Depths, LoopDepthTest,
                         ::testing::Values(LoopCase{"NearTheRootClaimsTheRoot", 2, 0},
                                           LoopCase{"DeepClaimsTheRoot", 40, 0},
                                           LoopCase{"DeepClaimsANearAncestor", 40, 10},
                                           LoopCase{"DeepClaimsADeepAncestor", 40, 36},
                                           LoopCase{"DeepClaimsItsParent", 36, 35}),
                         test::caseName<LoopCase>);

// ---- a tree that changes during the scan -----------------------------------------------------------

const std::string kChanged = "Folder changed during the scan. Scan again to measure it.";

struct ChangeCase {
    std::string name;
    // Changes the tree below `root` once the status of both folders a and b has been read, before
    // either is opened.
    std::function<void(const std::string& root, const std::string& aside)> change;
    // Keyed by the entry's name relative to the root, for example "a".
    std::map<std::string, std::string> issues; // by name below the root
    // Excludes root/top.txt, which the test adds to every expectation as one file of one byte.
    std::int64_t files;                        // counted below the root
    std::int64_t bytes;
};
void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.name;
}

// Atomically swaps the two folders with the Linux RENAME_EXCHANGE flag, so each name now leads to
// the other folder's inode; the ASSERT returns from this helper on failure.
void exchange(const std::string& root) {
    ASSERT_EQ(::renameat2(AT_FDCWD, (root + "/a").c_str(), AT_FDCWD, (root + "/b").c_str(), RENAME_EXCHANGE),
              0);
}

class ChangedTreeTest : public ::testing::TestWithParam<ChangeCase> {};

// The tree is rebuilt for each thread count, since the changes move folders and a second run must
// start from the original layout.
TEST_P(ChangedTreeTest, FolderIsNeverReadUnderAnotherFoldersName) {
    const ChangeCase& c = GetParam();
    for (const unsigned threads : {1u, 4u}) {
        TempDir dir;
        const std::string root = dir.makeDir("root");
        const std::string aside = dir.makeDir("aside");
        dir.makeFileOfSize("root/top.txt", 1);
        for (const char* name : {"a1", "a2", "a3"})
            dir.makeFileOfSize(std::string("root/a/") + name, 100);
        dir.makeFileOfSize("root/b/b1", 7);
        auto fs = hooks();
        int examined = 0;
        fs->status = [&](const std::string& path, FileStatus&) {
            // The second status read among a and b triggers the change once: both identities are
            // already recorded, and neither folder has been opened yet.
            if ((path == root + "/a" || path == root + "/b") && ++examined == 2)
                c.change(root, aside);
            return 0;
        };
        CancellationFlag flag;
        const ScanResult scan = DiskScanner(fs, threads).scan(root, flag);
        std::map<std::string, std::string> issues;
        for (const ScanIssue& issue : scan.issues)
            issues[issue.path.substr(root.size() + 1)] = issue.message;
        EXPECT_EQ(issues, c.issues) << threads;
        EXPECT_EQ(scan.skippedCount, static_cast<std::int64_t>(c.issues.size())) << threads;
        // The 1 is root/top.txt, which is never touched.
        EXPECT_EQ(scan.root()->fileCount, 1 + c.files) << threads;
        EXPECT_EQ(scan.root()->logicalSize, 1 + c.bytes) << threads;
        // A folder reported as changed keeps its node, with nothing below it.
        for (const auto& [name, message] : c.issues)
            if (message == kChanged) {
                // A folder reported as changed keeps its node but gets no counts from the folder
                // now under its name.
                const NodeTable::NodeRef folder = recordAt(scan, root + "/" + name);
                EXPECT_EQ(folder.fileCount(), 0) << name;
                EXPECT_EQ(folder.folderCount(), 0) << name;
            }
    }
}

// Swapped: each name now leads to the other folder, so both are refused. SwappedAndBack:
// identities match again and all four files count (a1..a3 at 100 bytes + b1 at 7 = 307). The link,
// file and removal cases leave only b's file (1 file, 7 bytes), with removal reported as ENOENT.
INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedTreeTest,
    ::testing::Values(ChangeCase{"Swapped",
                                 [](const std::string& root, const std::string&) { exchange(root); },
                                 {{"a", kChanged}, {"b", kChanged}},
                                 0,
                                 0},
                      ChangeCase{"SwappedAndBack",
                                 [](const std::string& root, const std::string&) {
                                     exchange(root);
                                     exchange(root);
                                 },
                                 {},
                                 4,
                                 307},
                      ChangeCase{"ReplacedByALink",
                                 [](const std::string& root, const std::string& aside) {
                                     ASSERT_EQ(::rename((root + "/a").c_str(), (aside + "/a").c_str()), 0);
                                     ASSERT_EQ(::symlink("b", (root + "/a").c_str()), 0);
                                 },
                                 {{"a", kChanged}},
                                 1,
                                 7},
                      ChangeCase{"ReplacedByAFile",
                                 [](const std::string& root, const std::string& aside) {
                                     ASSERT_EQ(::rename((root + "/a").c_str(), (aside + "/a").c_str()), 0);
                                     ::close(
                                         ::open((root + "/a").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
                                 },
                                 {{"a", kChanged}},
                                 1,
                                 7},
                      ChangeCase{"Removed",
                                 [](const std::string& root, const std::string& aside) {
                                     ASSERT_EQ(::rename((root + "/a").c_str(), (aside + "/a").c_str()), 0);
                                 },
                                 {{"a", "No such file or directory"}},
                                 1,
                                 7}),
    test::caseName<ChangeCase>);

// A folder mounted over once its status was read is never opened across the mount (which the system
// refuses with EXDEV, as it does a folder moved out of its parent while it is opened): the tree changed.
TEST(DiskScannerTest, FolderMountedOverBeforeItIsOpenedIsReportedChanged) {
    TempDir dir;
    const std::string root = dir.makeDir("root");
    dir.makeFileOfSize("root/a/inside", 100);
    dir.makeFileOfSize("root/b/b1", 7);
    const std::string other = dir.makeDir("other");
    dir.makeFileOfSize("other/elsewhere", 50);
    const struct stat unmounted = lstatOf(root + "/a");
    // If the mount cannot be made (for example, without the needed privileges) the test is skipped
    // and reports the reason.
    const test::BindMount bind(other, root + "/a");
    if (!bind.made())
        GTEST_SKIP() << bind.why();
    for (const unsigned threads : {1u, 4u}) {
        auto fs = hooks();
        std::uint64_t rootMount = 0;
        // The status of a as it was before the mount: its own, on the root's mount.
        fs->status = [&](const std::string& path, FileStatus& status) {
            // The root's status is read before any child's, so rootMount already holds the root's
            // mount id when a's status is faked.
            if (path == root)
                rootMount = status.mountId;
            if (path == root + "/a") {
                status.inode = unmounted.st_ino;
                status.mountId = rootMount;
            }
            return 0;
        };
        CancellationFlag flag;
        const ScanResult scan = DiskScanner(fs, threads).scan(root, flag);
        EXPECT_EQ(issuePaths(scan), std::vector<std::string>{root + "/a"}) << threads;
        ASSERT_EQ(scan.issues.size(), 1u) << threads;
        EXPECT_EQ(scan.issues[0].message, kChanged) << threads;
        EXPECT_EQ(recordAt(scan, root + "/a").fileCount(), 0) << threads;
        EXPECT_EQ(scan.root()->fileCount, 1) << threads;
        EXPECT_EQ(scan.root()->logicalSize, 7) << threads;
    }
}

// Every issue carries the absolute path of the entry it is about, for the screens to show above its
// sentence; the sentence says what happened, in words that fit the entry.
TEST(DiskScannerTest, EveryIssueNamesTheEntryItIsAbout) {
    TempDir dir;
    const std::string root = dir.makeDir("root");
    const std::string aside = dir.makeDir("aside");
    dir.makeFile("root/gone.txt");
    dir.makeFile("root/closed/inside");
    dir.makeFile("root/mnt/inside");
    dir.makeFile("root/x/loop/inside");
    dir.makeFile("root/relinked/inside");
    const struct stat rootStat = lstatOf(root);
    auto fs = hooks();
    fs->status = [&](const std::string& path, FileStatus& status) {
        // Returning ENOENT before the status is filled in makes the entry look as if it vanished
        // after being listed.
        if (path == root + "/gone.txt")
            return ENOENT;
        if (path == root + "/mnt")
            status.device += 1;
        // Claims the root's inode, so root/x/loop looks like an ancestor of itself.
        if (path == root + "/x/loop")
            status.inode = rootStat.st_ino;
        // During its own status read, relinked is moved aside and replaced by a link to x, so what
        // the scanner would open no longer matches the identity it just read.
        if (path == root + "/relinked") {
            EXPECT_EQ(::rename(path.c_str(), (aside + "/relinked").c_str()), 0);
            EXPECT_EQ(::symlink("x", path.c_str()), 0);
        }
        return 0;
    };
    fs->open = [&](const std::string& path) {
        return path == root + "/closed" ? EACCES : 0;
    };
    CancellationFlag flag;
    const ScanResult scan = DiskScanner(fs).scan(root, flag);
    std::map<std::string, std::string> issues;
    for (const ScanIssue& issue : scan.issues)
        issues[issue.path] = issue.message;
    EXPECT_EQ(issues, (std::map<std::string, std::string>{
                          {root + "/gone.txt", "No such file or directory"},
                          {root + "/closed", "Permission denied"},
                          {root + "/mnt", kNested},
                          {root + "/x/loop", "Too many levels of symbolic links"},
                          {root + "/relinked", kChanged},
                      }));
    EXPECT_EQ(scan.skippedCount, 5);
}

// Below the root, a folder is opened by its name from its parent's descriptor: swapped for a link or a
// file once its status was read, it is still never read under its name.
TEST(DiskScannerTest, SubFolderSwappedBeforeItIsOpenedFromItsParentIsRefused) {
    struct Swap {
        std::string name;
        std::function<void(const std::string& path)> make;
    };
    const std::vector<Swap> swaps{{"link",
                                   [](const std::string& path) {
                                       // The link points at q, a real folder; following it would
                                       // read q's contents under a's name.
                                       EXPECT_EQ(::symlink("../q", path.c_str()), 0);
                                   }},
                                  {"file", [](const std::string& path) {
                                       ::close(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
                                   }}};
    for (const Swap& swap : swaps)
        for (const unsigned threads : {1u, 4u}) {
            TempDir dir;
            const std::string root = dir.makeDir("root");
            const std::string aside = dir.makeDir("aside");
            dir.makeFileOfSize("root/p/a/inside", 100);
            dir.makeFileOfSize("root/p/b/inside", 5);
            dir.makeFileOfSize("root/q/other", 7);
            auto fs = hooks();
            fs->status = [&](const std::string& path, FileStatus&) {
                // The swap happens inside the hook, after the scanner has asked for a's status but
                // before it opens a.
                if (path == root + "/p/a") {
                    EXPECT_EQ(::rename(path.c_str(), (aside + "/a").c_str()), 0);
                    swap.make(path);
                }
                return 0;
            };
            CancellationFlag flag;
            const ScanResult scan = DiskScanner(fs, threads).scan(root, flag);
            ASSERT_EQ(scan.issues.size(), 1u) << swap.name << threads;
            EXPECT_EQ(scan.issues[0].path, root + "/p/a") << swap.name << threads;
            EXPECT_EQ(scan.issues[0].message, kChanged) << swap.name << threads;
            EXPECT_FALSE(scan.nodes.contains(root + "/p/a/inside")) << swap.name << threads;
            EXPECT_EQ(scan.root()->fileCount, 2) << swap.name << threads;
            EXPECT_EQ(scan.root()->logicalSize, 12) << swap.name << threads;
        }
}

// ---- both ways of keeping totals -------------------------------------------------------------------

TEST(DiskScannerTest, LiveAndRolledUpTotalsGiveEqualResults) {
    TempDir dir;
    const std::string root = dir.makeDir("root");
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 5; ++j)
            dir.makeFileOfSize("root/d" + std::to_string(i) + "/e" + std::to_string(j) + "/f", 100 * i + j);
    dir.makeFileOfSize("root/d1/hard", 8000);
    dir.makeHardLink("root/d4/e2/hard-again", "root/d1/hard");
    dir.makeSymlink("root/d2/link", "../d1");
    dir.makeFile("root/d3/unreadable");
    auto fs = hooks();
    fs->status = [&](const std::string& path, FileStatus&) {
        // The unreadable file gets an issue and no node.
        return path == root + "/d3/unreadable" ? EACCES : 0;
    };
    fs->open = [&](const std::string& path) {
        // Opening d5/e1 fails, so its file is never seen.
        return path == root + "/d5/e1" ? EACCES : 0;
    };
    test::settleAccessTimes(root);

    CancellationFlag flag;
    const ScanResult plain = DiskScanner(fs).scan(root, flag);
    ScanNavigation navigation;
    navigation.focus(root + "/d1");
    // A progress callback that ignores its reports, together with a navigation object, turns on
    // live totals.
    const ScanResult live = DiskScanner(fs).scan(root, flag, &navigation, [](const ScanProgress&) {});
    EXPECT_TRUE(plain.nodes.sameNodes(live.nodes));
    EXPECT_EQ(plain.issues, live.issues);
    EXPECT_EQ(plain.skippedCount, live.skippedCount);
    EXPECT_EQ(plain.skippedCount, 2);
    EXPECT_EQ(plain.rootPath, live.rootPath);
    // Each scan gets its own id even when the results are otherwise equal.
    EXPECT_NE(plain.id, live.id);
    // 30 files less the one in the closed folder, the two hard links and the link; the unreadable file has no
    // node.
    EXPECT_EQ(plain.root()->fileCount, 30 - 1 + 3);
}

// A scan without a live preview builds its path index once, at the end; lookups work throughout, also
// when the index is made apart from finishing the table (while another thread reads the table).
TEST(DiskScannerTest, TableWithDeferredIndexFindsPathsBeforeAndAfterFinishing) {
    for (const bool apart : {false, true}) {
        SCOPED_TRACE(apart ? "index made apart" : "index made by finish");
        NodeTable table;
        const NodeIndex root = table.ensurePath("/scan/root");
        NodeData folder;
        folder.isDirectory = true;
        table.setNode(root, folder, false);
        // Deferred before any child is added, so every record below is added without an index.
        table.deferIndex();
        std::vector<NodeIndex> made;
        for (int i = 0; i < 3000; ++i) {
            // Records 0 to 29 are folders under the root, and record i ≥ 30 goes under record i %
            // 30: n37 under n7, n38 under n8.
            const NodeIndex parent = i < 30 ? root : made[static_cast<std::size_t>(i % 30)];
            made.push_back(table.addRecord(parent, "n" + std::to_string(i)));
            table.setNode(made.back(), i < 30 ? folder : NodeData{}, true);
            table.appendChild(parent, made.back());
        }
        EXPECT_EQ(table.find("/scan/root/n7/n37"), made[37]);
        // n38 hangs under n8, not n7, so this lookup must miss.
        EXPECT_EQ(table.find("/scan/root/n7/n38"), kNoNode);
        // ensurePath on an existing path returns the existing record instead of adding a new one.
        EXPECT_EQ(table.ensurePath("/scan/root/n8/n38"), made[38]);
        if (apart) {
            table.finishLeavingIndex();
            EXPECT_TRUE(table.isFinished());
            // Finished but not yet indexed: lookups still find every path.
            for (std::size_t i = 0; i < made.size(); i += 97)
                EXPECT_EQ(table.find(table.path(made[i])), made[i]) << i;
            EXPECT_EQ(table.find("/scan/root/n7/n38"), kNoNode);
            RecordArray<NodeIndex> index = table.pathIndex();
            // An empty index array is expected to be refused with logic_error rather than
            // installed.
            EXPECT_THROW(table.installIndex(RecordArray<NodeIndex>()), std::logic_error);
            table.installIndex(std::move(index));
            // Only once.
            EXPECT_THROW(table.installIndex(table.pathIndex()), std::logic_error);
        } else {
            table.finish();
        }
        for (std::size_t i = 0; i < made.size(); ++i)
            EXPECT_EQ(table.find(table.path(made[i])), made[i]) << i;
        EXPECT_EQ(table.find("/scan/root"), root);
        // n2999 is a plain file record, so nothing exists below it.
        EXPECT_EQ(table.find("/scan/root/n2999/x"), kNoNode);
        EXPECT_EQ(table.find("/scan/root/n7/n38"), kNoNode);
        // "/scan" exists only as a record made on the way to the root, and find treats it as
        // absent.
        EXPECT_EQ(table.find("/scan"), kNoNode); // a placeholder, not a node
    }
}

// The walked callback sees the whole scan, as returned, once, with or without live totals; the result is
// the scan made without a callback.
TEST(DiskScannerTest, WalkedCallbackSeesTheWholeScanOnceAndChangesNothing) {
    TempDir dir;
    const std::string root = dir.makeDir("root");
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 40; ++j)
            dir.makeFileOfSize("root/d" + std::to_string(i) + "/e" + std::to_string(j % 3) + "/f" +
                                   std::to_string(j),
                               10 * i + j);
    dir.makeFileOfSize("root/d1/hard", 8000);
    dir.makeHardLink("root/d3/e2/hard-again", "root/d1/hard");
    dir.makeFile("root/d2/unreadable");
    auto fs = hooks();
    fs->status = [&](const std::string& path, FileStatus&) {
        return path == root + "/d2/unreadable" ? EACCES : 0;
    };
    test::settleAccessTimes(root);

    CancellationFlag flag;
    const ScanResult plain = DiskScanner(fs).scan(root, flag);
    for (const bool live : {false, true}) {
        SCOPED_TRACE(live ? "live totals" : "rolled-up totals");
        ScanNavigation navigation;
        int calls = 0;
        std::size_t seenNodes = 0;
        std::optional<DiskNode> seenRoot;
        std::vector<std::string> seenPaths;
        const auto walked = [&](const ScanResult& whole) {
            ++calls;
            seenNodes = whole.nodes.size();
            seenRoot = whole.root();
            EXPECT_TRUE(whole.nodes.isFinished());
            // Records include the placeholder ancestors of the root, so isNode filters them out
            // and only real nodes are collected.
            for (NodeIndex i = 0; i < whole.nodes.recordCount(); ++i)
                if (whole.nodes.isNode(i))
                    seenPaths.push_back(whole.nodes.path(i));
            // Lookups by path answer while the index is made.
            EXPECT_NE(whole.nodes.find(root + "/d3/e2/hard-again"), kNoNode);
            EXPECT_EQ(whole.nodes.find(root + "/d3/e2/none"), kNoNode);
        };
        const ScanResult scan =
            live ? DiskScanner(fs).scan(root, flag, &navigation, [](const ScanProgress&) {}, walked)
                 : DiskScanner(fs).scan(root, flag, nullptr, {}, walked);
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(plain.nodes.sameNodes(scan.nodes));
        EXPECT_EQ(seenNodes, scan.nodes.size());
        EXPECT_EQ(seenRoot, scan.root());
        EXPECT_EQ(seenPaths.size(), scan.nodes.size());
        for (const std::string& path : seenPaths)
            EXPECT_NE(scan.nodes.find(path), kNoNode) << path;
        EXPECT_EQ(plain.issues, scan.issues);
        EXPECT_EQ(plain.skippedCount, scan.skippedCount);
        // Unlike the empty-folder test, this tree is large enough for a non-zero duration to be
        // expected.
        EXPECT_GT(scan.duration, 0);
    }
}

// An exception from the walked callback must end the scan and reach the caller unchanged, whether
// it is a cancellation or an AmbertroveError.
TEST(DiskScannerTest, WalkedCallbackThatThrowsEndsTheScanWithItsError) {
    TempDir dir;
    const std::string root = dir.makeDir("root");
    for (int i = 0; i < 50; ++i)
        dir.makeFileOfSize("root/d" + std::to_string(i % 5) + "/f" + std::to_string(i), i);
    CancellationFlag flag;
    EXPECT_THROW((void)DiskScanner().scan(root, flag, nullptr, {},
                                          [&](const ScanResult&) {
                                              flag.cancel();
                                              flag.check();
                                          }),
                 CancellationError);
    // A new flag, because the first one stays cancelled and would stop the second scan before it
    // reached the callback.
    CancellationFlag other;
    EXPECT_THROW((void)DiskScanner().scan(root, other, nullptr, {},
                                          [](const ScanResult&) { throw AmbertroveError("gone"); }),
                 AmbertroveError);
}

// ---- progress --------------------------------------------------------------------------------------

TEST(DiskScannerTest, ReportsEvery256thEntryAndOnceAtTheEnd) {
    TempDir dir;
    const std::string root = dir.makeDir("root");
    for (int i = 0; i < 300; ++i)
        dir.makeFileOfSize("root/top" + std::to_string(i % 3) + "/f" + std::to_string(i), i);
    for (const bool live : {false, true}) {
        const ScanNavigation liveNavigation;
        const ScanNavigation* navigation = live ? &liveNavigation : nullptr;
        CancellationFlag flag;
        std::vector<ScanProgress> reports;
        const ScanResult scan =
            DiskScanner().scan(root, flag, navigation, [&](const ScanProgress& p) { reports.push_back(p); });
        // The first periodic report comes with the 256th entry (no report went before it); the
        // walk is faster than the interval, so the next one is the final report.
        ASSERT_GE(reports.size(), 2u);
        // The count that triggers a report includes folders as well as files.
        EXPECT_EQ(reports.front().files + reports.front().folders, 256);
        EXPECT_TRUE(scan.nodes.contains(reports.front().path));
        EXPECT_NE(reports.front().path, root);
        EXPECT_EQ(reports.front().browsing.has_value(), navigation != nullptr);

        const ScanProgress& last = reports.back();
        // The final report names the root and carries complete totals, with bytes equal to the
        // root's allocated size.
        EXPECT_EQ(last.path, root);
        EXPECT_EQ(last.files, 300);
        EXPECT_EQ(last.folders, 3);
        EXPECT_EQ(last.bytes, scan.root()->allocatedSize);
        // The preview holds the root's direct children with their complete totals.
        ASSERT_EQ(last.preview.size(), 3u);
        for (const DiskNode& top : last.preview) {
            DiskNode expected = *scan.nodes.node(top.path);
            // Preview nodes come without child lists, so the full node is stripped of its children
            // before being compared.
            expected.children.clear();
            EXPECT_EQ(top, expected) << top.path;
        }
        // Earlier previews hold running totals: never more than the final ones.
        for (const DiskNode& top : reports.front().preview)
            EXPECT_LE(top.fileCount, scan.nodes.node(top.path)->fileCount);
    }
}

// What navigation asks to browse, and the ancestors (root first, ending with the folder shown) and
// children the preview is expected to show.
struct BrowseCase {
    std::string name;
    std::function<std::optional<std::string>(const std::string& root)> requested;
    std::vector<std::string> ancestors; // relative to the root; "" is the root
    std::vector<std::string> children;
};
void PrintTo(const BrowseCase& c, std::ostream* os) {
    *os << c.name;
}

class BrowsedFolderTest : public ::testing::TestWithParam<BrowseCase> {};

// In a tree this small the final report is the only one. Its browsing preview must show the
// requested folder when that resolves to a folder inside the root, and the root otherwise.
TEST_P(BrowsedFolderTest, PreviewShowsTheRequestedFolderOrTheRoot) {
    const BrowseCase& c = GetParam();
    TempDir dir;
    const std::string root = dir.makeDir("root");
    dir.makeFileOfSize("root/level1/level2/deep.bin", 700);
    dir.makeFileOfSize("root/level1/side.txt", 30);
    dir.makeFileOfSize("root/file.txt", 50);
    dir.makeSymlink("root/link", "level1");
    ScanNavigation navigation;
    if (const auto path = c.requested(root))
        navigation.focus(*path);
    CancellationFlag flag;
    std::vector<ScanProgress> reports;
    const ScanResult scan =
        DiskScanner().scan(root, flag, &navigation, [&](const ScanProgress& p) { reports.push_back(p); });
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_TRUE(reports[0].browsing.has_value());
    const ScanFolderPreview& preview = *reports[0].browsing;
    // Turns a relative name from the case table into an absolute path; the empty name stands for
    // the root.
    auto full = [&](const std::string& relative) {
        return relative.empty() ? root : root + "/" + relative;
    };

    EXPECT_EQ(preview.rootPath, root);
    // The last listed ancestor is the folder the preview shows.
    EXPECT_EQ(preview.folder.path, full(c.ancestors.back()));
    EXPECT_TRUE(preview.folder.children.empty());
    EXPECT_EQ(preview.folder.logicalSize, scan.nodes.node(preview.folder.path)->logicalSize);
    std::vector<std::string> ancestors;
    for (const DiskNode& n : preview.ancestors) {
        ancestors.push_back(n.path);
        EXPECT_TRUE(n.children.empty());
    }
    std::vector<std::string> expectedAncestors;
    for (const std::string& a : c.ancestors)
        expectedAncestors.push_back(full(a));
    EXPECT_EQ(ancestors, expectedAncestors);
    std::set<std::string> children;
    for (const DiskNode& n : preview.children)
        children.insert(n.path);
    std::set<std::string> expectedChildren;
    for (const std::string& child : c.children)
        expectedChildren.insert(full(child));
    EXPECT_EQ(children, expectedChildren);
    ASSERT_TRUE(preview.chart.has_value());
    EXPECT_EQ(preview.chart->rootPath, preview.folder.path);
    // The fixture is small enough for the cut to hold the folder's whole subtree.
    EXPECT_EQ(preview.chart->nodes.size(), 1 + scan.descendants(preview.folder.path).size());
    EXPECT_FALSE(preview.chartIsLimited);
}

// The root's direct children; the link is listed as an entry, not followed.
const std::vector<std::string> kRootChildren = {"level1", "file.txt", "link"};
const std::vector<std::string> kLevel2Children = {"level1/level2/deep.bin"};

// A missing path, a file, a link, a path outside the root, a relative path and the root itself all
// fall back to the root. A prefixed data-volume form and an unnormalised form both land on
// level1/level2: for example, root//level1/./x/../level2/ collapses lexically to
// root/level1/level2 although x does not exist.
INSTANTIATE_TEST_SUITE_P(
    Requests, BrowsedFolderTest,
    ::testing::Values(
        BrowseCase{"None", [](const std::string&) { return std::nullopt; }, {""}, kRootChildren},
        BrowseCase{"Absent", [](const std::string& r) { return r + "/missing"; }, {""}, kRootChildren},
        BrowseCase{"File", [](const std::string& r) { return r + "/file.txt"; }, {""}, kRootChildren},
        BrowseCase{"LinkToFolder", [](const std::string& r) { return r + "/link"; }, {""}, kRootChildren},
        BrowseCase{"Outside", [](const std::string&) { return std::string("/usr"); }, {""}, kRootChildren},
        BrowseCase{"Relative", [](const std::string&) { return std::string("level1"); }, {""}, kRootChildren},
        BrowseCase{"Root", [](const std::string& r) { return r; }, {""}, kRootChildren},
        BrowseCase{"TwoLevelsDown",
                   [](const std::string& r) { return r + "/level1/level2"; },
                   {"", "level1", "level1/level2"},
                   kLevel2Children},
        BrowseCase{"DataVolumeForm",
                   [](const std::string& r) { return "/System/Volumes/Data" + r + "/level1/level2"; },
                   {"", "level1", "level1/level2"},
                   kLevel2Children},
        BrowseCase{"UnnormalForm",
                   [](const std::string& r) { return r + "//level1/./x/../level2/"; },
                   {"", "level1", "level1/level2"},
                   kLevel2Children}),
    test::caseName<BrowseCase>);

// ---- cancellation ----------------------------------------------------------------------------------

int openDescriptors() {
    // Counts the process's open descriptors through /proc; the listing's own descriptor is
    // included each time, so it cancels out in the differences taken below.
    return static_cast<int>(listed("/proc/self/fd").size());
}

// A scan and the descriptors it held beyond those open before it: at most at once (looked at every few
// status reads) and still open once it returned.
struct DescriptorCount {
    ScanResult scan;
    int most = 0;
    int left = 0;
};
// Samples the descriptor count on every eighth status read, so most is a lower bound on the true
// peak. left is measured after the scan returns and catches descriptors that were never closed.
DescriptorCount scanCountingDescriptors(const std::string& root, unsigned threads) {
    const int before = openDescriptors();
    int most = before;
    auto fs = hooks();
    int calls = 0;
    fs->status = [&](const std::string&, FileStatus&) {
        if (++calls % 8 == 0)
            most = std::max(most, openDescriptors());
        return 0;
    };
    CancellationFlag flag;
    // Aggregate initialisation moves the scan in, leaving most and left to be filled below.
    DescriptorCount counted{DiskScanner(fs, threads).scan(root, flag)};
    counted.most = most - before;
    counted.left = openDescriptors() - before;
    return counted;
}

struct CancelCase {
    std::string name;
    int cancelAtStatus; // cancel when the walk reads the status of its n-th entry; -1: from the first report
    unsigned threads;
};
void PrintTo(const CancelCase& c, std::ostream* os) {
    *os << c.name;
}

class CancellationTest : public ::testing::TestWithParam<CancelCase> {};

// Workers read ahead of the walk, so statuses read before the flag was set are no measure of promptness;
// what counts is that no read starts once the flag is set (each worker may have one under way).
TEST_P(CancellationTest, ThrowsWithoutAResult) {
    const CancelCase& c = GetParam();
    TempDir dir;
    const std::string root = dir.makeDir("root");
    for (int i = 0; i < 300; ++i)
        dir.makeFile("root/d" + std::to_string(i % 3) + "/f" + std::to_string(i));
    CancellationFlag flag;
    int statted = 0;
    int readsAfterCancel = 0;
    int reportsAfterCancel = 0;
    auto fs = hooks();
    fs->status = [&](const std::string&, FileStatus&) {
        // Checked before this read's own cancellation, so the read that sets the flag is not
        // counted as a read after it.
        if (flag.isCancelled())
            ++readsAfterCancel;
        // The root is read first, so cancelAtStatus 123 cancels on the 124th read: the root plus
        // 123 entries.
        if (++statted == c.cancelAtStatus + 1) // the root's status is read first
            flag.cancel();
        return 0;
    };
    auto progress = [&](const ScanProgress&) {
        if (flag.isCancelled())
            ++reportsAfterCancel;
        if (c.cancelAtStatus < 0)
            flag.cancel();
    };
    const int before = openDescriptors();
    EXPECT_THROW((void)DiskScanner(fs, c.threads).scan(root, flag, nullptr, progress), CancellationError);
    // One thread may make no read at all after cancelling; with four threads, each of the other
    // three may already have one under way.
    EXPECT_LE(readsAfterCancel, c.threads == 1 ? 0 : static_cast<int>(c.threads) - 1);
    // Only the single-threaded status cases can expect the walk to stop exactly at the cancelling
    // read; the progress cases pass -1 and are left out.
    if (c.threads == 1 && c.cancelAtStatus > 0) {
        EXPECT_EQ(statted, c.cancelAtStatus + 1);
    }
    EXPECT_EQ(reportsAfterCancel, 0);
    EXPECT_EQ(openDescriptors(), before);
}

// 300 files and 3 folders make 303 entries, so 303 cancels while reading the last entry's status.
INSTANTIATE_TEST_SUITE_P(Points, CancellationTest,
                         ::testing::Values(CancelCase{"FromProgress", -1, 1}, CancelCase{"FirstEntry", 1, 1},
                                           CancelCase{"MidWalk", 123, 1}, CancelCase{"LastEntry", 303, 1},
                                           CancelCase{"FromProgressParallel", -1, 4},
                                           CancelCase{"FirstEntryParallel", 1, 4},
                                           CancelCase{"MidWalkParallel", 123, 4},
                                           CancelCase{"LastEntryParallel", 303, 4}),
                         test::caseName<CancelCase>);

// A flag cancelled before the call must stop the scan even on an empty folder.
TEST(DiskScannerTest, CancelledBeforeTheStartThrows) {
    TempDir dir;
    CancellationFlag flag;
    flag.cancel();
    EXPECT_THROW((void)DiskScanner().scan(dir.makeDir("empty"), flag), CancellationError);
}

// ---- deep trees ------------------------------------------------------------------------------------

TEST(DiskScannerTest, DeepTreeIsWalkedWithABoundedNumberOfOpenFolders) {
    TempDir dir;
    const std::string root = dir.makeDir("root");
    // Names around the folder's, so that whatever order the file system lists them in, entries remain
    // to be visited after the walk comes back up (in folders whose descriptor it had to close).
    // Made level by level through descriptors: paths this deep are slow to resolve from the top.
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < 100; ++level) {
        for (const char* file : {"a", "b", "f", "g"})
            ::close(::openat(fd, file, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        ASSERT_EQ(::mkdirat(fd, "m", 0755), 0);
        const int next = ::openat(fd, "m", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    ::close(fd);
    // Each worker holds one folder open, the walk one, besides the root and the one the hook lists.
    for (const unsigned threads : {1u, 6u}) {
        const DescriptorCount counted = scanCountingDescriptors(root, threads);
        const ScanResult& scan = counted.scan;
        EXPECT_TRUE(scan.issues.empty());
        // Each level adds four files and one folder: 1 + 100 × 5 nodes.
        EXPECT_EQ(scan.nodes.size(), 1u + 100 * 5);
        EXPECT_EQ(scan.root()->fileCount, 100 * 4);
        EXPECT_EQ(scan.root()->folderCount, 100);
        EXPECT_LE(counted.most, static_cast<int>(threads) + 3) << threads;
        EXPECT_EQ(counted.left, 0);
    }
}

// A chain of `levels` folders named `name`, with a file beside each unless `files` is false, made level
// by level through descriptors; and its removal the same way (paths this long are beyond the usual calls).
void makeChain(const std::string& root, int levels, const std::string& name, bool files = true) {
    // Each level creates the file, then the next folder, then opens it relative to the current
    // descriptor and closes the current one, so only one descriptor is held at a time.
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < levels; ++level) {
        if (files)
            ::close(::openat(fd, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    ::close(fd);
}
// Removes a chain made by makeChain when it goes out of scope, so a test that returns early still
// cleans up. Declaring it before makeChain makes it run last.
struct ChainRemoval {
    std::string root;
    std::string name;
    ~ChainRemoval() {
        std::vector<int> fds{::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
        // Opens folder after folder until openat fails with -1, which is then popped, leaving one
        // descriptor per existing level.
        while (fds.back() >= 0)
            fds.push_back(::openat(fds.back(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        fds.pop_back();
        // Walks from the deepest level up, because a folder can be removed only once the folder
        // inside it has been removed.
        for (std::size_t k = fds.size(); k-- > 0;) {
            ::unlinkat(fds[k], "f", 0);
            ::unlinkat(fds[k], name.c_str(), AT_REMOVEDIR);
            ::close(fds[k]);
        }
    }
};

// Folders far below the root are opened from a kept ancestor's descriptor, a bounded number of them:
// a path of some 10,000 bytes, beyond what one system call takes, is walked whole.
TEST(DiskScannerTest, ChainBeyondThePathLimitIsWalkedWithFewDescriptors) {
    TempDir dir;
    const std::string root = dir.makeDir("root");
    // 24 characters plus a slash make 25 bytes per level, so 400 levels give about 10,000 bytes of
    // path.
    const std::string name(24, 'n');
    constexpr int kLevels = 400;
    // Created before the chain so its destructor removes the chain even if makeChain stops at a
    // failed ASSERT.
    const ChainRemoval removal{root, name};
    makeChain(root, kLevels, name);
    for (const unsigned threads : {1u, 4u}) {
        const DescriptorCount counted = scanCountingDescriptors(root, threads);
        const ScanResult& scan = counted.scan;
        EXPECT_TRUE(scan.issues.empty()) << scan.issues.front().message;
        EXPECT_EQ(scan.root()->fileCount, kLevels);
        EXPECT_EQ(scan.root()->folderCount, kLevels);
        // One kept every FolderListings::kKeepEvery levels.
        EXPECT_LE(counted.most, static_cast<int>(threads) + 3 + kLevels / 128) << threads;
        EXPECT_EQ(counted.left, 0);
    }
}

// However deep a folder lies, looking for it among its ancestors visits only those near the root (from
// the one it keeps) once it has been looked up among the deep folders met: the work per folder stays the
// same down a long chain.
TEST(DiskScannerTest, LoopCheckVisitsAFewAncestorsPerFolderAtAnyDepth) {
    TempDir dir;
    const std::string root = dir.makeDir("root");
    constexpr std::size_t kLevels = 5000;
    const ChainRemoval removal{root, "d"};
    // files is false, so each level holds only the next folder and the scan measures folders
    // alone.
    makeChain(root, static_cast<int>(kLevels), "d", false);
    for (const unsigned threads : {1u, 4u}) {
        auto fs = hooks();
        std::size_t checks = 0;
        std::size_t visited = 0;
        std::size_t most = 0;
        fs->loopCheck = [&](std::size_t ancestors) {
            ++checks;
            visited += ancestors;
            most = std::max(most, ancestors);
        };
        CancellationFlag flag;
        const ScanResult scan = DiskScanner(fs, threads).scan(root, flag);
        EXPECT_TRUE(scan.issues.empty()) << threads;
        EXPECT_EQ(scan.root()->folderCount, static_cast<std::int64_t>(kLevels)) << threads;
        // One check per folder below the root; the root itself is not checked.
        EXPECT_EQ(checks, kLevels) << threads;
        // At most the ancestors from kNearDepth up to the root, never one per level of the chain.
        const std::size_t perFolder = FolderListings::kNearDepth + 1;
        EXPECT_LE(most, perFolder) << threads;
        // The total grows linearly: at most kNearDepth + 1 ancestors for each of the 5000 folders.
        EXPECT_LE(visited, perFolder * kLevels) << threads;
    }
}

// With few descriptors to spare, the chain below the last kept folder is opened from it in pieces.
TEST(DiskScannerTest, ChainDeeperThanTheKeptDescriptorsReachIsWalkedWhole) {
    TempDir dir;
    const std::string root = dir.makeDir("root");
    constexpr int kLevels = 1200;
    const ChainRemoval removal{root, "m"};
    makeChain(root, kLevels, "m");
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit few = saved;
    // min keeps the current limit if it is already below 32, so the limit is never raised.
    few.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 32); // a quarter, 8 kept: 1,024 levels
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
    CancellationFlag flag;
    // Both scans run under the lowered limit, each with its own worker count, before the limit is
    // restored.
    const ScanResult alone = DiskScanner(1).scan(root, flag);
    const ScanResult parallel = DiskScanner(4).scan(root, flag);
    // The original limit is restored before the checks and before any later test runs.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    for (const ScanResult* scan : {&alone, &parallel}) {
        EXPECT_TRUE(scan->issues.empty()) << scan->issues.front().message;
        EXPECT_EQ(scan->root()->fileCount, kLevels);
        EXPECT_EQ(scan->root()->folderCount, kLevels);
    }
}

} // namespace
} // namespace ambertrove
