/*
 * Checks how FreedesktopTrash reads a trash record and how its listing and restoring rely on that
 * reading. A parameterised table feeds record texts to readRecord and compares the path and
 * deletion seconds it returns, or checks that it refuses the text. The cases cover the form,
 * escapes in the path and calendar limits of the date. Two tests then build a real Trash with
 * TrashFixture and overwrite the record that moveToTrash wrote. They check that recordsOf and
 * restore resolve a relative path and ignore any record that does not read.
 */
#include "platform/AtomicFile.hpp"
#include "platform/FreedesktopTrash.hpp"
#include "support/CleanupFixture.hpp"
#include "support/ScopedVariable.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace ambertrove {
namespace {

using test::exists;
using test::ScopedVariable;
using test::TrashFixture;

// ---- reading a record -------------------------------------------------------------------------------

struct RecordCase {
    // The test-name suffix: the lambda closing the instantiation turns it into the row's name, so
    // each must be unique and made only of letters and digits.
    const char* name;
    // A string_view rather than a C string, so rows built with the sv literal keep their bytes
    // past an embedded NUL.
    std::string_view text;
    // The path and the date (seconds since 1970, read in UTC) of a record that reads; nothing for one
    // that is refused.
    std::optional<std::string> path = std::nullopt;
    // Checked only when path is set; the refused rows leave it at 0.
    std::int64_t deletedAt = 0;
};

// Expected seconds for the date most rows carry, 2023-05-01T10:20:30, read as UTC.
constexpr std::int64_t kMay2023 = 1'682'936'430; // 2023-05-01T10:20:30

class ReadsRecords : public ::testing::TestWithParam<RecordCase> {};

TEST_P(ReadsRecords, AsTheTrashAndDesktopEntryFormatsHaveThem) {
    const RecordCase& c = GetParam();
    // readRecord turns the zone-less date into seconds by local time; setting TZ to UTC0 and
    // calling tzset makes local time UTC, so the fixed numbers in the table hold on any machine.
    const ScopedVariable zone("TZ", "UTC0", ::tzset);
    const std::optional<FreedesktopTrash::RecordFields> record = FreedesktopTrash::readRecord(c.text);
    if (!c.path) {
        // The streamed message is evaluated only when the expectation fails, that is when record
        // holds a value, so record->path is never read from an empty optional.
        EXPECT_FALSE(record) << "read as " << record->path;
        // Refused rows stop here, so the path and date comparisons run only for rows that should
        // read.
        return;
    }
    // ASSERT ends the test on failure, so the two checks below never dereference an empty
    // optional.
    ASSERT_TRUE(record);
    EXPECT_EQ(record->path, *c.path);
    // Worked cases: 1969-12-31T23:59:59 must give -1, so the count is signed; the leap second
    // 2016-12-31T23:59:60 must give 1'483'228'800, one past 23:59:59, the same value as the
    // following midnight.
    EXPECT_EQ(record->deletedAt, c.deletedAt);
}

using namespace std::string_view_literals;

// Readable rows come first, then refused rows grouped by form, path and date; refused rows give
// only a name and text, so their path stays nullopt and the test expects no record.
INSTANTIATE_TEST_SUITE_P(
    FreedesktopTrash, ReadsRecords,
    ::testing::Values(
        // Read.
        RecordCase{"AsThisProgramWritesThem", "[Trash Info]\nPath=/home/u/a.txt\nDeletionDate=2023-05-01T10:20:30\n",
                   "/home/u/a.txt", kMay2023},
        RecordCase{"WithoutAFinalLineEnd", "[Trash Info]\nPath=/home/u/a.txt\nDeletionDate=2023-05-01T10:20:30",
                   "/home/u/a.txt", kMay2023},
        RecordCase{"WithEscapes",
                   "[Trash Info]\nPath=/home/u/a%20b%25%c3%BC%2F.txt\nDeletionDate=2023-05-01T10:20:30\n",
                   "/home/u/a b%ü/.txt", kMay2023},
        RecordCase{"WithUnescapedUtf8", "[Trash Info]\nPath=/home/u/ü.txt\nDeletionDate=2023-05-01T10:20:30\n",
                   "/home/u/ü.txt", kMay2023},
        RecordCase{"WithSpacesAroundTheEqualsSign",
                   "[Trash Info]\nPath =  /home/u/a.txt\nDeletionDate= 2023-05-01T10:20:30\n", "/home/u/a.txt",
                   kMay2023},
        RecordCase{"WithCommentsAndBlankLines",
                   "[Trash Info]\n# moved by hand\n\nPath=/home/u/a.txt\n \t\n#\tany\x01 text\n"
                   "DeletionDate=2023-05-01T10:20:30\n\n",
                   "/home/u/a.txt", kMay2023},
        RecordCase{"WithOtherKeysAndGroups",
                   "[Trash Info]\nX-Origin=app\nPath[de]=/anderswo\nPath=/home/u/a.txt\n"
                   "DeletionDate=2023-05-01T10:20:30\n[Other Group]\nName=x\n",
                   "/home/u/a.txt", kMay2023},
        RecordCase{"WithTheDateFirst", "[Trash Info]\nDeletionDate=2023-05-01T10:20:30\nPath=/home/u/a.txt\n",
                   "/home/u/a.txt", kMay2023},
        RecordCase{"WithARelativePath", "[Trash Info]\nPath=docs/a.txt\nDeletionDate=2023-05-01T10:20:30\n",
                   "docs/a.txt", kMay2023},
        RecordCase{"DatedBefore1970", "[Trash Info]\nPath=/a\nDeletionDate=1969-07-20T20:17:40\n", "/a",
                   -14'182'940},
        RecordCase{"DatedTheLastSecondOf1969", "[Trash Info]\nPath=/a\nDeletionDate=1969-12-31T23:59:59\n", "/a",
                   -1},
        RecordCase{"DatedALeapDay", "[Trash Info]\nPath=/a\nDeletionDate=2024-02-29T12:00:00\n", "/a",
                   1'709'208'000},
        RecordCase{"DatedALeapSecond", "[Trash Info]\nPath=/a\nDeletionDate=2016-12-31T23:59:60\n", "/a",
                   1'483'228'800},
        // Refused: the form.
        RecordCase{"Empty", ""},
        RecordCase{"WithAnotherFirstLine",
                   "# record\n[Trash Info]\nPath=/home/u/a.txt\nDeletionDate=2023-05-01T10:20:30\n"},
        RecordCase{"WithSpaceAfterTheGroup",
                   "[Trash Info] \nPath=/home/u/a.txt\nDeletionDate=2023-05-01T10:20:30\n"},
        RecordCase{"WithAByteOrderMark",
                   "\xEF\xBB\xBF[Trash Info]\nPath=/home/u/a.txt\nDeletionDate=2023-05-01T10:20:30\n"},
        RecordCase{"WithoutAPath", "[Trash Info]\nDeletionDate=2023-05-01T10:20:30\n"},
        RecordCase{"WithoutADate", "[Trash Info]\nPath=/home/u/a.txt\n"},
        RecordCase{"WithTwoPaths",
                   "[Trash Info]\nPath=/home/u/a.txt\nPath=/etc/b\nDeletionDate=2023-05-01T10:20:30\n"},
        RecordCase{"WithTwoPathsOneSpaced",
                   "[Trash Info]\nPath=/home/u/a.txt\nPath = /etc/b\nDeletionDate=2023-05-01T10:20:30\n"},
        RecordCase{"WithTwoDates",
                   "[Trash Info]\nPath=/home/u/a.txt\nDeletionDate=2023-05-01T10:20:30\n"
                   "DeletionDate=2023-05-02T10:20:30\n"},
        RecordCase{"WithTheGroupTwice",
                   "[Trash Info]\nPath=/home/u/a.txt\nDeletionDate=2023-05-01T10:20:30\n[Trash Info]\n"
                   "Path=/etc/b\n"},
        RecordCase{"WithTheGroupTwiceEmpty",
                   "[Trash Info]\nPath=/home/u/a.txt\nDeletionDate=2023-05-01T10:20:30\n[Trash Info]\n"},
        RecordCase{"WithAPathInAnotherGroup",
                   "[Trash Info]\nPath=/home/u/a.txt\nDeletionDate=2023-05-01T10:20:30\n[Other]\nPath=/etc/b\n"},
        RecordCase{"WithItsOnlyPathInAnotherGroup",
                   "[Trash Info]\nDeletionDate=2023-05-01T10:20:30\n[Other]\nPath=/home/u/a.txt\n"},
        RecordCase{"WithABadGroupLine",
                   "[Trash Info]\nPath=/home/u/a.txt\nDeletionDate=2023-05-01T10:20:30\n[Bad[Group]\n"},
        RecordCase{"WithALineOfNoKind",
                   "[Trash Info]\nPath=/home/u/a.txt\ngarbage\nDeletionDate=2023-05-01T10:20:30\n"},
        RecordCase{"WithAnIndentedKey",
                   "[Trash Info]\n  Path=/home/u/a.txt\nDeletionDate=2023-05-01T10:20:30\n"},
        RecordCase{"WithAnIndentedComment",
                   "[Trash Info]\nPath=/home/u/a.txt\n  # note\nDeletionDate=2023-05-01T10:20:30\n"},
        RecordCase{"WithATabBeforeTheEqualsSign",
                   "[Trash Info]\nPath\t=/home/u/a.txt\nDeletionDate=2023-05-01T10:20:30\n"},
        RecordCase{"WithANul", "[Trash Info]\nPath=/home/u/a.txt\0/b\nDeletionDate=2023-05-01T10:20:30\n"sv},
        RecordCase{"WithANulInAComment",
                   "[Trash Info]\n#\0\nPath=/home/u/a.txt\nDeletionDate=2023-05-01T10:20:30\n"sv},
        RecordCase{"WithCarriageReturns",
                   "[Trash Info]\r\nPath=/home/u/a.txt\r\nDeletionDate=2023-05-01T10:20:30\r\n"},
        RecordCase{"WithACarriageReturnInAPath",
                   "[Trash Info]\nPath=/home/u/a.txt\r\nDeletionDate=2023-05-01T10:20:30\n"},
        RecordCase{"WithBytesThatAreNotUtf8",
                   "[Trash Info]\nPath=/home/u/\xFF.txt\nDeletionDate=2023-05-01T10:20:30\n"},
        RecordCase{"WithAnOverlongFormInAComment",
                   "[Trash Info]\n# \xC0\xAF\nPath=/home/u/a.txt\nDeletionDate=2023-05-01T10:20:30\n"},
        // Refused: the path.
        RecordCase{"WithAnEmptyPath", "[Trash Info]\nPath=\nDeletionDate=2023-05-01T10:20:30\n"},
        RecordCase{"WithASpaceInThePath",
                   "[Trash Info]\nPath=/home/u/a b.txt\nDeletionDate=2023-05-01T10:20:30\n"},
        RecordCase{"WithASpaceAfterThePath",
                   "[Trash Info]\nPath=/home/u/a.txt \nDeletionDate=2023-05-01T10:20:30\n"},
        RecordCase{"WithATabInThePath",
                   "[Trash Info]\nPath=/home/u/a\tb.txt\nDeletionDate=2023-05-01T10:20:30\n"},
        RecordCase{"WithACutEscape", "[Trash Info]\nPath=/home/u/a%2\nDeletionDate=2023-05-01T10:20:30\n"},
        RecordCase{"WithABadEscape", "[Trash Info]\nPath=/home/u/a%zz\nDeletionDate=2023-05-01T10:20:30\n"},
        RecordCase{"WithAnEscapedNul", "[Trash Info]\nPath=/home/u/a%00b\nDeletionDate=2023-05-01T10:20:30\n"},
        RecordCase{"WithAParentStepInARelativePath",
                   "[Trash Info]\nPath=docs/../../etc/passwd\nDeletionDate=2023-05-01T10:20:30\n"},
        RecordCase{"WithAnEscapedParentStep",
                   "[Trash Info]\nPath=docs/%2E%2E%2Fetc\nDeletionDate=2023-05-01T10:20:30\n"},
        RecordCase{"WithAParentStepInAnAbsolutePath",
                   "[Trash Info]\nPath=/home/u/../v/a.txt\nDeletionDate=2023-05-01T10:20:30\n"},
        // Refused: the date.
        RecordCase{"DatedTheThirtyFirstOfFebruary", "[Trash Info]\nPath=/a\nDeletionDate=2023-02-31T10:00:00\n"},
        RecordCase{"DatedALeapDayOfAnotherYear", "[Trash Info]\nPath=/a\nDeletionDate=2023-02-29T10:00:00\n"},
        RecordCase{"DatedALeapDayOf1900", "[Trash Info]\nPath=/a\nDeletionDate=1900-02-29T10:00:00\n"},
        RecordCase{"DatedTheThirtyFirstOfApril", "[Trash Info]\nPath=/a\nDeletionDate=2023-04-31T10:00:00\n"},
        RecordCase{"DatedMonth13", "[Trash Info]\nPath=/a\nDeletionDate=2023-13-01T10:00:00\n"},
        RecordCase{"DatedMonth0", "[Trash Info]\nPath=/a\nDeletionDate=2023-00-10T10:00:00\n"},
        RecordCase{"DatedDay0", "[Trash Info]\nPath=/a\nDeletionDate=2023-01-00T10:00:00\n"},
        RecordCase{"DatedHour24", "[Trash Info]\nPath=/a\nDeletionDate=2023-01-01T24:00:00\n"},
        RecordCase{"DatedMinute60", "[Trash Info]\nPath=/a\nDeletionDate=2023-01-01T10:60:00\n"},
        RecordCase{"DatedALeapSecondAtNoon", "[Trash Info]\nPath=/a\nDeletionDate=2016-12-31T12:00:60\n"},
        RecordCase{"DatedALeapSecondInMidYear", "[Trash Info]\nPath=/a\nDeletionDate=2016-09-30T23:59:60\n"},
        RecordCase{"DatedWithASpace", "[Trash Info]\nPath=/a\nDeletionDate=2023-01-01 10:00:00\n"},
        RecordCase{"DatedWithALowerCaseT", "[Trash Info]\nPath=/a\nDeletionDate=2023-01-01t10:00:00\n"},
        RecordCase{"DatedWithAZone", "[Trash Info]\nPath=/a\nDeletionDate=2023-01-01T10:00:00Z\n"},
        RecordCase{"DatedWithoutSeconds", "[Trash Info]\nPath=/a\nDeletionDate=2023-01-01T10:00\n"},
        RecordCase{"DatedWithASign", "[Trash Info]\nPath=/a\nDeletionDate=+023-01-01T10:00:00\n"},
        RecordCase{"DatedWithoutItsDigits", "[Trash Info]\nPath=/a\nDeletionDate=20230101T100000\n"}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- what restoring and listing use -----------------------------------------------------------------

void writeText(const std::string& path, const std::string& text) {
    // The trunc flag replaces what the move wrote, and the temporary stream closes at the end of
    // the statement, so the text is on disk before the next call reads the record.
    std::ofstream(path, std::ios::trunc) << text;
}

TEST(FreedesktopTrash, ARelativePathInTheHomeTrashIsTakenFromItsParentFolder) {
    TrashFixture f;
    // The item sits under home/.local/share, the folder holding the home Trash, so notes/n.txt is
    // its path relative to that folder.
    const std::string item = f.dir.makeFile("home/.local/share/notes/n.txt", "note");
    const std::string trashed = *f.trash->moveToTrash(item);
    // Overwrites the record moveToTrash wrote for n.txt with one whose Path is relative.
    writeText(f.trashFolder + "/info/n.txt.trashinfo",
              "[Trash Info]\nPath=notes/n.txt\nDeletionDate=2024-01-01T00:00:00\n");

    const std::vector<FreedesktopTrash::Record> records = f.trash->recordsOf({item});
    ASSERT_EQ(records.size(), 1u);
    // notes/n.txt resolved against home/.local/share gives the item's full path back, so both the
    // listing and the restore find its original place.
    EXPECT_EQ(records[0].originalPath, item);

    // Restoring goes by the same record; afterwards the item's bytes are back at its place and its
    // record is gone from info.
    f.trash->restore(trashed, item);
    EXPECT_EQ(readWholeFile(item), "note");
    EXPECT_FALSE(exists(f.trashFolder + "/info/n.txt.trashinfo"));
}

TEST(FreedesktopTrash, ARecordThatDoesNotReadIsNeitherListedNorRestoredFrom) {
    // Each names the item's place first, where a looser reader would restore it.
    const std::vector<std::string> refused{
        "[Trash Info]\nPath=@\nPath=/elsewhere\nDeletionDate=2024-01-01T00:00:00\n",
        "[Trash Info]\nPath=@\nDeletionDate=2024-01-01T00:00:00\n[Trash Info]\nPath=/elsewhere\n",
        "[Trash Info]\r\nPath=@\r\nDeletionDate=2024-01-01T00:00:00\r\n",
        "[Trash Info]\nPath=@\nDeletionDate=2024-02-30T00:00:00\n",
    };
    // Taken by value, so replace edits a copy and the '@' in the table text stays for the next
    // round.
    for (std::string text : refused) {
        // A fresh fixture for each text, so no file or record of an earlier round is left in the
        // Trash.
        TrashFixture f;
        const std::string item = f.dir.makeFile("home/docs/a.txt", "a");
        const std::string trashed = *f.trash->moveToTrash(item);
        // Each text holds exactly one '@'. The encoded item path replaces it, so every record
        // first names the item's real place before the part that makes it unreadable.
        text.replace(text.find('@'), 1, FreedesktopTrash::percentEncoded(item));
        // Named after the trashed file a.txt, so this is the record the Trash reads for that item.
        writeText(f.trashFolder + "/info/a.txt.trashinfo", text);

        // A duplicate Path, a repeated group, CRLF line ends or 30 February each make the whole
        // record unreadable, so the listing shows nothing rather than the first Path.
        EXPECT_TRUE(f.trash->recordsOf({item}).empty()) << text;
        // restore must stop with this message instead of trusting the record's first Path.
        EXPECT_EQ(test::errorText([&] { f.trash->restore(trashed, item); }),
                  "The Trash has no matching record of this item. Restore it using your file manager.")
            << text;
        // After the failed restore, the item's place is still empty.
        EXPECT_FALSE(exists(item));
        // The trashed file is still where the move put it.
        EXPECT_TRUE(exists(trashed));
    }
}

} // namespace
} // namespace ambertrove
