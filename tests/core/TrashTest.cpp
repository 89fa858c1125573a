/*
 * Tests for FreedesktopTrash, which moves an item into a trash folder's files/ with a matching
 * record in info/, puts it back, and picks a trash per top folder. Most tests start from a
 * TrashFixture (a temporary folder, a home trash at f.trashFolder, a ready f.trash) or build a
 * FreedesktopTrash from Locations: home trash folder, uid, a function mapping a path to its top
 * folder, and a predicate that here always returns false. The beforeMove hook in Locations runs on
 * the item's path just before the rename, so tests can swap folders or mount volumes at that
 * moment. A failure is read back through errnoOf or errorText.
 */
#include "platform/AtomicFile.hpp"
#include "platform/FreedesktopTrash.hpp"
#include "platform/PathResolution.hpp"
#include "support/BindMount.hpp"
#include "support/CleanupFixture.hpp"
#include "support/TmpfsMount.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace ambertrove {
namespace {

using test::errnoOf;
using test::exists;
using test::listing;
using test::TempDir;
using test::TrashFixture;
using ::testing::MatchesRegex;

// ---- the Trash layer -------------------------------------------------------------------------------

TEST(FreedesktopTrash, MovesAnItemWithItsRecordAndPutsItBack) {
    TrashFixture f;
    // The name holds a space, a percent sign and a non-ASCII letter, so the Path= line shows the
    // encoding: space to %20, % to %25, and the two UTF-8 bytes of ü to %C3%BC.
    const std::string item = f.dir.makeFile("home/docs/a b%ü.txt", "hello");
    const std::optional<std::string> trashed = f.trash->moveToTrash(item);
    ASSERT_TRUE(trashed);
    EXPECT_EQ(*trashed, f.trashFolder + "/files/a b%ü.txt");
    EXPECT_FALSE(exists(item));
    EXPECT_EQ(readWholeFile(*trashed), "hello");
    const std::string info = readWholeFile(f.trashFolder + "/info/a b%ü.txt.trashinfo");
    // The pattern checks the record's overall shape; the next check compares only the part before
    // DeletionDate, since the date changes from run to run.
    EXPECT_THAT(info, MatchesRegex(test::kTrashInfoPattern));
    EXPECT_EQ(info.substr(0, info.find("\nDeletionDate=")),
              "[Trash Info]\nPath=" + f.home + "/docs/a%20b%25%C3%BC.txt");
    // Masking with 0777 drops the file-type and special bits, so the record must be exactly 0600
    // and the trash folder exactly 0700.
    struct stat st {};
    ASSERT_EQ(::stat((f.trashFolder + "/info/a b%ü.txt.trashinfo").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(f.trashFolder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // After a restore both files/ and info/ are empty, so restoring removes the record as well as
    // moving the item back.
    f.trash->restore(*trashed, item);
    EXPECT_EQ(readWholeFile(item), "hello");
    EXPECT_TRUE(listing(f.trashFolder + "/files").empty());
    EXPECT_TRUE(listing(f.trashFolder + "/info").empty());
}

// Three files named a.txt and two folders named box collide in files/: a number goes before the
// last extension, and at the end of a name that has none.
TEST(FreedesktopTrash, TakenNamesGetANumberBeforeTheExtension) {
    TrashFixture f;
    const std::string a = f.dir.makeFile("home/one/a.txt", "1");
    const std::string b = f.dir.makeFile("home/two/a.txt", "2");
    const std::string c = f.dir.makeFile("home/three/a.txt", "3");
    const std::string folder = f.dir.makeDir("home/one/box");
    const std::string folder2 = f.dir.makeDir("home/two/box");
    EXPECT_EQ(f.trash->moveToTrash(a), f.trashFolder + "/files/a.txt");
    EXPECT_EQ(f.trash->moveToTrash(b), f.trashFolder + "/files/a 2.txt");
    EXPECT_EQ(f.trash->moveToTrash(c), f.trashFolder + "/files/a 3.txt");
    EXPECT_EQ(f.trash->moveToTrash(folder), f.trashFolder + "/files/box");
    EXPECT_EQ(f.trash->moveToTrash(folder2), f.trashFolder + "/files/box 2");
    EXPECT_EQ(readWholeFile(f.trashFolder + "/files/a 2.txt"), "2");
    // The expected list is in byte order, where a space (0x20) sorts before a dot (0x2E), so "a
    // 2.txt" comes before "a.txt".
    EXPECT_EQ(listing(f.trashFolder + "/info"),
              (std::vector<std::string>{"a 2.txt.trashinfo", "a 3.txt.trashinfo", "a.txt.trashinfo",
                                        "box 2.trashinfo", "box.trashinfo"}));
}

// A stray files/a.txt with no record still counts as taken: the new item becomes "a 2.txt", the
// stray keeps its content, and info/ holds only the new record.
TEST(FreedesktopTrash, AnItemInTheFilesFolderWithoutARecordIsNotReplaced) {
    TrashFixture f;
    f.dir.makeFile("home/.local/share/Trash/files/a.txt", "stray");
    const std::string a = f.dir.makeFile("home/docs/a.txt", "mine");
    EXPECT_EQ(f.trash->moveToTrash(a), f.trashFolder + "/files/a 2.txt");
    EXPECT_EQ(readWholeFile(f.trashFolder + "/files/a.txt"), "stray");
    EXPECT_EQ(listing(f.trashFolder + "/info"), std::vector<std::string>{"a 2.txt.trashinfo"});
}

TEST(FreedesktopTrash, LongNamesAreShortenedToFitTheRecordName) {
    // 250 letters plus ".txt" is 254 bytes, too long once ".trashinfo" is added to it.
    const std::string name = std::string(250, 'n') + ".txt";
    const std::string first = FreedesktopTrash::trashName(name, 1);
    const std::string second = FreedesktopTrash::trashName(name, 2);
    // The name plus the 10 bytes of ".trashinfo" fills exactly 255 bytes, so the first name is 245
    // bytes: 241 letters and ".txt".
    EXPECT_EQ(first.size() + 10, 255u);
    EXPECT_TRUE(first.ends_with(".txt"));
    EXPECT_TRUE(second.ends_with(" 2.txt"));
    // With the suffix the name is still 245 bytes: 239 letters, then " 2.txt".
    EXPECT_EQ(second.size() + 10, 255u);
    // A multi-byte character is never cut in half.
    const std::string wide = FreedesktopTrash::trashName(std::string(300, 'x').replace(244, 2, "é"), 1);
    // The é occupies bytes 244 and 245, so a 245-byte cut would keep only its first byte; the cut
    // moves back to 244 bytes of x, and with no dot there is no extension to keep.
    EXPECT_EQ(wide, std::string(244, 'x'));
    // A leading dot does not start an extension, and only the last dot does: "archive.tar" keeps
    // its inner dot and the number goes before ".gz".
    EXPECT_EQ(FreedesktopTrash::trashName(".bashrc", 2), ".bashrc 2");
    EXPECT_EQ(FreedesktopTrash::trashName("archive.tar.gz", 3), "archive.tar 3.gz");
}

TEST(FreedesktopTrash, ALongNameIsTrashed) {
    // A 254-byte name is actually moved, under the shortened name.
    TrashFixture f;
    const std::string item = f.dir.makeFile("home/" + std::string(250, 'n') + ".txt", "x");
    const std::optional<std::string> trashed = f.trash->moveToTrash(item);
    ASSERT_TRUE(trashed);
    EXPECT_EQ(readWholeFile(*trashed), "x");
}

TEST(FreedesktopTrash, ALongNameOfBytesThatAreNotUtf8IsCutAtTheLimit) {
    // Bytes that would continue a UTF-8 character, without one to continue: cutting back to a
    // character's start would leave nothing of the name.
    const std::string name(255, '\x80');
    // With no character start to fall back to, the name is cut at 245 bytes for number 1; after
    // that, 243 x's followed by a four-byte character spanning bytes 243 to 246 lose that
    // character whole and keep 243 bytes.
    EXPECT_EQ(FreedesktopTrash::trashName(name, 1), std::string(245, '\x80'));
    // For number 2 the 2-byte " 2" suffix takes room, so 243 bytes of the name remain and the
    // total stays 245.
    EXPECT_EQ(FreedesktopTrash::trashName(name, 2), std::string(243, '\x80') + " 2");
    // A four-byte character across the limit still goes whole.
    EXPECT_EQ(
        FreedesktopTrash::trashName(std::string(243, 'x') + "\xF0\x9F\x98\x80" + std::string(20, 'y'), 1),
        std::string(243, 'x'));

    // The same unreadable name is trashed for real and lands under the 245-byte name from
    // trashName.
    TrashFixture f;
    const std::string item = f.dir.makeFile("home/" + name, "x");
    const std::optional<std::string> trashed = f.trash->moveToTrash(item);
    ASSERT_TRUE(trashed);
    EXPECT_EQ(*trashed, f.trashFolder + "/files/" + std::string(245, '\x80'));
    EXPECT_EQ(readWholeFile(*trashed), "x");
    EXPECT_FALSE(exists(item));
}

TEST(FreedesktopTrash, OtherFileSystemsUseTheirTopFolderTrash) {
    TrashFixture f;
    const std::string volume = f.dir.makeDir("volume");
    // Every path maps to `volume` as its top folder, so the item counts as being on another disk
    // and the home trash is not used.
    FreedesktopTrash::Locations where{f.trashFolder, ::getuid(), [&](const std::string&) { return volume; },
                                      [](const std::string&) {
                                          return false;
                                      }};
    const FreedesktopTrash trash(where);
    const std::string uid = std::to_string(::getuid());
    const std::string item = f.dir.makeFile("volume/photos/cat.jpg", "meow");
    const std::optional<std::string> trashed = trash.moveToTrash(item);
    EXPECT_EQ(trashed, volume + "/.Trash-" + uid + "/files/cat.jpg");
    const std::string info = readWholeFile(volume + "/.Trash-" + uid + "/info/cat.jpg.trashinfo");
    EXPECT_THAT(info, MatchesRegex(test::kTrashInfoPattern));
    // Relative to the top folder, as the record of such a trash is.
    EXPECT_EQ(info.substr(0, info.find("\nDeletionDate=")), "[Trash Info]\nPath=photos/cat.jpg");
    // The home trash folder is never created when a top folder trash takes the item.
    EXPECT_FALSE(exists(f.trashFolder));
}

TEST(FreedesktopTrash, ASharedStickyTrashFolderIsUsedPerUser) {
    TrashFixture f;
    const std::string volume = f.dir.makeDir("volume");
    const std::string shared = f.dir.makeDir("volume/.Trash");
    // Mode 01777 is world-writable with the sticky bit, the form a shared "$topdir/.Trash" must
    // have to be used.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const FreedesktopTrash trash({f.trashFolder, ::getuid(), [&](const std::string&) { return volume; },
                                  [](const std::string&) {
                                      return false;
                                  }});
    const std::string item = f.dir.makeFile("volume/cat.jpg", "meow");
    // The per-user folder inside the shared one is named by the uid alone.
    EXPECT_EQ(trash.moveToTrash(item), shared + "/" + std::to_string(::getuid()) + "/files/cat.jpg");
}

TEST(FreedesktopTrash, ASharedFolderWithoutTheStickyBitIsPassedOver) {
    TrashFixture f;
    const std::string volume = f.dir.makeDir("volume");
    // makeDir leaves the folder without the sticky bit, so the trash falls back to ".Trash-<uid>"
    // in the top folder.
    f.dir.makeDir("volume/.Trash");
    const FreedesktopTrash trash({f.trashFolder, ::getuid(), [&](const std::string&) { return volume; },
                                  [](const std::string&) {
                                      return false;
                                  }});
    const std::string item = f.dir.makeFile("volume/cat.jpg", "meow");
    EXPECT_EQ(trash.moveToTrash(item), volume + "/.Trash-" + std::to_string(::getuid()) + "/files/cat.jpg");
}

// One case of the shared-folder table: a label for the trace, the shared folder's owner, and
// whether that folder is expected to take the item.
struct SharedTrashCase {
    const char* name;
    // The owner of the shared "$topdir/.Trash"; none when it is a link to a root's sticky folder.
    std::optional<uid_t> owner;
    // True when the item should land in the shared folder rather than in ".Trash-<uid>".
    bool used;
};

TEST(FreedesktopTrash, ASharedTrashFolderIsUsedOnlyWhenRootOrTheUserOwnsIt) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give folders to other users";
    // The user is not root here, so that a folder of root's and one of the user's differ.
    constexpr uid_t kUser = 4242;
    // A second non-root uid, distinct from kUser, for the case of a folder owned by someone else.
    constexpr uid_t kOther = 4343;
    const std::vector<SharedTrashCase> cases{
        {"owned by root", 0, true},
        {"owned by the user", kUser, true},
        {"owned by another user", kOther, false},
        {"a link to a root's sticky folder", std::nullopt, false},
    };
    for (const SharedTrashCase& c : cases) {
        SCOPED_TRACE(c.name);
        TrashFixture f;
        const std::string volume = f.dir.makeDir("volume");
        // A folder of `owner` with `mode`, made with its parents.
        const auto ownFolder = [&](const std::string& relative, uid_t owner, mode_t mode) {
            // Parents come from makeDir; only the last folder gets the given owner and mode.
            const std::string path = f.dir.makeDir(relative);
            EXPECT_EQ(::chown(path.c_str(), owner, ::getgid()), 0);
            EXPECT_EQ(::chmod(path.c_str(), mode), 0);
            return path;
        };
        // In the link case the real folder lives in "elsewhere" and volume/.Trash becomes a link
        // to it, so only the link differs from the root-owned case.
        const std::string sharedPlace = c.owner ? "volume/.Trash" : "elsewhere";
        const std::string shared = ownFolder(sharedPlace, c.owner.value_or(0), 01777);
        if (!c.owner)
            f.dir.makeSymlink("volume/.Trash", shared);
        // The user's folders in both places are ready, so that only the shared folder decides.
        const std::string user = std::to_string(kUser);
        // Both candidates, shared/4242 and .Trash-4242, each with files and info, are made in
        // advance with owner kUser and mode 0700, so the outcome rests on the shared folder alone.
        for (const std::string& folder : {sharedPlace + "/" + user, "volume/.Trash-" + user})
            for (const std::string& inside : {std::string(), std::string("/files"), std::string("/info")})
                ownFolder(folder + inside, kUser, 0700);
        // The trash acts for kUser although the test process runs as root, so folders owned by
        // root and by the user differ.
        const FreedesktopTrash trash({f.trashFolder, kUser, [&](const std::string&) { return volume; },
                                      [](const std::string&) {
                                          return false;
                                      }});
        const std::string item = f.dir.makeFile("volume/cat.jpg", "meow");

        const std::optional<std::string> trashed = trash.moveToTrash(item);

        // A used case expects shared/<uid>, any other expects volume/.Trash-<uid>; both are
        // checked for the item and its single record.
        const std::string expected = c.used ? shared + "/" + user : volume + "/.Trash-" + user;
        EXPECT_EQ(trashed, expected + "/files/cat.jpg");
        EXPECT_EQ(readWholeFile(expected + "/files/cat.jpg"), "meow");
        EXPECT_EQ(listing(expected + "/info"), std::vector<std::string>{"cat.jpg.trashinfo"});
        // When the shared folder is passed over, its prepared per-user folders must stay empty.
        if (!c.used) {
            EXPECT_TRUE(listing(shared + "/" + user + "/files").empty());
            EXPECT_TRUE(listing(shared + "/" + user + "/info").empty());
        }
    }
}

TEST(FreedesktopTrash, ALinkInPlaceOfTheTrashFolderIsRefused) {
    TrashFixture f;
    const std::string volume = f.dir.makeDir("volume");
    const std::string elsewhere = f.dir.makeDir("elsewhere");
    // The per-user trash name is a link to another folder; moving fails with ENOTDIR, and nothing
    // reaches the link's target.
    f.dir.makeSymlink("volume/.Trash-" + std::to_string(::getuid()), elsewhere);
    const FreedesktopTrash trash({f.trashFolder, ::getuid(), [&](const std::string&) { return volume; },
                                  [](const std::string&) {
                                      return false;
                                  }});
    const std::string item = f.dir.makeFile("volume/cat.jpg", "meow");
    EXPECT_EQ(errnoOf([&] { (void)trash.moveToTrash(item); }), ENOTDIR);
    EXPECT_TRUE(exists(item));
    EXPECT_TRUE(listing(elsewhere).empty());
}

TEST(FreedesktopTrash, AFailedMoveLeavesNoRecord) {
    TrashFixture f;
    // The trash would lie inside the item itself: the kernel refuses to move a folder into itself.
    const std::string item = f.dir.makeDir("volume");
    // The top folder is the item itself, so its trash would lie inside it and the kernel's rename
    // fails with EINVAL.
    const FreedesktopTrash trash({f.trashFolder, ::getuid(), [&](const std::string&) { return item; },
                                  [](const std::string&) {
                                      return false;
                                  }});
    EXPECT_EQ(errnoOf([&] { (void)trash.moveToTrash(item); }), EINVAL);
    EXPECT_TRUE(exists(item));
    // No record for the failed move stays in the trash's info folder.
    EXPECT_TRUE(listing(item + "/.Trash-" + std::to_string(::getuid()) + "/info").empty());
}

TEST(FreedesktopTrash, AnItemReachedThroughAFolderLinkIsNotMoved) {
    // A link put in place of a folder after the item was checked must not send another item to the Trash.
    TrashFixture f;
    const std::string real = f.dir.makeFile("elsewhere/a.txt", "keep");
    // home/docs is a link to elsewhere, so the path reaches a real file only through a folder
    // link; the move fails with ENOTDIR and no record is written.
    f.dir.makeSymlink("home/docs", f.dir / "elsewhere");
    EXPECT_EQ(errnoOf([&] { (void)f.trash->moveToTrash(f.home + "/docs/a.txt"); }), ENOTDIR);
    EXPECT_EQ(readWholeFile(real), "keep");
    EXPECT_FALSE(exists(f.trashFolder + "/info/a.txt.trashinfo"));
}

TEST(FreedesktopTrash, AFolderNamedWithATrailingSlashIsMoved) {
    TrashFixture f;
    const std::string folder = f.dir.makeDir("home/box");
    // The trailing slash does not change the trashed name: the folder goes in as "box".
    EXPECT_EQ(f.trash->moveToTrash(folder + "/"), f.trashFolder + "/files/box");
    EXPECT_FALSE(exists(folder));
}

TEST(FreedesktopTrash, RestoreNeverReplacesAnEntry) {
    TrashFixture f;
    const std::string item = f.dir.makeFile("home/a.txt", "old");
    const std::string trashed = *f.trash->moveToTrash(item);
    // A new file now sits where the item was; restore must fail with EEXIST rather than overwrite
    // it.
    f.dir.makeFile("home/a.txt", "new");
    EXPECT_EQ(errnoOf([&] { f.trash->restore(trashed, item); }), EEXIST);
    EXPECT_EQ(readWholeFile(item), "new");
    EXPECT_EQ(readWholeFile(trashed), "old");
    // A failed restore keeps both the trashed item and its record.
    EXPECT_EQ(listing(f.trashFolder + "/info"), std::vector<std::string>{"a.txt.trashinfo"});
}

TEST(FreedesktopTrash, RestoreNeverGoesThroughAFolderLink) {
    TrashFixture f;
    const std::string item = f.dir.makeFile("home/docs/a.txt", "old");
    const std::string trashed = *f.trash->moveToTrash(item);
    const std::string elsewhere = f.dir.makeDir("elsewhere");
    ASSERT_EQ(::rmdir((f.home + "/docs").c_str()), 0);
    // The original folder is replaced by a link after trashing, so restore fails with ENOTDIR and
    // writes nothing through it.
    f.dir.makeSymlink("home/docs", elsewhere);
    EXPECT_EQ(errnoOf([&] { f.trash->restore(trashed, item); }), ENOTDIR);
    EXPECT_TRUE(listing(elsewhere).empty());
    EXPECT_EQ(readWholeFile(trashed), "old");
    EXPECT_EQ(listing(f.trashFolder + "/info"), std::vector<std::string>{"a.txt.trashinfo"});
}

// A Trash on another disk, for the current user, whose top folder is `volume`.
FreedesktopTrash::Locations volumeLocations(const TrashFixture& f, const std::string& volume) {
    // The lambda copies `volume` because Locations outlives this call; capturing the parameter by
    // reference would leave a dangling reference.
    FreedesktopTrash::Locations where{f.trashFolder, ::getuid(),
                                      [volume](const std::string&) { return volume; },
                                      [](const std::string&) {
                                          return false;
                                      }};
    return where;
}

TEST(FreedesktopTrash, ATrashFolderSwappedForALinkDuringTheMoveSendsNothingElsewhere) {
    // Another user of a shared disk swaps the trash folder for a link to a folder of their own.
    TrashFixture f;
    const std::string volume = f.dir.makeDir("volume");
    const std::string theirs = f.dir.makeDir("theirs");
    f.dir.makeDir("theirs/files");
    f.dir.makeDir("theirs/info");
    const std::string trashFolder = volume + "/.Trash-" + std::to_string(::getuid());
    const std::string item = f.dir.makeFile("volume/photos/cat.jpg", "meow");
    FreedesktopTrash::Locations where = volumeLocations(f, volume);
    where.beforeMove = [&](const std::string&) {
        // The trash folder exists by the time the hook runs, so the rename succeeds; it is moved
        // aside and a link to "theirs" takes its name.
        ASSERT_EQ(::rename(trashFolder.c_str(), (volume + "/moved").c_str()), 0);
        ASSERT_EQ(::symlink(theirs.c_str(), trashFolder.c_str()), 0);
    };
    const FreedesktopTrash trash(where);
    // The path of the Trash no longer leads to the folder the item would go to: nothing is reported moved.
    EXPECT_NE(test::errorText([&] { (void)trash.moveToTrash(item); }), "(no error)");
    // Neither the link's target nor the moved-aside folder keeps an item or a record, and the item
    // stays where it was.
    EXPECT_TRUE(listing(theirs + "/files").empty());
    EXPECT_TRUE(listing(theirs + "/info").empty());
    EXPECT_EQ(readWholeFile(item), "meow");
    EXPECT_TRUE(listing(volume + "/moved/files").empty());
    EXPECT_TRUE(listing(volume + "/moved/info").empty());
}

TEST(FreedesktopTrash, AFolderInsideTheTrashSwappedForALinkIsRefused) {
    TrashFixture f;
    const std::string volume = f.dir.makeDir("volume");
    const std::string theirs = f.dir.makeDir("theirs");
    const std::string trashFolder = f.dir.makeDir("volume/.Trash-" + std::to_string(::getuid()));
    // Mode 0700 passes the trash folder's own check, so only the files/ link inside decides the
    // ENOTDIR result.
    ASSERT_EQ(::chmod(trashFolder.c_str(), 0700), 0);
    f.dir.makeSymlink("volume/.Trash-" + std::to_string(::getuid()) + "/files", theirs);
    const std::string item = f.dir.makeFile("volume/cat.jpg", "meow");
    const FreedesktopTrash trash(volumeLocations(f, volume));
    EXPECT_EQ(errnoOf([&] { (void)trash.moveToTrash(item); }), ENOTDIR);
    EXPECT_TRUE(listing(theirs).empty());
    EXPECT_EQ(readWholeFile(item), "meow");
}

TEST(FreedesktopTrash, ATrashFolderOthersMayWriteIsRefused) {
    TrashFixture f;
    const std::string volume = f.dir.makeDir("volume");
    const std::string trashFolder = f.dir.makeDir("volume/.Trash-" + std::to_string(::getuid()));
    // A trash folder that others may write to is refused with EACCES before anything moves.
    ASSERT_EQ(::chmod(trashFolder.c_str(), 0777), 0);
    const std::string item = f.dir.makeFile("volume/cat.jpg", "meow");
    const FreedesktopTrash trash(volumeLocations(f, volume));
    EXPECT_EQ(errnoOf([&] { (void)trash.moveToTrash(item); }), EACCES);
    EXPECT_EQ(readWholeFile(item), "meow");
}

TEST(FreedesktopTrash, ATrashFolderOfAnotherUserIsRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder to another user";
    TrashFixture f;
    const std::string volume = f.dir.makeDir("volume");
    const std::string trashFolder = f.dir.makeDir("volume/.Trash-" + std::to_string(::getuid()));
    ASSERT_EQ(::chmod(trashFolder.c_str(), 0700), 0);
    // Running as root, getuid() is 0, so the folder goes to uid 4242 and is refused with EACCES.
    ASSERT_EQ(::chown(trashFolder.c_str(), ::getuid() + 4242, ::getgid()), 0);
    const std::string item = f.dir.makeFile("volume/cat.jpg", "meow");
    const FreedesktopTrash trash(volumeLocations(f, volume));
    EXPECT_EQ(errnoOf([&] { (void)trash.moveToTrash(item); }), EACCES);
    EXPECT_EQ(readWholeFile(item), "meow");
    EXPECT_TRUE(listing(trashFolder).empty());
}

TEST(FreedesktopTrash, AnItemSwappedJustBeforeTheMoveIsPutBackAndTheMoveFails) {
    TrashFixture f;
    const std::string box = f.dir.makeDir("home/docs/box");
    f.dir.makeFile("home/docs/box/checked.txt", "checked");
    // Empty top-folder function and predicate: the item goes to the home trash.
    FreedesktopTrash::Locations where{f.trashFolder, ::getuid(), {}, {}};
    where.beforeMove = [&](const std::string& path) {
        // The hook receives the item's own path; it moves the checked folder to "aside" and makes
        // a new box holding other.txt.
        ASSERT_EQ(path, box);
        ASSERT_EQ(::rename(box.c_str(), (f.home + "/docs/aside").c_str()), 0);
        f.dir.makeFile("home/docs/box/other.txt", "other");
    };
    const FreedesktopTrash trash(where);
    EXPECT_NE(test::errorText([&] { (void)trash.moveToTrash(box); }), "(no error)");
    // The folder put in its place is back where it was, and the Trash keeps no record of it.
    EXPECT_EQ(readWholeFile(box + "/other.txt"), "other");
    // The folder swapped in is back at box, the checked one stays at aside, and the trash keeps
    // neither item nor record.
    EXPECT_EQ(readWholeFile(f.home + "/docs/aside/checked.txt"), "checked");
    EXPECT_TRUE(listing(f.trashFolder + "/files").empty());
    EXPECT_TRUE(listing(f.trashFolder + "/info").empty());
}

TEST(FreedesktopTrash, RestoreRemovesNoRecordOutsideTheTrash) {
    TrashFixture f;
    // A folder shaped like a trash, and a file that happens to be named like a record in it.
    const std::string item = f.dir.makeFile("home/box/files/x", "x");
    const std::string victim = f.dir.makeFile("home/box/info/x.trashinfo", "precious");
    EXPECT_NE(test::errorText([&] { f.trash->restore(item, f.home + "/x"); }), "(no error)");
    EXPECT_EQ(readWholeFile(victim), "precious");
    EXPECT_EQ(readWholeFile(item), "x");
    EXPECT_FALSE(exists(f.home + "/x"));
}

TEST(FreedesktopTrash, AnItemIsRestoredFromATopFolderTrash) {
    TrashFixture f;
    const std::string volume = f.dir.makeDir("volume");
    const FreedesktopTrash trash(volumeLocations(f, volume));
    const std::string item = f.dir.makeFile("volume/photos/cat 1.jpg", "meow");
    const std::string trashed = *trash.moveToTrash(item);
    EXPECT_EQ(trashed, volume + "/.Trash-" + std::to_string(::getuid()) + "/files/cat 1.jpg");
    // Another folder's trash is not the one for this place.
    f.dir.makeDir("home/photos");
    // The first restore targets a place in home rather than the place the item came from on the
    // volume; it fails, which leaves the item for the second restore.
    EXPECT_NE(test::errorText([&] { trash.restore(trashed, f.home + "/photos/cat 1.jpg"); }), "(no error)");
    trash.restore(trashed, item);
    EXPECT_EQ(readWholeFile(item), "meow");
    // The successful restore removes the record from the volume trash.
    EXPECT_TRUE(listing(volume + "/.Trash-" + std::to_string(::getuid()) + "/info").empty());
}

TEST(FreedesktopTrash, ARecordWithAnAbsolutePathInATopFolderTrashIsAccepted) {
    // Other clients may record the full path in a top folder's trash.
    TrashFixture f;
    const std::string volume = f.dir.makeDir("volume");
    const std::string uid = std::to_string(::getuid());
    const std::string item = f.dir.makeFile("volume/.Trash-" + uid + "/files/dog.jpg", "woof");
    // Each folder of the hand-made trash gets 0700 so it passes the mode checks.
    ASSERT_EQ(::chmod((volume + "/.Trash-" + uid).c_str(), 0700), 0);
    ASSERT_EQ(::chmod((volume + "/.Trash-" + uid + "/files").c_str(), 0700), 0);
    // Path= holds the full percent-encoded path instead of one relative to the top folder.
    f.dir.makeFile("volume/.Trash-" + uid + "/info/dog.jpg.trashinfo",
                   "[Trash Info]\nPath=" + FreedesktopTrash::percentEncoded(volume + "/pets/dog.jpg") +
                       "\nDeletionDate=2024-01-01T00:00:00\n");
    // The info folder is set to 0700 only after makeFile has created it along with the record.
    ASSERT_EQ(::chmod((volume + "/.Trash-" + uid + "/info").c_str(), 0700), 0);
    f.dir.makeDir("volume/pets");
    const FreedesktopTrash trash(volumeLocations(f, volume));
    // Restoring with a record that holds an absolute path works and removes the record.
    trash.restore(item, volume + "/pets/dog.jpg");
    EXPECT_EQ(readWholeFile(volume + "/pets/dog.jpg"), "woof");
    EXPECT_TRUE(listing(volume + "/.Trash-" + uid + "/info").empty());
}

TEST(FreedesktopTrash, AnItemOfTheHomeDiskShownThroughABindMountMakesNoTrashThere) {
    TrashFixture f;
    const std::string ssh = f.dir.makeDir("home/.ssh");
    const std::string key = f.dir.makeFile("home/.ssh/id_ed25519", "secret");
    const std::string view = f.dir.makeDir("home/keys-view");
    // home/.ssh is shown again at home/keys-view; bind.why() gives the reason when the mount
    // cannot be made.
    const test::BindMount bind(ssh, view);
    if (!bind.made())
        GTEST_SKIP() << bind.why();
    // It belongs to the home trash, which a rename cannot reach from another mount: it stays.
    EXPECT_EQ(test::errorText([&] { (void)f.trash->moveToTrash(view + "/id_ed25519"); }),
              "id_ed25519 is shown through another mount; move it from its own place.");
    // The key and its folder stay as they were.
    EXPECT_EQ(readWholeFile(key), "secret");
    EXPECT_EQ(listing(ssh), std::vector<std::string>{"id_ed25519"});
}

// ---- a volume mounted inside a folder on its way

TEST(FreedesktopTrash, AFolderWithAVolumeMountedInsideAfterItsChecksGoesBack) {
    // A reason comes back when no private mount namespace can be made, and the test is skipped.
    if (const std::optional<std::string> why = test::privateMountNamespace())
        GTEST_SKIP() << *why;
    TrashFixture f;
    const std::string folder = f.dir.makeDir("home/docs/folder");
    f.dir.makeFile("home/docs/folder/own.txt", "own");
    const std::string inner = f.dir.makeDir("home/docs/folder/inner");
    const std::string beside = f.dir.makeDir("home/docs/beside");
    f.dir.makeFile("home/docs/beside/b.txt", "b");
    const std::string file = f.dir.makeFile("home/docs/note.txt", "note");
    // Held in an optional so the tmpfs is mounted only inside the hook, at the moment the folder
    // is about to move.
    std::optional<test::TmpfsMount> volume;
    FreedesktopTrash::Locations where{f.trashFolder, ::getuid(), {}, {}};
    // Between the last check of the folder and its rename, a volume arrives inside it.
    where.beforeMove = [&](const std::string& path) {
        if (path != folder)
            return;
        volume.emplace(inner);
        ASSERT_TRUE(volume->made()) << volume->why();
        writeFileAtomically(inner + "/data.txt", "on the volume", 0600);
    };
    const FreedesktopTrash trash(where);
    // One Moved comes back per item in input order, so index 1 is the folder.
    const std::vector<Trash::Moved> moved = trash.moveAllToTrash({{beside, {}}, {folder, {}}, {file, {}}});
    ASSERT_EQ(moved.size(), 3u);
    ASSERT_TRUE(volume && volume->made());

    // The folder is back in its place with the volume still mounted inside, and the Trash keeps no record
    // of it; the items beside it went as usual.
    EXPECT_FALSE(moved[1].trashPath);
    ASSERT_TRUE(moved[1].failure);
    EXPECT_EQ(test::errorText([&] { std::rethrow_exception(moved[1].failure); }),
              "Nested volume skipped. Scan this volume separately.");
    EXPECT_EQ(readWholeFile(folder + "/own.txt"), "own");
    EXPECT_EQ(readWholeFile(inner + "/data.txt"), "on the volume");
    struct stat folderStatus {
    }, innerStatus{};
    ASSERT_EQ(::stat(folder.c_str(), &folderStatus), 0);
    ASSERT_EQ(::stat(inner.c_str(), &innerStatus), 0);
    // Different devices show the volume is still mounted inside the folder after it was put back.
    EXPECT_NE(folderStatus.st_dev, innerStatus.st_dev);
    // The items before and after the folder moved normally, and only their records exist.
    for (const std::size_t k : {0u, 2u}) {
        EXPECT_FALSE(moved[k].failure);
        EXPECT_TRUE(moved[k].trashPath);
    }
    EXPECT_EQ(listing(f.trashFolder + "/files"), (std::vector<std::string>{"beside", "note.txt"}));
    EXPECT_EQ(listing(f.trashFolder + "/info"),
              (std::vector<std::string>{"beside.trashinfo", "note.txt.trashinfo"}));
}

// A mount table (mountinfo form) listing one tmpfs at each of `targets`, written to `path`.
void writeMountTable(const std::string& path, const std::vector<std::string>& targets) {
    // Mountinfo lines read: mount id, parent id, major:minor, root, mount point, options, optional
    // fields, a separator, type, source, super options. The first line is the root ext4 mount with
    // id 21.
    std::string table = "21 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
    // Each target gets the next id and a matching 0:id device, so two targets become mounts 30 and
    // 31, both children of 21.
    int id = 30;
    for (const std::string& target : targets) {
        table += std::to_string(id) + " 21 0:" + std::to_string(id) + " / " + target +
                 " rw,relatime shared:2 - tmpfs tmpfs rw\n";
        ++id;
    }
    // Written atomically with mode 0600, so no partial table is ever read.
    writeFileAtomically(path, table, 0600);
}

TEST(FreedesktopTrash, AFolderHoldingAMountOfTheTableGoesBackAndOthersGo) {
    TrashFixture f;
    const std::string folder = f.dir.makeDir("home/docs/folder");
    f.dir.makeDir("home/docs/folder/inner");
    const std::string near = f.dir.makeDir("home/docs/folderish");
    const std::string table = f.dir / "mountinfo";
    FreedesktopTrash::Locations where{f.trashFolder, ::getuid(), {}, {}};
    where.mountTable = table;
    // The table names the places the folders have in the Trash, as the kernel would once they are there;
    // a mount beside a folder whose name begins alike is not inside it.
    const std::optional<std::string> files = PathResolution::resolvingSymlinks(f.trashFolder + "/files");
    ASSERT_TRUE(files);
    // files/folder/inner lies under the folder's future place; files/folderishness only shares a
    // prefix with "folderish" and is not under it.
    writeMountTable(table, {*files + "/folder/inner", *files + "/folderishness"});
    const FreedesktopTrash trash(where);
    // The move is refused with the nested-volume message, and the folder stays with its inner
    // folder.
    EXPECT_EQ(test::errorText([&] { (void)trash.moveToTrash(folder); }),
              "Nested volume skipped. Scan this volume separately.");
    EXPECT_TRUE(exists(folder + "/inner"));
    // "folderish" goes, because a match needs a path separator after the prefix.
    EXPECT_EQ(*trash.moveToTrash(near), f.trashFolder + "/files/folderish");
    EXPECT_EQ(listing(f.trashFolder + "/files"), std::vector<std::string>{"folderish"});
    EXPECT_EQ(listing(f.trashFolder + "/info"), std::vector<std::string>{"folderish.trashinfo"});

    // A mount at the folder's own place in the Trash counts too.
    const std::string other = f.dir.makeDir("home/docs/other");
    // A table entry exactly at files/other, the folder's own future place, also blocks it.
    writeMountTable(table, {*files + "/other"});
    EXPECT_EQ(test::errorText([&] { (void)trash.moveToTrash(other); }),
              "Nested volume skipped. Scan this volume separately.");
    EXPECT_TRUE(exists(other));
}

TEST(FreedesktopTrash, WithoutAMountTableFoldersGoBackAndFilesGo) {
    TrashFixture f;
    const std::string folder = f.dir.makeDir("home/docs/folder");
    const std::string file = f.dir.makeFile("home/docs/a.txt", "a");
    FreedesktopTrash::Locations where{f.trashFolder, ::getuid(), {}, {}};
    where.mountTable = f.dir / "no-such-table";
    const FreedesktopTrash trash(where);
    // With the table unreadable, a folder cannot be checked for volumes inside it and is put back
    // with this message.
    EXPECT_EQ(test::errorText([&] { (void)trash.moveToTrash(folder); }),
              "folder was put back: the mount table could not be read to check that no volume is mounted "
              "inside it.");
    EXPECT_TRUE(exists(folder));
    // A plain file needs no mount check and still goes to the trash.
    EXPECT_EQ(*trash.moveToTrash(file), f.trashFolder + "/files/a.txt");
    EXPECT_EQ(listing(f.trashFolder + "/info"), std::vector<std::string>{"a.txt.trashinfo"});
}

TEST(FreedesktopTrash, PathsHoldingANulAreRefused) {
    TrashFixture f;
    const std::string folder = f.dir.makeDir("home/docs");
    // The 3-byte string puts a NUL before "/x"; at the C level the path would stop at the NUL and
    // name docs itself, so it is refused with EINVAL and docs stays.
    EXPECT_EQ(errnoOf([&] { (void)f.trash->moveToTrash(folder + std::string("\0/x", 3)); }), EINVAL);
    EXPECT_TRUE(exists(folder));
}

} // namespace
} // namespace ambertrove
