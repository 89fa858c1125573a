/*
 * Tests the snapshot store against real temporary folders. Scans are built by hand or taken by the
 * disk scanner, then saved as a pair of files named by a UUID: a scan file ending in .json and a
 * record file ending in .meta. The pairs are then listed through the catalog, loaded, removed and
 * compared. fixedSources supplies identifiers and dates in a set order, so file names and record
 * text are predictable; tests that need real ones build the store without sources. Broken record
 * files come from a parameterised table, each expected to give one issue and no record. Failed
 * saves and deletes are forced with blocking folders, named pipes or the immutable attribute, and
 * cancellation is counted poll by poll.
 */
#include "snapshots/SnapshotStore.hpp"
#include "base/AmbertroveError.hpp"
#include "model/ScanJson.hpp"
#include "platform/AtomicFile.hpp"
#include "scan/CancellationFlag.hpp"
#include "scan/DiskScanner.hpp"
#include "support/CaseName.hpp"
#include "support/Checks.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <linux/fs.h>
#include <optional>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace ambertrove {
namespace {

using test::errnoOf;
using test::exists;
using test::listing;
using test::TempDir;

// ---- small scans built by hand -----------------------------------------------------------------

struct Entry {
    // One row of a hand-made scan. The file count is read only for folders, since makeScan counts
    // every file as one.
    std::string path;
    std::int64_t logical = 0;
    std::int64_t allocated = 0;
    bool folder = false;
    std::int64_t files = 0;
};

// Returns everything before the last slash, or "/" when that slash is the first character:
// "/data/sub/b.bin" gives "/data/sub" and "/data" gives "/". A path with no slash gives back the
// whole path, because substr takes npos as "to the end".
std::string parentOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A finished scan of `root`; entries come parent first. The root entry, when listed, is the first;
// without it the table has no node at `root`.
ScanResult makeScan(const std::string& root, const std::vector<Entry>& entries) {
    ScanResult scan;
    scan.rootPath = root;
    scan.scannedAt = Date{700000000};
    scan.duration = 1.5;
    NodeTable& t = scan.nodes;
    // Inodes start at 10 and rise by one per entry in list order, so every node built here has its
    // own identity.
    std::uint64_t inode = 10;
    for (const Entry& e : entries) {
        NodeData d;
        d.isDirectory = e.folder;
        d.logicalSize = e.logical;
        d.allocatedSize = e.allocated;
        // Only files carry own sizes. A folder keeps its default own sizes while its totals come
        // straight from the entry.
        if (!e.folder) {
            d.ownLogicalSize = e.logical;
            d.ownAllocatedSize = e.allocated;
        }
        // Files always count as one; a folder takes the count written in its entry.
        d.fileCount = e.folder ? e.files : 1;
        d.modified = Date{710000000};
        d.identity.inode = inode++;
        d.identity.device = 2049;
        // Directory and regular-file type bits with 0755 and 0644 permissions.
        d.identity.mode = e.folder ? 040755 : 0100644;
        d.identity.size = e.logical;
        d.identity.linkCount = 1;
        // The same call resolves the parent path below, so a parent must be listed before its
        // children to carry its own figures.
        const NodeIndex i = t.ensurePath(e.path);
        const bool isRoot = e.path == root;
        // The third argument is false only for the root entry, which is also the only entry not
        // appended to a parent.
        t.setNode(i, d, !isRoot);
        if (!isRoot)
            t.appendChild(t.ensurePath(parentOf(e.path)), i);
    }
    // Called once, after every node is set and attached, before the scan is handed back.
    t.finish();
    return scan;
}

// The root /data has 12288 allocated bytes and 3 files: a.txt (4096) plus sub (8192, two files).
// The save test expects exactly these root figures in the record.
ScanResult sampleScan() {
    return makeScan("/data", {{"/data", 7000, 12288, true, 3},
                              {"/data/a.txt", 1000, 4096},
                              {"/data/sub", 6000, 8192, true, 2},
                              {"/data/sub/b.bin", 5000, 8192},
                              {"/data/sub/empty", 0, 0}});
}

// ---- stores with fixed identifiers and dates -----------------------------------------------------

Uuid uuid(const std::string& text) {
    // Dereferences the parse result unchecked, so every text passed in must be a well-formed UUID.
    return *Uuid::parse(text);
}

// kId3 begins with 0 and so sorts before kId2 as text. The ordering and issue-order tests rely on
// this.
const std::string kId1 = "11111111-2222-3333-4444-555555555555";
const std::string kId2 = "AAAAAAAA-0000-0000-0000-000000000002";
const std::string kId3 = "0FFFFFFF-0000-0000-0000-000000000003";

// Hands out the given identifiers and dates in turn.
SnapshotStore::Sources fixedSources(std::vector<std::string> ids, std::vector<double> dates) {
    // The counters sit in shared pointers so that copies of the lambdas advance one count across
    // calls. at() throws once a test saves more often than it supplied values.
    auto next = std::make_shared<std::size_t>(0);
    auto nextDate = std::make_shared<std::size_t>(0);
    return {[ids, next] { return uuid(ids.at((*next)++)); },
            [dates, nextDate] {
                return Date{dates.at((*nextDate)++)};
            }};
}

// Replaces only the first match. When `from` is absent it marks the test failed and returns the
// text unchanged, so the test runs on.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// std::to_string prints six decimals, so the default date appears as 5.000000. Tests that edit
// createdAt match that exact text.
std::string recordJson(const std::string& id, double createdAt = 5) {
    return R"({"id":")" + id + R"(","title":"T","createdAt":)" + std::to_string(createdAt) +
           R"(,"rootPath":"/data","bytes":1,"fileCount":2})";
}

// ---- save, catalog and load --------------------------------------------------------------------

TEST(SnapshotStoreTest, MissingFolderListsNothingAndFirstSaveCreatesIt) {
    TempDir temp;
    // Several levels are missing. catalog and list return nothing rather than failing, and the
    // first save creates the whole chain.
    const std::string folder = temp / "state/deeper/Snapshots";
    SnapshotStore store(folder, fixedSources({kId1}, {100}));
    EXPECT_EQ(store.catalog(), SnapshotCatalog{});
    EXPECT_TRUE(store.list().empty());

    store.save(sampleScan(), "data");
    // Exactly one scan file and one record file, both named by the first identifier handed out.
    EXPECT_EQ(listing(folder), (std::vector<std::string>{kId1 + ".json", kId1 + ".meta"}));
}

TEST(SnapshotStoreTest, SaveWritesBothFilesAndLoadReadsTheScanBack) {
    TempDir temp;
    // A fractional date checks that createdAt survives writing and reading without rounding.
    SnapshotStore store(temp / "Snapshots", fixedSources({kId1}, {800000000.25}));
    const ScanResult scan = sampleScan();

    const SnapshotRecord record = store.save(scan, "My data");
    EXPECT_EQ(record.id, uuid(kId1));
    EXPECT_EQ(record.title, "My data");
    EXPECT_EQ(record.createdAt, Date{800000000.25});
    EXPECT_EQ(record.rootPath, "/data");
    // bytes and fileCount are taken from the root node: allocated size 12288 and file count 3 in
    // sampleScan.
    EXPECT_EQ(record.bytes, 12288);
    EXPECT_EQ(record.fileCount, 3);
    EXPECT_EQ(record.filename(), kId1 + ".json");
    EXPECT_EQ(store.scanPath(record), temp / ("Snapshots/" + kId1 + ".json"));

    // The record is compact JSON with its keys in this order, compared byte for byte.
    EXPECT_EQ(
        readWholeFile(store.recordPath(record)),
        R"({"id":")" + kId1 +
            R"(","title":"My data","createdAt":800000000.25,"rootPath":"/data","bytes":12288,"fileCount":3})");
    EXPECT_EQ(ScanJson::readFile(store.scanPath(record)), scan);

    // load must give back the same scan that ScanJson reads from the scan file.
    EXPECT_EQ(store.load(record), scan);
    const SnapshotCatalog catalog = store.catalog();
    EXPECT_EQ(catalog.records, std::vector<SnapshotRecord>{record});
    EXPECT_TRUE(catalog.issues.empty());
}

TEST(SnapshotStoreTest, AScanOfNamesThatAreNotUtf8IsSavedAndOpensExactly) {
    // Two names that differ only in bytes that are not UTF-8, and one literally named with U+FFFD.
    TempDir temp;
    const std::string tree = temp.makeDir("tree");
    // Each name becomes a folder holding a file named inner and a file of the same name. Their
    // contents are the name once and twice.
    for (const std::string name : {"x\xFE", "x\xFF", "x\xEF\xBF\xBD"}) {
        temp.makeFile("tree/" + name + "/inner", name);
        temp.makeFile("tree/" + name + "/" + name, name + name);
    }
    test::settleAccessTimes(tree);
    const CancellationFlag flag;
    const ScanResult scan = DiskScanner().scan(tree + "/", flag);
    // The root plus three folders of two files each gives 1 + 3 × 3 = 10 nodes.
    ASSERT_EQ(scan.nodes.size(), 10u);
    ASSERT_TRUE(scan.issues.empty());

    SnapshotStore store(temp / "Snapshots", fixedSources({kId1}, {100}));
    // The title is not UTF-8 either, yet the record must still list and compare equal.
    const SnapshotRecord record = store.save(scan, "x\xFE");
    ASSERT_EQ(store.list(), std::vector<SnapshotRecord>{record});
    const ScanResult back = store.load(record);
    EXPECT_EQ(back, scan);
    // Reading the file at the loaded node's path gives its contents, so the raw path bytes
    // survived the round trip.
    EXPECT_EQ(readWholeFile(back.nodes.node(tree + "/x\xFF/x\xFF")->path), "x\xFFx\xFF");
}

TEST(SnapshotStoreTest, AScanThatCouldNotBeReadBackIsNotSaved) {
    TempDir temp;
    ScanResult scan = sampleScan();
    // The length of 9 keeps the embedded NUL in the issue path. That byte makes save throw
    // EncodingError.
    scan.issues.push_back({std::string("/data/a\0b", 9), "Permission denied"});
    SnapshotStore store(temp / "Snapshots", fixedSources({kId1}, {100}));
    EXPECT_THROW(store.save(scan, "data"), EncodingError);
    // Nothing is left behind: the folder holds no partial scan or record after the refused save.
    EXPECT_TRUE(listing(temp / "Snapshots").empty());
    EXPECT_TRUE(store.catalog().records.empty());
}

TEST(SnapshotStoreTest, SavedScansAreReadableOnlyByTheirOwner) {
    TempDir temp;
    // With umask 022, new folders would be 0755 and files 0644. The 0700 and 0600 results below
    // therefore do not come from the mask.
    const test::ScopedUmask mask(022);
    SnapshotStore store(temp / "state/Snapshots", fixedSources({kId1, kId2}, {100, 200}));
    const SnapshotRecord record = store.save(sampleScan(), "data");
    // The state folder above Snapshots is also narrowed to owner-only.
    EXPECT_EQ(test::permissionsOf(temp / "state"), 0700);
    EXPECT_EQ(test::permissionsOf(temp / "state/Snapshots"), 0700);
    EXPECT_EQ(test::permissionsOf(store.scanPath(record)), 0600);
    EXPECT_EQ(test::permissionsOf(store.recordPath(record)), 0600);

    // A folder an older version made open to others is narrowed at the next save.
    ::chmod((temp / "state/Snapshots").c_str(), 0755);
    // The second save finds the widened folder and narrows it again before writing its own files.
    const SnapshotRecord second = store.save(sampleScan(), "data");
    EXPECT_EQ(test::permissionsOf(temp / "state/Snapshots"), 0700);
    EXPECT_EQ(test::permissionsOf(store.scanPath(second)), 0600);
}

TEST(SnapshotStoreTest, ScanWithoutRootEntryIsSavedWithZeroFigures) {
    TempDir temp;
    SnapshotStore store(temp.path(), fixedSources({kId1}, {1}));
    // No entries, so the table has no node at /data and the record's bytes and file count come out
    // as zero.
    const ScanResult scan = makeScan("/data", {});
    const SnapshotRecord record = store.save(scan, "none");
    EXPECT_EQ(record.bytes, 0);
    EXPECT_EQ(record.fileCount, 0);
    // The empty table still round-trips through the scan file.
    EXPECT_EQ(store.load(record), scan);
}

TEST(SnapshotStoreTest, RealIdentifiersAndDatesAreFreshForEachSave) {
    TempDir temp;
    // No sources are given, so identifiers and dates come from the store's defaults rather than a
    // fixed list.
    SnapshotStore store(temp.path());
    const Date before = Date::now();
    const SnapshotRecord first = store.save(sampleScan(), "one");
    const SnapshotRecord second = store.save(sampleScan(), "two");
    EXPECT_NE(first.id, second.id);
    // Both dates fall between the clock readings taken before the first save and after the second.
    EXPECT_GE(first.createdAt, before);
    EXPECT_LE(second.createdAt, Date::now());
    EXPECT_EQ(store.list().size(), 2u);
}

TEST(SnapshotStoreTest, CatalogIsNewestFirstAndEqualDatesGoByIdentifierText) {
    TempDir temp;
    // Saved in the order 1, 2, 3; 2 and 3 share a date, and 3's text sorts before 2's.
    SnapshotStore store(temp.path(), fixedSources({kId1, kId2, kId3}, {10, 30, 30}));
    const SnapshotRecord r1 = store.save(sampleScan(), "first");
    const SnapshotRecord r2 = store.save(sampleScan(), "second");
    const SnapshotRecord r3 = store.save(sampleScan(), "third");
    // Newest first. r2 and r3 share date 30, and r3 leads because "0FFFFFFF" sorts before
    // "AAAAAAAA" as text; r1, at 10, comes last.
    EXPECT_EQ(store.list(), (std::vector<SnapshotRecord>{r3, r2, r1}));
}

TEST(SnapshotStoreTest, OtherFilesAndScanFilesWithoutRecordsAreIgnored) {
    TempDir temp;
    SnapshotStore store(temp.path(), fixedSources({kId1}, {1}));
    const SnapshotRecord record = store.save(sampleScan(), "kept");
    // A scan file with no record beside it is neither listed nor reported.
    temp.makeFile(kId2 + ".json", "{}");
    temp.makeFile("notes.txt", "x");
    temp.makeFile(".meta", "not a record: a name that is only an extension has none");
    // Valid record content under a name ending in .bak is skipped, not read.
    temp.makeFile(kId3 + ".meta.bak", recordJson(kId3));
    // A subfolder in the store is passed over without an issue.
    temp.makeDir("folder");
    const SnapshotCatalog catalog = store.catalog();
    EXPECT_EQ(catalog.records, std::vector<SnapshotRecord>{record});
    EXPECT_TRUE(catalog.issues.empty());
}

// ---- catalog issues ----------------------------------------------------------------------------

std::string lowerCase(std::string text) {
    // Casts to unsigned char before tolower, since a negative char value is undefined for it.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The record `json` of kId1 beside a scan file.
void withScan(TempDir& t, const std::string& json) {
    t.makeFile(kId1 + ".meta", json);
    t.makeFile(kId1 + ".json", "{}");
}

struct IssueCase {
    // `name` labels the test instance, `file` is the path under the temp folder that the single
    // issue must name, and `message` is that issue's exact text.
    std::string name;
    std::function<void(TempDir&)> arrange; // makes the record file named `file` and what it needs
    std::string file;
    std::string message;
};

std::vector<IssueCase> issueCases() {
    // The name a record of kId1 is saved under.
    const std::string good = kId1 + ".meta";
    return {
        {"NotJson", [=](TempDir& t) { t.makeFile(good, "not json"); }, good,
         "Saved-scan details could not be read."},
        {"Empty", [=](TempDir& t) { t.makeFile(good, ""); }, good, "Saved-scan details could not be read."},
        {"Array", [=](TempDir& t) { t.makeFile(good, "[]"); }, good, "Saved-scan details could not be read."},
        {"MissingKey",
         [=](TempDir& t) {
             // Every key but fileCount. A missing key makes the record unreadable rather than
             // filling in a default.
             t.makeFile(good,
                        R"({"id":")" + kId1 + R"(","title":"T","createdAt":5,"rootPath":"/d","bytes":1})");
             t.makeFile(kId1 + ".json", "{}");
         },
         good, "Saved-scan details could not be read."},
        {"StringForNumber",
         [=](TempDir& t) {
             // createdAt holds a string where a number belongs.
             t.makeFile(good,
                        R"({"id":")" + kId1 +
                            R"(","title":"T","createdAt":"5","rootPath":"/d","bytes":1,"fileCount":2})");
         },
         good, "Saved-scan details could not be read."},
        {"NullValue",
         [=](TempDir& t) {
             // A null title is refused rather than read as empty.
             t.makeFile(good, R"({"id":")" + kId1 +
                                  R"(","title":null,"createdAt":5,"rootPath":"/d","bytes":1,"fileCount":2})");
         },
         good, "Saved-scan details could not be read."},
        {"IdNotAUuid",
         [=](TempDir& t) {
             // The id text does not parse as a UUID.
             t.makeFile(good,
                        R"({"id":"nope","title":"T","createdAt":5,"rootPath":"/d","bytes":1,"fileCount":2})");
         },
         good, "Saved-scan details could not be read."},
        {"FractionalCount",
         [=](TempDir& t) {
             // fileCount 2.5 is refused: counts must be whole numbers.
             t.makeFile(good,
                        R"({"id":")" + kId1 +
                            R"(","title":"T","createdAt":5,"rootPath":"/d","bytes":1,"fileCount":2.5})");
         },
         good, "Saved-scan details could not be read."},
        {"OtherUuidInName",
         [=](TempDir& t) {
             // Well-formed content naming kId2 under kId1's file name. The mismatch is what gets
             // reported, even though kId2's scan file exists.
             t.makeFile(good, recordJson(kId2));
             t.makeFile(kId2 + ".json", "{}");
         },
         good, "Saved-scan details do not match this entry."},
        {"NameNotAUuid",
         [=](TempDir& t) {
             // The name before .meta is no UUID at all, so no record can match it.
             t.makeFile("saved.meta", recordJson(kId1));
             t.makeFile(kId1 + ".json", "{}");
         },
         "saved.meta", "Saved-scan details do not match this entry."},
        {"ScanFileMissing", [=](TempDir& t) { t.makeFile(good, recordJson(kId1)); }, good,
         "The saved scan is unavailable."},
        {"ScanPathIsAFolder",
         [=](TempDir& t) {
             t.makeFile(good, recordJson(kId1));
             // A folder where the scan file belongs makes the scan unavailable.
             t.makeDir(kId1 + ".json");
         },
         good, "The saved scan is unavailable."},
        {"ScanPathIsASymbolicLink",
         [=](TempDir& t) {
             t.makeFile(good, recordJson(kId1));
             t.makeFile("elsewhere.json", "{}");
             // Even when it points at a real file, a symbolic link at the scan path is reported as
             // unavailable.
             t.makeSymlink(kId1 + ".json", "elsewhere.json");
         },
         good, "The saved scan is unavailable."},
        {"RecordFileIsAFolder", [=](TempDir& t) { t.makeDir(good); }, good, "Is a directory"},
        // Nothing but a file of a record's size is read: a named pipe never holds the catalog.
        {"RecordFileIsANamedPipe", [=](TempDir& t) { ::mkfifo((t / good).c_str(), 0600); }, good,
         "It is a named pipe, not a file."},
        {"RecordFileIsALink",
         [=](TempDir& t) {
             t.makeFile("elsewhere.meta.txt", recordJson(kId1));
             t.makeFile(kId1 + ".json", "{}");
             // The record name is a link to a valid record elsewhere, and it is reported as a link
             // rather than read through.
             t.makeSymlink(good, t / "elsewhere.meta.txt");
         },
         good, "It is a symbolic link, not a file."},
        // Figures no saved scan can have are refused like any malformed record.
        {"NegativeBytes",
         [=](TempDir& t) { withScan(t, replaced(recordJson(kId1), "\"bytes\":1", "\"bytes\":-5")); }, good,
         "Saved-scan details could not be read."},
        {"MostNegativeFileCount",
         [=](TempDir& t) {
             // INT64_MIN as a count falls under the same refusal as any negative figure.
             withScan(t, replaced(recordJson(kId1), "\"fileCount\":2", "\"fileCount\":-9223372036854775808"));
         },
         good, "Saved-scan details could not be read."},
        {"HugeDate", [=](TempDir& t) { withScan(t, replaced(recordJson(kId1), "5.000000", "1e300")); }, good,
         "Saved-scan details could not be read."},
        {"HugeNegativeDate",
         [=](TempDir& t) { withScan(t, replaced(recordJson(kId1), "5.000000", "-1e300")); }, good,
         "Saved-scan details could not be read."},
        {"EmptyRootPath",
         [=](TempDir& t) {
             // The root path must be neither empty (here) nor relative (next case).
             withScan(t, replaced(recordJson(kId1), "\"rootPath\":\"/data\"", "\"rootPath\":\"\""));
         },
         good, "Saved-scan details could not be read."},
        {"RelativeRootPath",
         [=](TempDir& t) {
             withScan(t, replaced(recordJson(kId1), "\"rootPath\":\"/data\"", "\"rootPath\":\"data\""));
         },
         good, "Saved-scan details could not be read."},
        {"TitleHoldingNul",
         [=](TempDir& t) {
             // The JSON escape decodes to a NUL byte inside the title, and such a title is
             // refused.
             withScan(t, replaced(recordJson(kId1), "\"title\":\"T\"", "\"title\":\"T\\u0000x\""));
         },
         good, "Saved-scan details could not be read."},
        // A record is read only under the name the store gives it, its UUID in upper case.
        {"LowerCaseName",
         [=](TempDir& t) {
             // kId3 in lower case. Its upper-case scan file exists, yet the record name does not
             // match.
             t.makeFile(lowerCase(kId3) + ".meta", recordJson(kId3));
             t.makeFile(kId3 + ".json", "{}");
         },
         lowerCase(kId3) + ".meta", "Saved-scan details do not match this entry."},
        {"RecordFileIsTooLarge",
         [=](TempDir& t) {
             // A 64000-character title pushes the file past the size limit stated in the expected
             // message.
             t.makeFile(good, replaced(recordJson(kId1), "\"title\":\"T\"",
                                       "\"title\":\"" + std::string(64'000, 't') + "\""));
             t.makeFile(kId1 + ".json", "{}");
         },
         good, "It is larger than 64 kB, the most such a file may hold."},
    };
}

// Lets gtest print a case by its name in failure output.
void PrintTo(const IssueCase& c, std::ostream* os) {
    *os << c.name;
}

class SnapshotCatalogIssueTest : public testing::TestWithParam<IssueCase> {};

TEST_P(SnapshotCatalogIssueTest, RecordFileIsReportedAndNotListed) {
    TempDir temp;
    GetParam().arrange(temp);
    // A store built on the temp folder with default sources. catalog only reads, so nothing is
    // saved here.
    const SnapshotCatalog catalog = SnapshotStore(temp.path()).catalog();
    EXPECT_TRUE(catalog.records.empty());
    // Exactly one issue, carrying the full path of the arranged file and the expected message.
    EXPECT_EQ(catalog.issues,
              (std::vector<SnapshotCatalogIssue>{{temp / GetParam().file, GetParam().message}}));
}

INSTANTIATE_TEST_SUITE_P(Cases, SnapshotCatalogIssueTest, testing::ValuesIn(issueCases()),
                         test::caseName<IssueCase>);

TEST(SnapshotStoreTest, ARecordStoredUnderTwoNamesIsListedOnceAndDeletedWhole) {
    TempDir temp;
    SnapshotStore store(temp.path(), fixedSources({kId3}, {1}));
    const SnapshotRecord record = store.save(sampleScan(), "t");
    const std::string lower = lowerCase(kId3) + ".meta";
    // The same record text, also under the lower-case name.
    temp.makeFile(lower, record.encode());
    const SnapshotCatalog catalog = store.catalog();
    // Listed once, under the upper-case name, while the lower-case copy is reported.
    EXPECT_EQ(catalog.records, std::vector<SnapshotRecord>{record});
    EXPECT_EQ(catalog.issues, (std::vector<SnapshotCatalogIssue>{
                                  {temp / lower, "Saved-scan details do not match this entry."}}));
    // remove deletes the upper-case pair and leaves the lower-case file alone.
    store.remove(record);
    // The stray copy is no saved scan: it stays reported, never listed.
    EXPECT_EQ(listing(temp.path()), std::vector<std::string>{lower});
    EXPECT_TRUE(store.catalog().records.empty());
}

TEST(SnapshotStoreTest, RecordsWithUnlistedKeysAndWholeNumberDatesDecode) {
    TempDir temp;
    // Keys in reverse order plus an extra array key, with createdAt written as the integer 5
    // rather than 5.000000.
    temp.makeFile(kId1 + ".meta",
                  R"({"extra":[1,2],"fileCount":2,"bytes":1,"rootPath":"/data","createdAt":5,)"
                  R"("title":"T","id":")" +
                      kId1 + R"("})");
    temp.makeFile(kId1 + ".json", "{}");
    const SnapshotCatalog catalog = SnapshotStore(temp.path()).catalog();
    ASSERT_EQ(catalog.records.size(), 1u);
    // The extra key is dropped, and the whole-number date reads back as 5.
    EXPECT_EQ(catalog.records[0], (SnapshotRecord{uuid(kId1), "T", Date{5}, "/data", 1, 2}));
}

TEST(SnapshotStoreTest, CraftedDatesInRecordsAreReadExactlyOrReportedNeverCrash) {
    // Each record file holds one date text; the catalog lists the readable ones with their exact value
    // and reports the others.
    struct Case {
        const char* id;
        const char* createdAt;
        std::optional<double> value; // nothing: reported as unreadable
    };
    // 0e53 and 0e38 are zero whatever the exponent. 1e400, -1e400 and 1.8e308 lie beyond the
    // largest double and must be reported as unreadable.
    const Case cases[] = {
        {"00000000-0000-0000-0000-000000000001", "0e53", 0.0},
        {"00000000-0000-0000-0000-000000000002", "0e38", 0.0},
        {"00000000-0000-0000-0000-000000000003", "1e400", std::nullopt},
        {"00000000-0000-0000-0000-000000000004", "-1e400", std::nullopt},
        {"00000000-0000-0000-0000-000000000005", "1.8e308", std::nullopt},
    };
    TempDir temp;
    for (const Case& c : cases) {
        // The key is part of the matched text, so only createdAt's value changes.
        temp.makeFile(std::string(c.id) + ".meta", replaced(recordJson(c.id), "\"createdAt\":5.000000",
                                                            std::string("\"createdAt\":") + c.createdAt));
        temp.makeFile(std::string(c.id) + ".json", "{}");
    }
    const SnapshotCatalog catalog = SnapshotStore(temp.path()).catalog();
    for (const Case& c : cases) {
        // Every case is looked up both in the records and in the issues, by its identifier and its
        // record path.
        const auto listed = std::find_if(catalog.records.begin(), catalog.records.end(),
                                         [&](const SnapshotRecord& r) { return r.id.text() == c.id; });
        const auto reported =
            std::find_if(catalog.issues.begin(), catalog.issues.end(), [&](const auto& issue) {
                return issue.path == temp / (std::string(c.id) + ".meta");
            });
        if (c.value) {
            ASSERT_NE(listed, catalog.records.end()) << c.createdAt;
            // A listed record carries exactly the expected value, and zero stays zero.
            EXPECT_EQ(listed->createdAt, Date{*c.value}) << c.createdAt;
        } else {
            EXPECT_EQ(listed, catalog.records.end()) << c.createdAt;
            ASSERT_NE(reported, catalog.issues.end()) << c.createdAt;
            EXPECT_EQ(reported->message, "Saved-scan details could not be read.");
        }
    }
}

TEST(SnapshotStoreTest, IssuesComeInPathOrderAlongsideUsableRecords) {
    TempDir temp;
    SnapshotStore store(temp.path(), fixedSources({kId1}, {1}));
    const SnapshotRecord record = store.save(sampleScan(), "fine");
    // Three record files go wrong in three ways. Issues come sorted by path text: digits before
    // upper case and upper case before lower, so the kId3 file, then A.meta, then b.meta.
    temp.makeFile("b.meta", "{");
    temp.makeFile(kId3 + ".meta", recordJson(kId3)); // no scan file
    // A valid kId2 record under a name that is not its UUID.
    temp.makeFile("A.meta", recordJson(kId2));
    const SnapshotCatalog catalog = store.catalog();
    // The good record is still listed alongside the reported ones.
    EXPECT_EQ(catalog.records, std::vector<SnapshotRecord>{record});
    EXPECT_EQ(catalog.issues, (std::vector<SnapshotCatalogIssue>{
                                  {temp / (kId3 + ".meta"), "The saved scan is unavailable."},
                                  {temp / "A.meta", "Saved-scan details do not match this entry."},
                                  {temp / "b.meta", "Saved-scan details could not be read."},
                              }));
}

TEST(SnapshotStoreTest, CatalogOfAFolderThatCannotBeUsedThrows) {
    TempDir temp;
    const std::string file = temp.makeFile("Snapshots", "a file where the folder belongs");
    // The refusal puts the path inside curly quotation marks.
    const std::string refusal = "“" + file + "” is not a folder.";
    // catalog and list refuse a file in the folder's place in the same words.
    EXPECT_EQ(test::messageOf([&] { (void)SnapshotStore(file).catalog(); }), refusal);
    EXPECT_EQ(test::messageOf([&] { (void)SnapshotStore(file).list(); }), refusal);
}

TEST(SnapshotStoreTest, ASavedScanThatIsNotAFileIsRefusedAtOnce) {
    TempDir temp;
    SnapshotStore store(temp.path(), fixedSources({kId1}, {1}));
    const SnapshotRecord record = store.save(sampleScan(), "t");
    // The saved scan is swapped for a named pipe at the same path. load reports it at once instead
    // of blocking on a read.
    ASSERT_EQ(::unlink(store.scanPath(record).c_str()), 0);
    ASSERT_EQ(::mkfifo(store.scanPath(record).c_str(), 0600), 0);
    EXPECT_EQ(test::messageOf([&] { (void)store.load(record); }), "It is a named pipe, not a file.");
}

TEST(SnapshotStoreTest, TheApplicationsStoreIsUsedOnlyInAStateFolderOfTheUsersOwn) {
    // The state folder counts as the store's own: a folder others may change is neither read nor written.
    struct Case {
        const char* name;
        mode_t state;
        mode_t snapshots;
        std::string refused; // the folder named by the refusal, or nothing
    };
    // A state folder open to everyone, or a Snapshots folder open to its group, is refused with
    // that folder's name. Only the case where both are 0700 passes.
    const Case cases[] = {
        {"both private", 0700, 0700, ""},
        {"a state folder others may change", 0777, 0700, "state"},
        {"a saved-scan folder its group may change", 0700, 0770, "state/Snapshots"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        ::chmod(temp.makeDir("state/Snapshots").c_str(), c.snapshots);
        ::chmod((temp / "state").c_str(), c.state);
        // inStateFolder places the store in the Snapshots folder inside the given state folder.
        SnapshotStore store = SnapshotStore::inStateFolder(temp / "state", fixedSources({kId1}, {1}));
        EXPECT_EQ(store.directory(), temp / "state/Snapshots");
        const std::string refusal =
            c.refused.empty() ? "" : "“" + (temp / c.refused) + "” can be changed by other users.";
        // Reading is refused just as writing is.
        EXPECT_EQ(test::messageOf([&] { (void)store.catalog(); }), refusal);
        EXPECT_EQ(test::messageOf([&] { (void)store.save(sampleScan(), "t"); }), refusal);
        // A refused save leaves the folder empty; an allowed one leaves the usual two files.
        EXPECT_EQ(listing(temp / "state/Snapshots").size(), c.refused.empty() ? 2u : 0u);
    }
}

// ---- failed saves --------------------------------------------------------------------------------

TEST(SnapshotStoreTest, SaveThrowsAndWritesNothingWhenTheFolderCannotBeMade) {
    TempDir temp;
    temp.makeFile("blocker", "x");
    // blocker is a plain file, so Snapshots cannot be made beneath it and the save fails with
    // ENOTDIR.
    SnapshotStore store(temp / "blocker/Snapshots", fixedSources({kId1}, {1}));
    EXPECT_EQ(errnoOf([&] { store.save(sampleScan(), "t"); }), ENOTDIR);
    // Nothing beyond the blocker appears, not even a partial folder.
    EXPECT_EQ(listing(temp.path()), std::vector<std::string>{"blocker"});
}

TEST(SnapshotStoreTest, FailedRecordWriteRemovesTheScanFileAgain) {
    TempDir temp;
    // A folder in the record file's place makes its atomic rename fail.
    temp.makeFile(kId1 + ".meta/inside", "x");
    SnapshotStore store(temp.path(), fixedSources({kId1}, {1}));
    // Any nonzero error number is accepted for the failed rename.
    EXPECT_NE(errnoOf([&] { store.save(sampleScan(), "t"); }), 0);
    // The scan file written before the failed record write is gone. Only the blocking folder and
    // its contents remain.
    EXPECT_EQ(listing(temp.path()), std::vector<std::string>{kId1 + ".meta"});
    EXPECT_EQ(listing(temp / (kId1 + ".meta")), std::vector<std::string>{"inside"});
}

TEST(SnapshotStoreTest, FailedScanWriteLeavesNoFiles) {
    TempDir temp;
    // A folder at the scan file's path makes the first write fail, so the record file is never
    // written.
    temp.makeFile(kId1 + ".json/inside", "x");
    SnapshotStore store(temp.path(), fixedSources({kId1}, {1}));
    EXPECT_NE(errnoOf([&] { store.save(sampleScan(), "t"); }), 0);
    EXPECT_EQ(listing(temp.path()), std::vector<std::string>{kId1 + ".json"});
}

// ---- load --------------------------------------------------------------------------------------

TEST(SnapshotStoreTest, LoadThrowsForMissingAndUndecodableScans) {
    TempDir temp;
    SnapshotStore store(temp.path(), fixedSources({kId1}, {1}));
    const SnapshotRecord record = store.save(sampleScan(), "t");
    // Overwrites the saved scan with truncated JSON.
    temp.makeFile(kId1 + ".json", R"({"id":"broken")");
    EXPECT_THROW((void)store.load(record), DecodingError);
    ::unlink(store.scanPath(record).c_str());
    // Once the scan file is unlinked, load reports ENOENT instead of a decoding error.
    EXPECT_EQ(errnoOf([&] { (void)store.load(record); }), ENOENT);
}

// ---- delete --------------------------------------------------------------------------------------

TEST(SnapshotStoreTest, DeleteRemovesBothFiles) {
    TempDir temp;
    SnapshotStore store(temp.path(), fixedSources({kId1, kId2}, {1, 2}));
    const SnapshotRecord gone = store.save(sampleScan(), "gone");
    const SnapshotRecord kept = store.save(sampleScan(), "kept");
    store.remove(gone);
    // Only the kept pair remains.
    EXPECT_EQ(listing(temp.path()), (std::vector<std::string>{kId2 + ".json", kId2 + ".meta"}));
    EXPECT_EQ(store.catalog(), (SnapshotCatalog{{kept}, {}}));
}

TEST(SnapshotStoreTest, DeleteClearsARecordWhoseScanFileIsAlreadyGone) {
    TempDir temp;
    SnapshotStore store(temp.path(), fixedSources({kId1}, {1}));
    const SnapshotRecord record = store.save(sampleScan(), "t");
    ::unlink(store.scanPath(record).c_str());
    // With its scan file gone the record shows as an issue, yet remove still clears it.
    ASSERT_EQ(store.catalog().issues.size(), 1u);
    store.remove(record);
    EXPECT_TRUE(listing(temp.path()).empty());
    EXPECT_EQ(store.catalog(), SnapshotCatalog{});
}

TEST(SnapshotStoreTest, DeleteLeavesTheRecordWhenTheScanFileCannotBeRemoved) {
    TempDir temp;
    SnapshotStore store(temp.path(), fixedSources({kId1}, {1}));
    const SnapshotRecord record = store.save(sampleScan(), "t");
    ::unlink(store.scanPath(record).c_str());
    temp.makeFile(kId1 + ".json/inside", "x"); // a folder is never removed by the store
    // The folder cannot be removed, so remove fails with EISDIR.
    EXPECT_EQ(errnoOf([&] { store.remove(record); }), EISDIR);
    // The record file survives the failed removal, and the folder's contents stay untouched.
    EXPECT_TRUE(exists(store.recordPath(record)));
    EXPECT_TRUE(exists(temp / (kId1 + ".json/inside")));
}

TEST(SnapshotStoreTest, DeleteLeavesTheScanFileWhenTheRecordFileCannotBeRemoved) {
    TempDir temp;
    SnapshotStore store(temp.path(), fixedSources({kId1}, {1}));
    const SnapshotRecord record = store.save(sampleScan(), "t");
    ::unlink(store.recordPath(record).c_str());
    // A folder sits where the record file was.
    temp.makeDir(kId1 + ".meta");
    EXPECT_EQ(errnoOf([&] { store.remove(record); }), EISDIR);
    // The scan file stays when the record side fails.
    EXPECT_TRUE(exists(store.scanPath(record)));
    // The catalog now reports the folder at the record path.
    EXPECT_EQ(store.catalog().issues,
              (std::vector<SnapshotCatalogIssue>{{temp / (kId1 + ".meta"), "Is a directory"}}));
}

// Sets or clears the immutable attribute of a file (its removal then fails with EPERM); false where the
// file system or the user may not (it needs root).
bool setImmutable(const std::string& path, bool immutable) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    // Reads the current flags first, so only the immutable bit is changed when they are written
    // back.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

TEST(SnapshotStoreTest, DeleteWritesTheRecordBackWhenTheScanFileCannotBeRemoved) {
    TempDir temp;
    SnapshotStore store(temp.path(), fixedSources({kId1}, {1}));
    const SnapshotRecord record = store.save(sampleScan(), "t");
    const std::string scanFile = store.scanPath(record);
    // Skips the test where the attribute cannot be set.
    if (!setImmutable(scanFile, true))
        GTEST_SKIP() << "the immutable attribute needs root and a file system that keeps it";
    // Clears the attribute when the test ends, even after a failed assertion, so the file can be
    // removed afterwards.
    const struct Restore {
        std::string path;
        ~Restore() { setImmutable(path, false); }
    } restore{scanFile};
    // The record went first; the scan file stays, so the record is written again and the failure told.
    EXPECT_EQ(errnoOf([&] { store.remove(record); }), EPERM);
    // Both files are back, so the catalog sees the saved scan whole.
    EXPECT_EQ(listing(temp.path()), (std::vector<std::string>{kId1 + ".json", kId1 + ".meta"}));
    // The rewritten record equals the original, and no issue is reported.
    EXPECT_EQ(store.catalog(), (SnapshotCatalog{{record}, {}}));
    // Once the file can go, so does the saved scan, whole.
    ASSERT_TRUE(setImmutable(scanFile, false));
    store.remove(record);
    EXPECT_TRUE(listing(temp.path()).empty());
}

TEST(SnapshotStoreTest, DeleteOfARecordWithNoFilesThrows) {
    TempDir temp;
    const SnapshotStore store(temp.path());
    EXPECT_EQ(errnoOf([&] {
                  // This record's files were never written, so remove reports ENOENT.
                  store.remove(SnapshotRecord{uuid(kId1), "t", Date{1}, "/data", 0, 0});
              }),
              ENOENT);
}

// ---- compare -------------------------------------------------------------------------------------

TEST(SnapshotStoreTest, CompareOfDifferentRootsFailsWhateverTheContents) {
    const ScanResult a = makeScan("/data", {});
    // The roots differ only by a trailing slash, and that alone refuses the comparison.
    const ScanResult b = makeScan("/data/", {});
    try {
        (void)SnapshotStore::compare(a, b, false);
        FAIL() << "expected an error";
    } catch (const AmbertroveError& e) {
        EXPECT_EQ(e.message(), "Scan the same root folder to compare these snapshots.");
    }
    // Differing roots are refused in logical mode as well, whatever the contents.
    EXPECT_THROW((void)SnapshotStore::compare(sampleScan(), makeScan("/other", {}), true), AmbertroveError);
}

TEST(SnapshotStoreTest, CompareWithItselfGivesNoChanges) {
    const ScanResult scan = sampleScan();
    // Identical scans give no changes in either size mode.
    EXPECT_TRUE(SnapshotStore::compare(scan, scan, false).empty());
    EXPECT_TRUE(SnapshotStore::compare(scan, scan, true).empty());
}

// A folder of `files` files, each `every`-th of them `grown` bytes larger.
ScanResult wideScan(int files, int every = 0, std::int64_t grown = 0) {
    // The root folder gets the file count but zero sizes, so it never changes between two wide
    // scans.
    std::vector<Entry> entries{{"/wide", 0, 0, true, files}};
    for (int k = 0; k < files; ++k) {
        // With every = 3, files 0, 3, 6 and so on grow. every = 0 means none grow, because the &&
        // short-circuits before the modulo.
        const std::int64_t extra = every && k % every == 0 ? grown : 0;
        entries.push_back({"/wide/file " + std::to_string(k), 100 + extra, 4096 + extra});
    }
    return makeScan("/wide", entries);
}

// A load looks at its cancellation before it opens the file, every 4096 nodes and before the table is
// built; a stop at any of them ends it there with nothing returned.
TEST(SnapshotStoreTest, ACancelledLoadStopsAtItsNextPollAndGivesNothing) {
    TempDir dir;
    SnapshotStore store(dir / "Snapshots");
    const ScanResult scan = wideScan(20'000);
    const SnapshotRecord record = store.save(scan, "wide");
    int polls = 0;
    // This cancellation never fires; it only counts its polls.
    EXPECT_EQ(store.load(record, TaskCancellation([&] { return ++polls < 0; })), scan);
    // One poll before opening, one before building the table, and one per 4096 of the 20001 nodes
    // (root plus files): 2 + 4 = 6.
    EXPECT_EQ(polls, 2 + 20'001 / 4096);
    // Stopping at each poll in turn must throw CancellationError and poll no further.
    for (int stopAt = 1; stopAt <= polls; ++stopAt) {
        int seen = 0;
        EXPECT_THROW((void)store.load(record, TaskCancellation([&] { return ++seen >= stopAt; })),
                     CancellationError)
            << stopAt;
        EXPECT_EQ(seen, stopAt);
    }
}

// A comparison looks at its cancellation every 512 entries of each scan and every 1024 comparisons of its
// sort, so a stop ends it within a few hundred entries wherever it is.
TEST(SnapshotStoreTest, ACancelledComparisonStopsAtItsNextPollAndGivesNothing) {
    const ScanResult earlier = wideScan(20'000);
    const ScanResult later = wideScan(20'000, 3, 1000);
    int polls = 0;
    const std::vector<SnapshotChange> changes =
        SnapshotStore::compare(earlier, later, false, TaskCancellation([&] { return ++polls < 0; }));
    EXPECT_EQ(changes, SnapshotStore::compare(earlier, later, false));
    // Files k = 0, 3, …, 19998 grow: 6667 changes. The root's sizes stay zero, so it does not
    // appear.
    EXPECT_EQ(changes.size(), 6'667u); // every third file
    // At least one poll per 512 entries of each 20001-entry scan: 40002 / 512 = 78.
    EXPECT_GE(polls, 2 * 20'001 / 512);
    // Samples stop points from the first poll to the last, since checking every one would be slow.
    for (const int stopAt : {1, 2, polls / 4, polls / 2, polls - 1, polls}) {
        int seen = 0;
        EXPECT_THROW((void)SnapshotStore::compare(earlier, later, false,
                                                  TaskCancellation([&] { return ++seen >= stopAt; })),
                     CancellationError)
            << stopAt;
        EXPECT_EQ(seen, stopAt);
    }
}

struct CompareCase {
    // `logical` picks logical sizes when true and allocated sizes when false; `expected` is the
    // exact ordered result.
    std::string name;
    bool logical;
    std::vector<SnapshotChange> expected;
};

void PrintTo(const CompareCase& c, std::ostream* os) {
    *os << c.name;
}

class SnapshotCompareTest : public testing::TestWithParam<CompareCase> {};

// Earlier: a (grows), b (shrinks by as much as a grows), gone (size 0), sub with old. Later: new (size 0),
// big, and sub's figures change in allocated size only.
TEST_P(SnapshotCompareTest, ChangesAreListedLargestFirstThenByPath) {
    const ScanResult earlier = makeScan("/r", {{"/r", 300, 800, true, 4},
                                               {"/r/b", 200, 300},
                                               {"/r/a", 100, 100},
                                               {"/r/gone", 0, 0},
                                               {"/r/sub", 0, 400, true, 1},
                                               {"/r/sub/old", 0, 400}});
    const ScanResult later = makeScan("/r", {{"/r", 1300, 1300, true, 5},
                                             {"/r/a", 150, 200},
                                             {"/r/b", 150, 200},
                                             {"/r/new", 0, 0},
                                             {"/r/sub", 0, 0, true, 0},
                                             {"/r/big", 1000, 900}});
    // The same two scans are compared in both size modes.
    EXPECT_EQ(SnapshotStore::compare(earlier, later, GetParam().logical), GetParam().expected);
}

// Changes are ordered by size of change, largest first whatever the sign, then by path. In
// allocated terms big (+900) leads, then /r (+500), then sub and sub/old (−400 each, by path).
// Added and removed entries are listed even at zero. sub's logical figures stay 0, so it is
// missing from the logical list.
INSTANTIATE_TEST_SUITE_P(Sizes, SnapshotCompareTest,
                         testing::Values(CompareCase{"Allocated",
                                                     false,
                                                     {{"/r/big", 0, 900, "Added"},
                                                      {"/r", 800, 1300, "Changed"},
                                                      {"/r/sub", 400, 0, "Changed"},
                                                      {"/r/sub/old", 400, 0, "Removed"},
                                                      {"/r/a", 100, 200, "Changed"},
                                                      {"/r/b", 300, 200, "Changed"},
                                                      {"/r/gone", 0, 0, "Removed"},
                                                      {"/r/new", 0, 0, "Added"}}},
                                         CompareCase{"Logical",
                                                     true,
                                                     {{"/r", 300, 1300, "Changed"},
                                                      {"/r/big", 0, 1000, "Added"},
                                                      {"/r/a", 100, 150, "Changed"},
                                                      {"/r/b", 200, 150, "Changed"},
                                                      {"/r/gone", 0, 0, "Removed"},
                                                      {"/r/new", 0, 0, "Added"},
                                                      {"/r/sub/old", 0, 0, "Removed"}}}),
                         test::caseName<CompareCase>);

TEST(SnapshotStoreTest, CompareOfASavedScanWithTheCurrentOne) {
    TempDir temp;
    SnapshotStore store(temp.path(), fixedSources({kId1}, {1}));
    const SnapshotRecord record = store.save(sampleScan(), "then");
    // Only a.txt grows, from 4096 to 8192 allocated, and the root total with it. sub and its files
    // are unchanged and not listed.
    const ScanResult now = makeScan("/data", {{"/data", 7000, 16384, true, 3},
                                              {"/data/a.txt", 1000, 8192},
                                              {"/data/sub", 6000, 8192, true, 2},
                                              {"/data/sub/b.bin", 5000, 8192},
                                              {"/data/sub/empty", 0, 0}});
    // The saved scan is loaded and compared as the earlier side, in allocated sizes.
    EXPECT_EQ(SnapshotStore::compare(store.load(record), now, false),
              (std::vector<SnapshotChange>{{"/data", 12288, 16384, "Changed"},
                                           {"/data/a.txt", 4096, 8192, "Changed"}}));
}

TEST(SnapshotStoreTest, ChangeDeltaIsAfterMinusBeforeAndStopsAtTheLimits) {
    // The delta is after minus before: 100 − 300 = −200.
    EXPECT_EQ((SnapshotChange{"/p", 300, 100, "Changed"}.delta()), -200);
    EXPECT_EQ((SnapshotChange{"/p", 0, 0, "Added"}.delta()), 0);
    // 5 − INT64_MIN would overflow upward, so the delta stops at INT64_MAX. The next line stops at
    // INT64_MIN in the same way.
    EXPECT_EQ((SnapshotChange{"/p", INT64_MIN, 5, "Changed"}.delta()), INT64_MAX);
    EXPECT_EQ((SnapshotChange{"/p", INT64_MAX, -5, "Changed"}.delta()), INT64_MIN);
}

} // namespace
} // namespace ambertrove
