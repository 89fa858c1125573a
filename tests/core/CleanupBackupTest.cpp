/*
 * Tests how a staged cleanup list is backed up into a chosen parent folder. Entries are staged
 * from a real scan of the fixture's home, and the backup is built with injectable seams (id,
 * clock, free space, reads, scan hooks, after-copy and after-verify callbacks). Each test then
 * checks the receipt, the files on disk, the progress messages or the error text. A recurring
 * check is that a failed or stopped backup leaves the parent folder empty and the originals
 * untouched. The last test covers the receipt's JSON encoding and the keys it requires.
 */
#include "cleanup/CleanupBackup.hpp"
#include "base/AmbertroveError.hpp"
#include "cleanup/CleanupEntry.hpp"
#include "platform/AtomicFile.hpp"
#include "platform/FileTree.hpp"
#include "support/CleanupFixture.hpp"
#include "support/ScopedVariable.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace ambertrove {
namespace {

using test::CleanupFixture;
using test::errnoOf;
using test::errorText;
using test::exists;
using test::listing;
using test::ScopedVariable;

// Error text expected when the parent folder lies at or inside a staged item.
const std::string kOutside = "Choose a backup folder outside the items being moved to Trash.";
// Error text expected when a copied folder's walk differs from the original's in which entries it
// holds, or when either side's walk skips an entry.
const std::string kNotVerified = "The backup could not be verified. Nothing was moved to Trash.";

// A backup over the fixture's home, into a "backups" folder beside it.
struct BackupFixture : CleanupFixture {
    // Initialised after the CleanupFixture base, so the "backups" folder sits in the same test
    // folder as the fixture's home.
    std::string parent = dir.makeDir("backups");
    std::vector<std::string> messages;

    // The node at `relative` (inside the home) of `scan`, staged.
    [[nodiscard]] CleanupEntry stage(const ScanResult& scan, const std::string& relative) const {
        // Dereferences without a check: `relative` must name a node in `scan`, or the optional is
        // empty.
        return CleanupEntry(*scan.nodes.node(home + "/" + relative), scan, "Large files", policy);
    }
    [[nodiscard]] CleanupBackup backup(CleanupBackup::Seams seams = {}) const {
        // The policy is read through `this` each time it is needed, so the fixture must outlive
        // every CleanupBackup it returns.
        return CleanupBackup([this] { return policy; }, std::move(seams));
    }
    BackupReceipt create(const CleanupBackup& backup, const std::vector<CleanupEntry>& entries,
                         const CancellationFlag& flag) {
        // Every progress message is recorded in `messages`, so tests can compare the exact
        // sequence or check that none was sent.
        return backup.create(entries, parent, flag, [this](const std::string& m) { messages.push_back(m); });
    }
};

// Uses lstat, so a link's own mode is reported and not its target's. A failed call is recorded as
// a test failure and returns a zeroed stat.
struct stat statusOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// Opens for both reading and writing so the file is not truncated: only the byte at `offset`
// changes and the size stays the same.
void overwriteByte(const std::string& path, std::int64_t offset, char value) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(offset);
    file.put(value);
}

void appendText(const std::string& path, const std::string& text) {
    // Appending grows the file. The tamper tables use this to make the copy one byte longer than
    // its original.
    std::ofstream(path, std::ios::app | std::ios::binary) << text;
}

// ---- a whole backup ---------------------------------------------------------------------------------

TEST(CleanupBackup, CopiesFilesFoldersLinksAndEmptyFilesAndWritesTheManifest) {
    // One run covers each kind of node: a plain file, an empty file, a nested large file, a
    // relative link, a dangling link, an empty folder and a read-only folder holding a file.
    BackupFixture f;
    f.dir.makeFile("home/docs/report.txt", "report");
    f.dir.makeFile("home/docs/empty.txt");
    f.dir.makeFileOfSize("home/docs/box/inner/deep.bin", 3000, 'd');
    // The target is relative, so the copied link must keep the same text to stay valid inside the
    // copy.
    f.dir.makeSymlink("home/docs/box/link", "inner/deep.bin");
    // The target does not exist. A dangling link must still be copied as a link with its text
    // intact.
    f.dir.makeSymlink("home/docs/box/dangling", "../nowhere");
    f.dir.makeDir("home/docs/box/emptydir");
    // kept.txt is written first, and the folder is then made read-only. The copy must still hold
    // kept.txt and end up with mode 0555.
    f.dir.makeFile("home/docs/box/locked/kept.txt", "kept");
    ::chmod((f.home + "/docs/box/locked").c_str(), 0555);
    ::chmod((f.home + "/docs/report.txt").c_str(), 0640);
    f.dir.setTimes("home/docs/report.txt", 1'500'000'000, 1'500'000'100);
    // Only "docs" is scanned. Every staged path must lie under it, or stage dereferences an empty
    // node.
    const ScanResult scan = f.scan("docs");
    // Given out of order and with a file inside a staged folder, which is copied once, with its folder.
    const std::vector<CleanupEntry> entries{f.stage(scan, "docs/report.txt"),
                                            f.stage(scan, "docs/box/inner/deep.bin"),
                                            f.stage(scan, "docs/empty.txt"), f.stage(scan, "docs/box")};
    const CancellationFlag flag;

    // deep.bin is inside the staged box, so four entries give three items. They are numbered in
    // shortest-path order: box, empty.txt, report.txt.
    const BackupReceipt receipt = f.create(f.backup(), entries, flag);

    // The finished folder's name comes from the receipt's own date and id, so this test needs no
    // fixed clock.
    const std::string folder = CleanupBackup::folderName(receipt.createdAt, receipt.id);
    EXPECT_EQ(receipt.directory, f.parent + "/" + folder);
    EXPECT_EQ(listing(f.parent), std::vector<std::string>{folder});
    // A folder's bytes are its scanned logical size. A file's bytes are its content length, such
    // as 6 for "report".
    const std::vector<BackupItem> expected{
        {f.home + "/docs/box", "Files/0001/box", scan.nodes.node(f.home + "/docs/box")->logicalSize},
        {f.home + "/docs/empty.txt", "Files/0002/empty.txt", 0},
        {f.home + "/docs/report.txt", "Files/0003/report.txt", 6},
    };
    EXPECT_EQ(receipt.items, expected);
    // Each item sends one backing-up message and then one verifying message, in item order. No
    // message is sent for deep.bin, which was folded into box.
    EXPECT_EQ(f.messages, (std::vector<std::string>{"Backing up box…", "Verifying box…",
                                                    "Backing up empty.txt…", "Verifying empty.txt…",
                                                    "Backing up report.txt…", "Verifying report.txt…"}));

    // The folder holds only the Files tree and the manifest. The hidden work folder name is gone
    // once the backup finishes.
    EXPECT_EQ(listing(receipt.directory), (std::vector<std::string>{"Files", "Manifest.json"}));
    EXPECT_EQ(listing(receipt.directory + "/Files"), (std::vector<std::string>{"0001", "0002", "0003"}));
    const std::string box = receipt.directory + "/Files/0001/box";
    EXPECT_EQ(listing(box), (std::vector<std::string>{"dangling", "emptydir", "inner", "link", "locked"}));
    EXPECT_EQ(readWholeFile(box + "/inner/deep.bin"), std::string(3000, 'd'));
    EXPECT_EQ(readWholeFile(box + "/locked/kept.txt"), "kept");
    EXPECT_EQ(FileTree::linkTarget(box + "/link"), "inner/deep.bin");
    EXPECT_EQ(FileTree::linkTarget(box + "/dangling"), "../nowhere");
    // Masking with 07777 keeps only the permission and special bits, so the read-only mode is
    // compared exactly.
    EXPECT_EQ(statusOf(box + "/locked").st_mode & 07777, 0555u);
    EXPECT_EQ(readWholeFile(receipt.directory + "/Files/0002/empty.txt"), "");
    const std::string report = receipt.directory + "/Files/0003/report.txt";
    EXPECT_EQ(readWholeFile(report), "report");
    // Both the mode and the modification time of a copied file must match the original: 0640 and
    // 1'500'000'000 seconds.
    EXPECT_EQ(statusOf(report).st_mode & 07777, 0640u);
    EXPECT_EQ(statusOf(report).st_mtime, 1'500'000'000);

    // The manifest on disk must decode back to the same receipt that create returned.
    EXPECT_EQ(BackupReceipt::decode(readWholeFile(receipt.directory + "/Manifest.json")), receipt);
    // The originals stay where they were.
    EXPECT_EQ(readWholeFile(f.home + "/docs/report.txt"), "report");
    EXPECT_EQ(readWholeFile(f.home + "/docs/box/inner/deep.bin"), std::string(3000, 'd'));
}

TEST(CleanupBackup, ItemsWithTheSameNameGetFoldersOfTheirOwn) {
    // Three items share one name. Numbered subfolders keep their copies apart, and each copy keeps
    // its own contents.
    BackupFixture f;
    f.dir.makeFile("home/docs/a/same.txt", "first");
    f.dir.makeFile("home/docs/b/same.txt", "second");
    f.dir.makeFile("home/docs/c/same.txt", "third");
    const ScanResult scan = f.scan("docs");
    const CancellationFlag flag;
    const BackupReceipt receipt =
        f.create(f.backup(),
                 {f.stage(scan, "docs/a/same.txt"), f.stage(scan, "docs/b/same.txt"),
                  f.stage(scan, "docs/c/same.txt")},
                 flag);
    ASSERT_EQ(receipt.items.size(), 3u);
    EXPECT_EQ(receipt.items[0].relativePath, "Files/0001/same.txt");
    EXPECT_EQ(receipt.items[1].relativePath, "Files/0002/same.txt");
    EXPECT_EQ(receipt.items[2].relativePath, "Files/0003/same.txt");
    EXPECT_EQ(readWholeFile(receipt.directory + "/Files/0001/same.txt"), "first");
    EXPECT_EQ(readWholeFile(receipt.directory + "/Files/0002/same.txt"), "second");
    EXPECT_EQ(readWholeFile(receipt.directory + "/Files/0003/same.txt"), "third");
}

TEST(CleanupBackup, CopiesNeverGainSetIdBits) {
    BackupFixture f;
    const std::string tool = f.dir.makeFile("home/docs/tool", "#!/bin/sh\n");
    // 06755 sets both set-user-id and set-group-id on top of rwxr-xr-x.
    ASSERT_EQ(::chmod(tool.c_str(), 06755), 0);
    const ScanResult scan = f.scan("docs");
    const CancellationFlag flag;
    const BackupReceipt receipt = f.create(f.backup(), {f.stage(scan, "docs/tool")}, flag);
    // The copy must lose both set-id bits: 06755 without 06000 leaves 0755.
    EXPECT_EQ(statusOf(receipt.directory + "/Files/0001/tool").st_mode & 07777, 0755u);
}

// ---- folder names -------------------------------------------------------------------------------------

struct NameCase {
    // A POSIX TZ string. The sign is the offset west of UTC, so "XST-05:30" is UTC+5:30 and
    // "YST+10" is UTC−10.
    const char* zone;
    std::int64_t unixSeconds;
    // Added to the whole seconds to check that the name truncates and does not round.
    double fraction;
    const char* expected;
};

TEST(CleanupBackup, FolderNamesShowTheLocalTimeAndTheIdentifiersFirstCharacters) {
    const Uuid id = *Uuid::parse("0123abcd-4567-89ab-cdef-0123456789ab");
    // Worked through the zones for 1'772'643'909: UTC gives 17.05.09, UTC+5:30 gives 22.35.09, and
    // UTC−10 gives 07.05.09. Only the first eight hex digits of the id appear, in upper case.
    const std::vector<NameCase> cases{
        {"UTC0", 1'772'643'909, 0.0, "Ambertrove Backup 2026-03-04 17.05.09 0123ABCD"},
        // Fractions of a second never round up into the next second.
        {"UTC0", 1'772'643'909, 0.999, "Ambertrove Backup 2026-03-04 17.05.09 0123ABCD"},
        {"XST-05:30", 1'772'643'909, 0.0, "Ambertrove Backup 2026-03-04 22.35.09 0123ABCD"},
        {"YST+10", 1'772'643'909, 0.0, "Ambertrove Backup 2026-03-04 07.05.09 0123ABCD"},
        {"UTC0", 978'307'200, 0.0, "Ambertrove Backup 2001-01-01 00.00.00 0123ABCD"},
    };
    for (const NameCase& c : cases) {
        // TZ is set and tzset is called for one loop pass. ScopedVariable is given ::tzset so the
        // previous zone can be put back when it goes out of scope.
        const ScopedVariable zone("TZ", c.zone, ::tzset);
        EXPECT_EQ(CleanupBackup::folderName(Date::fromUnix(double(c.unixSeconds) + c.fraction), id),
                  c.expected)
            << c.zone << " " << c.unixSeconds;
    }
    // The work folder starts with a dot and carries the full id in upper case. A later test finds
    // copy paths by this prefix.
    EXPECT_EQ(CleanupBackup::workFolderName(id), ".Ambertrove-backup-0123ABCD-4567-89AB-CDEF-0123456789AB");
}

TEST(CleanupBackup, TheFinishedFolderIsNamedByTheBackupsOwnIdentifierAndDate) {
    BackupFixture f;
    f.dir.makeFile("home/docs/a.txt", "a");
    const ScanResult scan = f.scan("docs");
    const Uuid id = *Uuid::parse("FEDCBA98-7654-3210-FEDC-BA9876543210");
    CleanupBackup::Seams seams;
    // With both the id and the clock fixed, the finished folder name and the manifest text can be
    // compared exactly.
    seams.newId = [&] {
        return id;
    };
    seams.now = [] {
        return Date::fromUnixSeconds(1'772'643'909);
    };
    // The name uses local time, so UTC0 keeps the expected "17.05.09" stable on every machine.
    const ScopedVariable zone("TZ", "UTC0", ::tzset);
    const CancellationFlag flag;
    const BackupReceipt receipt = f.create(f.backup(seams), {f.stage(scan, "docs/a.txt")}, flag);
    EXPECT_EQ(receipt.id, id);
    EXPECT_EQ(receipt.createdAt, Date::fromUnixSeconds(1'772'643'909));
    EXPECT_EQ(receipt.directory, f.parent + "/Ambertrove Backup 2026-03-04 17.05.09 FEDCBA98");
    // createdAt is stored as seconds from the point the UTC0 name case maps to 978'307'200:
    // 1'772'643'909 − 978'307'200 = 794'336'709, written with ".0".
    EXPECT_EQ(readWholeFile(receipt.directory + "/Manifest.json"),
              "{\"id\":\"FEDCBA98-7654-3210-FEDC-BA9876543210\",\"directory\":\"" + receipt.directory +
                  "\",\"createdAt\":794336709.0,\"items\":[{\"originalPath\":\"" + f.home +
                  "/docs/a.txt\",\"relativePath\":\"Files/0001/a.txt\",\"bytes\":1}]}");
}

// ---- verification ---------------------------------------------------------------------------------------

// A folder is checked node by node from its top, so a size that differs anywhere inside is met first as
// the folder's own total.
struct TamperCase {
    // Label shown by SCOPED_TRACE when a case fails.
    const char* name;
    // The staged item, inside "docs".
    const char* item;
    // What is done to the copy (the item's copy path) before it is verified.
    std::function<void(const std::string& copy)> tamper;
    // The exact error text expected from create after the tampering.
    std::string expected;
};

TEST(CleanupBackup, ACopyThatDiffersFromItsOriginalFailsAndLeavesNothing) {
    // How each case is caught: "link retargeted" keeps the target's 14-character length, so only
    // the text comparison sees it. "link of another length" shortens the target to 8 characters,
    // so the folder total catches it first. "nested renamed" keeps every size but changes a name.
    const std::vector<TamperCase> cases{
        {"file byte", "report.txt", [](const std::string& c) { overwriteByte(c, 3, 'X'); },
         "The backup of report.txt does not match the original."},
        {"file longer", "report.txt", [](const std::string& c) { appendText(c, "!"); },
         "The backup of report.txt does not match the original."},
        {"file replaced by a link", "report.txt",
         [](const std::string& c) {
             ::unlink(c.c_str());
             ::symlink("elsewhere", c.c_str());
         },
         "Only regular files can be verified for backup."},
        {"nested byte", "box", [](const std::string& c) { overwriteByte(c + "/inner/deep.bin", 2999, 'X'); },
         "The backup of deep.bin does not match the original."},
        {"nested size", "box", [](const std::string& c) { appendText(c + "/inner/deep.bin", "!"); },
         "The backup of box could not be verified."},
        {"nested missing", "box", [](const std::string& c) { ::unlink((c + "/inner/deep.bin").c_str()); },
         kNotVerified},
        {"nested extra", "box", [](const std::string& c) { std::ofstream(c + "/extra.txt") << "x"; },
         kNotVerified},
        {"nested renamed", "box",
         [](const std::string& c) {
             ::rename((c + "/inner/deep.bin").c_str(), (c + "/inner/other.bin").c_str());
         },
         "The backup of deep.bin could not be verified."},
        {"file became a folder", "box",
         [](const std::string& c) {
             ::unlink((c + "/inner/deep.bin").c_str());
             ::mkdir((c + "/inner/deep.bin").c_str(), 0755);
         },
         "The backup of box could not be verified."},
        {"link retargeted", "box",
         [](const std::string& c) {
             ::unlink((c + "/link").c_str());
             ::symlink("inner/deep.bim", (c + "/link").c_str());
         },
         "A link in the backup does not match the original."},
        {"link of another length", "box",
         [](const std::string& c) {
             ::unlink((c + "/link").c_str());
             ::symlink("deep.bin", (c + "/link").c_str());
         },
         "The backup of box could not be verified."},
        {"link became a file", "box",
         [](const std::string& c) {
             ::unlink((c + "/link").c_str());
             std::ofstream(c + "/link") << "inner/deep.bin";
         },
         "The backup of link could not be verified."},
    };
    // Every case builds a fresh fixture, so tampering in one case cannot affect the next.
    for (const TamperCase& c : cases) {
        SCOPED_TRACE(c.name);
        BackupFixture f;
        f.dir.makeFile("home/docs/report.txt", "report");
        f.dir.makeFileOfSize("home/docs/box/inner/deep.bin", 3000, 'd');
        f.dir.makeSymlink("home/docs/box/link", "inner/deep.bin");
        // A read-only folder in the copy must not keep the unfinished backup from going.
        f.dir.makeFile("home/docs/box/locked/kept.txt", "kept");
        ::chmod((f.home + "/docs/box/locked").c_str(), 0555);
        const ScanResult scan = f.scan("docs");
        CleanupBackup::Seams seams;
        // Runs once per item after its copy is made and before it is verified. `source` must be
        // the staged original itself, not a file inside it.
        seams.afterCopy = [&](const std::string& source, const std::string& copy) {
            EXPECT_EQ(source, f.home + "/docs/" + c.item);
            c.tamper(copy);
        };
        const CancellationFlag flag;
        const CleanupBackup backup = f.backup(seams);
        // After any of these failures, create must remove the unfinished backup. The next two
        // checks confirm that the parent is empty and the originals are unchanged.
        EXPECT_EQ(errorText([&] { f.create(backup, {f.stage(scan, std::string("docs/") + c.item)}, flag); }),
                  c.expected);
        EXPECT_TRUE(listing(f.parent).empty());
        EXPECT_EQ(readWholeFile(f.home + "/docs/report.txt"), "report");
        EXPECT_EQ(readWholeFile(f.home + "/docs/box/inner/deep.bin"), std::string(3000, 'd'));
    }
}

TEST(CleanupBackup, AFolderWhoseScanSkipsAnEntryIsNotVerified) {
    // Covers both sides: the skipped entry may be in the original or in the copy.
    for (const std::string side : {"original", "copy"}) {
        SCOPED_TRACE(side);
        BackupFixture f;
        f.dir.makeFile("home/docs/box/sub/a.txt", "a");
        const ScanResult scan = f.scan("docs");
        auto hooks = std::make_shared<ScanFileSystem>();
        // The hook sees every status call of the verification scan. A nonzero return is treated as
        // that errno for the path.
        hooks->status = [&](const std::string& path, FileStatus&) {
            const bool inCopy = path.find("/.Ambertrove-backup-") != std::string::npos;
            // `&&` binds tighter than `?:`, so EACCES is returned only for a.txt, and only on the
            // side named by `side`. Copy paths are recognised by the work folder prefix.
            return path.ends_with("/box/sub/a.txt") && inCopy == (side == "copy") ? EACCES : 0;
        };
        CleanupBackup::Seams seams;
        seams.scanHooks = hooks;
        const CancellationFlag flag;
        const CleanupBackup backup = f.backup(seams);
        EXPECT_EQ(errorText([&] { f.create(backup, {f.stage(scan, "docs/box")}, flag); }), kNotVerified);
        EXPECT_TRUE(listing(f.parent).empty());
    }
}

TEST(CleanupBackup, AnOriginalThatChangesAfterItsCopyIsVerifiedStopsTheBackup) {
    BackupFixture f;
    f.dir.makeFile("home/docs/a.txt", "a");
    f.dir.makeFile("home/docs/b.txt", "b");
    const ScanResult scan = f.scan("docs");
    CleanupBackup::Seams seams;
    // Runs after an item's copy is verified. Changing b.txt at that point must still stop the
    // backup.
    seams.afterVerify = [](const std::string& source, const std::string&) {
        if (source.ends_with("/b.txt"))
            appendText(source, "more");
    };
    const CancellationFlag flag;
    const CleanupBackup backup = f.backup(seams);
    // a.txt is backed up and verified first. The stop comes on b.txt, and the whole backup,
    // a.txt's copy included, must be removed.
    EXPECT_EQ(errorText([&] {
                  f.create(backup, {f.stage(scan, "docs/a.txt"), f.stage(scan, "docs/b.txt")}, flag);
              }),
              "b.txt changed since the scan. Rescan and stage it again.");
    EXPECT_TRUE(listing(f.parent).empty());
    // The original keeps its new content: a failed backup never restores or touches the originals.
    EXPECT_EQ(readWholeFile(f.home + "/docs/b.txt"), "bmore");
}

struct ChunkCase {
    // File length in bytes. Several cases sit exactly at, or one past, a chunk boundary.
    std::int64_t size;
    // The byte changed in the copy, or -1 for none.
    std::int64_t changed;
    // Whether verification should pass, so that create either succeeds or fails with the mismatch
    // text.
    bool matches;
};

TEST(CleanupBackup, FilesAreComparedInWholeChunksAcrossTheirBoundaries) {
    // One comparison chunk. The cases place sizes and changed bytes around multiples of it.
    const std::int64_t mib = std::int64_t(CleanupBackup::kChunkSize);
    // Examples: changing byte mib − 1 hits the last byte of the first chunk, and changing byte mib
    // hits the first byte of the second. 3·mib + 7 leaves a 7-byte tail. Size 0 checks an empty
    // file.
    const std::vector<ChunkCase> cases{
        {mib, -1, true},       {mib, mib - 1, false},   {mib + 1, -1, true},     {mib + 1, mib, false},
        {2 * mib, mib, false}, {3 * mib + 7, -1, true}, {3 * mib + 7, 0, false}, {0, -1, true},
    };
    for (const ChunkCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " " + std::to_string(c.changed));
        BackupFixture f;
        f.dir.makeFileOfSize("home/docs/big.bin", c.size, 'b');
        const ScanResult scan = f.scan("docs");
        CleanupBackup::Seams seams;
        // Overwrites one byte in place, so the copy's size still matches and only the content
        // comparison can fail.
        seams.afterCopy = [&](const std::string&, const std::string& copy) {
            if (c.changed >= 0)
                overwriteByte(copy, c.changed, 'X');
        };
        const CancellationFlag flag;
        const CleanupBackup backup = f.backup(seams);
        EXPECT_EQ(errorText([&] { f.create(backup, {f.stage(scan, "docs/big.bin")}, flag); }),
                  c.matches ? "(no error)" : "The backup of big.bin does not match the original.");
        // One finished folder if verification passed, and none if it failed and was removed.
        EXPECT_EQ(listing(f.parent).size(), c.matches ? 1u : 0u);
    }
}

TEST(CleanupBackup, ShortReadsNeverMakeEqualFilesDiffer) {
    BackupFixture f;
    // Sizes are a few bytes past whole chunks, so the final reads are partial even without the
    // seam.
    f.dir.makeFileOfSize("home/docs/big.bin", 3 * std::int64_t(CleanupBackup::kChunkSize) + 11, 's');
    f.dir.makeFileOfSize("home/docs/box/inner.bin", 2 * std::int64_t(CleanupBackup::kChunkSize) + 5, 'i');
    const ScanResult scan = f.scan("docs");
    // Every other read gives back only a few bytes, so the two files' reads never line up.
    int calls = 0;
    CleanupBackup::Seams seams;
    // The seam stands in for every read made during the backup. The call counter is shared across
    // the original and the copy.
    seams.read = [&calls](int fd, void* buffer, std::size_t size) {
        ++calls;
        // Odd calls read the full request, and even calls read at most 4093 bytes. Matching files
        // must still compare equal when their reads end at different offsets.
        return ::read(fd, buffer, calls % 2 == 0 ? std::min<std::size_t>(size, 4093) : size);
    };
    const CancellationFlag flag;
    const BackupReceipt receipt =
        f.create(f.backup(seams), {f.stage(scan, "docs/big.bin"), f.stage(scan, "docs/box")}, flag);
    EXPECT_EQ(receipt.items.size(), 2u);
    // More than 20 calls shows that the seam was actually used for the multi-chunk reads.
    EXPECT_GT(calls, 20);
}

// ---- refusals before anything is made ---------------------------------------------------------------------

TEST(CleanupBackup, NoEntriesAreRefusedEvenWhenStopped) {
    BackupFixture f;
    CancellationFlag flag;
    flag.cancel();
    // Even with the flag already cancelled, the empty list is reported, so this check comes before
    // the cancellation check.
    EXPECT_EQ(errorText([&] { f.create(f.backup(), {}, flag); }), "No files selected for backup.");
    EXPECT_TRUE(listing(f.parent).empty());
}

TEST(CleanupBackup, AParentThatIsNotAFolderIsRefused) {
    BackupFixture f;
    f.dir.makeFile("home/docs/a.txt", "a");
    const std::string file = f.dir.makeFile("not-a-folder", "x");
    const ScanResult scan = f.scan("docs");
    const std::vector<CleanupEntry> entries{f.stage(scan, "docs/a.txt")};
    const CancellationFlag flag;
    const CleanupBackup backup = f.backup();
    // An existing path that is not a folder gets a message. A missing path instead gives the raw
    // errno from the status call.
    EXPECT_EQ(errorText([&] { backup.create(entries, file, flag, {}); }), "Choose a folder for the backup.");
    EXPECT_EQ(errnoOf([&] { backup.create(entries, f.dir / "missing", flag, {}); }), ENOENT);
    // A link to a folder is that folder.
    f.dir.makeSymlink("to-backups", f.parent);
    // The parent is given as a link. The receipt's directory sits in the resolved "backups"
    // folder, not under the link's path.
    const BackupReceipt receipt = backup.create(entries, f.dir / "to-backups", flag, {});
    EXPECT_EQ(PathResolution::parentPath(receipt.directory), f.parent);
}

struct ParentCase {
    const char* name;
    // The backup's parent folder, inside the test's folder.
    const char* parent;
    bool refused;
};

TEST(CleanupBackup, AParentAtOrInsideAnItemIsRefused) {
    // "box2" shares the prefix "box" but is not inside it, so the check compares whole path
    // components. A link into the item is followed before comparing.
    const std::vector<ParentCase> cases{
        {"the item itself", "home/docs/box", true},
        {"inside the item", "home/docs/box/inner", true},
        {"through a link into the item", "link-to-inner", true},
        {"the item's own folder", "home/docs", false},
        {"a sibling whose name starts alike", "home/docs/box2", false},
        {"elsewhere", "backups", false},
    };
    for (const ParentCase& c : cases) {
        SCOPED_TRACE(c.name);
        BackupFixture f;
        f.dir.makeFile("home/docs/box/inner/a.txt", "a");
        f.dir.makeDir("home/docs/box2");
        f.dir.makeSymlink("link-to-inner", f.home + "/docs/box/inner");
        const ScanResult scan = f.scan("docs");
        const std::vector<CleanupEntry> entries{f.stage(scan, "docs/box")};
        // The listing is taken before the attempt, so a refusal can be shown to have created
        // nothing in the parent.
        const std::vector<std::string> before = listing(f.dir / c.parent);
        const CancellationFlag flag;
        // Parents are given directly, not through the fixture's `parent`. This bypasses create's
        // default parent so each case sets its own.
        const std::string error = errorText([&] { f.backup().create(entries, f.dir / c.parent, flag, {}); });
        if (c.refused) {
            EXPECT_EQ(error, kOutside);
            EXPECT_EQ(listing(f.dir / c.parent), before);
        } else {
            EXPECT_EQ(error, "(no error)");
        }
    }
}

struct SpaceCase {
    std::optional<std::int64_t> available;
    std::string expected;
};

TEST(CleanupBackup, TheVolumeMustHoldTheItemsLogicalSizes) {
    // a.bin and box hold 1'000'000 + 500'000 = 1'500'000 bytes, shown as "1.5 MB". Exactly
    // 1'500'000 available is enough. An unknown amount (nullopt) is not refused.
    const std::vector<SpaceCase> cases{
        {1'499'999, "The backup needs 1.5 MB. Choose a disk with more free space."},
        {0, "The backup needs 1.5 MB. Choose a disk with more free space."},
        {1'500'000, "(no error)"},
        {std::nullopt, "(no error)"},
    };
    for (const SpaceCase& c : cases) {
        SCOPED_TRACE(c.available ? std::to_string(*c.available) : "unknown");
        BackupFixture f;
        f.dir.makeFileOfSize("home/docs/a.bin", 1'000'000);
        f.dir.makeFileOfSize("home/docs/box/b.bin", 500'000);
        const ScanResult scan = f.scan("docs");
        std::string asked;
        CleanupBackup::Seams seams;
        // Records which folder was asked about, so the test can check that free space is measured
        // at the parent.
        seams.availableCapacity = [&](const std::string& folder) {
            asked = folder;
            return c.available;
        };
        const CancellationFlag flag;
        const CleanupBackup backup = f.backup(seams);
        EXPECT_EQ(errorText([&] {
                      f.create(backup, {f.stage(scan, "docs/a.bin"), f.stage(scan, "docs/box")}, flag);
                  }),
                  c.expected);
        EXPECT_EQ(asked, f.parent);
        // A refused backup creates no folder, and a passing one creates exactly one.
        EXPECT_EQ(listing(f.parent).size(), c.expected == "(no error)" ? 1u : 0u);
        // No progress message is sent when space is refused, so the space check comes before any
        // copying.
        EXPECT_TRUE(f.messages.empty() == (c.expected != "(no error)"));
    }
}

TEST(CleanupBackup, TheVolumesAvailableBytesAreRead) {
    test::TempDir dir;
    // Calls the real volume query with no seams, on the test's temporary folder.
    const std::optional<std::int64_t> available = CleanupBackup::volumeAvailableCapacity(dir.path());
    ASSERT_TRUE(available.has_value());
    EXPECT_GT(*available, 0);
    // A missing folder throws with ENOENT instead of returning nullopt.
    EXPECT_EQ(errnoOf([&] { (void)CleanupBackup::volumeAvailableCapacity(dir / "missing"); }), ENOENT);
}

TEST(CleanupBackup, AStaleEntryIsRefusedBeforeAnythingIsCopied) {
    BackupFixture f;
    f.dir.makeFile("home/docs/a.txt", "a");
    f.dir.makeFile("home/docs/b.txt", "b");
    const ScanResult scan = f.scan("docs");
    const std::vector<CleanupEntry> entries{f.stage(scan, "docs/a.txt"), f.stage(scan, "docs/b.txt")};
    // b.txt changes after staging but before create, so the freshness check must fail before
    // anything is copied.
    appendText(f.home + "/docs/b.txt", "changed");
    const CancellationFlag flag;
    EXPECT_EQ(errorText([&] { f.create(f.backup(), entries, flag); }),
              "b.txt changed since the scan. Rescan and stage it again.");
    // No messages at all: even a.txt, which is unchanged, is not backed up, because every entry is
    // checked before the first copy.
    EXPECT_TRUE(f.messages.empty());
    EXPECT_TRUE(listing(f.parent).empty());
}

TEST(CleanupBackup, SpecialFilesAreNotCopied) {
    BackupFixture f;
    f.dir.makeFile("home/docs/box/a.txt", "a");
    // A named pipe inside the staged folder cannot be backed up.
    ASSERT_EQ(::mkfifo((f.home + "/docs/box/pipe").c_str(), 0644), 0);
    const ScanResult scan = f.scan("docs");
    const CancellationFlag flag;
    const CleanupBackup backup = f.backup();
    // The error is ENOTSUP, and the partly built backup is removed.
    EXPECT_EQ(errnoOf([&] { f.create(backup, {f.stage(scan, "docs/box")}, flag); }), ENOTSUP);
    EXPECT_TRUE(listing(f.parent).empty());
    // The original pipe is still in place.
    EXPECT_TRUE(exists(f.home + "/docs/box/pipe"));
}

// ---- stops ----------------------------------------------------------------------------------------------

TEST(CleanupBackup, AStopIsNoticedRightAfterTheCopyInProgress) {
    BackupFixture f;
    f.dir.makeFile("home/docs/a.txt", "a");
    f.dir.makeFile("home/docs/b.txt", "b");
    f.dir.makeFile("home/docs/c.txt", "c");
    const ScanResult scan = f.scan("docs");
    CancellationFlag flag;
    // Set by the after-copy seam only if b.txt's copy finished with the correct content while the
    // flag was already cancelled.
    bool copiedWhileStopped = false;
    CleanupBackup::Seams seams;
    seams.afterCopy = [&](const std::string& source, const std::string& copy) {
        if (source.ends_with("/b.txt"))
            copiedWhileStopped = flag.isCancelled() && readWholeFile(copy) == "b";
    };
    std::vector<std::string> messages;
    const CleanupBackup backup = f.backup(seams);
    EXPECT_THROW(
        backup.create({f.stage(scan, "docs/a.txt"), f.stage(scan, "docs/b.txt"), f.stage(scan, "docs/c.txt")},
                      f.parent, flag,
                      [&](const std::string& m) {
                          messages.push_back(m);
                          // Cancels right when b.txt's copy begins. That copy still completes, and
                          // the stop is raised before it is verified.
                          if (m == "Backing up b.txt…")
                              flag.cancel();
                      }),
        CancellationError);
    EXPECT_TRUE(copiedWhileStopped);
    // No verifying message for b.txt and nothing for c.txt: the run stops right after the copy in
    // progress.
    EXPECT_EQ(messages,
              (std::vector<std::string>{"Backing up a.txt…", "Verifying a.txt…", "Backing up b.txt…"}));
    EXPECT_TRUE(listing(f.parent).empty());
}

TEST(CleanupBackup, AStopBeforeTheStartMakesNothing) {
    BackupFixture f;
    f.dir.makeFile("home/docs/a.txt", "a");
    const ScanResult scan = f.scan("docs");
    CancellationFlag flag;
    // Cancelled before create is called: no folder is made and no message is sent.
    flag.cancel();
    const CleanupBackup backup = f.backup();
    EXPECT_THROW(f.create(backup, {f.stage(scan, "docs/a.txt")}, flag), CancellationError);
    EXPECT_TRUE(listing(f.parent).empty());
    EXPECT_TRUE(f.messages.empty());
}

// ---- the receipt's JSON form
// --------------------------------------------------------------------------------

TEST(BackupReceipt, ReadsBackWhatItWritesAndRequiresEveryKey) {
    BackupReceipt receipt;
    // Only the last byte is nonzero, so the encoded id shows upper-case hex digits.
    receipt.id = *Uuid::parse("00000000-0000-0000-0000-0000000000AB");
    receipt.directory = "/b/Ambertrove Backup";
    // A fractional date checks that createdAt is written as 1.5 and decoded back exactly.
    receipt.createdAt = Date{1.5};
    receipt.items = {{"/a/x", "Files/0001/x", 5}, {"/a/y", "Files/0002/y", 0}};
    const std::string text = receipt.encode();
    // Keys are written in a fixed order: id, directory, createdAt, items. Each item lists
    // originalPath, relativePath, then bytes.
    EXPECT_EQ(text,
              "{\"id\":\"00000000-0000-0000-0000-0000000000AB\",\"directory\":\"/b/Ambertrove Backup\","
              "\"createdAt\":1.5,\"items\":[{\"originalPath\":\"/a/x\",\"relativePath\":\"Files/0001/x\","
              "\"bytes\":5},{\"originalPath\":\"/a/y\",\"relativePath\":\"Files/0002/y\",\"bytes\":0}]}");
    EXPECT_EQ(BackupReceipt::decode(text), receipt);
    // A list of receipts must round-trip as well, duplicates included.
    EXPECT_EQ(BackupReceipt::decodeList(BackupReceipt::encodeList({receipt, receipt})),
              (std::vector<BackupReceipt>{receipt, receipt}));
    // An empty list encodes as an empty JSON array.
    EXPECT_EQ(BackupReceipt::encodeList({}), "[]");

    // Cases in order: each top-level key missing; items given as an object; each item key missing;
    // bytes as a string; negative bytes; an id that is not a UUID; a top-level array; and text
    // that is not JSON.
    const std::vector<std::string> broken{
        "{\"directory\":\"/b\",\"createdAt\":1,\"items\":[]}",
        "{\"id\":\"00000000-0000-0000-0000-0000000000AB\",\"createdAt\":1,\"items\":[]}",
        "{\"id\":\"00000000-0000-0000-0000-0000000000AB\",\"directory\":\"/b\",\"items\":[]}",
        "{\"id\":\"00000000-0000-0000-0000-0000000000AB\",\"directory\":\"/b\",\"createdAt\":1}",
        "{\"id\":\"00000000-0000-0000-0000-0000000000AB\",\"directory\":\"/b\",\"createdAt\":1,\"items\":{}}",
        "{\"id\":\"00000000-0000-0000-0000-0000000000AB\",\"directory\":\"/b\",\"createdAt\":1,"
        "\"items\":[{\"relativePath\":\"r\",\"bytes\":1}]}",
        "{\"id\":\"00000000-0000-0000-0000-0000000000AB\",\"directory\":\"/b\",\"createdAt\":1,"
        "\"items\":[{\"originalPath\":\"o\",\"bytes\":1}]}",
        "{\"id\":\"00000000-0000-0000-0000-0000000000AB\",\"directory\":\"/b\",\"createdAt\":1,"
        "\"items\":[{\"originalPath\":\"o\",\"relativePath\":\"r\",\"bytes\":\"1\"}]}",
        "{\"id\":\"00000000-0000-0000-0000-0000000000AB\",\"directory\":\"/b\",\"createdAt\":1,"
        "\"items\":[{\"originalPath\":\"o\",\"relativePath\":\"r\",\"bytes\":-1}]}",
        "{\"id\":\"not a uuid\",\"directory\":\"/b\",\"createdAt\":1,\"items\":[]}",
        "[]",
        "not json",
    };
    // Every broken case must throw DecodingError and must not return a partly filled receipt.
    for (const std::string& bad : broken)
        EXPECT_THROW(BackupReceipt::decode(bad), DecodingError) << bad;
}

} // namespace
} // namespace ambertrove
