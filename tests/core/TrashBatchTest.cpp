/*
 * Checks that a batch move to the freedesktop trash writes and flushes every .trashinfo record
 * before any item is renamed, and flushes each info and files folder once per batch. It also
 * checks that a restore renames items back and flushes the folders before any record is deleted.
 * BatchFixture hooks FreedesktopTrash's beforeMove and sync callbacks so that each appends a named
 * event to a shared list under a mutex, and onEvent lets a test fail a chosen flush or act at a
 * chosen event. The stop tests fork a child that calls _exit at the Nth event; the parent then
 * uses expectEveryItemWhole to check that each item is in exactly one place and that every trashed
 * item has its record. The last two tests drive CleanupService over hundreds of entries to count
 * policy calls and per-batch folder flushes.
 */
#include "base/PathText.hpp"
#include "cleanup/CleanupService.hpp"
#include "platform/AtomicFile.hpp"
#include "platform/FreedesktopTrash.hpp"
#include "support/CleanupFixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace ambertrove {
namespace {

using test::exists;
using test::listing;
using test::TrashFixture;
using ::testing::MatchesRegex;

// Items in the home folder and on another disk (whose top folder is "volume"), moved in one batch, with
// every flush and every move written down as it happens.
struct BatchFixture : TrashFixture {
    std::string volume = dir.makeDir("volume");
    // A trash folder at the top of a mount is named .Trash- plus the user id, so cat.jpg on the
    // volume goes here rather than into the home trash.
    std::string volumeTrash = volume + "/.Trash-" + std::to_string(::getuid());
    // The order fixes the indexes the tests use: 0 and 2 are in the home folder and 1 is on the
    // volume, so one batch spans both trash folders; 2 is a folder rather than a file.
    std::vector<std::string> paths{dir.makeFile("home/docs/a.txt", "a"),
                                   dir.makeFile("volume/cat.jpg", "meow"), dir.makeDir("home/docs/box")};
    std::vector<std::string> events;
    // Called with each event before it happens; a flush answers what it returns, when not 0.
    std::function<int(const std::string&)> onEvent;

    // The two lambdas give the volume as every path's top folder and treat a path as home-side
    // when it does not start with the volume. The hooks name each move by the last part of its
    // path and each flush by the descriptor it receives.
    [[nodiscard]] FreedesktopTrash::Locations locations() {
        FreedesktopTrash::Locations where{trashFolder, ::getuid(),
                                          [this](const std::string&) { return volume; },
                                          [this](const std::string& path) {
                                              return !path.starts_with(volume);
                                          }};
        where.beforeMove = [this](const std::string& path) {
            note("move " + std::string(PathText::name(path)));
        };
        where.sync = [this](int fd) {
            // A nonzero answer from onEvent is returned as the flush's error and fsync is skipped,
            // which is how tests make a single flush fail with EIO.
            if (const int refused = note("flush " + nameOf(fd)); refused != 0)
                return refused;
            return ::fsync(fd) == 0 ? 0 : errno;
        };
        return where;
    }
    // Moves all three paths in one call, each with its Move's second member left empty; the tests
    // rely on the results coming back in the order of paths.
    [[nodiscard]] std::vector<Trash::Moved> moveAll() {
        std::vector<Trash::Move> moves;
        for (const std::string& path : paths)
            moves.push_back({path, {}});
        return FreedesktopTrash(locations()).moveAllToTrash(moves);
    }

    // Puts back every item moved by moveAll() in one batch.
    [[nodiscard]] std::vector<std::exception_ptr> restoreAll(const std::vector<Trash::Moved>& moved) {
        std::vector<Trash::Restore> restores;
        // A failed move has no trashPath, so its restore is sent with an empty trash path; moved
        // must hold at least as many results as paths, or at() throws.
        for (std::size_t i = 0; i < paths.size(); ++i)
            restores.push_back({moved.at(i).trashPath.value_or(""), paths[i], {}});
        return FreedesktopTrash(locations()).restoreAll(restores);
    }

    // Records are flushed from several threads at once.
    int note(const std::string& event) {
        // The lock also covers onEvent, so hooks run one at a time even when flushes arrive from
        // several threads.
        const std::lock_guard hold(lock);
        events.push_back(event);
        return onEvent ? onEvent(event) : 0;
    }
    std::mutex lock;
    // What an open descriptor is: a record, or the "info" or "files" folder of one of the two trash folders.
    std::string nameOf(int fd) const {
        struct stat open {};
        // A descriptor that fstat rejects is named "?", which makes any comparison with the
        // expected events fail.
        if (::fstat(fd, &open) != 0)
            return "?";
        const std::map<std::string, std::string> places{
            {trashFolder + "/info", "home info"},
            {trashFolder + "/files", "home files"},
            {volumeTrash + "/info", "volume info"},
            {volumeTrash + "/files", "volume files"},
            {home + "/docs", "docs"},
            {volume, "volume"},
        };
        // Matches by inode number alone. The known folders are tried first, then each record in
        // either info folder, so a record's flush is named by its file name, such as
        // "a.txt.trashinfo".
        for (const auto& [path, name] : places)
            if (struct stat st{}; ::stat(path.c_str(), &st) == 0 && st.st_ino == open.st_ino)
                return name;
        for (const std::string& folder : {trashFolder + "/info", volumeTrash + "/info"})
            for (const std::string& record : listing(folder))
                if (struct stat st{};
                    ::stat((folder + "/" + record).c_str(), &st) == 0 && st.st_ino == open.st_ino)
                    return record;
        return "?";
    }
    // Every item is in its place or in "files" of a trash folder beside a record that names its place, never
    // in both.
    void expectEveryItemWhole() const {
        for (const std::string& path : paths) {
            const std::string name(PathText::name(path));
            const bool onVolume = path.starts_with(volume);
            const std::string folder = onVolume ? volumeTrash : trashFolder;
            const bool trashed = exists(folder + "/files/" + name);
            // Exactly one of the original path and the trashed copy must exist; both or neither
            // fails.
            EXPECT_NE(exists(path), trashed) << path;
            if (!trashed)
                continue;
            const std::string record = readWholeFile(folder + "/info/" + name + ".trashinfo");
            EXPECT_THAT(record, MatchesRegex(test::kTrashInfoPattern)) << path;
            // A volume record names the item relative to the volume top, here just "cat.jpg",
            // while a home record holds the absolute path.
            const std::string recorded = onVolume ? name : path;
            // Only the header and Path line are compared exactly; the DeletionDate line is left to
            // the pattern check above.
            EXPECT_EQ(record.substr(0, record.find("\nDeletionDate=")), "[Trash Info]\nPath=" + recorded);
        }
        // The reverse check: no entry in either files folder may lack its record.
        for (const std::string& folder : {trashFolder, volumeTrash})
            for (const std::string& name : listing(folder + "/files"))
                EXPECT_TRUE(exists(folder + "/info/" + name + ".trashinfo")) << name;
    }
};

TEST(FreedesktopTrashBatch, EveryRecordIsFlushedBeforeAnyItemMovesAndEachFolderOnce) {
    BatchFixture f;
    bool recordsComplete = false;
    f.onEvent = [&](const std::string& event) {
        // The first move is the earliest point at which any item leaves its place, so the three
        // records are read there, and each must already end in its final newline.
        if (event == "move a.txt")
            recordsComplete = readWholeFile(f.trashFolder + "/info/a.txt.trashinfo").ends_with("\n") &&
                              readWholeFile(f.trashFolder + "/info/box.trashinfo").ends_with("\n") &&
                              readWholeFile(f.volumeTrash + "/info/cat.jpg.trashinfo").ends_with("\n");
        return 0;
    };
    const std::vector<Trash::Moved> moved = f.moveAll();

    ASSERT_EQ(moved.size(), 3u);
    EXPECT_EQ(moved[0].trashPath, f.trashFolder + "/files/a.txt");
    EXPECT_EQ(moved[1].trashPath, f.volumeTrash + "/files/cat.jpg");
    EXPECT_EQ(moved[2].trashPath, f.trashFolder + "/files/box");
    for (const Trash::Moved& m : moved)
        EXPECT_FALSE(m.failure);
    // The records in any order, as they are flushed together.
    ASSERT_EQ(f.events.size(), 10u);
    // Sorting only the first three events ignores the order in which the records were flushed. The
    // other seven must match in order: two info folders, three moves in batch order, then two
    // files folders.
    std::sort(f.events.begin(), f.events.begin() + 3);
    EXPECT_EQ(f.events, (std::vector<std::string>{"flush a.txt.trashinfo", "flush box.trashinfo",
                                                  "flush cat.jpg.trashinfo", "flush home info",
                                                  "flush volume info", "move a.txt", "move cat.jpg",
                                                  "move box", "flush home files", "flush volume files"}));
    EXPECT_TRUE(recordsComplete);
    f.expectEveryItemWhole();
}

TEST(FreedesktopTrashBatch, AStopAtAnyPointLeavesNoItemInTheTrashWithoutItsRecord) {
    // The process ends before each of the ten flushes and moves of a batch in turn, and after the last.
    for (int stopAt = 1; stopAt <= 11; ++stopAt) {
        SCOPED_TRACE("stopped at event " + std::to_string(stopAt));
        BatchFixture f;
        // Each round runs in a forked child, so that _exit can end the move midway, and the parent
        // then inspects the folders the child left; every round gets a fresh fixture.
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            int seen = 0;
            f.onEvent = [&](const std::string&) {
                if (++seen == stopAt)
                    ::_exit(0);
                return 0;
            };
            (void)f.moveAll();
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        f.expectEveryItemWhole();
        // Until the first rename, nothing has moved.
        if (stopAt <= 6) {
            EXPECT_TRUE(listing(f.trashFolder + "/files").empty());
            EXPECT_TRUE(listing(f.volumeTrash + "/files").empty());
        }
    }
}

TEST(FreedesktopTrashBatch, ARecordThatCannotBeFlushedKeepsOnlyItsItemInPlace) {
    BatchFixture f;
    f.onEvent = [](const std::string& event) {
        // Only the volume record's flush fails; the home records and both info folders flush
        // normally.
        return event == "flush cat.jpg.trashinfo" ? EIO : 0;
    };
    const std::vector<Trash::Moved> moved = f.moveAll();
    EXPECT_EQ(moved[0].trashPath, f.trashFolder + "/files/a.txt");
    EXPECT_EQ(moved[2].trashPath, f.trashFolder + "/files/box");
    EXPECT_EQ(test::errnoOf([&] { std::rethrow_exception(moved[1].failure); }), EIO);
    EXPECT_EQ(readWholeFile(f.volume + "/cat.jpg"), "meow");
    // The record that could not be flushed is removed again, so nothing is left in the volume info
    // folder.
    EXPECT_TRUE(listing(f.volumeTrash + "/info").empty());
    f.expectEveryItemWhole();
}

TEST(FreedesktopTrashBatch, AnInfoFolderThatCannotBeFlushedMovesNoneOfItsItems) {
    BatchFixture f;
    f.onEvent = [](const std::string& event) {
        // Failing the home info flush fails both home items with EIO but not cat.jpg, whose info
        // folder is flushed separately.
        return event == "flush home info" ? EIO : 0;
    };
    const std::vector<Trash::Moved> moved = f.moveAll();
    EXPECT_EQ(test::errnoOf([&] { std::rethrow_exception(moved[0].failure); }), EIO);
    EXPECT_EQ(test::errnoOf([&] { std::rethrow_exception(moved[2].failure); }), EIO);
    EXPECT_EQ(moved[1].trashPath, f.volumeTrash + "/files/cat.jpg");
    EXPECT_TRUE(exists(f.paths[0]));
    EXPECT_TRUE(exists(f.paths[2]));
    EXPECT_TRUE(listing(f.trashFolder + "/info").empty());
    EXPECT_TRUE(listing(f.trashFolder + "/files").empty());
    f.expectEveryItemWhole();
}

TEST(FreedesktopTrashBatch, AnItemReplacedAfterItsRecordWasWrittenIsLeftInPlace) {
    BatchFixture f;
    f.onEvent = [&](const std::string& event) {
        // At the home info flush the records are done but nothing has moved yet; the original
        // a.txt is renamed aside and a new file takes its name, so the move has to notice the
        // swap.
        if (event == "flush home info") {
            EXPECT_EQ(::rename(f.paths[0].c_str(), (f.home + "/docs/aside.txt").c_str()), 0);
            f.dir.makeFile("home/docs/a.txt", "newcomer");
        }
        return 0;
    };
    const std::vector<Trash::Moved> moved = f.moveAll();
    EXPECT_EQ(test::errorText([&] { std::rethrow_exception(moved[0].failure); }),
              "a.txt was replaced while it was being moved to Trash. It was left in place; rescan before "
              "cleanup.");
    EXPECT_EQ(readWholeFile(f.paths[0]), "newcomer");
    // The record for a.txt is withdrawn, leaving only the record for box.
    EXPECT_EQ(listing(f.trashFolder + "/info"), std::vector<std::string>{"box.trashinfo"});
    EXPECT_EQ(moved[2].trashPath, f.trashFolder + "/files/box");
    f.expectEveryItemWhole();
}

TEST(FreedesktopTrashBatch, ANameTakenInTheTrashAfterItWasClaimedGetsTheNextOne) {
    BatchFixture f;
    f.onEvent = [&](const std::string& event) {
        // The check keeps the planted file to a single creation if "move a.txt" is noted again;
        // its contents tell it apart from the moved item.
        if (event == "move a.txt" && !exists(f.trashFolder + "/files/a.txt"))
            f.dir.makeFile("home/.local/share/Trash/files/a.txt", "another client's");
        return 0;
    };
    const std::vector<Trash::Moved> moved = f.moveAll();
    // With the claimed name now taken, the item goes to "a 2.txt" and its record follows, so no
    // "a.txt.trashinfo" remains.
    EXPECT_EQ(moved[0].trashPath, f.trashFolder + "/files/a 2.txt");
    EXPECT_EQ(readWholeFile(f.trashFolder + "/files/a.txt"), "another client's");
    EXPECT_EQ(listing(f.trashFolder + "/info"),
              (std::vector<std::string>{"a 2.txt.trashinfo", "box.trashinfo"}));
    EXPECT_EQ(readWholeFile(f.trashFolder + "/files/a 2.txt"), "a");
}

TEST(FreedesktopTrashBatch, ARestoreFlushesEachFolderOnceBeforeAnyRecordGoes) {
    BatchFixture f;
    const std::vector<Trash::Moved> moved = f.moveAll();
    // The events from the move are cleared, so only the restore's flushes are compared.
    f.events.clear();
    std::vector<std::size_t> recordsAtFlush;
    f.onEvent = [&](const std::string&) {
        // Counts the records in both info folders at each flush; 3 every time shows that no record
        // went before all four flushes.
        recordsAtFlush.push_back(listing(f.trashFolder + "/info").size() +
                                 listing(f.volumeTrash + "/info").size());
        return 0;
    };
    const std::vector<std::exception_ptr> failures = f.restoreAll(moved);

    ASSERT_EQ(failures.size(), 3u);
    for (const std::exception_ptr& failure : failures)
        EXPECT_FALSE(failure);
    EXPECT_EQ(readWholeFile(f.paths[0]), "a");
    EXPECT_EQ(readWholeFile(f.paths[1]), "meow");
    EXPECT_TRUE(exists(f.paths[2]));
    // The folders the items left, then those they entered, each once; every record was still there.
    EXPECT_EQ(f.events, (std::vector<std::string>{"flush home files", "flush volume files", "flush docs",
                                                  "flush volume"}));
    EXPECT_EQ(recordsAtFlush, (std::vector<std::size_t>{3, 3, 3, 3}));
    for (const std::string& folder : {f.trashFolder, f.volumeTrash}) {
        EXPECT_TRUE(listing(folder + "/files").empty()) << folder;
        EXPECT_TRUE(listing(folder + "/info").empty()) << folder;
    }
}

TEST(FreedesktopTrashBatch, AStopAtAnyPointOfARestoreLeavesEveryItemWholeInOnePlace) {
    // The process ends before each of the four flushes of a restored batch in turn, and after the last.
    for (int stopAt = 1; stopAt <= 5; ++stopAt) {
        SCOPED_TRACE("stopped at event " + std::to_string(stopAt));
        BatchFixture f;
        const std::vector<Trash::Moved> moved = f.moveAll();
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            int seen = 0;
            f.onEvent = [&](const std::string&) {
                if (++seen == stopAt)
                    ::_exit(0);
                return 0;
            };
            (void)f.restoreAll(moved);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        f.expectEveryItemWhole();
        // Every item is back in place even at stop 1, so all renames come before the first flush.
        for (const std::string& path : f.paths)
            EXPECT_TRUE(exists(path)) << path;
        // Until the flushes are done, every record stays.
        if (stopAt <= 4) {
            // Two home records (a.txt and box) and one volume record (cat.jpg).
            EXPECT_EQ(listing(f.trashFolder + "/info").size(), 2u);
            EXPECT_EQ(listing(f.volumeTrash + "/info").size(), 1u);
        }
    }
}

TEST(FreedesktopTrashBatch, ARestoreThatCannotBeFlushedIsNotToldAndKeepsItsRecord) {
    BatchFixture f;
    const std::vector<Trash::Moved> moved = f.moveAll();
    f.onEvent = [](const std::string& event) {
        // When the volume files flush fails, cat.jpg is already back in place, yet its restore is
        // reported as EIO and its record stays, while the home items' records go.
        return event == "flush volume files" ? EIO : 0;
    };
    const std::vector<std::exception_ptr> failures = f.restoreAll(moved);
    EXPECT_FALSE(failures[0]);
    EXPECT_FALSE(failures[2]);
    EXPECT_EQ(test::errnoOf([&] { std::rethrow_exception(failures[1]); }), EIO);
    EXPECT_EQ(readWholeFile(f.paths[1]), "meow");
    EXPECT_EQ(listing(f.volumeTrash + "/info"), std::vector<std::string>{"cat.jpg.trashinfo"});
    EXPECT_TRUE(listing(f.trashFolder + "/info").empty());
}

TEST(CleanupServiceBatch, ARestoreOfManyReceiptsMakesOnePolicyAndTellsEachFailure) {
    test::CleanupFixture f;
    constexpr int kEntries = 200;
    for (int i = 0; i < kEntries; ++i)
        f.dir.makeFile("home/docs/file-" + std::to_string(i) + ".txt", "x");
    const ScanResult scan = f.scan("docs");
    std::vector<CleanupEntry> entries;
    for (int i = 0; i < kEntries; ++i)
        entries.emplace_back(*scan.nodes.node(f.home + "/docs/file-" + std::to_string(i) + ".txt"), scan, "r",
                             f.policy);
    const CleanupOutcome outcome = f.service.moveToTrash(entries, true);
    ASSERT_EQ(outcome.receipts.size(), std::size_t(kEntries));
    // One place is taken meanwhile.
    f.dir.makeFile("home/docs/file-7.txt", "newcomer");
    int policies = 0;
    // A new service whose policy factory counts its calls; restoring 200 receipts must call it
    // exactly once.
    const CleanupService service(f.trash, [&] {
        ++policies;
        return f.policy;
    });
    const std::vector<std::exception_ptr> failures = service.restoreAll(outcome.receipts);
    EXPECT_EQ(policies, 1);
    ASSERT_EQ(failures.size(), std::size_t(kEntries));
    for (std::size_t i = 0; i < failures.size(); ++i) {
        // Only the receipt whose original place was refilled, file-7, may fail.
        const bool taken = outcome.receipts[i].originalPath == f.home + "/docs/file-7.txt";
        EXPECT_EQ(failures[i] != nullptr, taken) << outcome.receipts[i].originalPath;
        if (taken) {
            EXPECT_EQ(
                test::errorText([&] { std::rethrow_exception(failures[i]); }),
                "An item already exists at the original location. Restore from your file manager to choose "
                "another destination.");
        }
    }
    EXPECT_EQ(readWholeFile(f.home + "/docs/file-7.txt"), "newcomer");
    // The refused item stays in the trash with its record; every other item left both folders.
    EXPECT_EQ(listing(f.trashFolder + "/files"), std::vector<std::string>{"file-7.txt"});
    EXPECT_EQ(listing(f.trashFolder + "/info"), std::vector<std::string>{"file-7.txt.trashinfo"});
}

TEST(CleanupServiceBatch, TheMoveFlushesEachFolderOncePerBatchOfEntries) {
    test::CleanupFixture f;
    constexpr int kEntries = 260;
    for (int i = 0; i < kEntries; ++i)
        f.dir.makeFile("home/docs/file-" + std::to_string(i) + ".txt", "x");
    const ScanResult scan = f.scan("docs");
    std::vector<CleanupEntry> entries;
    for (int i = 0; i < kEntries; ++i)
        entries.emplace_back(*scan.nodes.node(f.home + "/docs/file-" + std::to_string(i) + ".txt"), scan, "r",
                             f.policy);
    // The records are flushed on several threads at once.
    std::atomic<int> files = 0;
    std::atomic<int> folders = 0;
    // No mount lookups are given; only sync is hooked, to count directory flushes apart from
    // regular-file flushes.
    FreedesktopTrash::Locations where{f.trashFolder, ::getuid(), {}, {}};
    where.sync = [&](int fd) {
        struct stat st {};
        ::fstat(fd, &st);
        // The counters are atomic because records are flushed on several threads.
        ++(S_ISDIR(st.st_mode) ? folders : files);
        return ::fsync(fd) == 0 ? 0 : errno;
    };
    const CleanupService service(std::make_shared<FreedesktopTrash>(where), [&] { return f.policy; });
    int batches = 0;
    CleanupService::Batches heard;
    heard.landed = [&](const CleanupOutcome&) { ++batches; };
    const CleanupOutcome outcome = service.moveToTrash(entries, true, f.policy, heard);
    EXPECT_TRUE(outcome.errors.empty());
    EXPECT_EQ(outcome.receipts.size(), std::size_t(kEntries));
    EXPECT_EQ(listing(f.trashFolder + "/info").size(), std::size_t(kEntries));
    EXPECT_EQ(files, kEntries);
    // At most 128 entries to a batch (fewer when its checks took long, as on a loaded machine), each batch
    // flushing "info" and "files" once.
    EXPECT_GE(batches, 3);
    // Each batch flushes exactly two folders: info and files.
    EXPECT_EQ(folders, 2 * batches);
    EXPECT_LT(batches, kEntries / 2) << "not one flush per entry";
}

} // namespace
} // namespace ambertrove
