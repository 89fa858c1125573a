/*
 * Checks that ScanPresentation::distribution adds up each file's own logical and allocated sizes
 * per FileCategory, once for the whole focus and once for each folder directly inside it. It also
 * checks that make bundles those totals with the results of QuickWin::discover and a byte total
 * that counts each nested quick win only once. A stopped token must raise CancellationError rather
 * than return partial totals. The small tree from sample() serves most cases, while a generated
 * tree of more than 32,768 records checks the threaded summing against a plain serial walk.
 * Further tests cover FileTypeTotals::add, NodeDisplay's kind names and package detection through
 * both overloads, and item counts.
 */
#include "analysis/ScanPresentation.hpp"
#include "analysis/FileTypeTotals.hpp"
#include "analysis/NodeDisplay.hpp"
#include "base/AmbertroveError.hpp"
#include "base/PathText.hpp"
#include "support/CaseName.hpp"
#include "support/ModelFixture.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace ambertrove;
using test::ModelFixture;

namespace {

using Sizes = std::map<FileCategory, std::int64_t>;

// Builds a symbolic-link record that has a logical size but leaves the allocated sizes at their
// defaults, so the link adds to logical totals only: clip.jpg adds 30 to the image logical total
// and nothing to the allocated one.
NodeData linkData(std::int64_t logical) {
    NodeData d;
    d.isSymbolicLink = true;
    d.identity.mode = S_IFLNK | 0777;
    d.logicalSize = d.ownLogicalSize = logical;
    d.fileCount = 1;
    return d;
}

// /r
//   top.mp4 (1000 / 4096)            lies directly in the focus
//   Media/ (a.mp4 500/4096, deep/b.png 200/4096, deep/c.txt 10/4096, clip.jpg -> link of 30 bytes)
//   Empty/ (Inner/ with nothing)
//   Code/ (main.cpp 300/8192)
ScanResult sample() {
    // Each file call takes a path, a logical size and an allocated size, in that order.
    ModelFixture f("/r");
    f.file("/r/top.mp4", 1000, 4096);
    f.folder("/r/Media");
    f.file("/r/Media/a.mp4", 500, 4096);
    f.folder("/r/Media/deep");
    f.file("/r/Media/deep/b.png", 200, 4096);
    f.file("/r/Media/deep/c.txt", 10, 4096);
    f.add("/r/Media/clip.jpg", linkData(30));
    f.folder("/r/Empty");
    f.folder("/r/Empty/Inner");
    f.folder("/r/Code");
    f.file("/r/Code/main.cpp", 300, 8192);
    return f.finish();
}

// The stop is requested before the token is handed out, so any call that polls it at least once is
// expected to throw CancellationError.
std::stop_token stopped() {
    std::stop_source source;
    source.request_stop();
    return source.get_token();
}

} // namespace

TEST(ScanPresentation, DistributionCountsFilesByCategoryAndTopFolder) {
    const ScanResult scan = sample();
    const auto d = ScanPresentation::distribution(scan, "/r");
    // Video allocated is 8192, from top.mp4 4096 plus a.mp4 4096. A file lying directly in the
    // focus counts toward the total even though it has no folder entry.
    EXPECT_EQ(d.total.allocated, (Sizes{{FileCategory::video, 8192},
                                        {FileCategory::image, 4096}, // the link has no blocks of its own
                                        {FileCategory::document, 4096},
                                        {FileCategory::developer, 8192}}));
    // Video is 1000 + 500 = 1500; image is b.png 200 + the clip.jpg link 30 = 230.
    EXPECT_EQ(d.total.logical, (Sizes{{FileCategory::video, 1500},
                                      {FileCategory::image, 230},
                                      {FileCategory::document, 10},
                                      {FileCategory::developer, 300}}));
    // Folders are keyed only by the focus's direct subfolders, and files nested deeper, such as
    // deep/b.png, count under Media.
    ASSERT_EQ(d.folders.size(), 2u); // Empty has no file below it
    const FileTypeTotals& media = d.folders.at("/r/Media");
    EXPECT_EQ(media.logical,
              (Sizes{{FileCategory::video, 500}, {FileCategory::image, 230}, {FileCategory::document, 10}}));
    EXPECT_EQ(
        media.allocated,
        (Sizes{{FileCategory::video, 4096}, {FileCategory::image, 4096}, {FileCategory::document, 4096}}));
    // values(true) returns the logical map and values(false) the allocated one.
    EXPECT_EQ(d.folders.at("/r/Code").values(true), (Sizes{{FileCategory::developer, 300}}));
    EXPECT_EQ(d.folders.at("/r/Code").values(false), (Sizes{{FileCategory::developer, 8192}}));
}

TEST(ScanPresentation, DistributionOfAnInnerFolderAndOfNothing) {
    const ScanResult scan = sample();
    // With Media as the focus, deep becomes the only top folder, and a.mp4 and the link count only
    // toward the total.
    const auto media = ScanPresentation::distribution(scan, "/r/Media");
    EXPECT_EQ(media.total.logical,
              (Sizes{{FileCategory::video, 500}, {FileCategory::image, 230}, {FileCategory::document, 10}}));
    ASSERT_EQ(media.folders.size(), 1u);
    EXPECT_EQ(media.folders.at("/r/Media/deep").logical,
              (Sizes{{FileCategory::image, 200}, {FileCategory::document, 10}}));

    // A missing path, a file, and folders with no files below them all give empty results rather
    // than an error.
    for (const char* focus : {"/missing", "/r/top.mp4", "/r/Empty", "/r/Empty/Inner"}) {
        const auto d = ScanPresentation::distribution(scan, focus);
        EXPECT_TRUE(d.total.empty()) << focus;
        EXPECT_TRUE(d.total.logical.empty()) << focus;
        EXPECT_TRUE(d.folders.empty()) << focus;
    }
}

TEST(ScanPresentation, StoppedTaskThrowsInsteadOfGivingEmptyTotals) {
    const ScanResult scan = sample();
    EXPECT_THROW((void)ScanPresentation::distribution(scan, "/r", stopped()), CancellationError);
    // The second argument of make is left defaulted with {}, so only the stop token decides the
    // outcome.
    EXPECT_THROW((void)ScanPresentation::make(scan, {}, stopped()), CancellationError);
}

TEST(ScanPresentation, MakeBundlesTotalsAndQuickWins) {
    ModelFixture f("/home/ann");
    f.folder("/home/ann/Downloads");
    f.folder("/home/ann/Downloads/proj");
    f.folder("/home/ann/Downloads/proj/node_modules");
    f.file("/home/ann/Downloads/proj/node_modules/a.js", 10, 4096);
    f.file("/home/ann/Downloads/song.mp3", 100, 8192);
    f.folder("/home/ann/work");
    f.folder("/home/ann/work/node_modules");
    f.file("/home/ann/work/node_modules/b.js", 20, 16384);
    f.folder("/home/ann/.local");
    f.folder("/home/ann/.local/share");
    f.folder("/home/ann/.local/share/Trash");
    f.file("/home/ann/.local/share/Trash/old.txt", 5, 32768);
    const ScanResult scan = f.finish();
    // A trash location list paired with a number; the test relies only on the listed folder being
    // treated as trash.
    const QuickWin::Trash trash{TrashFolders({"/home/ann/.local/share/Trash"}, {}), 1000};
    const ScanPresentation p = ScanPresentation::make(scan, trash);
    const auto d = ScanPresentation::distribution(scan, "/home/ann");
    EXPECT_EQ(p.types, d.total);
    EXPECT_EQ(p.folderTypes, d.folders);
    // Downloads, work and .local each hold a file, so each one gets an entry.
    EXPECT_EQ(p.folderTypes.size(), 3u);
    EXPECT_EQ(p.quickWins, QuickWin::discover(scan, trash));
    // make returns one QuickWin per QuickWinKind and is indexed by the kind's value, which is why
    // a kind is cast to a position.
    ASSERT_EQ(p.quickWins.size(), 12u);
    EXPECT_EQ(p.quickWins[static_cast<std::size_t>(QuickWinKind::dependencies)].nodes.size(), 2u);
    EXPECT_EQ(p.quickWins[static_cast<std::size_t>(QuickWinKind::trash)].bytes(), 32768);
    // Downloads (4096 + 8192) holds one node_modules; the other (16384) and the Trash (32768) stand apart.
    EXPECT_EQ(p.uniqueQuickWinBytes, 4096 + 8192 + 16384 + 32768);
}

// There are 12 × 6 × 500 = 36,000 files plus 40 loose ones. Allocated sizes cycle through 0, 4096
// and 8192 with n % 3, and names cycle through eight extensions, one of them empty.
TEST(ScanPresentation, ALargeScanSummedOnSeveralThreadsEqualsAWalkOfEveryFile) {
    // Over 32,768 records the entries of the focus are summed on threads of their own: the totals must be
    // those of one walk over every file, with each file's own sizes under its top-level folder.
    const char* const extensions[] = {".mp4", ".mp3", ".png", ".txt", ".cpp", ".zip", ".dat", ""};
    ModelFixture f("/big");
    int n = 0;
    for (int top = 0; top < 12; ++top) {
        const std::string folder = "/big/t" + std::to_string(top);
        f.folder(folder);
        for (int inner = 0; inner < 6; ++inner) {
            const std::string sub = folder + "/s" + std::to_string(inner);
            f.folder(sub);
            for (int k = 0; k < 500; ++k, ++n)
                f.file(sub + "/f" + std::to_string(k) + extensions[n % 8], 1 + n % 997, 4096 * (n % 3));
        }
        f.folder(folder + "/empty");
    }
    for (int k = 0; k < 40; ++k, ++n)
        f.file("/big/loose" + std::to_string(k) + extensions[k % 8], 7 * k, 4096);
    f.folder("/big/nothing");
    const ScanResult scan = f.finish();
    // This guards the threshold: if the fixture shrank below 2^15 records, the threaded path would
    // no longer be exercised.
    ASSERT_GT(scan.nodes.recordCount(), std::size_t(1) << 15);

    // The reference result is an iterative depth-first walk of each top-level entry. A top-level
    // file adds only to the total, and each file beneath a folder adds to both the total and that
    // folder's entry.
    FileTypeTotals total;
    std::map<std::string, FileTypeTotals> folders;
    for (const NodeIndex top : scan.nodes.children(scan.rootIndex())) {
        const DiskNode node = scan.nodes.makeNode(top, false);
        if (!node.isDirectory) {
            total.add(node, classifyFile(node.name()));
            continue;
        }
        std::vector<NodeIndex> stack{top};
        while (!stack.empty()) {
            const NodeIndex i = stack.back();
            stack.pop_back();
            const DiskNode inner = scan.nodes.makeNode(i, false);
            if (inner.isDirectory) {
                for (const NodeIndex c : scan.nodes.children(i))
                    stack.push_back(c);
                continue;
            }
            total.add(inner, classifyFile(inner.name()));
            folders[node.path].add(inner, classifyFile(inner.name()));
        }
    }
    const ScanPresentation::Distribution d = ScanPresentation::distribution(scan, "/big");
    EXPECT_EQ(d.total, total);
    EXPECT_EQ(d.folders, folders);
    // Each /tN/empty subfolder and /big/nothing hold no files, so only the twelve /big/tN folders
    // appear.
    EXPECT_EQ(d.folders.size(), 12u);
    // make given only the scan yields the same totals as a distribution focused on the root.
    EXPECT_EQ(ScanPresentation::make(scan).types, total);
    EXPECT_THROW((void)ScanPresentation::distribution(scan, "/big", stopped()), CancellationError);
}

// Even with no entries, all twelve quick-win kinds are present, each holding no nodes.
TEST(ScanPresentation, ScanOfOnlyItsRoot) {
    ModelFixture f("/empty");
    const ScanPresentation p = ScanPresentation::make(f.finish());
    EXPECT_TRUE(p.types.empty());
    EXPECT_TRUE(p.folderTypes.empty());
    ASSERT_EQ(p.quickWins.size(), 12u);
    for (const QuickWin& win : p.quickWins)
        EXPECT_TRUE(win.nodes.empty());
    EXPECT_EQ(p.uniqueQuickWinBytes, 0);
}

TEST(FileTypeTotals, AddsOwnSizesAndKeepsKeysTogether) {
    FileTypeTotals t;
    EXPECT_TRUE(t.empty());
    DiskNode folder;
    folder.isDirectory = true;
    // A directory contributes nothing, even with large subtree sizes, because add counts only a
    // file's own sizes.
    folder.logicalSize = folder.allocatedSize = 1000; // subtree sizes never count
    t.add(folder, FileCategory::other);
    DiskNode file;
    file.logicalSize = file.ownLogicalSize = 7;
    file.allocatedSize = file.ownAllocatedSize = 4096;
    t.add(file, FileCategory::other);
    // The same file added under two categories lands once under each, and categories never merge.
    t.add(file, FileCategory::audio);
    EXPECT_EQ(t.values(false), (Sizes{{FileCategory::audio, 4096}, {FileCategory::other, 4096}}));
    EXPECT_EQ(t.values(true), (Sizes{{FileCategory::audio, 7}, {FileCategory::other, 7}}));
}

// ---- how a node is shown ----------------------------------------------------------------------

struct KindCase {
    const char* path;
    bool isDirectory;
    bool isSymbolicLink;
    const char* kind;
    bool package;
};

class NodeKind : public ::testing::TestWithParam<KindCase> {};

// Each row is checked twice, once on a standalone DiskNode and once on a table entry, so the two
// overloads of kindName and isPackage must agree.
TEST_P(NodeKind, Case) {
    const KindCase& c = GetParam();
    DiskNode n;
    n.path = c.path;
    n.isDirectory = c.isDirectory;
    n.isSymbolicLink = c.isSymbolicLink;
    EXPECT_EQ(NodeDisplay::kindName(n), c.kind) << c.path;
    EXPECT_EQ(NodeDisplay::isPackage(n), c.package) << c.path;

    // The same through a scan's table.
    ModelFixture f("/r");
    NodeData d;
    d.isDirectory = c.isDirectory;
    d.isSymbolicLink = c.isSymbolicLink;
    // Only the last component of the row's path is reused under /r, which keeps the extension the
    // verdict depends on.
    const NodeIndex i = f.add("/r/" + std::string(PathText::name(c.path)), d);
    const ScanResult scan = f.finish();
    EXPECT_EQ(NodeDisplay::kindName(scan.nodes, i), c.kind) << c.path;
    EXPECT_EQ(NodeDisplay::isPackage(scan.nodes, i), c.package) << c.path;
}

// Package extensions match without regard to case (Big.APP) and only on directories. A link, a
// file named .app, a bare ".app" and a folder ending in .zip are not packages.
const std::vector<KindCase> kKindCases = {
    {"/a/Tool.app", false, true, "Symbolic link", false},
    {"/a/Photos Library.photoslibrary", true, false, "Application", true},
    {"/a/Big.APP", true, false, "Application", true},
    {"/a/Kit.framework", true, false, "Application", true},
    {"/a/Proj.xcodeproj", true, false, "Application", true},
    {"/a/Notes.rtfd", true, false, "Application", true},
    {"/a/Driver.kext", true, false, "Application", true},
    {"/a/plain", true, false, "Folder", false},
    {"/a/.app", true, false, "Folder", false},
    {"/a/archive.zip", true, false, "Folder", false},
    {"/a/photo.jpeg", false, false, "Image", false},
    {"/a/Tool.app", false, false, "Other", false},
    {"/a/movie.MOV", false, false, "Video", false},
    {"/a/song.m4a", false, false, "Audio", false},
    {"/a/main.rs", false, false, "Developer", false},
    {"/a/x.7z", false, false, "Archive", false},
    {"/a/notes.md", false, false, "Document", false},
};

// Rows are named after the entry's name and what it is, e.g. Tool_app_link.
INSTANTIATE_TEST_SUITE_P(Table, NodeKind, ::testing::ValuesIn(kKindCases), [](const auto& row) {
    const KindCase& c = row.param;
    // Adding the entry kind keeps the two /a/Tool.app rows apart, since their names alone would
    // collide.
    const char* entry = c.isSymbolicLink ? "link" : c.isDirectory ? "folder" : "file";
    return test::pathName(std::string(PathText::name(c.path)) + " " + entry);
});

TEST(NodeDisplay, ItemCount) {
    const ScanResult scan = sample();
    const DiskNode media = *scan.nodes.node("/r/Media");
    // The count covers every entry below the folder, files and folders alike, but not the folder
    // itself.
    EXPECT_EQ(NodeDisplay::itemCount(media), 5); // a.mp4, deep, b.png, c.txt, clip.jpg
    EXPECT_EQ(NodeDisplay::itemCount(scan.nodes, scan.nodes.find("/r/Media")), 5);
    EXPECT_EQ(NodeDisplay::itemCount(*scan.nodes.node("/r/Empty/Inner")), 0);
    // A file and a link each count as one item.
    EXPECT_EQ(NodeDisplay::itemCount(*scan.nodes.node("/r/top.mp4")), 1);
    EXPECT_EQ(NodeDisplay::itemCount(*scan.nodes.node("/r/Media/clip.jpg")), 1);
}
