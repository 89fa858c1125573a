// ambertrove-bench analyse: the cost of what the explore views compute from a finished scan: the
// presentation totals with the quick wins, ranked pages of each scope, the age map's summary, a text filter,
// whole-table sorts and the table's first listing of the widest folder.
#include "BenchCommand.hpp"
#include "SyntheticScan.hpp"

#include "analysis/AgeSummary.hpp"
#include "analysis/QuickWin.hpp"
#include "analysis/ScanPresentation.hpp"
#include "analysis/ScanQuery.hpp"
#include "analysis/ScanTableQuery.hpp"
#include "cleanup/CleanupPolicy.hpp"
#include "scan/DiskScanner.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace ambertrove::bench {

namespace {

long minorFaults() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Runs a step three times and prints the best time: other work on the machine only ever adds time. With
// `faults`, the line also gives the minor page faults of that run, of all its threads: first touches of
// fresh memory, which cost far more on some machines than on others.
template <class F> void step(const char* name, F&& work, bool faults = false) {
    double best = 0;
    long bestFaults = 0;
    std::size_t produced = 0;
    for (int round = 0; round < 3; ++round) {
        const long faultsBefore = minorFaults();
        const double start = nowSeconds();
        produced = work();
        const double seconds = secondsSince(start);
        if (round == 0 || seconds < best) {
            best = seconds;
            bestFaults = minorFaults() - faultsBefore;
        }
    }
    if (faults)
        std::printf("step=%s seconds=%.3f minor_faults=%ld\n", name, best, bestFaults);
    else
        std::printf("step=%s seconds=%.3f\n", name, best);
    std::fprintf(stderr, "  %s: %zu\n", name, produced);
    std::fflush(stdout);
}

// The largest folder at the top of the scan, as a trash folder: what lies in it is left out of the quick
// wins, the most a trash can cost them.
QuickWin::Trash largestFolderAsTrash(const ScanResult& scan) {
    const NodeTable& nodes = scan.nodes;
    NodeIndex largest = kNoNode;
    nodes.forEachChild(scan.rootIndex(), [&](NodeIndex child) {
        if (nodes.isNode(child) && nodes[child].isDirectory() &&
            (largest == kNoNode || nodes[child].fileCount() > nodes[largest].fileCount()))
            largest = child;
    });
    if (largest == kNoNode)
        return {};
    return {TrashFolders({nodes.nodePath(largest)}, {}), ::getuid()};
}

// The folder with the most direct children.
NodeIndex widestFolder(const ScanResult& scan) {
    NodeIndex best = scan.rootIndex();
    std::size_t most = 0;
    for (NodeIndex i = 0; i < scan.nodes.recordCount(); ++i) {
        if (!scan.nodes.isNode(i) || !scan.nodes[i].isDirectory())
            continue;
        if (const std::size_t count = scan.nodes.childCount(i); count > most) {
            most = count;
            best = i;
        }
    }
    return best;
}

int analyse(const ScanResult& scan) {
    std::fprintf(stderr, "nodes=%zu\n", scan.nodes.size());
    const std::string& root = scan.rootPath;
    step("distribution", [&] { return ScanPresentation::distribution(scan, root).folders.size(); });
    // The user's Trash as the program passes it, and a trash that holds the scan's largest top folder.
    const QuickWin::Trash user{TrashFolders::of(CleanupPolicy::forCurrentUser().dataHome), ::getuid()};
    const QuickWin::Trash large = largestFolderAsTrash(scan);
    const auto quickWins = [&](const QuickWin::Trash& trash) {
        std::size_t n = 0;
        for (const QuickWin& win : QuickWin::discover(scan, trash))
            n += win.nodes.size();
        return n;
    };
    step("quickwins", [&] { return quickWins(user); });
    step("quickwins-large-trash", [&] { return quickWins(large); });
    step("presentation", [&] { return ScanPresentation::make(scan, user).folderTypes.size(); });
    const ScanQuery query;
    step("ranked-current",
         [&] { return query.rankedPage(scan, root, RankingScope::current, 50).rows.size(); });
    step("ranked-files", [&] { return query.rankedPage(scan, root, RankingScope::files, 50).rows.size(); });
    step("ranked-folders",
         [&] { return query.rankedPage(scan, root, RankingScope::folders, 50).rows.size(); });
    // The age map's summary of the whole scan, and its listing of the untouched files.
    step(
        "age-summary",
        [&] { return AgeSummary::make(scan, root, query, Date::now(), Calendar::current()).entries.size(); },
        true);
    const AgeSummary ages = AgeSummary::make(scan, root, query, Date::now(), Calendar::current());
    step("age-listing", [&] { return ages.listing(std::nullopt, std::nullopt, scan.nodes).files.size(); });
    ScanQuery byText;
    byText.text = "12";
    step("filter-text", [&] { return byText.paths(scan, root, true).size(); });
    // The table's sorts, as paths (what the table is given) and as indices (what they cost before the
    // paths are made).
    ScanTableQuery table;
    const auto sortBy = [&](const char* name, ScanSortField field, bool ascending) {
        table.field = field;
        table.ascending = ascending;
        step(name, [&] { return table.sortedPaths(scan, root, true).size(); });
        step((std::string(name) + "-indices").c_str(),
             [&] { return table.sortedIndices(scan, root, true).size(); });
    };
    sortBy("sort-name", ScanSortField::name, true);
    sortBy("sort-size", ScanSortField::allocatedSize, false);
    sortBy("sort-kind", ScanSortField::kindName, true);
    // The widest folder's own entries by size, largest first, as the table lists them when it opens there:
    // a hundred listings to the line, each taking about a millisecond or less.
    if (const NodeIndex widest = widestFolder(scan); widest != kNoNode) {
        const std::string path = scan.nodes.path(widest);
        table.field = ScanSortField::allocatedSize;
        table.ascending = false;
        step("sort-size-widest-x100", [&] {
            std::size_t rows = 0;
            for (int k = 0; k < 100; ++k)
                rows = table.sortedIndices(scan, path, false).size();
            return rows;
        });
    }
    return 0;
}

int runAnalyse(const std::vector<std::string>& args) {
    if (args.size() == 2 && args[0] == "--synthetic") {
        const double start = nowSeconds();
        const ScanResult scan = syntheticScan(std::stoul(args[1]), true);
        std::printf("step=synthetic seconds=%.3f\n", secondsSince(start));
        return analyse(scan);
    }
    if (args.size() == 1) {
        const CancellationFlag flag;
        const double start = nowSeconds();
        const ScanResult scan = DiskScanner().scan(args[0], flag);
        std::printf("step=scan seconds=%.3f\n", secondsSince(start));
        return analyse(scan);
    }
    std::fprintf(stderr, "usage: ambertrove-bench analyse PATH | analyse --synthetic N\n");
    return 2;
}

} // namespace

AMBERTROVE_BENCH_COMMAND(analyse, "analyse PATH | analyse --synthetic N", runAnalyse);

} // namespace ambertrove::bench
