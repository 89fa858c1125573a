/*
 * Tests how a scanned node becomes a staged cleanup entry, and how that entry is checked again
 * before cleanup. Staging reads the entry from a real scan and records the identity of the item
 * and of everything beneath it. Later validation compares those identities, the policy, kept
 * duplicate copies, cloud placeholders, protection attributes and running programs against the
 * disk as it is now. Normalizing reduces a list of entries to its top-most items, and the last
 * tests round-trip entries and trash receipts through JSON.
 */
#include "cleanup/CleanupEntry.hpp"
#include "base/AmbertroveError.hpp"
#include "cleanup/CleanupJson.hpp"
#include "scan/ScanFileSystem.hpp"
#include "support/CleanupFixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace ambertrove {
namespace {

using test::CleanupFixture;
using test::errnoOf;
using test::errorText;
using test::setImmutable;

// Error text expected when the scan reported an issue at or inside the staged item.
const std::string kNotFullyScanned =
    "This item was not fully scanned. Resolve access errors and scan again before cleanup.";
const std::string kNotInScan = "This item is not part of the current scan.";
const std::string kContainsVendorApp =
    "This folder contains a protected system app and cannot be moved to Trash.";
// Error text expected when a kept duplicate no longer matches its recorded identity or can no
// longer be read.
const std::string kRetainedChanged =
    "The duplicate copy marked to keep has changed or disappeared. Find duplicates again before cleanup.";
const std::string kRetainedInTrash = "The duplicate copy marked to keep is in the Trash, so no copy would be "
                                     "left outside it. Keep a copy outside the Trash.";

// An Info.plist whose bundle identifier the policy treats as a protected system app.
std::string vendorPlist() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleIdentifier</key><string>com.apple.Notes</string></dict></plist>\n";
}

// Changes the modification time by one nanosecond and nothing else of the content.
void touchNanosecond(const std::string& path) {
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    // lstat and AT_SYMLINK_NOFOLLOW work on the path itself, so a link's own times would change,
    // not its target's.
    timespec times[2] = {st.st_atim, st.st_mtim};
    // Wraps 999'999'999 to 0 without carrying into the seconds. The time still differs, which is
    // all the tests need.
    times[1].tv_nsec = (times[1].tv_nsec + 1) % 1000000000;
    // Writes the access time back unchanged and only the modification time moves, so any refusal
    // comes from that one nanosecond.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// "box" and "boxes" share a prefix, so tests can show that a check on one never spills over onto
// the other.
struct Staged : CleanupFixture {
    ScanResult docs;
    Staged() {
        dir.makeFile("home/docs/a.txt", "alpha");
        dir.makeFile("home/docs/box/b.txt", "beta");
        dir.makeFile("home/docs/box/sub/c.txt", "gamma");
        // "boxes" exists only as box's namesake in the prefix tests.
        dir.makeFile("home/docs/boxes/d.txt", "delta");
        docs = scan("docs");
    }
    // Returns a copy of the scanned node. Tests can change the copy without touching the scan.
    [[nodiscard]] DiskNode node(const std::string& relative) const {
        return *docs.nodes.node(home + "/" + relative);
    }
    // Every entry staged here has the reason "Old files", which the JSON tests later search for.
    [[nodiscard]] CleanupEntry stage(const std::string& relative) const {
        return CleanupEntry(node(relative), docs, "Old files", policy);
    }
};

// ---- staging ---------------------------------------------------------------------------------------

TEST(CleanupEntry, StagingAFileRecordsItsIdentity) {
    Staged s;
    // Taken before staging so stagedAt can be bounded on both sides.
    const Date before = Date::now();
    const CleanupEntry e = s.stage("docs/a.txt");
    EXPECT_EQ(e.node, s.node("docs/a.txt"));
    // An entry's id is its node's full path.
    EXPECT_EQ(e.id(), s.home + "/docs/a.txt");
    EXPECT_EQ(e.reason, "Old files");
    EXPECT_GE(e.stagedAt, before);
    EXPECT_LE(e.stagedAt, Date::now());
    // Staging never adds kept copies. Tests add them to the retainedCopies map themselves.
    EXPECT_TRUE(e.retainedCopies.empty());
    EXPECT_EQ(e.identities, (std::map<std::string, FileIdentity>{
                                {s.home + "/docs/a.txt", FileIdentity::read(s.home + "/docs/a.txt").first}}));
}

TEST(CleanupEntry, StagingAFolderRecordsEverythingBeneathIt) {
    Staged s;
    const CleanupEntry e = s.stage("docs/box");
    std::map<std::string, FileIdentity> expected;
    // The folder and every folder and file beneath it each get an identity, keyed by full path.
    for (const char* p : {"docs/box", "docs/box/b.txt", "docs/box/sub", "docs/box/sub/c.txt"})
        expected[s.home + "/" + p] = FileIdentity::read(s.home + "/" + p).first;
    EXPECT_EQ(e.identities, expected);
}

TEST(CleanupEntry, StagingFollowsThePolicy) {
    Staged s;
    // An empty relative path scans the whole home, so the home itself can be staged and refused by
    // the policy.
    const ScanResult whole = s.scan("");
    EXPECT_EQ(errorText([&] { CleanupEntry(*whole.nodes.node(s.home), whole, "r", s.policy); }),
              "Protected system or account data — Ambertrove cannot move this to Trash.");
}

TEST(CleanupEntry, LinksAndPlaceholdersAreNotStaged) {
    Staged s;
    DiskNode link = s.node("docs/a.txt");
    // Only the flag on a copied node changes. Staging refuses by the node's own flags, with no
    // disk check.
    link.isSymbolicLink = true;
    EXPECT_EQ(errorText([&] { CleanupEntry(link, s.docs, "r", s.policy); }),
              "Links and cloud placeholders cannot be staged.");
    DiskNode placeholder = s.node("docs/a.txt");
    placeholder.isCloudPlaceholder = true;
    EXPECT_EQ(errorText([&] { CleanupEntry(placeholder, s.docs, "r", s.policy); }),
              "Links and cloud placeholders cannot be staged.");
}

TEST(CleanupEntry, AnAccessErrorInsideRefusesTheFolderButNotItsNamesake) {
    Staged s;
    ScanResult withIssue = s.scan("docs");
    // The issue is under "boxes", whose path starts with "box" but is not inside it.
    withIssue.issues.push_back({s.home + "/docs/boxes/d.txt", "Permission denied"});
    // The issue under "boxes" does not refuse box, though the paths share a prefix.
    EXPECT_NO_THROW(CleanupEntry(s.node("docs/box"), withIssue, "r", s.policy));
    EXPECT_EQ(errorText([&] { CleanupEntry(s.node("docs/boxes"), withIssue, "r", s.policy); }),
              kNotFullyScanned);
    // An issue at the folder's own path refuses it as well.
    withIssue.issues.push_back({s.home + "/docs/box", "Permission denied"});
    EXPECT_EQ(errorText([&] { CleanupEntry(s.node("docs/box"), withIssue, "r", s.policy); }),
              kNotFullyScanned);
}

TEST(CleanupEntry, ANodeThatIsNotTheScansIsRefused) {
    Staged s;
    DiskNode other = s.node("docs/a.txt");
    // One nanosecond of difference in the identity is enough for the node not to count as the
    // scan's.
    other.identity.modifiedNanos += 1;
    EXPECT_EQ(errorText([&] { CleanupEntry(other, s.docs, "r", s.policy); }), kNotInScan);
    DiskNode elsewhere = s.node("docs/a.txt");
    // A path outside the scanned tree is refused with the same message.
    elsewhere.path = s.dir.makeFile("home/loose.txt", "x");
    EXPECT_EQ(errorText([&] { CleanupEntry(elsewhere, s.docs, "r", s.policy); }), kNotInScan);
}

TEST(CleanupEntry, AFolderHoldingAVendorAppIsRefusedAndTheAppByThePolicy) {
    CleanupFixture f;
    f.dir.makeFile("home/tools/Notes.app/Contents/Info.plist", vendorPlist());
    f.dir.makeFile("home/tools/readme.txt", "r");
    const ScanResult tools = f.scan("tools");
    // The enclosing folder gets its own message. The app itself is refused by the policy with a
    // different one.
    EXPECT_EQ(errorText([&] { CleanupEntry(*tools.nodes.node(f.home + "/tools"), tools, "r", f.policy); }),
              kContainsVendorApp);
    EXPECT_EQ(errorText([&] {
                  CleanupEntry(*tools.nodes.node(f.home + "/tools/Notes.app"), tools, "r", f.policy);
              }),
              "This system app is protected and cannot be moved to Trash.");
}

TEST(CleanupEntry, AChildPathWithoutANodeIsPassedOver) {
    CleanupFixture f;
    f.dir.makeFile("home/box/real.txt", "r");
    const ScanResult scanned = f.scan("box");
    // The same scan with a child that has no node before the real one.
    ScanResult holed;
    holed.rootPath = scanned.rootPath;
    // Builds a node tree by hand: the root carries the scanned data, and "ghost" is a record added
    // as a child with no node set.
    const NodeIndex root = holed.nodes.ensurePath(scanned.rootPath);
    holed.nodes.setNode(root, scanned.nodes.data(scanned.rootIndex()), false);
    // ghost comes before real.txt, so staging must pass over a node-less child and still reach the
    // later ones.
    const NodeIndex ghost = holed.nodes.addRecord(root, "ghost");
    holed.nodes.appendChild(root, ghost);
    const NodeIndex real = holed.nodes.addRecord(root, "real.txt");
    holed.nodes.setNode(real, scanned.nodes.data(scanned.nodes.find(f.home + "/box/real.txt")), true);
    holed.nodes.appendChild(root, real);
    // The tree is finished before lookups, and node() is used on it right after.
    holed.nodes.finish();

    const CleanupEntry e(*holed.nodes.node(f.home + "/box"), holed, "r", f.policy);
    // Two identities: the folder itself and real.txt. The ghost child adds none.
    EXPECT_EQ(e.identities.size(), 2u);
    EXPECT_TRUE(e.identities.contains(f.home + "/box/real.txt"));
    EXPECT_FALSE(e.identities.contains(f.home + "/box/ghost"));
}

// ---- validation --------------------------------------------------------------------------------------

TEST(CleanupEntry, AnUnchangedItemValidates) {
    Staged s;
    // Validating right after staging passes for a file and for a folder.
    EXPECT_NO_THROW(s.stage("docs/a.txt").validate(s.policy));
    EXPECT_NO_THROW(s.stage("docs/box").validate(s.policy));
}

TEST(CleanupEntry, ValidationRefusesAChangedFile) {
    struct Change {
        const char* what;
        std::function<void(Staged&)> apply;
    };
    // Each change keeps the file's content "alpha" except the size case. Any identity field that
    // differs (time, size, inode, mode) must refuse.
    const std::vector<Change> changes = {
        {"one nanosecond",
         [](Staged& s) {
             touchNanosecond(s.home + "/docs/a.txt");
         }},
        {"size",
         [](Staged& s) {
             s.dir.makeFile("home/docs/a.txt", "alphabet");
         }},
        {"same size, new time",
         [](Staged& s) {
             // Same five bytes but a far older time, so only the times differ.
             s.dir.setTimes("home/docs/a.txt", 1000, 1000);
         }},
        {"another inode",
         [](Staged& s) {
             // Renaming a fresh file over a.txt keeps its path and content but gives it another
             // inode.
             const std::string fresh = s.dir.makeFile("home/fresh.txt", "alpha");
             ASSERT_EQ(::rename(fresh.c_str(), (s.home + "/docs/a.txt").c_str()), 0);
         }},
        {"mode",
         [](Staged& s) {
             // Changes only the permission bits.
             ASSERT_EQ(::chmod((s.home + "/docs/a.txt").c_str(), 0600), 0);
         }},
    };
    // A fresh fixture per change, so each change is tested alone.
    for (const Change& change : changes) {
        Staged s;
        const CleanupEntry e = s.stage("docs/a.txt");
        change.apply(s);
        EXPECT_EQ(errorText([&] { e.validate(s.policy); }),
                  "a.txt changed since the scan. Rescan and stage it again.")
            << change.what;
    }
}

TEST(CleanupEntry, ValidationOfAMissingItemFailsWithTheStatusError) {
    Staged s;
    const CleanupEntry e = s.stage("docs/a.txt");
    // The file is removed after staging, so the validation status call fails with ENOENT and no
    // message is built.
    ASSERT_EQ(::unlink((s.home + "/docs/a.txt").c_str()), 0);
    EXPECT_EQ(errnoOf([&] { e.validate(s.policy); }), ENOENT);
}

TEST(CleanupEntry, ValidationFollowsThePolicyFirst) {
    Staged s;
    const CleanupEntry e = s.stage("docs/box");
    // box is moved away and a link is put in its place. The policy's link check fires before any
    // identity comparison.
    ASSERT_EQ(::rename((s.home + "/docs/box").c_str(), (s.home + "/docs/real-box").c_str()), 0);
    s.dir.makeSymlink("home/docs/box", s.home + "/docs/real-box");
    EXPECT_EQ(errorText([&] { e.validate(s.policy); }),
              "Symbolic links and paths through symbolic links cannot be staged.");
}

TEST(CleanupEntry, ValidationRefusesChangedContents) {
    struct Change {
        const char* what;
        std::function<void(Staged&)> apply;
        std::string expected;
    };
    // Expected when something below the folder's direct children changes.
    const std::string contents = "Contents of box changed since the scan. Rescan before cleanup.";
    // Adding a direct child changes the folder's own modification time, so the folder itself
    // counts as changed.
    const std::string itself = "box changed since the scan. Rescan and stage it again.";
    const std::vector<Change> changes = {
        {"deeper file changed", [](Staged& s) { s.dir.makeFile("home/docs/box/sub/c.txt", "GAMMA!"); },
         contents},
        {"deeper file touched", [](Staged& s) { touchNanosecond(s.home + "/docs/box/sub/c.txt"); }, contents},
        {"entry added deeper", [](Staged& s) { s.dir.makeFile("home/docs/box/sub/new.txt", "n"); }, contents},
        {"entry removed deeper",
         [](Staged& s) { ASSERT_EQ(::unlink((s.home + "/docs/box/sub/c.txt").c_str()), 0); }, contents},
        {"entry added directly", [](Staged& s) { s.dir.makeFile("home/docs/box/new.txt", "n"); }, itself},
    };
    for (const Change& change : changes) {
        Staged s;
        const CleanupEntry e = s.stage("docs/box");
        change.apply(s);
        EXPECT_EQ(errorText([&] { e.validate(s.policy); }), change.expected) << change.what;
    }
}

// A scanner that sees `path` the way `change` says.
DiskScanner scannerSeeing(const std::string& path, std::function<int(FileStatus&)> change) {
    // Hooks only the status call. Every other path keeps its real status because the lambda
    // returns 0 for it.
    auto hooks = std::make_shared<ScanFileSystem>();
    // The path and the change function are captured by value, so the returned scanner does not
    // depend on this function's arguments.
    hooks->status = [path, change](const std::string& p, FileStatus& status) {
        return p == path ? change(status) : 0;
    };
    return DiskScanner(hooks);
}

TEST(CleanupEntry, AFreshScanThatSkipsAnEntryRefusesTheFolder) {
    Staged s;
    const CleanupEntry e = s.stage("docs/box");
    // EACCES makes the fresh scan skip c.txt, which counts as changed contents.
    const DiskScanner unreadable =
        scannerSeeing(s.home + "/docs/box/sub/c.txt", [](FileStatus&) { return EACCES; });
    EXPECT_EQ(errorText([&] { e.validate(s.policy, unreadable); }),
              "Contents of box changed since the scan. Rescan before cleanup.");
}

TEST(CleanupEntry, CloudOnlyFilesAreRefused) {
    Staged s;
    const std::string placeholder = s.home + "/docs/box/sub/c.txt";
    // Marks c.txt as dataless without changing its identity, so only the placeholder check can
    // refuse it.
    const DiskScanner cloudy = scannerSeeing(placeholder, [](FileStatus& status) {
        status.isDataless = true;
        return 0;
    });
    const CleanupEntry e = s.stage("docs/box");
    // The identities stay the same, so only the placeholder check objects.
    EXPECT_EQ(errorText([&] { e.validate(s.policy, cloudy); }),
              "This folder contains cloud-only files. Download them before cleanup.");

    const CancellationFlag flag;
    // A scan made through the same hooks, used to check that staging refuses such content too.
    const ScanResult cloudScan = cloudy.scan(s.home + "/docs", flag);
    EXPECT_EQ(errorText([&] {
                  CleanupEntry(*cloudScan.nodes.node(s.home + "/docs/box"), cloudScan, "r", s.policy);
              }),
              "This folder contains cloud-only files. Download them before cleanup.");
    // The placeholder file itself is refused by its node flag, not by the folder-content message.
    EXPECT_EQ(errorText([&] { CleanupEntry(*cloudScan.nodes.node(placeholder), cloudScan, "r", s.policy); }),
              "Links and cloud placeholders cannot be staged.");
}

TEST(CleanupEntry, RetainedCopiesAreCheckedAgain) {
    Staged s;
    CleanupEntry e = s.stage("docs/a.txt");
    // A kept copy outside the staged item, with its identity read now, so the first validation
    // passes.
    const std::string copy = s.dir.makeFile("home/keep/a.txt", "alpha");
    e.retainedCopies[copy] = FileIdentity::read(copy).first;
    EXPECT_NO_THROW(e.validate(s.policy));
    touchNanosecond(copy);
    // One nanosecond of change to the kept copy refuses the entry.
    EXPECT_EQ(errorText([&] { e.validate(s.policy); }), kRetainedChanged);
    // Deleted since it was chosen, or its folder replaced by a file: the copy is gone.
    ASSERT_EQ(::unlink(copy.c_str()), 0);
    EXPECT_EQ(errorText([&] { e.validate(s.policy); }), kRetainedChanged);
    ASSERT_EQ(::rmdir((s.home + "/keep").c_str()), 0);
    // A file now stands where the copy's folder was, so the copy's path cannot be reached and the
    // message stays the same.
    s.dir.makeFile("home/keep", "a file where the folder was");
    EXPECT_EQ(errorText([&] { e.validate(s.policy); }), kRetainedChanged);
    // The static check gives the same message for the copy on its own.
    EXPECT_EQ(errorText([&] { CleanupEntry::requireKeptCopy(copy, e.retainedCopies[copy], s.policy); }),
              kRetainedChanged);
}

TEST(CleanupEntry, AKeptCopyInATrashFolderIsNoCopyKept) {
    Staged s;
    const std::string volume = s.dir.makeDir("volume");
    // A mount table in mountinfo format that lists `volume` as a mount of its own. The trash
    // folders at its top are recognised only through this table.
    s.policy.mountTable = s.dir.makeFile("mountinfo", "21 1 8:1 / / rw - ext4 /dev/sda1 rw\n40 21 8:17 / " +
                                                          volume + " rw - ext4 /dev/sdb1 rw\n");
    const CleanupEntry staged = s.stage("docs/a.txt");
    // The home trash, and both kinds of trash folder at the top of a mount, each unchanged since the scan.
    for (const char* relative : {"home/.local/share/Trash/files/a.txt", "volume/.Trash-1000/files/a.txt",
                                 "volume/.Trash/1000/files/a.txt"}) {
        // Each kept copy is identical to a.txt and unchanged, so only its place in a trash folder
        // refuses it.
        const std::string copy = s.dir.makeFile(relative, "alpha");
        CleanupEntry e = staged;
        e.retainedCopies[copy] = FileIdentity::read(copy).first;
        EXPECT_EQ(errorText([&] { e.validate(s.policy); }), kRetainedInTrash) << relative;
        EXPECT_EQ(errorText([&] { CleanupEntry::requireKeptCopy(copy, e.retainedCopies[copy], s.policy); }),
                  kRetainedInTrash)
            << relative;
        // Beside a live copy, one in the Trash still refuses: it stands for an item whose only copy it is.
        e.retainedCopies[s.home + "/docs/box/b.txt"] = s.node("docs/box/b.txt").identity;
        EXPECT_EQ(errorText([&] { e.validate(s.policy); }), kRetainedInTrash) << relative;
    }
    // A folder of a trash folder's name that is no trash folder keeps its copy.
    const std::string kept = s.dir.makeFile("home/docs/.Trash-1000/a.txt", "alpha");
    // A plain folder under docs that merely has a trash folder's name is not a trash folder, since
    // it is not at the top of a mount.
    CleanupEntry e = staged;
    e.retainedCopies[kept] = FileIdentity::read(kept).first;
    EXPECT_NO_THROW(e.validate(s.policy));
    EXPECT_NO_THROW(CleanupEntry::requireKeptCopy(kept, e.retainedCopies[kept], s.policy));
    // Once touched, even this kept copy is refused for having changed, so the trash check does not
    // hide the change check.
    touchNanosecond(kept);
    EXPECT_EQ(errorText([&] { CleanupEntry::requireKeptCopy(kept, e.retainedCopies[kept], s.policy); }),
              kRetainedChanged);
}

TEST(CleanupEntry, AnImmutableFileInsideAFolderIsNamed) {
    CleanupFixture f;
    const std::string notes = f.dir.makeFile("home/box/notes.txt", "n");
    // Setting the attribute may need privileges the test run lacks, so the test is skipped rather
    // than failed.
    if (const int error = setImmutable(notes, true); error != 0)
        GTEST_SKIP() << "the immutable attribute cannot be set here: " << std::strerror(error);
    std::string failure;
    // Any exception is caught and turned into text, so the attribute is always cleared below,
    // before the fixture removes its folder.
    try {
        // Staging does not look at the attributes of what lies inside.
        const ScanResult box = f.scan("box");
        const CleanupEntry e(*box.nodes.node(f.home + "/box"), box, "r", f.policy);
        failure = errorText([&] { e.validate(f.policy); });
    } catch (const std::exception& error) {
        failure = std::string("staging failed: ") + error.what();
    }
    // Clearing the attribute must succeed, or the file could not be removed afterwards.
    ASSERT_EQ(setImmutable(notes, false), 0);
    EXPECT_EQ(failure, "notes.txt: This file is protected by the system and cannot be moved to Trash.");
}

// Makes a chain of folders named `name` inside `folder`, `depth` deep, one step at a time (its path
// is longer than a path may be); returns the path of the deepest.
std::string makeDeepChain(const std::string& folder, const std::string& name, int depth) {
    // Works through descriptors and relative names, so no call ever gets a path longer than the
    // system allows.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string path = folder;
    // Stops early if a step cannot be opened. The returned path then still counts every step made
    // so far.
    for (int i = 0; i < depth && fd >= 0; ++i) {
        ::mkdirat(fd, name.c_str(), 0755);
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
        path += "/" + name;
    }
    if (fd >= 0)
        ::close(fd);
    return path;
}

// Removes such a chain, one step at a time.
void removeDeepChain(int parent, const std::string& name) {
    // O_NOFOLLOW keeps the walk on the chain's own folders. Each level is emptied through its
    // descriptor before it is removed.
    const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        // Recurses one level per step, 24 deep here.
        removeDeepChain(fd, name);
        ::close(fd);
    }
    ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

TEST(CleanupEntry, AFolderWhoseContentsCannotBeCheckedForProtectionIsRefused) {
    CleanupFixture f;
    const std::string box = f.dir.makeDir("home/box");
    // 24 steps of 200-character names add 24 × 201 = 4824 characters, past 4096.
    const std::string name(200, 'd');
    const std::string deepest = makeDeepChain(box, name, 24);
    // Guards the premise: the deepest path must be longer than 4096 characters.
    ASSERT_GT(deepest.size(), 4096u);
    std::string failure;
    try {
        const ScanResult scan = f.scan("box");
        const CleanupEntry e(*scan.nodes.node(box), scan, "r", f.policy);
        failure = errorText([&] { e.validate(f.policy); });
    } catch (const std::exception& error) {
        failure = std::string("staging failed: ") + error.what();
    }
    // The chain is removed whatever the outcome, so the fixture can clean up.
    const int folder = ::open(box.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    removeDeepChain(folder, name);
    ::close(folder);
    // The protection check reports the first folder name along with the system's "File name too
    // long" text, and the folder is refused.
    EXPECT_EQ(failure,
              name + ": Ambertrove could not check whether this item is protected: File name too long.");
}

TEST(CleanupEntry, AVendorAppAddedToAFolderIsFoundByTheFreshScan) {
    Staged s;
    const CleanupEntry e = s.stage("docs/box");
    // Written into an existing sub-folder so that only the contents check and the app check could see it;
    // the contents check comes first.
    s.dir.makeFile("home/docs/box/sub/Notes.app/Contents/Info.plist", vendorPlist());
    EXPECT_EQ(errorText([&] { e.validate(s.policy); }),
              "Contents of box changed since the scan. Rescan before cleanup.");
}

TEST(CleanupEntry, ARunningProgramInsideMustBeQuitFirst) {
    Staged s;
    const CleanupEntry folder = s.stage("docs/box");
    const CleanupEntry file = s.stage("docs/a.txt");
    // Fakes a running program with id "4242" that holds a file inside box.
    s.runProgram("4242", s.home + "/docs/box/sub/c.txt");
    EXPECT_EQ(errorText([&] { folder.validate(s.policy); }), "Quit box before moving it to Trash.");
    EXPECT_NO_THROW(file.validate(s.policy));
    s.runProgram("4243", s.home + "/docs/a.txt");
    EXPECT_EQ(errorText([&] { file.validate(s.policy); }), "Quit a.txt before moving it to Trash.");
    // "boxes" is not refused by programs holding files in box or in a.txt.
    const CleanupEntry namesake = s.stage("docs/boxes");
    EXPECT_NO_THROW(namesake.validate(s.policy));
}

// ---- normalizing ----------------------------------------------------------------------------------------

CleanupEntry entryAt(const std::string& path, std::map<std::string, FileIdentity> kept = {}) {
    // A bare entry with only a path and kept copies, enough for normalizing, which looks at no
    // other field.
    CleanupEntry e;
    e.node.path = path;
    e.retainedCopies = std::move(kept);
    return e;
}

using test::pathsOf;

TEST(CleanupEntry, NormalizingKeepsTopMostItemsShortestFirst) {
    // Identities that differ only in inode, so merged copies can be told apart.
    FileIdentity one;
    one.inode = 1;
    FileIdentity two;
    two.inode = 2;
    // The file inside box is dropped. Its kept copy joins box's, giving one entry with both.
    const std::vector<CleanupEntry> result = CleanupEntry::normalized(
        {entryAt("/a/box/file", {{"/keep/x", one}}), entryAt("/a/box", {{"/keep/y", two}})});
    ASSERT_EQ(pathsOf(result), std::vector<std::string>{"/a/box"});
    EXPECT_EQ(result[0].retainedCopies,
              (std::map<std::string, FileIdentity>{{"/keep/x", one}, {"/keep/y", two}}));

    // "/a/bc" is not inside "/a/b", so both are kept, shortest first.
    EXPECT_EQ(pathsOf(CleanupEntry::normalized({entryAt("/a/bc"), entryAt("/a/b")})),
              (std::vector<std::string>{"/a/b", "/a/bc"}));
    EXPECT_TRUE(CleanupEntry::normalized({}).empty());
    // The root covers every other path, so only "/" is left.
    EXPECT_EQ(pathsOf(CleanupEntry::normalized({entryAt("/x/y"), entryAt("/"), entryAt("/z")})),
              std::vector<std::string>{"/"});
    // Equal lengths keep their input order.
    EXPECT_EQ(pathsOf(CleanupEntry::normalized({entryAt("/zz"), entryAt("/aa"), entryAt("/m")})),
              (std::vector<std::string>{"/m", "/zz", "/aa"}));
}

TEST(CleanupEntry, NormalizingKeepsTheCoveringEntrysOwnChoice) {
    FileIdentity mine;
    mine.size = 1;
    FileIdentity theirs;
    theirs.size = 2;
    // Two entries for the same path with one kept-copy key: the first "/a" given wins, and the
    // inner "/a/b" does not override its choice.
    CleanupEntry first = entryAt("/a", {{"/k", mine}});
    first.reason = "first";
    CleanupEntry second = entryAt("/a", {{"/k", theirs}});
    second.reason = "second";
    // The covering entry's own value for "/k" is kept, not the inner or the later duplicate's.
    const std::vector<CleanupEntry> result =
        CleanupEntry::normalized({entryAt("/a/b", {{"/k", theirs}}), first, second});
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].reason, "first");
    EXPECT_EQ(result[0].retainedCopies.at("/k"), mine);
}

// Given the list to keep, normalizing moves its entries instead of copying them, and gives back a list
// that is normalized already as it is: the same lists either way.
TEST(CleanupEntry, NormalizingTheListItselfGivesWhatNormalizingACopyGives) {
    FileIdentity one;
    one.inode = 1;
    const std::vector<std::vector<CleanupEntry>> lists = {
        {},
        {entryAt("/a"), entryAt("/b"), entryAt("/a/b")},
        {entryAt("/a"), entryAt("/a"), entryAt("/a")},
        {entryAt("/d/e/f", {{"/k", one}}), entryAt("/d"), entryAt("/a/bc"), entryAt("/a/b")},
        {entryAt("/m"), entryAt("/zz"), entryAt("/aa")},
        {entryAt("/x/y"), entryAt("/"), entryAt("/z")},
    };
    for (const std::vector<CleanupEntry>& list : lists) {
        // Normalizing a copy of the list leaves `list` untouched for the comparison.
        const std::vector<CleanupEntry> copied = CleanupEntry::normalized(list);
        std::vector<CleanupEntry> own = list;
        // The rvalue overload is given the list; its result must equal the copying one's.
        const std::vector<CleanupEntry> moved = CleanupEntry::normalized(std::move(own));
        EXPECT_EQ(moved, copied) << ::testing::PrintToString(pathsOf(list));
        // Normalizing again changes nothing.
        EXPECT_EQ(CleanupEntry::normalized(std::vector<CleanupEntry>(moved)), moved);
    }
}

// Thousands of entries of few names, so that most repeat or lie inside another: what is kept is every
// top-most item once, shortest first, and covers every entry given.
TEST(CleanupEntry, NormalizingManyEntriesKeepsEachTopMostItemOnce) {
    // A fixed seed, so every run builds the same 4000 paths.
    std::mt19937 random(7);
    const std::vector<std::string> names = {"a", "b", "ab", "a.b", "a b", "a!"};
    std::vector<CleanupEntry> entries;
    for (int k = 0; k < 4000; ++k) {
        std::string path;
        // Depths 1 to 4 over six names that share prefixes, so many paths repeat or nest.
        const int depth = 1 + static_cast<int>(random() % 4);
        for (int d = 0; d < depth; ++d)
            path += "/" + names[random() % names.size()];
        entries.push_back(entryAt(path));
    }
    const std::vector<CleanupEntry> result = CleanupEntry::normalized(entries);
    // Inside means equal, or a longer path whose next character after the prefix is '/'. So "/ab"
    // is not inside "/a".
    const auto inside = [](const std::string& path, const std::string& folder) {
        return path == folder ||
               (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
    };
    for (std::size_t k = 0; k < result.size(); ++k) {
        if (k > 0) {
            // Lengths never decrease from one kept entry to the next.
            EXPECT_LE(result[k - 1].node.path.size(), result[k].node.path.size());
        }
        for (std::size_t j = 0; j < result.size(); ++j)
            if (j != k) {
                EXPECT_FALSE(inside(result[k].node.path, result[j].node.path))
                    << result[k].node.path << " in " << result[j].node.path;
            }
    }
    for (const CleanupEntry& e : entries)
        EXPECT_TRUE(std::any_of(result.begin(), result.end(), [&](const CleanupEntry& kept) {
            return inside(e.node.path, kept.node.path);
        })) << e.node.path;
    // At most six depth-1 paths can cover everything, so far fewer than a tenth are kept.
    EXPECT_LT(result.size(), entries.size() / 10);
}

TEST(CleanupEntry, NormalizingCountsCharactersNotBytes) {
    // "/é" is one character shorter than "/ab" although it has as many bytes.
    EXPECT_EQ(pathsOf(CleanupEntry::normalized({entryAt("/ab"), entryAt("/e\xCC\x81")})),
              (std::vector<std::string>{"/e\xCC\x81", "/ab"}));
}

// ---- JSON form ---------------------------------------------------------------------------------------

TEST(CleanupEntry, JsonRoundTrip) {
    Staged s;
    CleanupEntry e = s.stage("docs/box");
    e.retainedCopies[s.home + "/docs/a.txt"] = s.node("docs/a.txt").identity;
    const CleanupEntry plain = s.stage("docs/a.txt");
    // Two entries: one with a kept copy and one with an empty map.
    const std::string text = CleanupJson::encodeEntries({e, plain});
    EXPECT_EQ(CleanupJson::decodeEntries(text), (std::vector<CleanupEntry>{e, plain}));
    // An empty kept-copy map is still written as an empty object, not left out.
    EXPECT_NE(text.find("\"retainedCopies\":{}"), std::string::npos);
    EXPECT_NE(text.find("\"reason\":\"Old files\""), std::string::npos);
}

TEST(CleanupEntry, JsonNeedsEveryKey) {
    Staged s;
    const std::string text = CleanupJson::encodeEntries({s.stage("docs/a.txt")});
    for (const char* key :
         {"\"node\"", "\"identities\"", "\"stagedAt\"", "\"reason\"", "\"retainedCopies\""}) {
        // Renaming one key to "other" removes it while the rest stays valid JSON.
        std::string broken = text;
        const std::size_t at = broken.find(key);
        ASSERT_NE(at, std::string::npos);
        // The length replaced is the key's own length, quotes included.
        broken.replace(at, std::strlen(key), "\"other\"");
        EXPECT_THROW(CleanupJson::decodeEntries(broken), DecodingError) << key;
    }
    std::string wrongType = text;
    // 20 is the length of "\"reason\":\"Old files\"": 8 for the key, 1 for the colon, 11 for the
    // value.
    wrongType.replace(wrongType.find("\"reason\":\"Old files\""), 20, "\"reason\":7");
    EXPECT_THROW(CleanupJson::decodeEntries(wrongType), DecodingError);
    EXPECT_THROW(CleanupJson::decodeEntries("{}"), DecodingError);
    // An empty array decodes to no entries, while a bare object is refused.
    EXPECT_TRUE(CleanupJson::decodeEntries("[]").empty());
}

TEST(CleanupEntry, ReceiptJsonRoundTripAndKeys) {
    TrashReceipt r;
    r.originalPath = "/home/ann/a.txt";
    r.trashPath = "/home/ann/.local/share/Trash/files/a.txt";
    r.date = Date{786000000.25};
    r.bytes = 4096;
    // A negative device number must survive the round trip.
    r.identity.device = -1;
    r.identity.inode = 42;
    r.identity.size = 5;
    const std::string text = CleanupJson::encodeReceipts({r});
    EXPECT_EQ(CleanupJson::decodeReceipts(text), std::vector<TrashReceipt>{r});
    // The id is generated, so its expected text is read from the receipt itself.
    EXPECT_NE(text.find("\"id\":\"" + r.id.text() + "\""), std::string::npos);
    EXPECT_NE(text.find("\"bytes\":4096"), std::string::npos);
    for (const char* key :
         {"\"id\"", "\"originalPath\"", "\"trashPath\"", "\"date\"", "\"bytes\"", "\"identity\""}) {
        std::string broken = text;
        broken.replace(broken.find(key), std::strlen(key), "\"other\"");
        EXPECT_THROW(CleanupJson::decodeReceipts(broken), DecodingError) << key;
    }
}

} // namespace
} // namespace ambertrove
