#include "cleanup/TrashRecovery.hpp"
#include "base/PathText.hpp"
#include "platform/AtomicFile.hpp"
#include "platform/FreedesktopTrash.hpp"
#include "support/CleanupFixture.hpp"
#include "support/ScopedVariable.hpp"
#include "support/TmpfsMount.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ambertrove {
namespace {

using test::listing;
using test::ScopedVariable;
using test::TrashFixture;

// A queue entry for the item at `path` as it is now, staged `secondsAgo` seconds ago.
CleanupEntry entryFor(const std::string& path, double secondsAgo) {
    CleanupEntry entry;
    entry.node.path = path;
    entry.node.identity = FileIdentity::read(path).first;
    entry.node.allocatedSize = 4096;
    entry.stagedAt = Date{Date::now().sinceReferenceDate - secondsAgo};
    entry.identities[path] = entry.node.identity;
    entry.reason = "Test";
    return entry;
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::trunc) << text;
}

// A record written as the Trash writes one.
std::string record(const std::string& path, const std::string& date) {
    return "[Trash Info]\nPath=" + FreedesktopTrash::percentEncoded(path) + "\nDeletionDate=" + date + "\n";
}

// The record's date as the Trash writes it: local time of `when`, without a zone.
std::string localDate(Date when) {
    const std::time_t seconds = std::time_t(std::floor(when.unixSeconds()));
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// Where a recovered receipt's date lies: the record's own date, or one of the bounds it is kept within.
enum class DatedBy { record, staging, now };

struct RecoveryCase {
    const char* name;
    // Seconds between staging and now: negative when the entry claims to be staged after the move (its
    // clock was ahead).
    double stagedSecondsAgo = 60;
    // The record's date, rewritten; nothing keeps the one the move wrote.
    std::optional<std::string> deletionDate = std::nullopt;
    // The record's date, rewritten to this many seconds before the staging.
    std::optional<double> recordedBeforeStaging = std::nullopt;
    // The entry recorded another item than the one that went (it was changed after staging).
    bool itemChangedAfterStaging = false;
    // A hard link of the item sits in the Trash under a second name with a record for the same place.
    bool secondRecord = false;
    // Something stands at the item's place again (a hard link of the item itself).
    bool itemBackInPlace = false;
    // A receipt for the record is held already.
    bool receiptHeld = false;
    bool recovered = false;
    DatedBy datedBy = DatedBy::record;
};

class RecoversReceipts : public ::testing::TestWithParam<RecoveryCase> {};

TEST_P(RecoversReceipts, FromTheTrashRecords) {
    const RecoveryCase& c = GetParam();
    TrashFixture f;
    const std::string item = f.dir.makeFile("home/docs/report.txt", "quarterly");
    CleanupEntry entry = entryFor(item, c.stagedSecondsAgo);
    if (c.itemChangedAfterStaging) {
        writeText(item, "quarterly, revised");
    }
    const std::optional<std::string> trashed = f.trash->moveToTrash(item);
    ASSERT_TRUE(trashed);
    const std::string info = f.trashFolder + "/info/report.txt.trashinfo";
    if (c.deletionDate)
        writeText(info, record(item, *c.deletionDate));
    if (c.recordedBeforeStaging)
        writeText(info, record(item, localDate(Date{entry.stagedAt.sinceReferenceDate -
                                                    *c.recordedBeforeStaging})));
    if (c.secondRecord) {
        ASSERT_EQ(::link(trashed->c_str(), (f.trashFolder + "/files/report 2.txt").c_str()), 0);
        writeText(f.trashFolder + "/info/report 2.txt.trashinfo", readWholeFile(info));
    }
    if (c.itemBackInPlace) {
        ASSERT_EQ(::link(trashed->c_str(), item.c_str()), 0);
    }
    std::vector<TrashReceipt> held;
    if (c.receiptHeld) {
        TrashReceipt receipt;
        receipt.originalPath = item;
        receipt.trashPath = *trashed;
        receipt.identity = entry.node.identity;
        held.push_back(receipt);
    }
    const auto filesBefore = listing(f.trashFolder + "/files");
    const auto infoBefore = listing(f.trashFolder + "/info");

    const Date before = Date::now();
    const TrashRecovery::Result result = TrashRecovery::recover({entry}, held, *f.trash);
    const Date after = Date::now();

    if (c.recovered) {
        ASSERT_EQ(result.receipts.size(), 1u);
        const TrashReceipt& receipt = result.receipts.front();
        EXPECT_EQ(receipt.originalPath, item);
        EXPECT_EQ(receipt.trashPath, *trashed);
        EXPECT_EQ(receipt.bytes, 4096);
        EXPECT_EQ(receipt.identity, entry.node.identity);
        // Never before the staging nor after now; when the staging claims to be later than now, now.
        EXPECT_GE(receipt.date, std::min(entry.stagedAt, before));
        EXPECT_LE(receipt.date, after);
        switch (c.datedBy) {
        case DatedBy::record:
            EXPECT_GE(receipt.date.unixSeconds(), std::floor(entry.stagedAt.unixSeconds()));
            EXPECT_LE(receipt.date, before);
            break;
        case DatedBy::staging:
            EXPECT_EQ(receipt.date, entry.stagedAt);
            break;
        case DatedBy::now:
            EXPECT_GE(receipt.date, before);
            break;
        }
        EXPECT_EQ(result.recoveredPaths, std::vector<std::string>{item});
    } else {
        EXPECT_TRUE(result.receipts.empty());
        EXPECT_TRUE(result.recoveredPaths.empty());
    }
    // Only receipts are made: the Trash is as it was.
    EXPECT_EQ(listing(f.trashFolder + "/files"), filesBefore);
    EXPECT_EQ(listing(f.trashFolder + "/info"), infoBefore);
}

INSTANTIATE_TEST_SUITE_P(
    TrashRecovery, RecoversReceipts,
    ::testing::Values(RecoveryCase{.name = "UniqueMatch", .recovered = true},
                      RecoveryCase{
                          .name = "MovedInTheSecondItWasStaged", .stagedSecondsAgo = 0, .recovered = true},
                      // The identity proves the item whatever the record's date says; the date only
                      // places the receipt between the staging and now.
                      RecoveryCase{.name = "RecordDatedYearsBeforeStaging",
                                   .deletionDate = "2020-01-01T00:00:00",
                                   .recovered = true,
                                   .datedBy = DatedBy::staging},
                      RecoveryCase{.name = "RecordDatedThreeDaysBeforeStaging",
                                   .recordedBeforeStaging = 3 * 86400,
                                   .recovered = true,
                                   .datedBy = DatedBy::staging},
                      // Staged while the clock was days ahead, moved once it was set right.
                      RecoveryCase{.name = "StagedWhileTheClockWasThreeDaysAhead",
                                   .stagedSecondsAgo = -3 * 86400,
                                   .recovered = true,
                                   .datedBy = DatedBy::now},
                      RecoveryCase{.name = "StagedAfterTheMove",
                                   .stagedSecondsAgo = -27 * 3600,
                                   .recovered = true,
                                   .datedBy = DatedBy::now},
                      RecoveryCase{.name = "NoReadableDate", .deletionDate = "yesterday"},
                      RecoveryCase{.name = "IdentityDiffers", .itemChangedAfterStaging = true},
                      RecoveryCase{.name = "TwoCandidates", .secondRecord = true},
                      RecoveryCase{.name = "ItemStillInPlace", .itemBackInPlace = true},
                      RecoveryCase{.name = "ReceiptAlreadyHeld", .receiptHeld = true}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(TrashRecovery, RecoversOnlyTheGoneEntriesOfAQueueAndFoldersToo) {
    TrashFixture f;
    const std::string kept = f.dir.makeFile("home/a/kept.txt", "kept");
    const std::string file = f.dir.makeFile("home/a/moved.txt", "moved");
    const std::string folder = f.dir.makeDir("home/b/box");
    f.dir.makeFile("home/b/box/inside.txt", "inside");
    const std::string never = f.dir / "home/c/never-trashed.txt";
    std::vector<CleanupEntry> queue{entryFor(kept, 30), entryFor(file, 30), entryFor(folder, 30)};
    CleanupEntry unknown;
    unknown.node.path = never;
    unknown.stagedAt = Date{Date::now().sinceReferenceDate - 30};
    queue.push_back(unknown);
    ASSERT_TRUE(f.trash->moveToTrash(file));
    ASSERT_TRUE(f.trash->moveToTrash(folder));
    // A record of another place stays out of it.
    const std::string other = f.dir.makeFile("home/a/other.txt", "other");
    ASSERT_TRUE(f.trash->moveToTrash(other));

    const TrashRecovery::Result result = TrashRecovery::recover(queue, {}, *f.trash);

    std::vector<std::string> recovered = result.recoveredPaths;
    std::sort(recovered.begin(), recovered.end());
    EXPECT_EQ(recovered, (std::vector<std::string>{file, folder}));
    ASSERT_EQ(result.receipts.size(), 2u);
    for (const TrashReceipt& receipt : result.receipts)
        EXPECT_EQ(receipt.trashPath,
                  f.trashFolder + "/files/" + std::string(PathText::name(receipt.originalPath)));
}

TEST(TrashRecovery, ReadsTheTrashAtTheTopOfAnotherFileSystem) {
    TrashFixture f;
    const std::string volume = f.dir.makeDir("volume");
    FreedesktopTrash::Locations where{f.trashFolder, ::getuid(), {}, {}};
    where.topDirectory = [volume](const std::string&) {
        return volume;
    };
    where.isOnHomeFileSystem = [](const std::string&) {
        return false;
    };
    const FreedesktopTrash trash(where);
    const std::string item = f.dir.makeFile("volume/photos/p.jpg", "jpeg");
    const CleanupEntry entry = entryFor(item, 30);
    const std::optional<std::string> trashed = trash.moveToTrash(item);
    ASSERT_TRUE(trashed);
    ASSERT_EQ(*trashed, volume + "/.Trash-" + std::to_string(::getuid()) + "/files/p.jpg");

    const TrashRecovery::Result result = TrashRecovery::recover({entry}, {}, trash);

    ASSERT_EQ(result.receipts.size(), 1u);
    EXPECT_EQ(result.receipts.front().trashPath, *trashed);
    EXPECT_EQ(result.receipts.front().originalPath, item);
}

TEST(TrashRecovery, ReadsOnlyWholeRecordsOfTheWantedPlacesWithTheirItems) {
    TrashFixture f;
    const std::string item = f.dir.makeFile("home/docs/a.txt", "a");
    const std::string gone = f.dir / "home/docs/gone.txt";
    const std::string fifo = f.dir / "home/docs/fifo.txt";
    ASSERT_TRUE(f.trash->moveToTrash(item));
    // A record whose item was removed from the Trash since, one that is a named pipe, one of another
    // place, and a stray file that is no record.
    writeText(f.trashFolder + "/info/gone.txt.trashinfo", record(gone, "2030-01-01T00:00:00"));
    ASSERT_EQ(::mkfifo((f.trashFolder + "/info/fifo.txt.trashinfo").c_str(), 0600), 0);
    f.dir.makeFile("home/.local/share/Trash/files/fifo.txt", "x");
    f.dir.makeFile("home/.local/share/Trash/files/other.txt", "x");
    writeText(f.trashFolder + "/info/other.txt.trashinfo",
              record(f.dir / "home/else/other.txt", "2030-01-01T00:00:00"));
    writeText(f.trashFolder + "/info/notes", record(item, "2030-01-01T00:00:00"));

    const std::vector<FreedesktopTrash::Record> records = f.trash->recordsOf({item, gone, fifo});

    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].originalPath, item);
    EXPECT_EQ(records[0].trashPath, f.trashFolder + "/files/a.txt");
    EXPECT_LE(records[0].deletedAt, std::int64_t(Date::now().unixSeconds()));
    EXPECT_GT(records[0].deletedAt, std::int64_t(Date::now().unixSeconds()) - 60);
    EXPECT_EQ(records[0].status.size, 1);
}

TEST(TrashRecovery, MatchingPairsEachEntryWithItsOwnRecordOnly) {
    // Many entries of one folder: each finds its own record by its place.
    std::vector<CleanupEntry> entries(200);
    std::vector<TrashRecovery::Candidate> candidates;
    std::vector<const CleanupEntry*> gone;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        CleanupEntry& e = entries[i];
        e.node.path = "/home/u/f" + std::to_string(i);
        e.node.identity.inode = 1000 + i;
        e.node.identity.mode = S_IFREG | 0644;
        e.stagedAt = Date{100};
        gone.push_back(&e);
        TrashRecovery::Candidate c;
        c.originalPath = e.node.path;
        c.trashPath = "/home/u/.local/share/Trash/files/f" + std::to_string(i);
        c.deletedAt = Date{200};
        c.identity = e.node.identity;
        // Every tenth record holds another item.
        if (i % 10 == 0)
            c.identity.inode += 1;
        candidates.push_back(c);
    }
    std::reverse(candidates.begin(), candidates.end());
    const TrashRecovery::Result result = TrashRecovery::match(gone, candidates, {});
    ASSERT_EQ(result.receipts.size(), 180u);
    for (const TrashReceipt& receipt : result.receipts)
        EXPECT_EQ(PathText::name(receipt.trashPath), PathText::name(receipt.originalPath));
}

// ---- local time without a zone ----------------------------------------------------------------------

// The receipt's date lies between the staging and now, whatever the record's clock said.
void expectDatedBetweenStagingAndNow(const TrashReceipt& receipt, const CleanupEntry& entry) {
    EXPECT_GE(receipt.date.unixSeconds(), std::floor(entry.stagedAt.unixSeconds()));
    EXPECT_LE(receipt.date.unixSeconds(), Date::now().unixSeconds());
}

TEST(TrashRecovery, AnItemMovedAfterTheClocksWentBackIsMatched) {
    // Staged at 01:50 daylight time; moved 40 minutes later, at 01:10 standard time, which reads back as
    // the earlier 01:10 of daylight time.
    const ScopedVariable zone("TZ", "EST5EDT,M3.2.0,M11.1.0", ::tzset);
    TrashFixture f;
    const std::string item = f.dir.makeFile("home/docs/report.txt", "quarterly");
    CleanupEntry entry = entryFor(item, 0);
    entry.stagedAt = Date::fromUnixSeconds(1'699'163'400); // 2023-11-05 05:50 UTC
    ASSERT_TRUE(f.trash->moveToTrash(item));
    writeText(f.trashFolder + "/info/report.txt.trashinfo", record(item, "2023-11-05T01:10:00"));

    const TrashRecovery::Result result = TrashRecovery::recover({entry}, {}, *f.trash);

    ASSERT_EQ(result.receipts.size(), 1u);
    EXPECT_EQ(result.recoveredPaths, std::vector<std::string>{item});
    expectDatedBetweenStagingAndNow(result.receipts.front(), entry);
}

TEST(TrashRecovery, AnItemMovedInOneZoneIsMatchedInAnother) {
    // The widest gap there is, both ways: a record written at UTC-12 reads 26 hours early at UTC+14, and
    // one written at UTC+14 reads 26 hours late (in the future) at UTC-12.
    const std::vector<std::pair<std::string, std::string>> zones{{"<-12>12", "<+14>-14"},
                                                                 {"<+14>-14", "<-12>12"}};
    for (const auto& [movedIn, recoveredIn] : zones) {
        SCOPED_TRACE(movedIn + " to " + recoveredIn);
        TrashFixture f;
        const std::string item = f.dir.makeFile("home/docs/report.txt", "quarterly");
        const CleanupEntry entry = entryFor(item, 1);
        {
            const ScopedVariable zone("TZ", movedIn, ::tzset);
            ASSERT_TRUE(f.trash->moveToTrash(item));
        }
        const ScopedVariable zone("TZ", recoveredIn, ::tzset);

        const TrashRecovery::Result result = TrashRecovery::recover({entry}, {}, *f.trash);

        ASSERT_EQ(result.receipts.size(), 1u);
        EXPECT_EQ(result.receipts.front().originalPath, item);
        expectDatedBetweenStagingAndNow(result.receipts.front(), entry);
    }
}

// ---- which records are read -------------------------------------------------------------------------

// A Trash over the fixture's home trash that tells the names of the records it reads.
struct CountingTrash {
    explicit CountingTrash(const TrashFixture& f) {
        FreedesktopTrash::Locations where{f.trashFolder, ::getuid(), {}, {}};
        where.readingRecord = [read = read](const std::string& name) {
            read->push_back(name);
        };
        trash = std::make_unique<FreedesktopTrash>(std::move(where));
    }
    std::shared_ptr<std::vector<std::string>> read = std::make_shared<std::vector<std::string>>();
    std::unique_ptr<FreedesktopTrash> trash;
};

TEST(TrashRecovery, ReadsNoneOfAHundredThousandUnrelatedRecords) {
    TrashFixture f;
    const std::string item = f.dir.makeFile("home/docs/report.txt", "quarterly");
    const CleanupEntry entry = entryFor(item, 30);
    ASSERT_TRUE(f.trash->moveToTrash(item));
    // Records of other places, each naming the item's place all the same: only their names keep them out.
    const std::string text = record(item, "2030-01-01T00:00:00");
    for (int i = 0; i < 100'000; ++i)
        writeText(f.trashFolder + "/info/unrelated-" + std::to_string(i) + ".txt.trashinfo", text);
    CountingTrash counting(f);

    const TrashRecovery::Result result = TrashRecovery::recover({entry}, {}, *counting.trash);

    ASSERT_EQ(result.receipts.size(), 1u);
    EXPECT_EQ(result.receipts.front().trashPath, f.trashFolder + "/files/report.txt");
    EXPECT_EQ(*counting.read, std::vector<std::string>{"report.txt.trashinfo"});
}

struct NameCase {
    // The item's own name, and the name a Trash gave it.
    std::string original;
    std::string trashed;
    bool read = true;
};

TEST(TrashRecovery, ReadsTheRecordsOfTheNamesATrashGivesAnItem) {
    const std::string longName = std::string(240, 'n') + ".txt";
    const std::vector<NameCase> cases{
        {"report.txt", "report.txt"},
        // This program's own, and with the number at the first dot, in brackets, or after the name.
        {"report.txt", "report 2.txt"},
        {"archive.tar.gz", "archive.tar 2.gz"},
        {"notes", "notes 12"},
        {".profile", ".profile 2"},
        {"archive.tar.gz", "archive.2.tar.gz"},
        {"notes", "notes.2"},
        {".profile", ".2.profile"},
        {"report.txt", "report (1).txt"},
        {"archive.tar.gz", "archive (3).tar.gz"},
        {"report.txt", "report 1.txt"},
        {"report.txt", "report.txt_7"},
        {"report.txt", "report.txt-0001"},
        {"report.txt", "report.txt-123456789"},
        // A number the original holds, counted up.
        {"photo (1).jpg", "photo (2).jpg"},
        {"photo(1).jpg", "photo(4).jpg"},
        {"scan 5.png", "scan 6.png"},
        // A long name cut short to fit.
        {longName, FreedesktopTrash::trashName(longName, 3)},
        {longName, longName.substr(0, 230) + "_1"},
        // Names no Trash gives this item.
        {"report.txt", "reporter.txt", false},
        {"report.txt", "my report.txt", false},
        {"report.txt", "report-final.txt", false},
        {"report.txt", "report.txt.bak", false},
        {"report.txt", "report (draft).txt", false},
        {"report.txt", "report 2.text", false},
        {"report.txt", "2 report.txt", false},
        {"report.txt", "report2.txt", false},
        {"IMG_0001.jpg", "IMG_0002.jpg", false},
        {"scan 5.png", "scan 6 2.png", false},
        {"photo (1).jpg", "photo (2) (1).jpg", false},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.trashed);
        TrashFixture f;
        const std::string item = f.dir.makeFile("home/docs/" + c.original, "content");
        const CleanupEntry entry = entryFor(item, 30);
        const std::string moved = *f.trash->moveToTrash(item);
        const std::string movedName(PathText::name(moved));
        // Moved under the name the case gives, as another Trash would have named it.
        ASSERT_EQ(::rename(moved.c_str(), (f.trashFolder + "/files/" + c.trashed).c_str()), 0);
        ASSERT_EQ(::rename((f.trashFolder + "/info/" + movedName + ".trashinfo").c_str(),
                           (f.trashFolder + "/info/" + c.trashed + ".trashinfo").c_str()),
                  0);
        CountingTrash counting(f);

        const TrashRecovery::Result result = TrashRecovery::recover({entry}, {}, *counting.trash);

        if (c.read) {
            EXPECT_EQ(*counting.read, std::vector<std::string>{c.trashed + ".trashinfo"});
            ASSERT_EQ(result.receipts.size(), 1u);
            EXPECT_EQ(result.receipts.front().trashPath, f.trashFolder + "/files/" + c.trashed);
        } else {
            EXPECT_TRUE(counting.read->empty());
            EXPECT_TRUE(result.receipts.empty());
        }
    }
}

TEST(TrashRecovery, ARecordThatDoesNotReadGivesNoReceipt) {
    const std::vector<std::string> refused{
        "[Trash Info]\nPath=@\nPath=/elsewhere\nDeletionDate=2030-01-01T00:00:00\n",
        "[Trash Info]\nPath=@\nDeletionDate=2030-01-01T00:00:00\n[Trash Info]\n",
        "[Trash Info]\nPath=@\nDeletionDate=2030-01-01T00:00:00\nDeletionDate=2030-01-02T00:00:00\n",
        "[Trash Info]\r\nPath=@\r\nDeletionDate=2030-01-01T00:00:00\r\n",
        "Path=@\nDeletionDate=2030-01-01T00:00:00\n",
        "[Trash Info]\nPath=@\nDeletionDate=2030-02-31T00:00:00\n",
    };
    for (std::string text : refused) {
        SCOPED_TRACE(text);
        TrashFixture f;
        const std::string item = f.dir.makeFile("home/docs/report.txt", "quarterly");
        const CleanupEntry entry = entryFor(item, 30);
        ASSERT_TRUE(f.trash->moveToTrash(item));
        text.replace(text.find('@'), 1, FreedesktopTrash::percentEncoded(item));
        writeText(f.trashFolder + "/info/report.txt.trashinfo", text);

        EXPECT_TRUE(TrashRecovery::recover({entry}, {}, *f.trash).receipts.empty());
    }
}

// ---- a place that holds another item, and items in no Trash ------------------------------------------

// What stands at the item's place when the start looks.
enum class MadeAgain { file, folder, link };

class PlaceMadeAgain : public ::testing::TestWithParam<MadeAgain> {};

// A cache or a log that its program writes again at once: the item went to the Trash, and its place holds
// another item by the time anyone looks.
TEST_P(PlaceMadeAgain, TheItemInTheTrashIsStillRecovered) {
    TrashFixture f;
    const std::string item = f.dir.makeFile("home/.cache/app/index.db", "index");
    const CleanupEntry entry = entryFor(item, 30);
    const std::optional<std::string> trashed = f.trash->moveToTrash(item);
    ASSERT_TRUE(trashed);
    switch (GetParam()) {
    case MadeAgain::file:
        f.dir.makeFile("home/.cache/app/index.db", "index");
        break;
    case MadeAgain::folder:
        f.dir.makeDir("home/.cache/app/index.db");
        break;
    case MadeAgain::link:
        f.dir.makeSymlink("home/.cache/app/index.db", "elsewhere");
        break;
    }

    const TrashRecovery::Result result = TrashRecovery::recover({entry}, {}, *f.trash);

    ASSERT_EQ(result.receipts.size(), 1u);
    EXPECT_EQ(result.receipts.front().trashPath, *trashed);
    EXPECT_EQ(result.recoveredPaths, std::vector<std::string>{item});
    EXPECT_TRUE(result.lost.empty());
    // What stands in the place now is left as it is.
    EXPECT_EQ(TrashRecovery::placeOf(entry), TrashRecovery::Place::otherOrNothing);
    EXPECT_EQ(readWholeFile(*trashed), "index");
}

INSTANTIATE_TEST_SUITE_P(TrashRecovery, PlaceMadeAgain,
                         ::testing::Values(MadeAgain::file, MadeAgain::folder, MadeAgain::link),
                         [](const auto& row) {
                             return std::string(row.param == MadeAgain::file     ? "File"
                                                : row.param == MadeAgain::folder ? "Folder"
                                                                                 : "Link");
                         });

// Sets the modification time of `path` to `seconds` since 1970.
void setModified(const std::string& path, std::int64_t seconds) {
    const timespec times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

struct PlaceCase {
    const char* name;
    // Done to the staged file before its place is read.
    void (*change)(const std::string& path);
    TrashRecovery::Place place;
};

class PlaceOfAnEntry : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceOfAnEntry, IsTheStagedItemOnlyWhenNothingOfItChanged) {
    const PlaceCase& c = GetParam();
    test::TempDir dir;
    const std::string item = dir.makeFile("cache/entry", "staged");
    ASSERT_NO_FATAL_FAILURE(setModified(item, 1'600'000'000));
    const CleanupEntry entry = entryFor(item, 60);
    if (c.change)
        c.change(item);

    EXPECT_EQ(TrashRecovery::placeOf(entry), c.place);
    EXPECT_EQ(TrashRecovery::standsInPlace(entry), c.place == TrashRecovery::Place::stagedItem);
}

INSTANTIATE_TEST_SUITE_P(
    TrashRecovery, PlaceOfAnEntry,
    ::testing::Values(
        PlaceCase{"Untouched", nullptr, TrashRecovery::Place::stagedItem},
        PlaceCase{"AHardLinkPutBack",
                  [](const std::string& path) {
                      ASSERT_EQ(::link(path.c_str(), (path + ".link").c_str()), 0);
                      ASSERT_EQ(::unlink(path.c_str()), 0);
                      ASSERT_EQ(::rename((path + ".link").c_str(), path.c_str()), 0);
                  },
                  TrashRecovery::Place::stagedItem},
        // The same inode with other contents, as a file deleted and made again under its freed number
        // reads.
        PlaceCase{"RewrittenInPlace", [](const std::string& path) { writeText(path, "made again"); },
                  TrashRecovery::Place::otherOrNothing},
        PlaceCase{"SameSizeAnotherTime",
                  [](const std::string& path) { ASSERT_NO_FATAL_FAILURE(setModified(path, 1'600'000'001)); },
                  TrashRecovery::Place::otherOrNothing},
        PlaceCase{"Gone", [](const std::string& path) { ASSERT_EQ(::unlink(path.c_str()), 0); },
                  TrashRecovery::Place::otherOrNothing},
        PlaceCase{"ItsFolderNowAFile",
                  [](const std::string& path) {
                      const std::string folder = path.substr(0, path.rfind('/'));
                      test::removeTree(folder);
                      writeText(folder, "a file");
                  },
                  TrashRecovery::Place::otherOrNothing}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(TrashRecovery, AnEntryWhosePlaceCannotBeReadIsNeitherInPlaceNorLost) {
    TrashFixture f;
    // A name longer than any file system allows: its status never reads.
    const std::string item = f.dir.makeDir("home/docs") + "/" + std::string(300, 'n');
    CleanupEntry entry;
    entry.node.path = item;
    entry.node.identity = FileIdentity::read(f.home).first;
    entry.stagedAt = Date{Date::now().sinceReferenceDate - 30};

    EXPECT_EQ(TrashRecovery::placeOf(entry), TrashRecovery::Place::unknown);
    const TrashRecovery::Result result = TrashRecovery::recover({entry}, {}, *f.trash);
    EXPECT_TRUE(result.receipts.empty());
    EXPECT_TRUE(result.lost.empty());
}

// Files made again at once (a cache rebuilt), some deleted first, which frees their inode numbers for the
// next files made, some written over in place, which keeps them: with the same size, none of them is the
// staged item any more.
TEST(TrashRecovery, NoneOfTwentyThousandFilesMadeAgainStandsInPlace) {
    constexpr int kFiles = 20'000;
    test::TempDir dir;
    const std::string folder = dir.makeDir("cache");
    std::vector<CleanupEntry> entries;
    entries.reserve(kFiles);
    for (int i = 0; i < kFiles; ++i) {
        const std::string path = folder + "/f" + std::to_string(i);
        writeText(path, "cached");
        ASSERT_NO_FATAL_FAILURE(setModified(path, 1'600'000'000));
        entries.push_back(entryFor(path, 60));
    }
    ASSERT_EQ(std::count_if(entries.begin(), entries.end(), TrashRecovery::standsInPlace), kFiles);
    for (int i = 0; i < kFiles; i += 2)
        ASSERT_EQ(::unlink(entries[std::size_t(i)].node.path.c_str()), 0);
    std::size_t sameInode = 0;
    for (const CleanupEntry& entry : entries) {
        // Written over from its start, or made: either way the same bytes.
        const int fd = ::open(entry.node.path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << entry.node.path;
        ASSERT_EQ(::write(fd, "cached", 6), 6);
        ::close(fd);
        sameInode += FileIdentity::read(entry.node.path).first.inode == entry.node.identity.inode ? 1 : 0;
    }
    ASSERT_GE(sameInode, std::size_t(kFiles / 2));
    RecordProperty("sameInode", std::to_string(sameInode));

    EXPECT_EQ(std::count_if(entries.begin(), entries.end(), TrashRecovery::standsInPlace), 0);
}

struct LostCase {
    const char* name;
    // Done once the item went to the Trash (or, without `trashed`, once it was moved out of the home: a
    // file deleted would free its inode number for the next file made).
    void (*after)(TrashFixture& f, const std::string& item, const std::string& trashed);
    bool trashed = true;
    bool lost = false;
    bool recovered = false;
    // The entry says its item was on another file system than the one at its place now.
    bool onAnotherDrive = false;
};

class ItemsInNoTrash : public ::testing::TestWithParam<LostCase> {};

TEST_P(ItemsInNoTrash, AreToldOnlyWhenEveryTrashThatCouldHoldThemWasRead) {
    const LostCase& c = GetParam();
    TrashFixture f;
    const std::string item = f.dir.makeFile("home/docs/report.txt", "quarterly");
    CleanupEntry entry = entryFor(item, 30);
    if (c.onAnotherDrive)
        entry.node.identity.device += 1;
    std::string trashed;
    if (c.trashed) {
        trashed = f.trash->moveToTrash(item).value_or("");
        ASSERT_FALSE(trashed.empty());
    } else {
        ASSERT_EQ(::rename(item.c_str(), (f.dir / "moved away").c_str()), 0);
    }
    if (c.after) {
        ASSERT_NO_FATAL_FAILURE(c.after(f, item, trashed));
    }

    const TrashRecovery::Result result = TrashRecovery::recover({entry}, {}, *f.trash);

    EXPECT_EQ(result.lost, c.lost ? std::vector<std::size_t>{0} : std::vector<std::size_t>{});
    EXPECT_EQ(result.receipts.size(), c.recovered ? 1u : 0u);
}

const std::string kRecord = "/info/report.txt.trashinfo";

INSTANTIATE_TEST_SUITE_P(
    TrashRecovery, ItemsInNoTrash,
    ::testing::Values(
        LostCase{.name = "InTheTrash", .after = nullptr, .recovered = true},
        LostCase{.name = "TrashEmptiedSince",
                 .after =
                     [](TrashFixture& f, const std::string&, const std::string& trashed) {
                         ASSERT_EQ(::unlink(trashed.c_str()), 0);
                         ASSERT_EQ(::unlink((f.trashFolder + kRecord).c_str()), 0);
                     },
                 .lost = true},
        LostCase{.name = "TrashEmptiedAndThePlaceMadeAgain",
                 .after =
                     [](TrashFixture& f, const std::string& item, const std::string&) {
                         test::removeTree(f.trashFolder);
                         writeText(item, "made again");
                     },
                 .lost = true},
        LostCase{.name = "GoneWhereNoTrashWasEverMade", .after = nullptr, .trashed = false, .lost = true},
        LostCase{.name = "GoneWithAnotherItemOfItsPlaceInTheTrash",
                 .after =
                     [](TrashFixture& f, const std::string& item, const std::string&) {
                         writeText(item, "an older report");
                         ASSERT_TRUE(f.trash->moveToTrash(item));
                     },
                 .trashed = false,
                 .lost = true},
        LostCase{.name = "ARecordWhoseItemIsGone",
                 .after = [](TrashFixture&, const std::string&,
                             const std::string& trashed) { ASSERT_EQ(::unlink(trashed.c_str()), 0); },
                 .lost = true},
        // Still in the Trash, though nothing receipts it.
        LostCase{.name = "ChangedInTheTrash",
                 .after =
                     [](TrashFixture&, const std::string&, const std::string& trashed) {
                         writeText(trashed, "quarterly, edited");
                     }},
        LostCase{.name = "ItsRecordRemoved",
                 .after =
                     [](TrashFixture& f, const std::string&, const std::string&) {
                         ASSERT_EQ(::unlink((f.trashFolder + kRecord).c_str()), 0);
                     }},
        LostCase{.name = "RenamedInTheTrashWithoutARecord",
                 .after =
                     [](TrashFixture& f, const std::string&, const std::string& trashed) {
                         ASSERT_EQ(::rename(trashed.c_str(), (f.trashFolder + "/files/kept").c_str()), 0);
                         ASSERT_EQ(::unlink((f.trashFolder + kRecord).c_str()), 0);
                     }},
        // The Trash cannot be read whole: its item may lie there unseen.
        LostCase{
            .name = "ARecordThatDoesNotRead",
            .after =
                [](TrashFixture& f, const std::string&, const std::string& trashed) {
                    writeText(f.trashFolder + kRecord, "[Trash Info]\nPath=\n");
                    ASSERT_EQ(::unlink(trashed.c_str()), 0);
                }},
        LostCase{
            .name = "ATrashOthersMayWriteTo",
            .after =
                [](TrashFixture& f, const std::string&, const std::string& trashed) {
                    ASSERT_EQ(::unlink(trashed.c_str()), 0);
                    ASSERT_EQ(::unlink((f.trashFolder + kRecord).c_str()), 0);
                    ASSERT_EQ(::chmod(f.trashFolder.c_str(), 0777), 0);
                }},
        LostCase{
            .name = "RecordsInALinkedFolder",
            .after =
                [](TrashFixture& f, const std::string&, const std::string& trashed) {
                    ASSERT_EQ(::unlink(trashed.c_str()), 0);
                    ASSERT_EQ(::rename((f.trashFolder + "/info").c_str(), (f.dir / "info").c_str()), 0);
                    ASSERT_EQ(::symlink((f.dir / "info").c_str(), (f.trashFolder + "/info").c_str()), 0);
                }},
        // Its drive is not mounted: the Trash there is out of reach.
        LostCase{
            .name = "OnADriveNotMounted",
            .after =
                [](TrashFixture& f, const std::string&, const std::string& trashed) {
                    ASSERT_EQ(::unlink(trashed.c_str()), 0);
                    ASSERT_EQ(::unlink((f.trashFolder + kRecord).c_str()), 0);
                },
            .onAnotherDrive = true}),
    [](const auto& row) { return std::string(row.param.name); });

const std::string kDiskA = "uuid:4A1B-22CD";
const std::string kDiskB = "uuid:9F30-07E1";

// A drive that is not the home's, with a Trash of its own at its top folder (or, `home`, the home's own
// drive), known by the identity `volumeNow` holds.
struct VolumeFixture : TrashFixture {
    explicit VolumeFixture(bool onHomeDrive = false) {
        FreedesktopTrash::Locations where{trashFolder, ::getuid(), {}, {}};
        where.topDirectory = [volume = volume](const std::string&) {
            return volume;
        };
        where.isOnHomeFileSystem = [onHomeDrive](const std::string&) {
            return onHomeDrive;
        };
        where.volumeIdentity = [now = volumeNow](const std::string&, std::int32_t) {
            return *now;
        };
        volumeTrash = std::make_unique<FreedesktopTrash>(where);
    }
    // An entry for the item at `path` as staging records it on this drive.
    [[nodiscard]] CleanupEntry staged(const std::string& path) const {
        CleanupEntry entry = entryFor(path, 30);
        entry.volume = *volumeNow;
        return entry;
    }
    std::shared_ptr<std::optional<std::string>> volumeNow =
        std::make_shared<std::optional<std::string>>(kDiskA);
    std::string volume = dir.makeDir("volume");
    std::string uid = std::to_string(::getuid());
    std::string volumeTrashFolder = volume + "/.Trash-" + uid;
    std::unique_ptr<FreedesktopTrash> volumeTrash;
};

TEST(TrashRecovery, AnItemOfAnotherDriveIsLostOnlyWhenEveryTrashThereWasRead) {
    const std::vector<std::pair<std::string, bool>> cases{
        // A drive without a Trash folder cannot be told from another drive put in its place.
        {"no Trash on the drive", false},
        {"its own Trash emptied", true},
        {"its own Trash open to others", false},
        {"the shared Trash holding a folder others may write to", false},
    };
    for (const auto& [name, lost] : cases) {
        SCOPED_TRACE(name);
        VolumeFixture f;
        const std::string item = f.dir.makeFile("volume/photos/p.jpg", "jpeg");
        const CleanupEntry entry = f.staged(item);
        if (name == "no Trash on the drive") {
            ASSERT_EQ(::unlink(item.c_str()), 0);
        } else {
            ASSERT_TRUE(f.volumeTrash->moveToTrash(item));
            test::removeTree(f.volume + "/.Trash-" + f.uid + "/files/p.jpg");
            ASSERT_EQ(::unlink((f.volume + "/.Trash-" + f.uid + "/info/p.jpg.trashinfo").c_str()), 0);
        }
        if (name == "its own Trash open to others") {
            ASSERT_EQ(::chmod((f.volume + "/.Trash-" + f.uid).c_str(), 0777), 0);
        }
        if (name == "the shared Trash holding a folder others may write to") {
            const std::string shared = f.dir.makeDir("volume/.Trash");
            ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
            const std::string own = f.dir.makeDir("volume/.Trash/" + f.uid);
            ASSERT_EQ(::chmod(own.c_str(), 0777), 0);
        }

        const TrashRecovery::Result result = TrashRecovery::recover({entry}, {}, *f.volumeTrash);

        EXPECT_TRUE(result.receipts.empty());
        EXPECT_EQ(result.lost, lost ? std::vector<std::size_t>{0} : std::vector<std::size_t>{});
    }
}

// ---- the drive an item was staged on ------------------------------------------------------------------

struct VolumeCase {
    const char* name;
    // The item's drive is the home's, its Trash the home trash; else a drive with a Trash at its top.
    bool home = false;
    // The identity the entry recorded; nothing for an entry of an older list.
    std::optional<std::string> recorded = kDiskA;
    // The item went to the Trash; otherwise it was deleted.
    bool trashed = true;
    // It was emptied from the Trash since.
    bool emptied = false;
    // Another drive is at the item's place when the start looks, with the same device number: the
    // item's drive is put back after.
    bool anotherDrive = false;
    // The identity of the drive there then.
    std::optional<std::string> now = kDiskA;
    // The drive there shows a Trash folder of the user's: the other drive's own, which holds an item of
    // the same name with a record of the same place.
    bool trashFolderThere = true;
    bool recovered = false;
    bool lost = false;
};

class VolumeOfAnEntry : public ::testing::TestWithParam<VolumeCase> {};

TEST_P(VolumeOfAnEntry, LetsTheEntryGoOnlyWhenItsOwnDrivesTrashWasReadWhole) {
    const VolumeCase& c = GetParam();
    VolumeFixture f(c.home);
    const std::string item =
        c.home ? f.dir.makeFile("home/docs/p.jpg", "jpeg") : f.dir.makeFile("volume/photos/p.jpg", "jpeg");
    const std::string trashFolder = c.home ? f.trashFolder : f.volumeTrashFolder;
    CleanupEntry entry = entryFor(item, 30);
    entry.volume = c.recorded;
    std::string trashed;
    if (c.trashed) {
        trashed = f.volumeTrash->moveToTrash(item).value_or("");
        ASSERT_EQ(trashed, trashFolder + "/files/p.jpg");
    } else {
        ASSERT_EQ(::unlink(item.c_str()), 0);
    }
    if (c.emptied) {
        ASSERT_EQ(::unlink(trashed.c_str()), 0);
        ASSERT_EQ(::unlink((trashFolder + "/info/p.jpg.trashinfo").c_str()), 0);
    }
    // The drive's Trash goes with it; the other drive shows its own.
    const std::string aside = f.dir / "the drive away";
    const bool hadTrash = test::exists(trashFolder);
    if (hadTrash && (c.anotherDrive || !c.trashFolderThere)) {
        ASSERT_EQ(::rename(trashFolder.c_str(), aside.c_str()), 0);
    }
    if (c.anotherDrive && c.trashFolderThere) {
        for (const std::string& folder : {trashFolder, trashFolder + "/files", trashFolder + "/info"})
            ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        writeText(trashFolder + "/files/p.jpg", "another drive's jpeg");
        writeText(trashFolder + "/info/p.jpg.trashinfo", record(item, "2030-01-01T00:00:00"));
    }
    *f.volumeNow = c.now;

    const TrashRecovery::Result result = TrashRecovery::recover({entry}, {}, *f.volumeTrash);

    EXPECT_EQ(result.receipts.size(), c.recovered ? 1u : 0u);
    EXPECT_EQ(result.lost, c.lost ? std::vector<std::size_t>{0} : std::vector<std::size_t>{});
    if (!c.anotherDrive)
        return;
    // The item's own drive back at its place: its item is found where it went.
    test::removeTree(trashFolder);
    if (hadTrash) {
        ASSERT_EQ(::rename(aside.c_str(), trashFolder.c_str()), 0);
    }
    *f.volumeNow = kDiskA;
    const TrashRecovery::Result back = TrashRecovery::recover({entry}, {}, *f.volumeTrash);
    const bool inTheTrash = c.trashed && !c.emptied;
    ASSERT_EQ(back.receipts.size(), inTheTrash ? 1u : 0u);
    if (inTheTrash) {
        EXPECT_EQ(back.receipts.front().trashPath, trashed);
    }
}

INSTANTIATE_TEST_SUITE_P(
    TrashRecovery, VolumeOfAnEntry,
    ::testing::Values(
        VolumeCase{.name = "ItsDriveHoldingTheItem", .recovered = true},
        VolumeCase{.name = "ItsDriveWhoseTrashWasEmptied", .emptied = true, .lost = true},
        VolumeCase{.name = "AnotherDriveWithTheSameDeviceNumber", .anotherDrive = true, .now = kDiskB},
        VolumeCase{.name = "AnotherDriveWithoutATrashFolder",
                   .anotherDrive = true,
                   .now = kDiskB,
                   .trashFolderThere = false},
        VolumeCase{
            .name = "AnotherDriveOnceTheItemWasEmptied", .emptied = true, .anotherDrive = true, .now = kDiskB},
        // A drive that shows no Trash folder cannot be told from one put in its place.
        VolumeCase{.name = "ItsDriveWithoutATrashFolder", .trashed = false, .trashFolderThere = false},
        VolumeCase{.name = "ItsDriveWhoseIdentityCannotBeReadNow", .emptied = true, .now = std::nullopt},
        // An entry of an older list tells its drive by the device number alone: only the home's is taken
        // for the same.
        VolumeCase{.name = "AnOlderEntryInTheTrash", .recorded = std::nullopt, .recovered = true},
        VolumeCase{.name = "AnOlderEntryWhoseTrashWasEmptied", .recorded = std::nullopt, .emptied = true},
        VolumeCase{.name = "AnOlderEntryOfTheHomeDrive",
                   .home = true,
                   .recorded = std::nullopt,
                   .emptied = true,
                   .lost = true},
        VolumeCase{.name = "TheHomeDriveWhoseTrashWasEmptied", .home = true, .emptied = true, .lost = true},
        VolumeCase{.name = "TheHomeDriveWithoutAHomeTrash",
                   .home = true,
                   .trashed = false,
                   .trashFolderThere = false,
                   .lost = true},
        VolumeCase{.name = "TheHomeDriveKnownByAnotherIdentity", .home = true, .emptied = true, .now = kDiskB}),
    [](const auto& row) { return std::string(row.param.name); });

// A drive put in the place of another as the kernel does it: a tmpfs mounted where one was unmounted is
// given the freed device number again. The item staged on the first and moved to its Trash is not taken
// for gone on the second, whose own Trash holds nothing of it.
TEST(TrashRecovery, ADriveMountedWhereAnotherWasWithItsDeviceNumberIsNotTakenForIt) {
    test::CleanupFixture f;
    const std::string place = f.dir.makeDir("media/disk");
    auto disk = std::make_unique<test::TmpfsMount>(place);
    if (!disk->made())
        GTEST_SKIP() << disk->why();
    const std::string item = f.dir.makeFile("media/disk/photos/p.jpg", "jpeg");
    const ScanResult scan = DiskScanner().scan(place + "/photos", CancellationFlag());
    const CleanupEntry entry(scan.nodes.makeNode(scan.nodes.find(item)), scan, "Test", f.policy);
    if (!entry.volume)
        GTEST_SKIP() << "this kernel gives a tmpfs no identity of its own";
    const std::string trashFolder = place + "/.Trash-" + std::to_string(::getuid());
    ASSERT_EQ(f.trash->moveToTrash(item), std::optional<std::string>(trashFolder + "/files/p.jpg"));
    ASSERT_EQ(TrashRecovery::recover({entry}, {}, *f.trash).receipts.size(), 1u);

    disk.reset();
    disk = std::make_unique<test::TmpfsMount>(place);
    ASSERT_TRUE(disk->made()) << disk->why();
    if (FileIdentity::read(place).first.device != entry.node.identity.device)
        GTEST_SKIP() << "the kernel gave the second tmpfs another device number (one taken meanwhile)";
    for (const std::string& folder : {trashFolder, trashFolder + "/files", trashFolder + "/info"})
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);

    const TrashRecovery::Result result = TrashRecovery::recover({entry}, {}, *f.trash);

    EXPECT_TRUE(result.receipts.empty());
    EXPECT_TRUE(result.lost.empty());
}

// The items looked for are told by their places in the list; those in their places are not looked for.
TEST(TrashRecovery, TellsWhichOfManyEntriesAreInNoTrash) {
    TrashFixture f;
    std::vector<CleanupEntry> entries;
    for (int i = 0; i < 300; ++i)
        entries.push_back(entryFor(f.dir.makeFile("home/logs/" + std::to_string(i) + ".log", "log"), 30));
    // A third stays in place, a third goes to the Trash, and a third goes and is emptied from it since
    // (once every file is made: none takes the inode number of one emptied).
    std::vector<std::size_t> expected;
    for (int i = 0; i < 300; ++i) {
        if (i % 3 != 0) {
            ASSERT_TRUE(f.trash->moveToTrash(entries[std::size_t(i)].node.path));
        }
    }
    for (int i = 2; i < 300; i += 3) {
        ASSERT_EQ(::unlink((f.trashFolder + "/files/" + std::to_string(i) + ".log").c_str()), 0);
        ASSERT_EQ(::unlink((f.trashFolder + "/info/" + std::to_string(i) + ".log.trashinfo").c_str()), 0);
        expected.push_back(std::size_t(i));
    }

    const TrashRecovery::Result result = TrashRecovery::recover(entries, {}, *f.trash);

    EXPECT_EQ(result.receipts.size(), 100u);
    EXPECT_EQ(result.lost, expected);
}

// A record that does not read may be the record of any item whose name a Trash could have turned into its
// own: those items are kept, and the others are told.
TEST(TrashRecovery, ARecordThatDoesNotReadKeepsOnlyTheItemsItMayBelongTo) {
    TrashFixture f;
    std::vector<CleanupEntry> entries;
    for (const char* name : {"report.txt", "report (1).txt", "notes.txt", "report.txt.bak"}) {
        entries.push_back(entryFor(f.dir.makeFile(std::string("home/docs/") + name, name), 30));
        ASSERT_TRUE(f.trash->moveToTrash(entries.back().node.path));
    }
    test::removeTree(f.trashFolder + "/files");
    test::removeTree(f.trashFolder + "/info");
    f.dir.makeDir("home/.local/share/Trash/files");
    f.dir.makeFile("home/.local/share/Trash/info/report (2).txt.trashinfo", "[Trash Info]\nPath=\n");

    const TrashRecovery::Result result = TrashRecovery::recover(entries, {}, *f.trash);

    EXPECT_TRUE(result.receipts.empty());
    EXPECT_EQ(result.lost, (std::vector<std::size_t>{2, 3}));
}

} // namespace
} // namespace ambertrove
