/*
 * Checks how ScanTableQuery orders a scan's rows for each sortable column and direction, filters
 * them by text and category, reacts to cancellation and uses a shared ScanSortCache, along with
 * the helpers it rests on: PathOrder, PathCache and LocalizedOrder. Small hand-built trees pin
 * exact orders and tie rules, while random trees from fixed seeds are compared with plainOrder, a
 * plain stable sort by the column's key and then by byte order of the full path. Cancellation
 * tests count TaskCancellation polls during a full run, then stop at chosen polls, expecting a
 * CancellationError and afterwards the same result as the uncancelled run.
 */
#include "analysis/ScanTableQuery.hpp"
#include "analysis/CancellationPoints.hpp"
#include "analysis/LocalizedOrder.hpp"
#include "analysis/NodeDisplay.hpp"
#include "analysis/ParallelParts.hpp"
#include "analysis/PathCache.hpp"
#include "analysis/PathOrder.hpp"
#include "analysis/ScanSortCache.hpp"
#include "base/AmbertroveError.hpp"
#include "support/ModelFixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sys/stat.h>

using namespace ambertrove;
using test::ModelFixture;

namespace {

using Paths = std::vector<std::string>;

// Eight entries whose keys tie in different ways for every column (sizes, counts, kinds, dates).
ScanResult sample() {
    // f.file takes logical size, allocated size and modification time, and f.folder a modification
    // time; Tools.app is dated 4000 and holds bin and lib, so its allocated size, 4096, comes from
    // bin alone.
    ModelFixture f("/r");
    f.file("/r/File1.txt", 50, 4096, 1000);
    f.file("/r/file2.txt", 100, 4096, 3000);
    f.file("/r/file10.txt", 100, 8192, 2000);
    f.file("/r/Notes", 7, 4096, 3000);
    f.file("/r/notes", 7, 0, 500);
    f.folder("/r/Tools.app", 4000);
    f.file("/r/Tools.app/bin", 20, 4096, 100);
    f.folder("/r/Tools.app/lib", 100);
    // A symbolic link with logical size 9, no allocated size and one file; it sorts under the
    // Symbolic link kind and ties with File1.txt on date 1000.
    NodeData link;
    link.isSymbolicLink = true;
    link.logicalSize = link.ownLogicalSize = 9;
    link.fileCount = 1;
    link.identity.mode = S_IFLNK | 0777;
    link.modified = Date::fromUnixSeconds(1000);
    f.add("/r/link", link);
    f.file("/r/clip.mp4", 1000, 8192, 2000);
    return f.finish();
}

// Keeps what follows the last slash; a path with no slash comes back whole, because rfind gives
// npos and npos + 1 wraps to 0.
Paths names(const Paths& paths) {
    Paths out;
    for (const std::string& p : paths)
        out.push_back(p.substr(p.rfind('/') + 1));
    return out;
}

// Lists only the direct children of /r unless recursive is set, and defaults to locale en so name
// comparisons do not depend on the machine running the test.
Paths sorted(const ScanResult& scan, ScanSortField field, bool ascending, bool recursive = false,
             const std::string& locale = "en") {
    ScanTableQuery table;
    table.field = field;
    table.ascending = ascending;
    table.locale = locale;
    return table.sortedPaths(scan, "/r", recursive);
}

struct SortCase {
    ScanSortField field;
    bool ascending;
    Paths expected; // names, in order
};

class ScanTableSort : public ::testing::TestWithParam<SortCase> {};

TEST_P(ScanTableSort, OrderAndTies) {
    const SortCase& c = GetParam();
    const ScanResult scan = sample();
    EXPECT_EQ(names(sorted(scan, c.field, c.ascending)), c.expected);
}

// Ties fall back to ascending byte order of the path in either direction: File1.txt, Notes,
// Tools.app and file2.txt keep that order among the 4096-byte rows both ways, because uppercase
// bytes come first, and at logical size 100 file10.txt precedes file2.txt because '1' is below
// '2'.
const std::vector<SortCase> kSortCases = {
    // Names: case ignored, digit runs by value; Notes and notes tie and keep path order both ways.
    {ScanSortField::name,
     true,
     {"clip.mp4", "File1.txt", "file2.txt", "file10.txt", "link", "Notes", "notes", "Tools.app"}},
    {ScanSortField::name,
     false,
     {"Tools.app", "Notes", "notes", "link", "file10.txt", "file2.txt", "File1.txt", "clip.mp4"}},
    {ScanSortField::allocatedSize,
     true,
     {"link", "notes", "File1.txt", "Notes", "Tools.app", "file2.txt", "clip.mp4", "file10.txt"}},
    {ScanSortField::allocatedSize,
     false,
     {"clip.mp4", "file10.txt", "File1.txt", "Notes", "Tools.app", "file2.txt", "link", "notes"}},
    {ScanSortField::logicalSize,
     true,
     {"Notes", "notes", "link", "Tools.app", "File1.txt", "file10.txt", "file2.txt", "clip.mp4"}},
    {ScanSortField::logicalSize,
     false,
     {"clip.mp4", "file10.txt", "file2.txt", "File1.txt", "Tools.app", "link", "Notes", "notes"}},
    {ScanSortField::itemCount,
     true,
     {"File1.txt", "Notes", "clip.mp4", "file10.txt", "file2.txt", "link", "notes", "Tools.app"}},
    {ScanSortField::itemCount,
     false,
     {"Tools.app", "File1.txt", "Notes", "clip.mp4", "file10.txt", "file2.txt", "link", "notes"}},
    // Kinds: Application, Document, Other, Symbolic link, Video.
    {ScanSortField::kindName,
     true,
     {"Tools.app", "File1.txt", "file10.txt", "file2.txt", "Notes", "notes", "link", "clip.mp4"}},
    {ScanSortField::kindName,
     false,
     {"clip.mp4", "link", "Notes", "notes", "File1.txt", "file10.txt", "file2.txt", "Tools.app"}},
    {ScanSortField::modified,
     true,
     {"notes", "File1.txt", "link", "clip.mp4", "file10.txt", "Notes", "file2.txt", "Tools.app"}},
    {ScanSortField::modified,
     false,
     {"Tools.app", "Notes", "file2.txt", "clip.mp4", "file10.txt", "File1.txt", "link", "notes"}},
};

// Rows are named after the column and the direction, e.g. allocatedSize_descending.
std::string sortName(const ::testing::TestParamInfo<SortCase>& row) {
    // Builds a readable parameter name from the row's column and direction.
    std::string name;
    switch (row.param.field) {
    case ScanSortField::name:
        name = "name";
        break;
    case ScanSortField::allocatedSize:
        name = "allocatedSize";
        break;
    case ScanSortField::logicalSize:
        name = "logicalSize";
        break;
    case ScanSortField::itemCount:
        name = "itemCount";
        break;
    case ScanSortField::kindName:
        name = "kindName";
        break;
    case ScanSortField::modified:
        name = "modified";
        break;
    }
    return name + (row.param.ascending ? "_ascending" : "_descending");
}

// Runs OrderAndTies once for each row of kSortCases.
INSTANTIATE_TEST_SUITE_P(Table, ScanTableSort, ::testing::ValuesIn(kSortCases), sortName);

} // namespace

TEST(ScanTableQuery, UserLocaleIgnoresCaseAndComparesNumbers) {
    const ScanResult scan = sample();
    // With an empty locale, which the test name calls the user's locale, names must still fold
    // case and compare digit runs by value, giving the same order as en.
    EXPECT_EQ(
        names(sorted(scan, ScanSortField::name, true, false, {})),
        (Paths{"clip.mp4", "File1.txt", "file2.txt", "file10.txt", "link", "Notes", "notes", "Tools.app"}));
}

TEST(ScanTableQuery, RecursiveSortAppliesTheFilter) {
    const ScanResult scan = sample();
    ScanTableQuery table;
    table.locale = "en";
    // Text i matches rows at any depth, bin and lib included; the default field and direction give
    // name order ascending, so bin comes first.
    table.query.text = "i";
    EXPECT_EQ(table.sortedPaths(scan, "/r", true),
              (Paths{"/r/Tools.app/bin", "/r/clip.mp4", "/r/File1.txt", "/r/file2.txt", "/r/file10.txt",
                     "/r/Tools.app/lib", "/r/link"}));
    // The document category leaves only the three .txt files; descending by name, file10 precedes
    // file2 because digit runs compare by value.
    table.query.category = FileCategory::document;
    table.ascending = false;
    EXPECT_EQ(table.sortedPaths(scan, "/r", true), (Paths{"/r/file10.txt", "/r/file2.txt", "/r/File1.txt"}));
    EXPECT_TRUE(table.sortedPaths(scan, "/missing", true).empty());
}

TEST(ScanTableQuery, StoppedTaskThrowsCancellation) {
    const ScanResult scan = sample();
    // A stop requested before the call must throw for every field, even when the focus is missing
    // and nothing would be sorted.
    std::stop_source source;
    source.request_stop();
    for (ScanSortField field : kAllScanSortFields) {
        ScanTableQuery table;
        table.field = field;
        EXPECT_THROW((void)table.sortedPaths(scan, "/r", true, source.get_token()), CancellationError);
        EXPECT_THROW((void)table.sortedPaths(scan, "/missing", true, source.get_token()), CancellationError);
    }
}

TEST(ScanTableQuery, SortsPollWhileComparing) {
    ModelFixture f("/r");
    // 5003 is prime and 7919 is no multiple of it, so k * 7919 % 5003 gives 5000 distinct names in
    // shuffled order; k % 97 makes the sizes both tie and differ.
    for (int k = 0; k < 5000; ++k)
        f.file("/r/f" + std::to_string(k * 7919 % 5003), k % 97, 4096);
    const ScanResult scan = f.finish();
    int polls = 0;
    const TaskCancellation counting([&] {
        ++polls;
        return false;
    });
    (void)ScanQuery().indices(scan, "/r", true, Date::now(), counting);
    // Polls from the traversal alone, so the sort's own polls can be counted beyond them.
    const int traversal = polls;
    for (ScanSortField field : {ScanSortField::name, ScanSortField::logicalSize}) {
        ScanTableQuery table;
        table.field = field;
        polls = 0;
        EXPECT_EQ(table.sortedIndices(scan, "/r", true, counting).size(), 5000u);
        // Some 60,000 comparisons or more: one poll per 1024 of them besides the traversal's.
        EXPECT_GT(polls, traversal + 40);
        const int total = polls;
        polls = 0;
        // Stops only five polls before the run would end, proving that polls late in the sort
        // still cancel it.
        const TaskCancellation late([&] { return ++polls >= total - 5; });
        EXPECT_THROW((void)table.sortedIndices(scan, "/r", true, late), CancellationError);
    }
}

TEST(ScanTableQuery, ManyTiesFollowFullPathOrder) {
    // Equal sizes everywhere, in folders whose names sort differently as components and as paths.
    ModelFixture f("/r");
    // '-', '.' and space are below '/' in byte order, while '0' and letters are above it, so
    // /r/a-b/x precedes /r/a/x as a full path although a precedes a-b as a name.
    const Paths folders = {"/r/a",        "/r/a-b", "/r/a.b", "/r/a b", "/r/a/x",
                           "/r/a/x/deep", "/r/a0",  "/r/A",   "/r/b",   "/r/c"};
    for (const std::string& folder : folders) {
        f.folder(folder);
        for (const char* name : {"x-y", "x.y", "y", "X", "\xC3\xA9", "e", "z"})
            f.file(folder + "/" + name, 10, 4096);
    }
    const ScanResult scan = f.finish();
    for (ScanSortField field :
         {ScanSortField::allocatedSize, ScanSortField::kindName, ScanSortField::itemCount}) {
        for (bool ascending : {true, false}) {
            ScanTableQuery table;
            table.field = field;
            table.ascending = ascending;
            // Restricting to the other category keeps the seventy files and drops the folders, so
            // every row ties on size, kind and item count and the order must equal sorted full
            // paths in both directions.
            table.query.category = FileCategory::other;
            const Paths got = table.sortedPaths(scan, "/r", true);
            Paths expected = got;
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(got, expected);
            EXPECT_EQ(got.size(), folders.size() * 7);
        }
    }
}

// A tree of `count` entries whose names share long prefixes and differ in digits, case and accents, with
// sizes and dates that tie often.
ScanResult randomTree(int count, unsigned seed) {
    // Seeded generator: each seed always builds the same tree, so failures repeat.
    std::mt19937 random(seed);
    const std::vector<std::string> stems = {
        "Report", "report", "R\xC3\xA9port",    "Reporting-quarterly-summary", "x", "X", "a-b",
        "a.b",    "a b",    "\xC3\xA9t\xC3\xA9"};
    const std::vector<std::string> extensions = {"", ".txt", ".mp4", ".app", ".JPG", ".c"};
    ModelFixture f("/r");
    std::vector<std::string> folders = {"/r"};
    std::set<std::string> used;
    for (int k = 0; k < count; ++k) {
        const std::string& parent = folders[random() % folders.size()];
        std::string name = stems[random() % stems.size()];
        // Half the names gain a number below 120, putting digit runs of one to three characters
        // beside the same stem without one.
        if (random() % 2)
            name += std::to_string(random() % 120);
        name += extensions[random() % extensions.size()];
        const std::string path = parent + "/" + name;
        // A path already drawn is skipped, so count is only an upper bound on the entries made.
        if (!used.insert(path).second)
            continue;
        // About one entry in five becomes a folder dated 1000 to 1002 and joins the parents later
        // entries can pick; files get logical sizes 0 to 3, allocated sizes 0, 4096 or 8192 and
        // the same three dates, so keys tie often.
        if (random() % 5 == 0) {
            f.folder(path, 1000 + random() % 3);
            folders.push_back(path);
        } else {
            f.file(path, random() % 4, 4096 * (random() % 3), 1000 + random() % 3);
        }
    }
    return f.finish();
}

// Everything below `focus` (or its children alone) sorted by a plain stable sort: by the field, then by
// path.
Paths plainOrder(const ScanResult& scan, ScanSortField field, bool ascending, const LocalizedOrder& order,
                 const std::string& focus = "/r", bool recursive = true) {
    // An unfiltered ScanQuery supplies the rows that the query under test should return.
    Paths expected = ScanQuery().paths(scan, focus, recursive);
    // Each path's figures, looked up once.
    struct Figures {
        std::string name, kind;
        std::int64_t allocated, logical, items, modified;
    };
    // Figures keyed by path, so the comparator does a map lookup per side instead of reading nodes
    // again.
    std::map<std::string, Figures> figures;
    for (const std::string& path : expected) {
        const DiskNode n = *scan.nodes.node(path);
        figures.emplace(path, Figures{n.name(), std::string(NodeDisplay::kindName(n)), n.allocatedSize,
                                      n.logicalSize, NodeDisplay::itemCount(n),
                                      static_cast<std::int64_t>(n.modified.sinceReferenceDate)});
    }
    const auto compareKeys = [&](const std::string& a, const std::string& b) {
        const Figures &fa = figures.at(a), &fb = figures.at(b);
        const auto number = [](std::int64_t x, std::int64_t y) {
            return x < y ? -1 : (x > y ? 1 : 0);
        };
        switch (field) {
        case ScanSortField::name:
            return order.compare(fa.name, fb.name);
        case ScanSortField::allocatedSize:
            return number(fa.allocated, fb.allocated);
        case ScanSortField::logicalSize:
            return number(fa.logical, fb.logical);
        case ScanSortField::itemCount:
            return number(fa.items, fb.items);
        case ScanSortField::kindName:
            return order.compare(fa.kind, fb.kind);
        case ScanSortField::modified:
            return number(fa.modified, fb.modified);
        }
        return 0;
    };
    // On equal keys the path decides in ascending byte order regardless of direction; descending
    // flips only the key comparison, matching the tie rule in kSortCases.
    std::stable_sort(expected.begin(), expected.end(), [&](const std::string& a, const std::string& b) {
        const int c = compareKeys(a, b);
        if (c == 0)
            return a < b;
        return ascending ? c < 0 : c > 0;
    });
    return expected;
}

TEST(ScanTableQuery, AgreesWithAPlainSortOnARandomTree) {
    const ScanResult scan = randomTree(600, 7);
    const LocalizedOrder order("en");
    for (ScanSortField field : kAllScanSortFields)
        for (bool ascending : {true, false}) {
            ScanTableQuery table;
            table.field = field;
            table.ascending = ascending;
            table.locale = "en";
            // 600 entries from seed 7; every field in both directions must match the reference row
            // for row.
            EXPECT_EQ(table.sortedPaths(scan, "/r", true), plainOrder(scan, field, ascending, order))
                << static_cast<int>(field) << (ascending ? " ascending" : " descending");
        }
}

TEST(ScanTableQuery, AFoldersListingOrdersTiesByTheirWholeNames) {
    // Names that agree in their first 8 bytes, end there, go on past them, are prefixes of each other or
    // differ only beyond ASCII; sizes and dates that tie for most of them. Folders among them, and a
    // listing of the same names one level down, so that sibling and nested rows meet.
    const Paths stems = {
        "abcdefgh", "abcdefghi", "abcdefgh-", "abcdefgh.b",        "ABCDEFGH", "abcdefg", "abc", "ab", "a",
        "a-b",      "a.b",       "a b",       "\xC3\xA9t\xC3\xA9", "\xC3\xA9", "e",       "z",   "Z9", "z10"};
    ModelFixture f("/r");
    f.folder("/r/w");
    // abcdefgh and abc are folders, so the loop skips files with those names; abc also receives
    // every file name, so the recursive listing meets equal names at two depths.
    f.folder("/r/w/abcdefgh", 2000);
    f.folder("/r/w/abc", 1000);
    int k = 0;
    for (const std::string& stem : stems) {
        for (const char* tail : {"", "1", "x.txt"}) {
            const std::string name = stem + tail;
            if (name == "abcdefgh" || name == "abc")
                continue;
            // k % 3, k % 4 and k % 2 give logical sizes 7 or 3, allocated sizes 8192 or 4096 and
            // dates 1000 or 1001 in staggered patterns, so most keys tie and the path decides.
            f.file("/r/w/" + name, k % 3 == 0 ? 7 : 3, k % 4 == 0 ? 8192 : 4096, 1000 + k % 2);
            f.file("/r/w/abc/" + name, 5, 4096, 1000);
            ++k;
        }
    }
    const ScanResult scan = f.finish();
    const LocalizedOrder order("en");
    // Three listings: the children of /r/w (52 files plus 2 folders), the children of /r/w/abc (52
    // files) and everything below /r/w.
    for (const auto& [focus, recursive] :
         std::vector<std::pair<std::string, bool>>{{"/r/w", false}, {"/r/w/abc", false}, {"/r/w", true}}) {
        for (ScanSortField field : kAllScanSortFields)
            for (bool ascending : {true, false}) {
                SCOPED_TRACE(focus + (recursive ? " recursive " : " ") + std::to_string(int(field)) +
                             (ascending ? " ascending" : " descending"));
                ScanTableQuery table;
                table.field = field;
                table.ascending = ascending;
                table.locale = "en";
                const Paths expected = plainOrder(scan, field, ascending, order, focus, recursive);
                EXPECT_GT(expected.size(), 50u);
                EXPECT_EQ(table.sortedPaths(scan, focus, recursive), expected);
            }
    }
}

TEST(ScanTableQuery, LargeListingsAndSharedRanksAgreeWithAPlainSort) {
    // Large enough for the names to be keyed in parts where the machine has the cores; sorted once without
    // the scan's cache and twice with it (made by the first, used by the second).
    const auto scan = std::make_shared<const ScanResult>(randomTree(40000, 11));
    // The tree must reach ParallelParts::kMinimumItems rows, or keying names in parts would go
    // unexercised.
    ASSERT_GE(ScanQuery().indices(*scan, "/r", true, Date::now()).size(), ParallelParts::kMinimumItems);
    const LocalizedOrder order("en");
    const auto cache = std::make_shared<ScanSortCache>(scan);
    for (ScanSortField field : {ScanSortField::name, ScanSortField::allocatedSize})
        for (bool ascending : {true, false}) {
            SCOPED_TRACE(static_cast<int>(field));
            SCOPED_TRACE(ascending);
            const Paths expected = plainOrder(*scan, field, ascending, order);
            ScanTableQuery table;
            table.field = field;
            table.ascending = ascending;
            table.locale = "en";
            EXPECT_EQ(table.sortedPaths(*scan, "/r", true), expected);
            // With the cache set, the first sort fills it and the second reuses it; both must
            // equal the uncached answer.
            table.cache = cache;
            EXPECT_EQ(table.sortedPaths(*scan, "/r", true), expected);
            EXPECT_EQ(table.sortedPaths(*scan, "/r", true), expected);
        }
    // A cache answers only for its own scan.
    const ScanResult other = randomTree(600, 7);
    ScanTableQuery table;
    table.field = ScanSortField::allocatedSize;
    table.locale = "en";
    const Paths alone = table.sortedPaths(other, "/r", true);
    table.cache = cache;
    // The ranks cached for the 40000-entry tree must not leak into this 600-entry scan.
    EXPECT_EQ(table.sortedPaths(other, "/r", true), alone);
}

TEST(ScanTableQuery, LargeSortsStopAtAnyPollAndNeverAnswerShort) {
    const auto scan = std::make_shared<const ScanResult>(randomTree(40000, 12));
    for (ScanSortField field : {ScanSortField::name, ScanSortField::allocatedSize}) {
        SCOPED_TRACE(static_cast<int>(field));
        ScanTableQuery table;
        table.field = field;
        table.cache = std::make_shared<ScanSortCache>(scan);
        int polls = 0;
        const TaskCancellation counting([&] {
            ++polls;
            return false;
        });
        // A full uncancelled run records the poll count and the order every stopped run is later
        // checked against.
        const std::vector<NodeIndex> whole = table.sortedIndices(*scan, "/r", true, counting);
        ASSERT_GT(polls, 100);
        for (const int stopAt : {1, 50, polls / 2, polls - 1}) {
            SCOPED_TRACE(stopAt);
            int seen = 0;
            const TaskCancellation stopping([&] { return ++seen >= stopAt; });
            // A fresh cache for each stop point, so a stop can land while its ranks are still
            // being made.
            table.cache = std::make_shared<ScanSortCache>(scan);
            EXPECT_THROW((void)table.sortedIndices(*scan, "/r", true, stopping), CancellationError);
            // A stop while the ranks were made leaves them unmade, not wrong.
            EXPECT_EQ(table.sortedIndices(*scan, "/r", true), whole);
        }
    }
}

// ---- path order -------------------------------------------------------------------------------

TEST(PathOrder, MatchesPlainTextOrderOfFullPaths) {
    // Prefixes, separators below and above '/', an uppercase name and a byte run beyond ASCII make
    // component order and full-text order disagree for several pairs.
    NodeTable t;
    const Paths paths = {"/",   "/a",    "/a-b",  "/a/x", "/a/x/y",    "/a.b",     "/a b/c",
                         "/ab", "/a/xy", "/a/x-", "/b",   "/\xC3\xA9", "/a/x/y/z", "/A"};
    std::vector<NodeIndex> indices;
    for (const std::string& p : paths)
        indices.push_back(t.ensurePath(p));
    // A path not in plain form is kept whole; it still orders by its text.
    indices.push_back(t.ensurePath("/a//odd"));
    indices.push_back(t.ensurePath("relative"));
    t.finish();
    for (int round = 0; round < 2; ++round) {
        PathOrder order(t);
        // Round 0 compares with no ranks made; round 1 ranks only the first nine paths, so
        // comparisons mix ranked and unranked entries and must still agree in sign with
        // std::string::compare.
        if (round == 1) {
            const TaskCancellation never;
            CancellationPoints cancellation(never);
            order.rank(std::vector<NodeIndex>(indices.begin(), indices.begin() + 9), cancellation);
        }
        for (NodeIndex a : indices)
            for (NodeIndex b : indices) {
                const int expected = t.path(a).compare(t.path(b));
                const int got = order.compare(a, b);
                EXPECT_EQ(got < 0, expected < 0) << t.path(a) << " vs " << t.path(b) << " round " << round;
                EXPECT_EQ(got == 0, expected == 0) << t.path(a) << " vs " << t.path(b) << " round " << round;
            }
    }
}

TEST(PathCache, BuildsTheSamePathsAsTheTable) {
    ModelFixture f("/r");
    f.folder("/r/a");
    f.folder("/r/a/b");
    f.file("/r/a/b/c", 1, 1);
    f.file("/r/a/d", 1, 1);
    f.file("/r/e", 1, 1);
    ScanResult scan = f.finish();
    // Added after the scan was finished, with a doubled slash and no leading slash; the cache must
    // give it back verbatim.
    const NodeIndex odd = scan.nodes.ensurePath("a//odd");
    PathCache cache(scan.nodes);
    std::vector<NodeIndex> all;
    for (NodeIndex i = static_cast<NodeIndex>(scan.nodes.recordCount()); i-- > 0;) // deepest first
        all.push_back(i);
    for (NodeIndex i : all)
        EXPECT_EQ(cache.path(i), scan.nodes.path(i));
    EXPECT_EQ(cache.path(odd), "a//odd");
    EXPECT_EQ(cache.path(0), "/");
    const TaskCancellation never;
    CancellationPoints points(never);
    // Batch lookup keeps the input order: the last added path, at the highest index, comes first
    // and index 0, the root /, comes last.
    const Paths paths = cache.paths(all, points);
    ASSERT_EQ(paths.size(), all.size());
    EXPECT_EQ(paths.front(), "a//odd");
    EXPECT_EQ(paths.back(), "/");
}

// ---- localized order --------------------------------------------------------------------------

TEST(LocalizedOrder, CaseInsensitiveNumericOrder) {
    // compare folds case and reads digit runs as numbers but keeps accents distinct; appendSortKey
    // builds byte strings whose plain comparison agrees with compare.
    const LocalizedOrder order("en");
    EXPECT_LT(order.compare("x2", "x10"), 0);
    EXPECT_EQ(order.compare("Notes", "notes"), 0);
    EXPECT_LT(order.compare("apple", "Banana"), 0);
    EXPECT_NE(order.compare("e", "\xC3\xA9"), 0); // accents still count
    std::string a, b;
    order.appendSortKey("x2", a);
    order.appendSortKey("X10", b);
    EXPECT_LT(a, b);
    a.clear();
    b.clear();
    order.appendSortKey("Same", a);
    order.appendSortKey("same", b);
    EXPECT_EQ(a, b);

    // Long names (keys beyond any fixed buffer) and names beyond ASCII keep the same order.
    const std::string stem(300, 'a');
    a.clear();
    b.clear();
    // 300 repeated letters push the key past 256 bytes, and 2 must still sort before 10.
    order.appendSortKey(stem + "2", a);
    order.appendSortKey(stem + "10", b);
    EXPECT_GT(a.size(), 256u);
    EXPECT_LT(a, b);
    a.clear();
    b.clear();
    // Names beyond ASCII followed by 2 and 10 still order by number.
    order.appendSortKey("\xC3\xA9t\xC3\xA9 2", a);
    order.appendSortKey("\xC3\x89T\xC3\x89 10", b);
    EXPECT_LT(a, b);
}
