/*
 * Checks how the age summary sorts files by time and size. It maps ages to the six age ranges and
 * dates to modification months in a given calendar zone, and flags large files that were neither
 * changed nor opened within a year. It also ranks entries by size and then by path, and picks
 * listings by range, by month or by untouched files. Inputs are built relative to the fixed
 * instant kNow, either as plain DiskNode vectors through fileNode or as ModelFixture scans through
 * entryData. Scan summaries get their nodes from the subtree traversal, or from a ScanQuery whose
 * threaded count must match its own walk. Cancellation tests count the polls made by a
 * TaskCancellation callback and stop it at chosen points.
 */
#include "analysis/AgeSummary.hpp"

#include "support/ModelFixture.hpp"
#include "support/ScopedVariable.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ambertrove {
namespace {

// Every age below is a multiple of this, so a case like 7 * kDay lands exactly on a range bound
// and 7 * kDay + 1 lands just past it.
constexpr std::int64_t kDay = 86400;
// 2025-06-15T12:00:00Z
constexpr std::int64_t kNow = 1749988800;
// The fixed reference instant passed to every summary, so ranges and untouched flags never depend
// on the wall clock.
const Date now = Date::fromUnixSeconds(kNow);

// Builds a file node whose own sizes equal its totals, with its times given as seconds before
// kNow. Passing allocated 0 lets a test see which size a summary adds up.
DiskNode fileNode(const std::string& path, std::int64_t logical, std::int64_t allocated,
                  std::int64_t modifiedAgo, std::int64_t accessedAgo) {
    DiskNode n;
    n.path = path;
    n.logicalSize = n.ownLogicalSize = logical;
    n.allocatedSize = n.ownAllocatedSize = allocated;
    n.fileCount = 1;
    n.modified = Date::fromUnixSeconds(kNow - modifiedAgo);
    n.accessed = Date::fromUnixSeconds(kNow - accessedAgo);
    return n;
}

// kAllAgeRanges must list the six ranges in raw order 0 to 5, and raw values round-trip through
// ageRangeFromRawValue.
TEST(AgeRange, RawValuesAndTitles) {
    const std::vector<std::pair<AgeRange, std::string>> expected = {
        {AgeRange::week, "Last 7 days"},
        {AgeRange::month, "8\xE2\x80\x93"
                          "30 days"},
        {AgeRange::quarter, "1\xE2\x80\x93"
                            "3 months"},
        {AgeRange::year, "3\xE2\x80\x93"
                         "12 months"},
        {AgeRange::twoYears, "1\xE2\x80\x93"
                             "2 years"},
        {AgeRange::older, "Over 2 years"},
    };
    ASSERT_EQ(kAllAgeRanges.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(kAllAgeRanges[i], expected[i].first);
        EXPECT_EQ(rawValue(expected[i].first), static_cast<int>(i));
        EXPECT_EQ(ageRangeFromRawValue(static_cast<std::int64_t>(i)), expected[i].first);
        EXPECT_EQ(title(expected[i].first), expected[i].second);
    }
    // Values just past either end (-1 and 6), a large one and the most negative int64 all map to
    // nullopt rather than being clamped.
    for (std::int64_t raw : {-1LL, 6LL, 100LL, static_cast<long long>(INT64_MIN)})
        EXPECT_EQ(ageRangeFromRawValue(raw), std::nullopt) << raw;
}

// Each upper bound belongs to the younger range: exactly 7 days is week, and even 0.001 s more is
// month. Negative ages (future dates) and NaN fall into week.
TEST(AgeRange, Boundaries) {
    struct Case {
        double secondsAgo;
        AgeRange expected;
    };
    const std::vector<Case> cases = {
        {0, AgeRange::week},
        {-1, AgeRange::week},
        {-1e9, AgeRange::week},
        {7 * kDay, AgeRange::week},
        {7 * kDay + 1, AgeRange::month},
        {7 * kDay + 0.001, AgeRange::month},
        {30 * kDay, AgeRange::month},
        {30 * kDay + 1, AgeRange::quarter},
        {90 * kDay, AgeRange::quarter},
        {90 * kDay + 1, AgeRange::year},
        {365 * kDay, AgeRange::year},
        {365 * kDay + 1, AgeRange::twoYears},
        {730 * kDay, AgeRange::twoYears},
        {730 * kDay + 1, AgeRange::older},
        {1e12, AgeRange::older},
        {std::numeric_limits<double>::quiet_NaN(), AgeRange::week},
    };
    // The date is built as a double, kNow minus the age, so fractional ages such as 0.001 s
    // survive into the comparison.
    for (const Case& c : cases)
        EXPECT_EQ(ageRangeContaining(Date::fromUnix(double(kNow) - c.secondsAgo), now), c.expected)
            << c.secondsAgo;
}

// In UTC, -1 s falls into the month before the one holding 0 s. NaN, infinity and 1e20 fall back
// to the month of 0 s.
TEST(ModificationMonth, InUtc) {
    const Calendar utc = Calendar::utc();
    struct Case {
        double unixSeconds;
        ModificationMonth expected;
    };
    const std::vector<Case> cases = {
        {0, {1970, 1}},
        {-1, {1969, 12}},
        {951782400, {2000, 2}},       // 2000-02-29T00:00:00Z
        {951868799, {2000, 2}},       // 2000-02-29T23:59:59Z
        {951868800, {2000, 3}},       // 2000-03-01T00:00:00Z
        {1735689599, {2024, 12}},     // 2024-12-31T23:59:59Z
        {1735689600, {2025, 1}},      // 2025-01-01T00:00:00Z
        {1735689599.999, {2024, 12}}, // fractions stay in their second
        {4102444800, {2100, 1}},      // 2100-01-01T00:00:00Z
        {std::numeric_limits<double>::quiet_NaN(), {1970, 1}},
        {std::numeric_limits<double>::infinity(), {1970, 1}},
        {1e20, {1970, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ModificationMonth::of(Date::fromUnix(c.unixSeconds), utc), c.expected) << c.unixSeconds;
    // Equality needs both year and month to match; the same month in another year differs.
    EXPECT_EQ((ModificationMonth{2024, 3}), (ModificationMonth{2024, 3}));
    EXPECT_NE((ModificationMonth{2024, 3}), (ModificationMonth{2023, 3}));
}

// The same instant is placed by the calendar's own zone, so one timestamp can belong to different
// months in different zones.
TEST(ModificationMonth, FollowsTheCalendarsZone) {
    struct Case {
        const char* zone;
        double unixSeconds;
        ModificationMonth expected;
    };
    const std::vector<Case> cases = {
        {"UTC", 1735691400, {2025, 1}},               // 2025-01-01T00:30Z
        {"America/New_York", 1735691400, {2024, 12}}, // 2024-12-31T19:30 there
        {"Asia/Tokyo", 1735660800, {2025, 1}},        // 2024-12-31T16:00Z is 01:00 there
        {"Europe/Berlin", 1711846800, {2024, 3}},     // 2024-03-31T01:00Z, just after the clocks went forward
    };
    for (const Case& c : cases)
        EXPECT_EQ(ModificationMonth::of(Date::fromUnix(c.unixSeconds), Calendar::inTimeZone(c.zone)),
                  c.expected)
            << c.zone;
}

// Calendar::current reads TZ when it is called. The ScopedVariable lives only inside the lambda,
// yet the calendar it returned keeps the Tokyo zone afterwards.
TEST(Calendar, CurrentFollowsTheProcessZone) {
    const Calendar tokyo = [] {
        const test::ScopedVariable zone("TZ", "Asia/Tokyo");
        return Calendar::current();
    }();
    EXPECT_EQ(tokyo.timeZoneIdentifier(), "Asia/Tokyo");
    EXPECT_EQ(Calendar::utc().timeZoneIdentifier(), "UTC");
}

// A file is untouched only when its logical size is at least 40,000,000 bytes and both its
// modified and accessed times are more than 31,536,000 s (365 days) ago. Exactly 365 days, or one
// byte less, does not count.
TEST(AgeSummary, Untouched) {
    struct Case {
        const char* name;
        std::int64_t logical;
        std::int64_t modifiedAgo;
        std::int64_t accessedAgo;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"large, a year and a day", 40'000'000, 366 * kDay, 366 * kDay, true},
        {"opened yesterday", 40'000'000, 366 * kDay, kDay, false},
        {"one byte short", 39'999'999, 366 * kDay, 366 * kDay, false},
        {"modified exactly 365 days ago", 40'000'000, 31'536'000, 366 * kDay, false},
        {"opened exactly 365 days ago", 40'000'000, 366 * kDay, 31'536'000, false},
        {"a second beyond", 40'000'000, 31'536'001, 31'536'001, true},
        {"huge", std::int64_t(1) << 50, 5000 * kDay, 5000 * kDay, true},
    };
    for (const Case& c : cases) {
        // The threshold always reads the logical size, also when allocated sizes are counted.
        for (bool logical : {true, false}) {
            const std::vector<DiskNode> nodes = {fileNode("/f", c.logical, 0, c.modifiedAgo, c.accessedAgo)};
            const AgeSummary s = AgeSummary::make(nodes, logical, now, Calendar::utc());
            ASSERT_EQ(s.entries.size(), 1u);
            EXPECT_EQ(s.entries[0].untouched, c.expected) << c.name << " logical=" << logical;
            EXPECT_EQ(s.entries[0].bytes, logical ? c.logical : 0) << c.name;
        }
    }
}

// The whole subtree below `focus`, as the explorer query's traversal reports it with a filter that passes
// everything.
AgeSummary::Traversal subtree(const ScanResult& scan, const std::string& focus) {
    // Walks depth-first from the focus's children, so the focus itself is never visited. A focus
    // that isn't found visits nothing, which yields an empty summary.
    return [&scan, focus](const AgeSummary::NodeVisitor& visit) {
        const NodeIndex start = scan.nodes.find(focus);
        if (start == kNoNode)
            return;
        // The stack starts as a copy of the focus's children; each popped index pushes its own
        // children.
        std::vector<NodeIndex> stack(scan.nodes.children(start).begin(), scan.nodes.children(start).end());
        while (!stack.empty()) {
            const NodeIndex i = stack.back();
            stack.pop_back();
            // Indices that are not nodes are skipped, and their children are not followed.
            if (!scan.nodes.isNode(i))
                continue;
            visit(i);
            for (NodeIndex c : scan.nodes.children(i))
                stack.push_back(c);
        }
    };
}

// The paths of the entries' files, in entry order.
std::vector<std::string> pathsOf(const ScanResult& scan, const std::vector<AgeSummary::Entry>& entries) {
    // Maps each entry's file index back to its full path so rankings compare as readable strings.
    std::vector<std::string> paths;
    for (const AgeSummary::Entry& e : entries)
        paths.push_back(scan.nodes.path(e.file));
    return paths;
}

// A file with its own access time, or a symbolic link (which counts as a file).
NodeData entryData(std::int64_t logical, std::int64_t allocated, std::int64_t modified, std::int64_t accessed,
                   bool link = false) {
    // The mode carries the POSIX file-type bits, symlink (0120) or regular file (0100), so the
    // summary sees a link as a link while still counting it as one file.
    NodeData d;
    d.isSymbolicLink = link;
    d.identity.mode = link ? 0120777 : 0100644;
    d.logicalSize = d.ownLogicalSize = logical;
    d.allocatedSize = d.ownAllocatedSize = allocated;
    d.fileCount = 1;
    // The creation time equals the modification time, so only modified and accessed decide range,
    // month and untouched.
    d.modified = d.created = Date::fromUnixSeconds(modified);
    d.accessed = Date::fromUnixSeconds(accessed);
    return d;
}

// Six files under /data plus two folders, one empty. archive.zip (50,000,000 bytes, 800 days) is
// the only untouched file. notes.txt is 400 days old but was opened 2 days ago. future.dat is
// dated 5 days ahead.
ScanResult sampleScan() {
    const std::int64_t t = kNow;
    test::ModelFixture scan("/data");
    scan.folder("/data/old", t - 1000 * kDay);
    scan.add("/data/old/archive.zip", entryData(50'000'000, 50'003'968, t - 800 * kDay, t - 800 * kDay));
    scan.add("/data/old/notes.txt", entryData(100, 4096, t - 400 * kDay, t - 2 * kDay));
    scan.folder("/data/old/empty", t - 900 * kDay);
    scan.add("/data/new.txt", entryData(4096, 4096, t - 3 * kDay, t - kDay));
    scan.add("/data/b.bin", entryData(4096, 8192, t - 20 * kDay, t - 20 * kDay));
    scan.add("/data/link", entryData(12, 0, t - 60 * kDay, t - 60 * kDay, true));
    scan.add("/data/future.dat", entryData(7, 4096, t + 5 * kDay, t + 5 * kDay));
    return scan.finish();
}

// Summarises the whole of /data through the subtree traversal, in logical and then allocated
// sizes, and compares it with a smaller focus and with a missing one.
TEST(AgeSummary, OfAScanSubtree) {
    const ScanResult scan = sampleScan();
    const AgeSummary s = AgeSummary::make(scan, subtree(scan, "/data"), true, now, Calendar::utc());
    const std::vector<AgeSummary::Entry> ranked = s.ranked(scan.nodes);
    using Totals = std::array<std::int64_t, 6>;
    // Largest first; equal sizes by path; folders, the empty one included, count nothing; the link counts.
    EXPECT_EQ(pathsOf(scan, ranked),
              (std::vector<std::string>{"/data/old/archive.zip", "/data/b.bin", "/data/new.txt",
                                        "/data/old/notes.txt", "/data/link", "/data/future.dat"}));
    // Totals are indexed by the range's raw value. Week is new.txt 4096 plus future.dat 7, month
    // is b.bin at 20 days, quarter is the link at 60 days, year is empty, two years is notes.txt
    // at 400 days and older is the archive.
    EXPECT_EQ(s.totals, (Totals{4096 + 7, 4096, 12, 0, 100, 50'000'000}));
    const std::map<ModificationMonth, std::int64_t> months = {
        {{2023, 4}, 50'000'000}, // 800 days before 2025-06-15
        {{2024, 5}, 100},        // 400 days before
        {{2025, 4}, 12},         // 60 days before: 2025-04-16
        {{2025, 5}, 4096},       // 20 days before: 2025-05-26
        {{2025, 6}, 4096 + 7},   // 3 days before, and 5 days ahead
    };
    EXPECT_EQ(s.months, months);
    EXPECT_TRUE(ranked[0].untouched);
    EXPECT_EQ(ranked[0].range, AgeRange::older);
    // ranked[3] is notes.txt, which is too small and was opened recently.
    EXPECT_FALSE(ranked[3].untouched);

    // In allocated sizes, week becomes 4096 + 4096, b.bin counts 8192 and the link counts 0. The
    // archive still ranks first and stays untouched, because the threshold reads its logical size.
    const AgeSummary allocated = AgeSummary::make(scan, subtree(scan, "/data"), false, now, Calendar::utc());
    EXPECT_EQ(allocated.totals, (Totals{4096 + 4096, 8192, 0, 0, 4096, 50'003'968}));
    EXPECT_EQ(allocated.ranked(scan.nodes)[0].bytes, 50'003'968);
    EXPECT_TRUE(allocated.ranked(scan.nodes)[0].untouched);

    // Only archive.zip and notes.txt lie below /data/old; the empty folder adds no entry.
    const AgeSummary old = AgeSummary::make(scan, subtree(scan, "/data/old"), true, now, Calendar::utc());
    EXPECT_EQ(old.entries.size(), 2u);
    // A focus missing from the scan gives a summary equal to the default one, whose six totals are
    // zero.
    EXPECT_EQ(AgeSummary::make(scan, subtree(scan, "/nowhere"), true, now, Calendar::utc()), AgeSummary{});
    EXPECT_EQ(AgeSummary{}.totals, (Totals{0, 0, 0, 0, 0, 0}));
}

// With a default filter, the query form of make must give the same summary as the bare subtree
// walk.
TEST(AgeSummary, WithTheExplorerQuery) {
    const ScanResult scan = sampleScan();
    ScanQuery query;
    query.logical = true;
    // The query's traversal gives the same summary as the whole subtree.
    EXPECT_EQ(AgeSummary::make(scan, "/data", query, now, Calendar::utc()),
              AgeSummary::make(scan, subtree(scan, "/data"), true, now, Calendar::utc()));
    // Its filter decides which files count, in its own sizes.
    query.minimumBytes = 4096;
    // With allocated sizes and a 4096-byte minimum, the link (0 allocated) drops out. The three
    // 4096-byte files follow b.bin in path order: future.dat, new.txt, old/notes.txt.
    query.logical = false;
    const AgeSummary filtered = AgeSummary::make(scan, "/data", query, now, Calendar::utc());
    EXPECT_EQ(pathsOf(scan, filtered.ranked(scan.nodes)),
              (std::vector<std::string>{"/data/old/archive.zip", "/data/b.bin", "/data/future.dat",
                                        "/data/new.txt", "/data/old/notes.txt"}));
    // b.bin ranks second by its allocated 8192 bytes, even though its logical size equals
    // new.txt's.
    EXPECT_EQ(filtered.ranked(scan.nodes)[1].bytes, 8192);
    EXPECT_EQ(AgeSummary::make(scan, "/nowhere", query, now, Calendar::utc()), AgeSummary{});
}

TEST(AgeSummary, ALargeFocusCountedOnSeveralThreadsEqualsTheQuerysWalk) {
    // Over 32,768 files the entries of the focus are counted on threads of their own: the summary, the
    // order of its entries included, must be the one the explorer query's walk gives, with and without a
    // filter, hidden files and a hidden folder's files among them.
    test::ModelFixture f("/big");
    // n numbers files across the folders, so sizes, ages and hidden names vary from file to file.
    // Nine folders times five subfolders times 800 files, plus 30 loose files, gives 36,030.
    int n = 0;
    for (int top = 0; top < 9; ++top) {
        const std::string folder = top == 4 ? "/big/.hidden" : "/big/t" + std::to_string(top);
        f.folder(folder, kNow - top * 40 * kDay);
        for (int inner = 0; inner < 5; ++inner) {
            const std::string sub = folder + "/s" + std::to_string(inner);
            f.folder(sub);
            for (int k = 0; k < 800; ++k, ++n) {
                // Every thirteenth file gets a name that starts with a dot. Folder t4 is replaced
                // by the hidden /big/.hidden.
                const std::string name = (n % 13 == 0 ? "/." : "/f") + std::to_string(k);
                f.add(sub + name, entryData(1 + n % 5000, 4096 * (n % 3), kNow - (n % 900) * kDay,
                                            kNow - (n % 400) * kDay));
            }
        }
    }
    // The loose files sit directly in the focus and are opened at kNow. The first one (k = 0) has
    // zero logical size.
    for (int k = 0; k < 30; ++k, ++n)
        f.add("/big/loose" + std::to_string(k), entryData(7 * k, 4096, kNow - k * kDay, kNow));
    f.folder("/big/empty");
    const ScanResult scan = f.finish();
    // Guards the premise: the root must count more than 2^15 files, or the threaded path would not
    // run.
    ASSERT_GT(scan.nodes[scan.rootIndex()].fileCount(), std::int64_t(1) << 15);

    struct Case {
        const char* name;
        ScanQuery query;
    };
    // Three queries: no filter in logical sizes, a 2500-byte minimum with hidden files shown, and
    // a text filter.
    std::vector<Case> cases{{"everything", {}}, {"large and hidden", {}}, {"text", {}}};
    cases[0].query.logical = true;
    cases[1].query.minimumBytes = 2500;
    cases[1].query.showHidden = true;
    cases[2].query.text = "f7";
    for (const Case& c : cases) {
        // The reference summary feeds the query's own forEach walk to make. The counted summary
        // lets make split the focus over threads.
        const AgeSummary walked = AgeSummary::make(
            scan,
            [&](const AgeSummary::NodeVisitor& visit) { c.query.forEach(scan, "/big", true, now, visit); },
            c.query.logical, now, Calendar::utc());
        const AgeSummary counted = AgeSummary::make(scan, "/big", c.query, now, Calendar::utc());
        ASSERT_FALSE(walked.entries.empty()) << c.name;
        EXPECT_EQ(counted, walked) << c.name;
    }

    // A stored scan's counts may be off, in a folder and in those holding it. Each subtree's entries go
    // into room kept for as many as it counts: a subtree counting fewer files than it holds has the rest
    // kept aside, one counting more leaves room unused. Every entry still comes out once, in the same
    // order.
    const AgeSummary summary = AgeSummary::make(scan, "/big", ScanQuery{}, now, Calendar::utc());
    const std::int64_t files = scan.nodes[scan.rootIndex()].fileCount();
    struct Miscount {
        const char* name;
        std::vector<std::string> folders;
        std::int64_t files;
    };
    // Each listed folder comes with the folders above it, so totals stay consistent up to /big.
    // For example, -800 leaves /big/t0/s0 counting none of its 800 files, and the first case makes
    // /big count 32,800 of 36,030.
    const std::vector<Miscount> miscounts{
        {"the focus counts fewer", {"/big"}, 32'800 - files},
        {"a folder counts fewer", {"/big/t2/s3", "/big/t2", "/big"}, -700},
        {"a folder counts none", {"/big/t0/s0", "/big/t0", "/big"}, -800},
        {"a folder counts more", {"/big/t6/s1", "/big/t6", "/big"}, 500},
        {"an empty folder counts more than the table holds", {"/big/empty"}, std::int64_t(1) << 40},
    };
    for (const Miscount& m : miscounts) {
        ScanResult miscounted = scan;
        for (const std::string& folder : m.folders)
            miscounted.nodes.addToTotals(miscounted.nodes.find(folder), 0, 0, 0, m.files, 0);
        // The miscount must keep the root above 2^15, or the threaded path under test would not be
        // used.
        ASSERT_GT(miscounted.nodes[miscounted.rootIndex()].fileCount(), std::int64_t(1) << 15) << m.name;
        EXPECT_EQ(AgeSummary::make(miscounted, "/big", ScanQuery{}, now, Calendar::utc()), summary) << m.name;
    }

    // Its listings are picked on several threads too: each must be the ranked entries that it lists.
    const std::vector<AgeSummary::Entry> ranked = summary.ranked(scan.nodes);
    // The month is taken from an entry a third of the way down the ranking, so the picked month
    // surely holds files.
    const ModificationMonth month = ranked[ranked.size() / 3].month();
    for (const auto& [range, inMonth] : std::vector<std::pair<std::optional<AgeRange>, std::optional<ModificationMonth>>>{
             {std::nullopt, std::nullopt}, {AgeRange::year, std::nullopt}, {AgeRange::older, std::nullopt},
             {std::nullopt, month}}) {
        std::vector<NodeIndex> expected;
        std::int64_t bytes = 0;
        for (const AgeSummary::Entry& e : ranked) {
            // Mirrors the expected pick rule: a month wins over a range, and with neither given
            // only untouched entries are listed.
            if (inMonth ? e.month() == *inMonth : range ? e.range == *range : e.untouched) {
                expected.push_back(e.file);
                bytes += e.bytes;
            }
        }
        const AgeListing listing = summary.listing(range, inMonth, scan.nodes);
        EXPECT_EQ(listing.files, expected) << (range ? int(rawValue(*range)) : -1);
        EXPECT_EQ(listing.bytes, bytes);
        // Range and month picks must hold over a thousand files, so the comparison covers a
        // sizeable threaded listing.
        if (range || inMonth) {
            EXPECT_GT(expected.size(), 1000u);
        }
    }
}

// Checks listings of the sample scan: each returns its files in ranked order with their summed
// bytes.
TEST(AgeSummary, Listings) {
    const ScanResult scan = sampleScan();
    const AgeSummary s = AgeSummary::make(scan, subtree(scan, "/data"), true, now, Calendar::utc());
    struct Case {
        const char* name;
        std::optional<AgeRange> range;
        std::optional<ModificationMonth> month;
        std::vector<std::string> paths;
        std::int64_t bytes;
    };
    // A week holds new.txt (4096) and the future-dated future.dat (7), so 4103 bytes. With a month
    // given, the older range is ignored.
    const std::vector<Case> cases = {
        {"untouched", std::nullopt, std::nullopt, {"/data/old/archive.zip"}, 50'000'000},
        {"week", AgeRange::week, std::nullopt, {"/data/new.txt", "/data/future.dat"}, 4103},
        {"quarter", AgeRange::quarter, std::nullopt, {"/data/link"}, 12},
        {"year is empty", AgeRange::year, std::nullopt, {}, 0},
        {"month wins over range",
         AgeRange::older,
         ModificationMonth{2025, 6},
         {"/data/new.txt", "/data/future.dat"},
         4103},
        {"month", std::nullopt, ModificationMonth{2025, 5}, {"/data/b.bin"}, 4096},
        {"month without files", std::nullopt, ModificationMonth{1999, 1}, {}, 0},
    };
    for (const Case& c : cases) {
        const AgeListing listing = s.listing(c.range, c.month, scan.nodes);
        std::vector<std::string> paths;
        for (const NodeIndex file : listing.files)
            paths.push_back(scan.nodes.path(file));
        EXPECT_EQ(paths, c.paths) << c.name;
        EXPECT_EQ(listing.bytes, c.bytes) << c.name;
    }
}

// Sorts equal sizes by byte order of the path: "/B" before "/a" (capitals sort lower), and "/a"
// before "/a/x". The folder gives no entry, and the 11-byte file leads.
TEST(AgeSummary, EqualSizesInPathOrder) {
    std::vector<DiskNode> nodes;
    for (const char* p : {"/z", "/b", "/a/x", "/a", "/B"})
        nodes.push_back(fileNode(p, 10, 10, kDay, kDay));
    nodes.push_back(fileNode("/big", 11, 11, kDay, kDay));
    DiskNode folder;
    folder.path = "/folder";
    folder.isDirectory = true;
    nodes.push_back(folder);
    const AgeSummary s = AgeSummary::make(nodes, true, now, Calendar::utc());
    std::vector<std::string> paths;
    for (const auto& e : s.ranked(nodes))
        paths.push_back(nodes[e.file].path);
    EXPECT_EQ(paths, (std::vector<std::string>{"/big", "/B", "/a", "/a/x", "/b", "/z"}));
}

TEST(AgeSummary, EqualSizesOfAScanInPathOrder) {
    // Few files are compared through the tree, many are ranked first: both give the byte order of the
    // full paths ("/r/a-b" before "/r/a/x", capitals first), sizes first.
    for (const int copies : {1, 40}) {
        // With 1 copy there are 6 files, and with 40 copies 240, so both sizes of input are
        // checked against the same order.
        test::ModelFixture fixture("/r");
        for (const char* folder : {"/r/a", "/r/a-b", "/r/B", "/r/a/x"})
            fixture.folder(folder, kNow - kDay);
        std::vector<std::pair<std::int64_t, std::string>> expected;
        for (int k = 0; k < copies; ++k) {
            const std::string tag = std::to_string(k);
            for (const std::string& path : {"/r/a/x/f" + tag, "/r/a-b/f" + tag, "/r/a/f" + tag,
                                            "/r/B/f" + tag, "/r/a/x/g" + tag, "/r/f" + tag}) {
                // The g files are 20 bytes and lead the ranking; all others tie at 10 and fall
                // back to path order.
                const std::int64_t size = path.ends_with("g" + tag) ? 20 : 10;
                fixture.add(path, entryData(size, size, kNow - kDay, kNow - kDay));
                expected.emplace_back(size, path);
            }
        }
        const ScanResult scan = fixture.finish();
        // The expected order sorts by size, largest first, then by std::string comparison, which
        // is byte order.
        std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        });
        std::vector<std::string> paths;
        for (const auto& [size, path] : expected)
            paths.push_back(path);
        const AgeSummary s = AgeSummary::make(scan, subtree(scan, "/r"), true, now, Calendar::utc());
        EXPECT_EQ(pathsOf(scan, s.ranked(scan.nodes)), paths) << copies;
        // A listing ranks its files in the same order.
        std::vector<std::string> week;
        // Every file is one day old, so the week listing holds all of them and must match the full
        // ranking.
        for (const NodeIndex file : s.listing(AgeRange::week, std::nullopt, scan.nodes).files)
            week.push_back(scan.nodes.path(file));
        EXPECT_EQ(week, paths) << copies;
    }
}

TEST(AgeSummary, MonthsMatchTheCalendarAcrossManyMonths) {
    // Files every 3.1 days over six years in a zone with daylight saving: the summary's months must be
    // exactly what the calendar says for each date.
    const Calendar berlin = Calendar::inTimeZone("Europe/Berlin");
    std::vector<DiskNode> nodes;
    // Files are spaced 267,840 s apart, which is 3.1 days, plus i * 7 s, so modification times
    // cross month and daylight-saving changes at uneven offsets.
    for (int i = 0; i < 700; ++i)
        nodes.push_back(
            fileNode("/f" + std::to_string(i), 1000 + i, 0, std::int64_t(i) * 267'840 + i * 7, 0));
    const AgeSummary s = AgeSummary::make(nodes, true, now, berlin);
    ASSERT_EQ(s.entries.size(), nodes.size());
    std::map<ModificationMonth, std::int64_t> expected;
    for (const DiskNode& n : nodes)
        expected[ModificationMonth::of(n.modified, berlin)] += n.logicalSize;
    EXPECT_EQ(s.months, expected);
    for (const auto& e : s.entries) {
        // Each logical size is 1000 + i and unique, so an entry's bytes lead back to the node it
        // came from.
        const DiskNode& n = nodes[static_cast<std::size_t>(e.bytes - 1000)];
        EXPECT_EQ(e.month(), ModificationMonth::of(n.modified, berlin)) << nodes[e.file].path;
    }
}

TEST(AgeSummary, AnEntryKeepsItsMonthAcrossTheCalendarsWholeRange) {
    // An entry holds its month as one number: years before the first, around 1970 and at the far ends of
    // what the calendar places must come back whole, and a month picked lists exactly its files.
    const Calendar utc = Calendar::utc();
    // 2,678,400 is 31 days after zero, so the pair 2,678,399 and 2,678,400 sits on either side of
    // a month change. The ±1.7e14 values reach the far ends the calendar can place.
    const std::vector<double> seconds = {-1.7e14, -62'200'000'000, -1, 2'678'399, 2'678'400, 1.7e14};
    std::vector<DiskNode> nodes;
    for (std::size_t i = 0; i < seconds.size(); ++i) {
        nodes.push_back(fileNode("/f" + std::to_string(i), 1000 + std::int64_t(i), 0, 0, 0));
        // The modification time is overwritten directly, since fileNode only takes ages relative
        // to kNow.
        nodes.back().modified = Date::fromUnix(seconds[i]);
    }
    const AgeSummary s = AgeSummary::make(nodes, true, now, utc);
    ASSERT_EQ(s.entries.size(), nodes.size());
    for (const AgeSummary::Entry& e : s.entries) {
        const ModificationMonth month = ModificationMonth::of(nodes[e.file].modified, utc);
        EXPECT_EQ(e.month(), month) << seconds[e.file];
        // Picking that month must list exactly this one file, so no two far-apart months may
        // collapse into the same packed number.
        EXPECT_EQ(s.listing(std::nullopt, month, nodes).files, std::vector<NodeIndex>{e.file})
            << seconds[e.file];
    }
    // The far past falls before year 1, so its year must come back negative and not wrapped.
    EXPECT_LT(ModificationMonth::of(Date::fromUnix(-1.7e14), utc).year, 0);
}

TEST(AgeSummary, CancellationIsPolledAtSpacedPoints) {
    // 1025 folders: no entries to sort, so the polls are at items 0, 512 and 1024 and once at the end.
    std::vector<DiskNode> folders(1025);
    for (std::size_t i = 0; i < folders.size(); ++i) {
        folders[i].path = "/d" + std::to_string(i);
        folders[i].isDirectory = true;
    }
    int polls = 0;
    // The callback never cancels (++polls < 0 is always false); it only counts how often the
    // summary polls.
    const AgeSummary empty =
        AgeSummary::make(folders, true, now, Calendar::utc(), TaskCancellation([&] { return ++polls < 0; }));
    EXPECT_EQ(polls, 4);
    EXPECT_TRUE(empty.entries.empty());

    // Cancelling at any of the four polls, the final one included, must throw CancellationError.
    for (int stopAt = 1; stopAt <= 4; ++stopAt) {
        polls = 0;
        EXPECT_THROW((void)AgeSummary::make(folders, true, now, Calendar::utc(),
                                            TaskCancellation([&] { return ++polls >= stopAt; })),
                     CancellationError)
            << stopAt;
    }

    std::stop_source source;
    // A token already stopped cancels at the first poll.
    source.request_stop();
    std::vector<DiskNode> files;
    // 1500 files give entries to rank, and all are one day old.
    for (int i = 0; i < 1500; ++i)
        files.push_back(fileNode("/f" + std::to_string(i), i % 7, 0, kDay, kDay));
    EXPECT_THROW((void)AgeSummary::make(files, true, now, Calendar::utc(), source.get_token()),
                 CancellationError);

    // The listing polls at entries 0, 512, 1024, at every 1024th comparison of its ranking and at the end:
    // a cancellation that starts after the entries were picked still stops the ranking.
    const AgeSummary s = AgeSummary::make(files, true, now, Calendar::utc());
    polls = 0;
    // Without cancelling, the week listing returns all 1500 files. Ranking adds polls beyond the
    // four of the picking.
    EXPECT_EQ(s.listing(AgeRange::week, std::nullopt, files, TaskCancellation([&] { return ++polls < 0; }))
                  .files.size(),
              1500u);
    EXPECT_GT(polls, 4);
    // Cancelling from the fourth poll on hits the first poll made while ranking.
    const int pickPolls = 3; // entries 0, 512 and 1024
    polls = 0;
    EXPECT_THROW((void)s.listing(AgeRange::week, std::nullopt, files,
                                 TaskCancellation([&] { return ++polls > pickPolls; })),
                 CancellationError);
    // Ranking stops at its first poll, so exactly one poll follows the three made while picking.
    EXPECT_EQ(polls, pickPolls + 1);
    // An already stopped token stops both the untouched listing and a plain ranking.
    EXPECT_THROW((void)s.listing(std::nullopt, std::nullopt, files, source.get_token()), CancellationError);
    EXPECT_THROW((void)s.ranked(files, source.get_token()), CancellationError);

    // The summary checks once more at its end: a cancellation that starts after the items were read still
    // stops it.
    polls = 0;
    // 1500 items are read at polls 0, 512 and 1024. The fourth poll is the check at the end, which
    // must still throw and not return a finished summary.
    const int readPolls = 3; // items 0, 512 and 1024
    EXPECT_THROW((void)AgeSummary::make(files, true, now, Calendar::utc(),
                                        TaskCancellation([&] { return ++polls > readPolls; })),
                 CancellationError);
    EXPECT_EQ(polls, readPolls + 1);
}

} // namespace
} // namespace ambertrove
