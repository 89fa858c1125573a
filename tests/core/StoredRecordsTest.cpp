// The stored records of the cleanup queue, the receipts, the backups and the saved scans: what their readers
// accept and refuse, and that what their writers store reads back as itself.
#include "base/AmbertroveError.hpp"
#include "cleanup/BackupReceipt.hpp"
#include "cleanup/CleanupJson.hpp"
#include "model/ScanJson.hpp"
#include "snapshots/SnapshotRecord.hpp"
#include "support/Printers.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace ambertrove {
namespace {

// The sample date. dateRead and the ImpossibleFiguresAreRefused cases find it in written text by
// its spelling "123.5", so every writer must spell it that way. It must also be the first "123.5"
// in each sample text, because replaced changes only the first match.
constexpr double kSampleDate = 123.5;

// A directory node with one child, with identities for both paths and one retained copy. The path
// tests search the written text for these exact strings, such as "\"path\":\"/home/ann/docs\"" and
// "{\"/home/ann/docs\":". Changing a path here means changing those cases too.
CleanupEntry sampleEntry(double stagedAt = kSampleDate) {
    CleanupEntry e;
    e.node.path = "/home/ann/docs";
    e.node.parent = "/home/ann";
    e.node.isDirectory = true;
    e.node.children = {"/home/ann/docs/a.txt"};
    e.node.identity.inode = 7;
    // identities is keyed by path, and the tests expect each key to be written as a JSON member
    // name. A key that is not UTF-8 therefore has to carry its exact bytes inside the name itself.
    e.identities["/home/ann/docs"].inode = 7;
    e.identities["/home/ann/docs/a.txt"].inode = 8;
    e.stagedAt = Date{stagedAt};
    e.reason = "Old files";
    e.retainedCopies["/home/ann/keep/a.txt"].inode = 9;
    return e;
}

// bytes 4096 is the text "\"bytes\":4096" that the receipt cases replace. The identity's
// modifiedSeconds is left as constructed, and IntegersOutOfTheirRangeAreRefused finds it written
// as "\"modifiedSeconds\":0".
TrashReceipt sampleReceipt(double date = kSampleDate) {
    TrashReceipt r;
    r.originalPath = "/home/ann/a.txt";
    r.trashPath = "/home/ann/.local/share/Trash/files/a.txt";
    r.date = Date{date};
    r.bytes = 4096;
    r.identity.inode = 42;
    return r;
}

// Uuid::random() gives every call a new id, so two sample backups never compare equal. The one
// item is {originalPath, relativePath, bytes}; the cases replace
// "\"relativePath\":\"Files/0001/a.txt\"" and "\"bytes\":5".
BackupReceipt sampleBackup(double createdAt = kSampleDate) {
    BackupReceipt b;
    b.id = Uuid::random();
    b.directory = "/home/ann/Backups/Ambertrove Backup 1";
    b.createdAt = Date{createdAt};
    b.items = {{"/home/ann/a.txt", "Files/0001/a.txt", 5}};
    return b;
}

// The fields are positional. The tests rely on the written text holding "\"title\":\"Home\"",
// "\"rootPath\":\"/home/ann\"", "\"bytes\":4096" and "\"fileCount\":3".
SnapshotRecord sampleRecord(double createdAt = kSampleDate) {
    return SnapshotRecord{Uuid::random(), "Home", Date{createdAt}, "/home/ann", 4096, 3};
}

// One reader of a stored file: a sample text, and the date it reads from a text (what it throws comes
// through).
struct Reader {
    // Matched exactly by readersOf and PathsHoldingNulAreRefused. The suffix " from a file" marks
    // the file twin of a text reader.
    const char* name;
    // Builds a whole stored text around one sample whose date is the argument. It may throw
    // EncodingError, as DatesThatAreNotFiniteAreNeverWritten expects.
    std::function<std::string(double date)> write;
    // Parses the text and returns the first item's date in seconds since the reference date. A
    // refusal is a DecodingError. For a list that reads as empty, at(0) throws std::out_of_range
    // instead, which no helper here catches.
    std::function<double(const std::string&)> readDate;
    // Whether its date is a time a record was made (a scan saved, a backup made), from 1970 to the year
    // 10000: any other is refused.
    bool savedTime = false;
};

// Whether `reader` takes `date` as a date at all.
bool takesDate(const Reader& reader, double date) {
    // Readers without savedTime take any double. For the others the range is inclusive. For
    // example, -978307200 (the "record: 1970" case) passes and -978307201 fails. The top bound is
    // 253402300800 - 978307200 = 252423993600, one second above the accepted "year 9999" case
    // 252423993599.
    return !reader.savedTime || (date >= -978307200.0 && date <= 253402300800.0 - 978307200.0);
}

// What `decode` reads from a file that holds `text`, as the state files are read.
template <class Decode> auto fromFile(const std::string& text, Decode&& decode) {
    // The TempDir outlives decode, because decode runs before this function returns.
    const test::TempDir dir;
    const std::string path = dir / "list.json";
    // Binary mode keeps every byte as given, so NUL, a byte-order mark and trailing white space
    // reach the reader unchanged.
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), out);
    // Closing flushes the text before the same path is opened again for reading.
    std::fclose(out);
    std::FILE* in = std::fopen(path.c_str(), "rb");
    // Closes the read handle after decode returns or throws, so a DecodingError reaches the test
    // without leaving the file open.
    const struct Closer {
        std::FILE* file;
        ~Closer() { std::fclose(file); }
    } closer{in};
    return decode(in);
}

// Built once, so the pointers that readersOf hands out stay valid. There are eight readers. Queue,
// receipts and backups each come twice, from a text and from a file written by fromFile, so every
// case runs against both decode overloads. The other two are the backup manifest and the
// saved-scan record. The four marked true limit their dates by takesDate.
const std::vector<Reader>& readers() {
    static const std::vector<Reader> all = {
        {"queue from a file", [](double d) { return CleanupJson::encodeEntries({sampleEntry(d)}); },
         [](const std::string& t) {
             // The file readers use the same writer as their text twins, so one sample text
             // exercises both the FILE* and the string decodeEntries.
             return fromFile(t, [](std::FILE* f) { return CleanupJson::decodeEntries(f); })
                 .at(0)
                 .stagedAt.sinceReferenceDate;
         }},
        {"receipts from a file", [](double d) { return CleanupJson::encodeReceipts({sampleReceipt(d)}); },
         [](const std::string& t) {
             return fromFile(t, [](std::FILE* f) { return CleanupJson::decodeReceipts(f); })
                 .at(0)
                 .date.sinceReferenceDate;
         }},
        {"backups from a file", [](double d) { return BackupReceipt::encodeList({sampleBackup(d)}); },
         [](const std::string& t) {
             return fromFile(t, [](std::FILE* f) { return BackupReceipt::decodeList(f); })
                 .at(0)
                 .createdAt.sinceReferenceDate;
         },
         true},
        {"queue", [](double d) { return CleanupJson::encodeEntries({sampleEntry(d)}); },
         [](const std::string& t) {
             return CleanupJson::decodeEntries(t).at(0).stagedAt.sinceReferenceDate;
         }},
        {"receipts", [](double d) { return CleanupJson::encodeReceipts({sampleReceipt(d)}); },
         [](const std::string& t) {
             return CleanupJson::decodeReceipts(t).at(0).date.sinceReferenceDate;
         }},
        {"backups", [](double d) { return BackupReceipt::encodeList({sampleBackup(d)}); },
         [](const std::string& t) { return BackupReceipt::decodeList(t).at(0).createdAt.sinceReferenceDate; },
         true},
        {"backup manifest", [](double d) { return sampleBackup(d).encode(); },
         [](const std::string& t) { return BackupReceipt::decode(t).createdAt.sinceReferenceDate; }, true},
        {"saved-scan record", [](double d) { return sampleRecord(d).encode(); },
         [](const std::string& t) { return SnapshotRecord::decode(t).createdAt.sinceReferenceDate; }, true},
    };
    return all;
}

// `text` with the first `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // Replaces only the first match. A missing `from` fails the test here, and the text comes back
    // unchanged, so the caller's own check usually fails as well.
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from << " in " << text;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// The reader's date after the sample date's text is replaced by `number`; nothing when it refuses the text.
std::optional<double> dateRead(const Reader& reader, const std::string& number) {
    // Writes the usual sample and swaps the date's spelling for `number`, so the reader meets
    // spellings no writer would produce. Only DecodingError counts as a refusal; any other
    // exception escapes to gtest.
    const std::string text = replaced(reader.write(kSampleDate), "123.5", number);
    try {
        return reader.readDate(text);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

// The expected values are the compiler's own conversions of the same literals, so each reader must
// round exactly as a correct decimal conversion does. For example, 9007199254740993 is 2^53 + 1,
// which no double holds; the tie rounds to even, giving 9007199254740992. Because EXPECT_EQ on
// doubles treats -0.0 and 0.0 as equal, the "-0" case does not check the sign.
TEST(StoredRecords, DatesAreReadExactlyOrRefused) {
    struct Case {
        const char* text;
        std::optional<double> value; // nothing: refused
    };
    // A zero mantissa does not excuse an exponent: "0e38" and "0e53" read as 0, but "0E+400" is
    // refused. A magnitude past the largest double, such as "1.8e308", is refused rather than read
    // as infinity. The subnormal "4e-320" must read exactly.
    const Case cases[] = {
        {"0e53", 0.0},
        {"0e38", 0.0},
        {"0E+400", std::nullopt}, // an exponent beyond a double's is refused, even on zero
        {"-0", 0.0},
        {"786000000.25", 786000000.25},
        {"123.456789012345678", 123.456789012345678},
        {"9007199254740993", 9007199254740992.0},
        {"184467440737095516155", 184467440737095516155.0},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"4e-320", 4e-320},
        {"1e400", std::nullopt},
        {"-1e400", std::nullopt},
        {"1.8e308", std::nullopt},
        {"-1.8e308", std::nullopt},
    };
    // A case is refused when the reader refuses its value. For example, the backups reader refuses
    // 786000000.25? No: that lies inside the range, so it is read. But 9007199254740992 lies above
    // 252423993600, so the four savedTime readers refuse it while the queue and receipts take it.
    for (const Reader& reader : readers())
        for (const Case& c : cases)
            EXPECT_EQ(dateRead(reader, c.text),
                      c.value && takesDate(reader, *c.value) ? c.value : std::nullopt)
                << reader.name << ": " << c.text;
}

// The field is identity.modifiedSeconds in a trash receipt. "-92233720368547758.08e2" is exactly
// -9223372036854775808 and is taken. "9.2233720368547758075e18" ends in .5 and is refused.
// "1.00000000000000001" would round to 1.0 as a double, yet it is refused, so the reader must
// judge the decimal text itself and not a double made from it. "1e-400" is a tiny positive
// fraction, not zero.
TEST(StoredRecords, IntegersOutOfTheirRangeAreRefused) {
    struct Case {
        const char* text;
        bool accepted;
    };
    // A whole number is taken exactly, however it is written; anything else is refused, never rounded into
    // range or to a whole number.
    const Case cases[] = {
        {"4096", true},
        {"4.096e3", true},
        {"409600e-2", true},
        {"4096.000", true},
        {"0.4096E4", true},
        {"9223372036854775807", true},
        {"-9223372036854775808", true},
        {"-92233720368547758.08e2", true},
        {"9223372036854775808", false},
        {"-9223372036854775809", false},
        {"-9223372036854775808.5", false},
        {"9.2233720368547758075e18", false},
        {"1.00000000000000001", false},
        {"4096.5", false},
        {"1e400", false},
        {"1e19", false},
        {"1e-400", false},
    };
    // A field of the whole 64-bit range: a modification time may be before 1970.
    for (const Case& c : cases) {
        // The sample writes modifiedSeconds as exactly "\"modifiedSeconds\":0", so each case's
        // spelling replaces that whole number.
        const std::string text =
            replaced(CleanupJson::encodeReceipts({sampleReceipt()}), "\"modifiedSeconds\":0",
                     std::string("\"modifiedSeconds\":") + c.text);
        // Stays true unless the reader throws DecodingError. Any other exception fails the test
        // instead of counting as a refusal.
        bool accepted = true;
        try {
            (void)CleanupJson::decodeReceipts(text);
        } catch (const DecodingError&) {
            accepted = false;
        }
        EXPECT_EQ(accepted, c.accepted) << c.text;
    }
}

// The writer itself must throw EncodingError, for all eight readers. The sample builders only
// store the value in a Date, so the throw has to come from encoding.
TEST(StoredRecords, DatesThatAreNotFiniteAreNeverWritten) {
    const double values[] = {std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    for (const Reader& reader : readers())
        for (const double value : values)
            EXPECT_THROW((void)reader.write(value), EncodingError) << reader.name << ": " << value;
}

TEST(StoredRecords, ExtremeDatesReadBackAsThemselves) {
    // The extremes of a double, both subnormals, negative zero, values with no short binary form,
    // and the 1970 bound of the savedTime readers. 5e-324 is the same value as denorm_min.
    const double values[] = {std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::lowest(),
                             std::numeric_limits<double>::min(),
                             std::numeric_limits<double>::denorm_min(),
                             -0.0,
                             0.1,
                             1.0 / 3.0,
                             786000000.123456789,
                             -978307200.0,
                             5e-324};
    for (const Reader& reader : readers())
        for (const double value : values) {
            // Out-of-range dates are still written: the expectation is DecodingError from reading,
            // and an EncodingError from write would fail it. So writers do not limit dates to the
            // range; only the four savedTime readers do.
            if (!takesDate(reader, value)) {
                EXPECT_THROW((void)reader.readDate(reader.write(value)), DecodingError) << reader.name;
                continue;
            }
            double back = 0;
            // ASSERT ends the whole test at the first reader that refuses a value it should take.
            ASSERT_NO_THROW(back = reader.readDate(reader.write(value))) << reader.name << ": " << value;
            // Equality here is the double's, so 786000000.123456789 and 1.0 / 3.0 must be written
            // with enough digits to read back as the same double. -0.0 passes even if it reads
            // back as 0.0.
            EXPECT_EQ(back, value) << reader.name;
        }
}

// Whether the reader accepts `text`.
bool accepts(const Reader& reader, const std::string& text) {
    // Only DecodingError means refusal. Anything else, including std::out_of_range from at(0),
    // escapes and fails the calling test.
    try {
        (void)reader.readDate(text);
        return true;
    } catch (const DecodingError&) {
        return false;
    }
}

TEST(StoredRecords, TextsThatAreNotUnicodeAreRefused) {
    struct Case {
        const char* name;
        const char* escape;
        bool accepted;
    };
    // The escape is placed in the first "/home/ann" of each reader's sample. A UTF-16 surrogate
    // must come in a high-then-low pair. Raw bytes that UTF-8 forbids are refused inside the JSON
    // text, even though paths that are not UTF-8 are stored by other means in the tests below.
    const Case cases[] = {
        {"a lone low surrogate", "\\udc00", false},
        {"a lone high surrogate", "\\ud800", false},
        {"a high surrogate before a letter", "\\ud800x", false},
        {"two high surrogates", "\\ud800\\ud800", false},
        {"a pair", "\\ud800\\udc00", true},
        {"an escaped letter", "\\u00e9", true},
        {"raw bytes that are not UTF-8", "\xED\xB0\x80", false},
    };
    for (const Reader& reader : readers())
        for (const Case& c : cases) {
            const std::string text =
                replaced(reader.write(kSampleDate), "/home/ann", std::string("/home/") + c.escape);
            EXPECT_EQ(accepts(reader, text), c.accepted) << reader.name << ": " << c.name;
        }
}

TEST(StoredRecords, PathsHoldingNulAreRefused) {
    // Every path field of every record, one at a time.
    struct Case {
        const char* reader;
        const char* path;
    };
    // Each fragment is unique enough for replaced to find the one field meant. "[...]" is the
    // node's only child, and "{\"...\":" is a map key in identities or retainedCopies. Only text
    // readers are named here.
    const Case cases[] = {
        {"queue", "\"path\":\"/home/ann/docs\""},         {"queue", "\"parent\":\"/home/ann\""},
        {"queue", "[\"/home/ann/docs/a.txt\"]"},          {"queue", "{\"/home/ann/docs\":"},
        {"queue", "{\"/home/ann/keep/a.txt\":"},          {"receipts", "\"originalPath\":\"/home/ann"},
        {"receipts", "\"trashPath\":\"/home/ann"},        {"backups", "\"directory\":\"/home/ann"},
        {"backups", "\"originalPath\":\"/home/ann"},      {"backups", "\"relativePath\":\"Files"},
        {"backup manifest", "\"directory\":\"/home/ann"}, {"saved-scan record", "\"rootPath\":\"/home/ann"},
    };
    for (const Case& c : cases) {
        // The reader is looked up by its exact name, so each case's reader must match a name in
        // readers().
        const Reader& reader = *std::find_if(readers().begin(), readers().end(), [&](const Reader& r) {
            return r.name == std::string(c.reader);
        });
        const std::string text = reader.write(kSampleDate);
        const std::string from = c.path;
        // The NUL goes right after the first "/" or "F" of the path.
        const std::size_t mark = from.find_first_of("/F");
        const std::string to = from.substr(0, mark + 1) + "\\u0000" + from.substr(mark + 1);
        // The untouched sample must be accepted, so the refusal that follows comes from the NUL
        // alone.
        EXPECT_TRUE(accepts(reader, text)) << c.reader;
        EXPECT_FALSE(accepts(reader, replaced(text, from, to))) << c.reader << ": " << c.path;
    }
}

TEST(StoredRecords, TheWholeTextIsReadAndOnlyARealByteOrderMarkIsSkipped) {
    struct Case {
        const char* name;
        std::string before;
        std::string after;
        bool accepted;
    };
    // The whole input must be one JSON value followed only by white space. Exactly one complete
    // UTF-8 byte-order mark may precede it. A NUL does not end the text, and this holds for the
    // file readers as well, which must not stop reading at a NUL byte.
    const Case cases[] = {
        {"plain", "", "", true},
        {"trailing white space", "", " \n\t", true},
        {"a byte-order mark", "\xEF\xBB\xBF", "", true},
        {"a stray first byte of a mark", "\xEF", "", false},
        {"two bytes of a mark", "\xEF\xBB", "", false},
        {"the last two bytes of a mark", "\xBB\xBF", "", false},
        {"a mark twice", "\xEF\xBB\xBF\xEF\xBB\xBF", "", false},
        {"NUL at the end", "", std::string(1, '\0'), false},
        {"junk after NUL", "", std::string("\0junk", 5), false},
        {"a second value after NUL", "", std::string("\0[]", 3), false},
        {"a second value", "", "[]", false},
    };
    for (const Reader& reader : readers())
        for (const Case& c : cases)
            EXPECT_EQ(accepts(reader, c.before + reader.write(kSampleDate) + c.after), c.accepted)
                << reader.name << ": " << c.name;
}

// ---- paths are bytes ----------------------------------------------------------------------------------

// A name byte that is not UTF-8, and a name that holds U+FFFD itself: what the first reads as to a reader
// that replaces bad bytes.
const std::string kLatin1 = "caf\xE9";
// EF BF BD is U+FFFD in UTF-8. kLatin1 and kReplaced therefore share one readable form and differ
// only in their exact bytes.
const std::string kReplaced = "caf\xEF\xBF\xBD";

// Every record must keep such paths byte for byte, including two paths that differ only in their
// exact bytes.
TEST(StoredRecords, PathsThatAreNotUtf8ReadBackAsTheirExactBytes) {
    const std::vector<std::string> paths = {"/home/ann/" + kLatin1 + ".txt",
                                            "/home/ann/" + kReplaced + ".txt",
                                            "/home/\xFF/x\xFE",
                                            "/home/ann/\xC3",
                                            "/home/ann/\xED\xA0\x80",
                                            "/home/ann/" + kLatin1 + "/" + kReplaced,
                                            "relative/\x80name",
                                            "\xF0\x9F\x98"};
    // The identity keys, the backup directory and the saved-scan root take only absolute paths.
    // Node paths, children, parents, receipt paths and item paths are read back here even when
    // relative.
    for (const std::string& path : paths) {
        // Where only an absolute path may stand.
        const std::string absolute = path.starts_with('/') ? path : "/" + path;
        TrashReceipt receipt = sampleReceipt();
        receipt.originalPath = path;
        receipt.trashPath = path + "/files";
        // vector equality compares every field, so both receipt paths must come back byte for
        // byte.
        EXPECT_EQ(CleanupJson::decodeReceipts(CleanupJson::encodeReceipts({receipt})), std::vector{receipt})
            << path;

        CleanupEntry entry = sampleEntry();
        entry.node.path = path;
        // The parent is not a prefix of path plus one; the reader keeps it as written.
        entry.node.parent = path + "\xFF";
        entry.node.children = {path + "/a", path + "/" + kLatin1, path + "/" + kReplaced};
        // absolute is used because the identity keys take only absolute paths.
        entry.identities[absolute].inode = 1;
        // This key and the next read as the same text and differ only in bytes. If the exact bytes
        // were lost, the two would merge into one map key and the equality check would fail.
        entry.identities[path + "/" + kLatin1].inode = 2;
        entry.identities[path + "/" + kReplaced].inode = 3;
        // These two copies differ only in one byte that is not UTF-8, so both readable forms end
        // in U+FFFD. They stay two keys only if each key carries its bytes.
        entry.retainedCopies[path + "\xFE"].inode = 4;
        entry.retainedCopies[path + "\xFF"].inode = 5;
        EXPECT_EQ(CleanupJson::decodeEntries(CleanupJson::encodeEntries({entry})), std::vector{entry})
            << path;

        BackupReceipt backup = sampleBackup();
        backup.directory = absolute;
        // Each item's relativePath is relative to the backup folder and may itself hold bytes that
        // are not UTF-8.
        backup.items = {{path + "/a", "Files/0001/" + kLatin1, 1}, {path, "Files/0002/" + kReplaced, 2}};
        // Both the single manifest and the list form must keep the bytes.
        EXPECT_EQ(BackupReceipt::decode(backup.encode()), backup) << path;
        EXPECT_EQ(BackupReceipt::decodeList(BackupReceipt::encodeList({backup})), std::vector{backup})
            << path;

        SnapshotRecord record = sampleRecord();
        record.rootPath = absolute;
        EXPECT_EQ(SnapshotRecord::decode(record.encode()), record) << path;
    }
}

TEST(StoredRecords, OtherReadersSeeReadableTextAndTheExactBytesApart) {
    TrashReceipt receipt = sampleReceipt();
    receipt.originalPath = "/home/ann/" + kLatin1 + ".txt";
    // A writer leaves the original field readable, with U+FFFD in place of bad bytes, and adds a
    // field of the same name plus "Bytes". That field holds the hex of the whole path, two
    // lower-case digits per byte, as hexOf makes them.
    const std::string text = CleanupJson::encodeReceipts({receipt});
    // The readable field as before, and the bytes in hexadecimal under a key of their own.
    EXPECT_NE(text.find("\"originalPath\":\"/home/ann/" + kReplaced +
                        ".txt\","
                        "\"originalPathBytes\":\"2f686f6d652f616e6e2f636166e92e747874\""),
              std::string::npos)
        << text;
    // A path that is UTF-8 is stored as before, with nothing beside it.
    EXPECT_EQ(text.find("trashPathBytes"), std::string::npos);
    // The whole sample receipt holds no "Bytes" field anywhere.
    EXPECT_EQ(CleanupJson::encodeReceipts({sampleReceipt()}).find("Bytes"), std::string::npos);

    // Where a path is a key or an element of a list, the bytes follow the readable text after a NUL.
    CleanupEntry entry = sampleEntry();
    entry.identities["/" + kLatin1].inode = 1;
    const std::string queue = CleanupJson::encodeEntries({entry});
    // A map key cannot have a field beside it. Its name is therefore the readable text, a NUL,
    // then the hex of the key's exact bytes.
    EXPECT_NE(queue.find("\"/" + kReplaced + "\\u00002f636166e9\":"), std::string::npos) << queue;
}

TEST(StoredRecords, ExactBytesThatDoNotMatchTheirTextAreRefused) {
    TrashReceipt receipt = sampleReceipt();
    receipt.originalPath = "/" + kLatin1;
    const std::string text = CleanupJson::encodeReceipts({receipt});
    // The hex of the path's exact bytes, the only Bytes field in this receipt.
    const std::string bytes = R"("originalPathBytes":"2f636166e9")";
    ASSERT_NE(text.find(bytes), std::string::npos) << text;
    struct Case {
        const char* name;
        std::string bytes;
        bool accepted;
    };
    // Accepted bytes must read as the same readable text. "e8" is another lone byte that is not
    // UTF-8, so it also reads as U+FFFD; "41" reads as a letter and is refused. The hex must be
    // lower case with an even count of digits, and the bytes may not hold a NUL. Only "as written"
    // also checks which path comes back.
    const Case cases[] = {
        {"as written", bytes, true},
        {"the same bytes again, as UTF-8", R"("originalPathBytes":"2f636166efbfbd")", true},
        {"other bytes of the same readable form", R"("originalPathBytes":"2f636166e8")", true},
        {"bytes of another readable form", R"("originalPathBytes":"2f63616641")", false},
        {"upper-case digits", R"("originalPathBytes":"2F636166E9")", false},
        {"an odd count of digits", R"("originalPathBytes":"2f636166e")", false},
        {"not hexadecimal", R"("originalPathBytes":"2f636166zz")", false},
        {"NUL among the bytes", R"("originalPathBytes":"2f00636166e9")", false},
        {"not a string", R"("originalPathBytes":7)", false},
        {"null", R"("originalPathBytes":null)", false},
    };
    for (const Case& c : cases) {
        bool accepted = true;
        try {
            const std::string path =
                CleanupJson::decodeReceipts(replaced(text, bytes, c.bytes)).at(0).originalPath;
            // Only the unchanged case has a known expected path. The other accepted bytes give
            // another path with the same readable form.
            if (c.bytes == bytes) {
                EXPECT_EQ(path, receipt.originalPath);
            }
        } catch (const DecodingError&) {
            accepted = false;
        }
        EXPECT_EQ(accepted, c.accepted) << c.name;
    }

    CleanupEntry entry = sampleEntry();
    // Cleared so that the one key that is not UTF-8 is the only key with a NUL in the written map.
    entry.identities.clear();
    entry.identities["/" + kLatin1].inode = 1;
    const std::string queue = CleanupJson::encodeEntries({entry});
    const std::string key = "\"/" + kReplaced + "\\u00002f636166e9\":";
    ASSERT_NE(queue.find(key), std::string::npos);
    // After the NUL there must be exactly one run of hex, and it must read as the text before the
    // NUL. Nothing after the NUL, or a second NUL, is refused.
    const Case keys[] = {
        {"as written", key, true},
        {"bytes of another readable form", "\"/" + kReplaced + "\\u00002f63616641\":", false},
        {"other text", "\"/caf\\u00002f636166e9\":", false},
        {"no bytes", "\"/" + kReplaced + "\\u0000\":", false},
        {"a second NUL", "\"/" + kReplaced + "\\u00002f636166e9\\u0000\":", false},
    };
    for (const Case& c : keys) {
        bool accepted = true;
        try {
            // For the accepted case, the identities must come back as the original single key.
            EXPECT_EQ(CleanupJson::decodeEntries(replaced(queue, key, c.bytes)).at(0).identities,
                      entry.identities)
                << c.name;
        } catch (const DecodingError&) {
            accepted = false;
        }
        EXPECT_EQ(accepted, c.accepted) << c.name;
    }
}

TEST(StoredRecords, APathThatCouldNotBeReadBackIsNeverWritten) {
    // A path holding NUL, and an empty path.
    for (const std::string& bad : {std::string("/home/a\0b", 10), std::string()}) {
        // Tells failures of the two loop passes apart.
        SCOPED_TRACE(bad.empty() ? "empty" : "NUL");
        TrashReceipt receipt = sampleReceipt();
        receipt.trashPath = bad;
        // Each encode below gets one bad field on a fresh sample, so every EncodingError comes
        // from that field alone. This covers a path value, a map key, a list element, a node path,
        // a relative item path and a root path.
        EXPECT_THROW((void)CleanupJson::encodeReceipts({receipt}), EncodingError);
        CleanupEntry entry = sampleEntry();
        entry.retainedCopies[bad].inode = 1;
        EXPECT_THROW((void)CleanupJson::encodeEntries({entry}), EncodingError);
        entry = sampleEntry();
        entry.node.children.push_back(bad);
        EXPECT_THROW((void)CleanupJson::encodeEntries({entry}), EncodingError);
        entry = sampleEntry();
        entry.node.path = bad;
        EXPECT_THROW((void)CleanupJson::encodeEntries({entry}), EncodingError);
        BackupReceipt backup = sampleBackup();
        backup.items[0].relativePath = bad;
        EXPECT_THROW((void)backup.encode(), EncodingError);
        SnapshotRecord record = sampleRecord();
        record.rootPath = bad;
        EXPECT_THROW((void)record.encode(), EncodingError);
    }
}

// Every reader of a record whose name is `name`, from a text and from a file.
std::vector<const Reader*> readersOf(const std::string& name) {
    // For queue, receipts and backups this gives the text reader and its file twin. The manifest
    // and saved-scan record have only one reader each.
    std::vector<const Reader*> found;
    for (const Reader& reader : readers())
        if (reader.name == name || reader.name == name + " from a file")
            found.push_back(&reader);
    return found;
}

TEST(StoredRecords, PathsThatReadAsEmptyAreRefused) {
    // Every path field of every record, one at a time: an empty text, exact bytes of nothing, and where a
    // path is a member's name or a list's element, a NUL with no exact bytes after it.
    struct Case {
        const char* reader;
        std::string from;
        std::string to;
    };
    const Case cases[] = {
        {"queue", R"("path":"/home/ann/docs")", R"("path":"")"},
        {"queue", R"("path":"/home/ann/docs")", R"("path":"","pathBytes":"")"},
        {"queue", R"("parent":"/home/ann")", R"("parent":"")"},
        {"queue", R"(["/home/ann/docs/a.txt"])", R"([""])"},
        {"queue", R"(["/home/ann/docs/a.txt"])", R"(["\u0000"])"},
        {"queue", R"(["/home/ann/docs/a.txt"])", R"(["/home/ann/docs/a.txt","\u0000"])"},
        {"queue", R"({"/home/ann/docs":)", R"({"":)"},
        {"queue", R"({"/home/ann/docs":)", R"({"\u0000":)"},
        {"queue", R"({"/home/ann/keep/a.txt":)", R"({"\u0000":)"},
        {"receipts", R"("originalPath":"/home/ann/a.txt")", R"("originalPath":"")"},
        {"receipts", R"("originalPath":"/home/ann/a.txt")", R"("originalPath":"","originalPathBytes":"")"},
        {"receipts", R"("trashPath":"/home/ann/.local/share/Trash/files/a.txt")", R"("trashPath":"")"},
        {"backups", R"("directory":"/home/ann/Backups/Ambertrove Backup 1")", R"("directory":"")"},
        {"backups", R"("originalPath":"/home/ann/a.txt")", R"("originalPath":"")"},
        {"backups", R"("relativePath":"Files/0001/a.txt")", R"("relativePath":"")"},
        {"backup manifest", R"("originalPath":"/home/ann/a.txt")", R"("originalPath":"")"},
        {"saved-scan record", R"("rootPath":"/home/ann")", R"("rootPath":"","rootPathBytes":"")"},
    };
    for (const Case& c : cases)
        for (const Reader* reader : readersOf(c.reader)) {
            const std::string text = reader->write(kSampleDate);
            // The unchanged sample must be accepted, so each refusal comes from the replaced
            // field.
            EXPECT_TRUE(accepts(*reader, text)) << reader->name;
            EXPECT_FALSE(accepts(*reader, replaced(text, c.from, c.to))) << reader->name << ": " << c.to;
        }
}

// Two lower-case digits per byte, high half first. For example, "/" gives "2f" and '\xE9' gives
// "e9".
std::string hexOf(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        // The cast keeps bytes of 0x80 and above from shifting as a negative char.
        hex += kDigits[static_cast<unsigned char>(c) >> 4];
        hex += kDigits[static_cast<unsigned char>(c) & 15];
    }
    return hex;
}

// What reading `text`, writing what was read and reading that again gives: empty when the second reading is
// the first and writing it again gives the same text, else what went wrong.
template <class Decode, class Encode>
std::function<std::string(const std::string&)> roundTrip(Decode decode, Encode encode) {
    // decode and encode are copied into the closure, and the decoded type needs operator==. An
    // EncodingError from encode is not caught and fails the calling test.
    return [decode, encode](const std::string& text) -> std::string {
        try {
            const auto value = decode(text);
            // The check compares the second write with this first write, not with the input. So a
            // writer may drop a redundant Bytes field, as long as it does so stably.
            const std::string written = encode(value);
            const auto back = decode(written);
            if (!(back == value))
                return "the written text reads as another value";
            if (encode(back) != written)
                return "writing it again gives another text";
            return "";
        } catch (const DecodingError& e) {
            // Returns the reader's own message, so a failure shows why the text was refused.
            return "refused: " + e.detail();
        }
    };
}

// A saved scan of the folder "/r" holding one file, which its list, its node's name and path and an issue
// name as `key` (a member's name, a list's element) and `value` (the members of a path field after "path").
std::string oneFileScan(const std::string& key, const std::string& value) {
    // Every node carries the same fixed sizes, dates and identity; only its path text and its
    // children vary. `path` must begin with ":", because the node text puts "{\"path\"" in front
    // of it.
    const auto node = [](const std::string& path, const std::string& children) {
        return "{\"path\"" + path +
               R"(,"isDirectory":false,"isSymbolicLink":false,"isCloudPlaceholder":false,"logicalSize":0,)"
               R"("allocatedSize":0,"ownLogicalSize":0,"ownAllocatedSize":0,"compressedSavings":0,"fileCount":1,)"
               R"("folderCount":0,"children":[)" +
               children +
               R"(],"created":0.0,"modified":0.0,"accessed":0.0,"identity":{"device":1,"inode":2,"size":3,)"
               R"("modifiedSeconds":4,"modifiedNanos":5,"changedSeconds":6,"changedNanos":7,"mode":33188,)"
               R"("linkCount":1}})";
    };
    // For example, oneFileScan("/r/x", R"(:"/r/x")") lists "/r/x" as the root's child and as the
    // member name of the file's node. That node's path is "/r/x" with parent "/r", and the single
    // issue has the path "/r/x".
    return R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","rootPath":"/r","scannedAt":1.5,"duration":2.0,)"
           R"("nodes":{"/r":)" +
           node(R"(:"/r")", "\"" + key + "\"") + ",\"" + key + "\":" + node(value + R"(,"parent":"/r")", "") +
           R"(},"issues":[{"path")" + value + R"(,"message":"m"}],"skippedCount":0})";
}

// Whatever way of writing a path a reader takes, what it read is written and reads back as itself: no
// path read from a stored file stops the next save from being read.
TEST(StoredRecords, EverySoundWayOfWritingAPathReadsBackAfterItIsWrittenAgain) {
    struct Shape {
        const char* name;
        std::string json;                 // a name as JSON text, without its quotes
        std::optional<std::string> bytes; // the name's exact bytes, given beside it
    };
    // The first four shapes are sound UTF-8 spellings that JSON allows. The next three add exact
    // bytes: bytes that differ from the readable text, U+FFFD with its own bytes, and plain UTF-8
    // with a redundant Bytes field.
    const Shape shapes[] = {
        {"plain", "notes.txt", {}},
        {"escaped letters and a surrogate pair", "caf\\u00e9 \\ud83d\\ude00", {}},
        {"quotes and backslashes", "a \\\"b\\\" \\\\ c", {}},
        {"control characters", "tab\\tnew\\nline\\u0001", {}},
        {"bytes that are not UTF-8", "caf\xEF\xBF\xBD", std::string("caf\xE9")},
        {"U+FFFD itself, with its bytes", "caf\xEF\xBF\xBD", std::string("caf\xEF\xBF\xBD")},
        {"UTF-8 with its bytes", "notes.txt", std::string("notes.txt")},
    };
    // Where a path stands in a record: the member it is the value of, or none where it is a member's
    // name or a list's element (then `before` and `after` tell it apart); the folder a shape's name goes in.
    struct Field {
        // The store's name, used only in failure messages.
        const char* store;
        // The roundTrip check for this store.
        std::function<std::string(const std::string&)> check;
        // That store's written sample, in which `path` is found.
        std::string sample;
        // nullptr when the path is a map key or a list element rather than the value of a member.
        const char* key;
        // The sample's path text that is replaced.
        std::string path;
        // The folder the shape's name goes into. The hex of exact bytes covers folder and name
        // together, since Bytes always spans a whole path.
        std::string folder;
        // For a key or element only, `before` and `after` are the text around the quoted path,
        // such as "[" and "]" for the only child or "{" and ":" for the first map key.
        std::string before = {};
        std::string after = {};
    };
    const auto queue = roundTrip([](const std::string& t) { return CleanupJson::decodeEntries(t); },
                                 CleanupJson::encodeEntries);
    const auto receipts = roundTrip([](const std::string& t) { return CleanupJson::decodeReceipts(t); },
                                    CleanupJson::encodeReceipts);
    const auto backups = roundTrip([](const std::string& t) { return BackupReceipt::decodeList(t); },
                                   BackupReceipt::encodeList);
    const auto manifest = roundTrip([](const std::string& t) { return BackupReceipt::decode(t); },
                                    [](const BackupReceipt& b) { return b.encode(); });
    const auto record = roundTrip([](const std::string& t) { return SnapshotRecord::decode(t); },
                                  [](const SnapshotRecord& r) { return r.encode(); });
    const std::string entries = CleanupJson::encodeEntries({sampleEntry()});
    const std::string trashed = CleanupJson::encodeReceipts({sampleReceipt()});
    const std::string backup = BackupReceipt::encodeList({sampleBackup()});
    const std::string backupManifest = sampleBackup().encode();
    const std::string saved = sampleRecord().encode();
    const std::vector<Field> fields = {
        {"queue", queue, entries, "path", "/home/ann/docs", "/home/ann/"},
        {"queue", queue, entries, "parent", "/home/ann", "/home/"},
        {"queue", queue, entries, nullptr, "/home/ann/docs/a.txt", "/home/ann/docs/", "[", "]"},
        {"queue", queue, entries, nullptr, "/home/ann/docs", "/home/ann/", "{", ":"},
        {"queue", queue, entries, nullptr, "/home/ann/keep/a.txt", "/home/ann/keep/", "{", ":"},
        {"receipts", receipts, trashed, "originalPath", "/home/ann/a.txt", "/home/ann/"},
        {"receipts", receipts, trashed, "trashPath", "/home/ann/.local/share/Trash/files/a.txt",
         "/home/ann/.local/share/Trash/files/"},
        {"backups", backups, backup, "directory", "/home/ann/Backups/Ambertrove Backup 1", "/home/ann/"},
        {"backups", backups, backup, "originalPath", "/home/ann/a.txt", "/home/ann/"},
        {"backups", backups, backup, "relativePath", "Files/0001/a.txt", "Files/0001/"},
        {"backup manifest", manifest, backupManifest, "directory", "/home/ann/Backups/Ambertrove Backup 1",
         "/home/ann/"},
        {"saved-scan record", record, saved, "rootPath", "/home/ann", "/home/"},
    };
    for (const Field& field : fields) {
        // The unchanged sample must round-trip, so a later failure comes from the shape.
        ASSERT_EQ(field.check(field.sample), "") << field.store;
        for (const Shape& shape : shapes) {
            const std::string exact = shape.bytes ? hexOf(field.folder + *shape.bytes) : "";
            std::string from;
            std::string to;
            if (field.key) {
                // For example, for originalPath with bytes that are not UTF-8, `to` is
                // "\"originalPath\":\"/home/ann/caf\xEF\xBF\xBD\"" followed by
                // ,"originalPathBytes" with the hex of "/home/ann/caf\xE9".
                from = "\"" + std::string(field.key) + "\":\"" + field.path + "\"";
                to = "\"" + std::string(field.key) + "\":\"" + field.folder + shape.json + "\"";
                if (shape.bytes)
                    to += ",\"" + std::string(field.key) + "Bytes\":\"" + exact + "\"";
            } else {
                // A key or element has no Bytes field beside it, so the bytes go after a NUL
                // inside the quoted name.
                from = field.before + "\"" + field.path + "\"" + field.after;
                to = field.before + "\"" + field.folder + shape.json +
                     (shape.bytes ? "\\u0000" + exact : "") + "\"" + field.after;
            }
            EXPECT_EQ(field.check(replaced(field.sample, from, to)), "")
                << field.store << " " << (field.key ? field.key : field.before) << ": " << shape.name;
        }
    }

    const auto scan = roundTrip([](const std::string& t) { return ScanJson::decode(t); },
                                [](const ScanResult& s) { return ScanJson::encode(s); });
    // The plain scan must round-trip before the shapes are tried.
    ASSERT_EQ(scan(oneFileScan("/r/x", R"(:"/r/x")")), "");
    for (const Shape& shape : shapes) {
        const std::string exact = shape.bytes ? hexOf("/r/" + *shape.bytes) : "";
        // The map key and the node's path field name the same bytes, in the two forms they take:
        // after a NUL in the key, and in a pathBytes field beside the path.
        const std::string key = "/r/" + shape.json + (shape.bytes ? "\\u0000" + exact : "");
        std::string value = ":\"/r/" + shape.json + "\"";
        if (shape.bytes)
            value += ",\"pathBytes\":\"" + exact + "\"";
        EXPECT_EQ(scan(oneFileScan(key, value)), "") << "scan: " << shape.name;
    }
}

} // namespace
} // namespace ambertrove

namespace ambertrove {
namespace {

// Figures that no stored record can hold are refused in the reader's words, like any malformed record;
// the plausible ones beside them are read.
TEST(StoredRecords, ImpossibleFiguresAreRefused) {
    struct Case {
        const char* name;
        std::function<std::string()> text;
        std::function<void(const std::string&)> read;
        const char* refusal; // nothing: read
    };
    // Each builder returns a function, so the text is made, and its fragment searched for, only
    // when the case runs. The refusal text is compared exactly with detail(), so the readers'
    // wording is part of what is checked.
    const auto record = [](const std::string& from, const std::string& to) {
        return [from, to] {
            return replaced(sampleRecord().encode(), from, to);
        };
    };
    const auto readRecord = [](const std::string& t) {
        (void)SnapshotRecord::decode(t);
    };
    const auto backup = [](const std::string& from, const std::string& to) {
        return [from, to] {
            return replaced(BackupReceipt::encodeList({sampleBackup()}), from, to);
        };
    };
    const auto readBackups = [](const std::string& t) {
        (void)BackupReceipt::decodeList(t);
    };
    const auto manifest = [](const std::string& from, const std::string& to) {
        return [from, to] {
            return replaced(sampleBackup().encode(), from, to);
        };
    };
    const auto readManifest = [](const std::string& t) {
        (void)BackupReceipt::decode(t);
    };
    const auto receipts = [](const std::string& from, const std::string& to) {
        return [from, to] {
            return replaced(CleanupJson::encodeReceipts({sampleReceipt()}), from, to);
        };
    };
    const auto readReceipts = [](const std::string& t) {
        (void)CleanupJson::decodeReceipts(t);
    };
    // The plausible values beside each refusal mark the bounds: zero bytes, a trillion files,
    // 1970, the year 9999 and the root "/" are read, while negative sizes, an int64 file count at
    // either end and dates outside the range are refused.
    const std::vector<Case> cases = {
        {"record: negative bytes", record("\"bytes\":4096", "\"bytes\":-5"), readRecord,
         "\"bytes\" is out of range"},
        {"record: no bytes", record("\"bytes\":4096", "\"bytes\":0"), readRecord, nullptr},
        {"record: negative file count", record("\"fileCount\":3", "\"fileCount\":-9223372036854775808"),
         readRecord, "\"fileCount\" is out of range"},
        {"record: absurd file count", record("\"fileCount\":3", "\"fileCount\":9223372036854775807"),
         readRecord, "\"fileCount\" is out of range"},
        {"record: a trillion files", record("\"fileCount\":3", "\"fileCount\":1000000000000"), readRecord,
         nullptr},
        {"record: date far ahead", record("123.5", "1e300"), readRecord, "\"createdAt\" is out of range"},
        {"record: date far back", record("123.5", "-1e300"), readRecord, "\"createdAt\" is out of range"},
        {"record: date before 1970", record("123.5", "-978307201"), readRecord,
         "\"createdAt\" is out of range"},
        {"record: 1970", record("123.5", "-978307200"), readRecord, nullptr},
        {"record: the year 9999", record("123.5", "252423993599"), readRecord, nullptr},
        {"record: empty root", record("\"rootPath\":\"/home/ann\"", "\"rootPath\":\"\""), readRecord,
         "\"rootPath\": a path is empty"},
        {"record: relative root", record("\"rootPath\":\"/home/ann\"", "\"rootPath\":\"home/ann\""),
         readRecord, "\"rootPath\" is not an absolute path"},
        {"record: root of the system", record("\"rootPath\":\"/home/ann\"", "\"rootPath\":\"/\""), readRecord,
         nullptr},
        {"record: title holding NUL", record("\"title\":\"Home\"", "\"title\":\"Ho\\u0000me\""), readRecord,
         "\"title\" holds a NUL character"},
        {"backups: relative folder", backup("\"directory\":\"/home/ann/", "\"directory\":\"home/ann/"),
         readBackups, "\"directory\" is not an absolute path"},
        {"backups: empty folder",
         backup("\"directory\":\"/home/ann/Backups/Ambertrove Backup 1\"", "\"directory\":\"\""), readBackups,
         "\"directory\": a path is empty"},
        {"manifest: relative folder", manifest("\"directory\":\"/home/ann/", "\"directory\":\"home/ann/"),
         readManifest, "\"directory\" is not an absolute path"},
        {"backups: copy above the backup",
         backup("\"relativePath\":\"Files/0001/a.txt\"", "\"relativePath\":\"../a.txt\""), readBackups,
         "\"relativePath\" leads out of the backup"},
        {"backups: copy climbing out",
         backup("\"relativePath\":\"Files/0001/a.txt\"", "\"relativePath\":\"Files/../../a.txt\""),
         readBackups, "\"relativePath\" leads out of the backup"},
        {"backups: copy at the parent",
         backup("\"relativePath\":\"Files/0001/a.txt\"", "\"relativePath\":\"Files/0001/..\""), readBackups,
         "\"relativePath\" leads out of the backup"},
        {"manifest: absolute copy",
         manifest("\"relativePath\":\"Files/0001/a.txt\"", "\"relativePath\":\"/etc/passwd\""), readManifest,
         "\"relativePath\" leads out of the backup"},
        {"backups: date far ahead", backup("123.5", "1e300"), readBackups, "\"createdAt\" is out of range"},
        {"manifest: date far back", manifest("123.5", "-1e300"), readManifest,
         "\"createdAt\" is out of range"},
        {"backups: date before 1970", backup("123.5", "-978307201"), readBackups,
         "\"createdAt\" is out of range"},
        {"backups: negative item bytes", backup("\"bytes\":5", "\"bytes\":-5"), readBackups,
         "\"bytes\" is out of range"},
        {"manifest: negative item bytes", manifest("\"bytes\":5", "\"bytes\":-1"), readManifest,
         "\"bytes\" is out of range"},
        {"backups: an empty item", backup("\"bytes\":5", "\"bytes\":0"), readBackups, nullptr},
        {"receipts: negative bytes", receipts("\"bytes\":4096", "\"bytes\":-5"), readReceipts,
         "\"bytes\" is out of range"},
        {"receipts: no bytes", receipts("\"bytes\":4096", "\"bytes\":0"), readReceipts, nullptr},
        {"backups: copy named with dots",
         backup("\"relativePath\":\"Files/0001/a.txt\"", "\"relativePath\":\"Files/0001/..a..\""),
         readBackups, nullptr},
    };
    // Only a DecodingError turns into a refusal. Any other exception fails the test.
    for (const Case& c : cases) {
        std::string outcome = "read";
        try {
            c.read(c.text());
        } catch (const DecodingError& e) {
            outcome = e.detail();
        }
        // A case with no refusal expects the text "read", the outcome when nothing is thrown.
        EXPECT_EQ(outcome, c.refusal ? c.refusal : "read") << c.name;
    }
}

// A title holding NUL could not be read back: such a record is never written.
TEST(StoredRecords, ARecordThatCouldNotBeReadBackIsNeverWritten) {
    SnapshotRecord record = sampleRecord();
    // The length 5 keeps the NUL between "Ho" and "me" in the title.
    record.title = std::string("Ho\0me", 5);
    // The NUL makes the writer throw EncodingError, matching the reader's "holds a NUL character"
    // refusal.
    EXPECT_THROW((void)record.encode(), EncodingError);
}

} // namespace
} // namespace ambertrove
