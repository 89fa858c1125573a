#include "analysis/AgeSummary.hpp"

#include "analysis/CancellationPoints.hpp"
#include "analysis/ParallelParts.hpp"
#include "analysis/PathOrder.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <utility>

namespace ambertrove {

namespace {

// Months of the calendar already asked for, so that a scan of millions of files asks the calendar once per
// month it spans rather than once per file.
class MonthLookup {
public:
    explicit MonthLookup(const Calendar& calendar)
        : m_calendar(calendar) {}

    ModificationMonth operator()(Date date) {
        const double t = date.unixSeconds();
        // Files lying together were mostly modified in one month: the last month found is tried first.
        if (m_last < m_known.size() && t >= m_known[m_last].start && t < m_known[m_last].end)
            return {m_known[m_last].year, m_known[m_last].month};
        auto it = std::upper_bound(m_known.begin(), m_known.end(), t,
                                   [](double value, const Calendar::Month& m) { return value < m.start; });
        if (it != m_known.begin() && t < std::prev(it)->end) {
            m_last = static_cast<std::size_t>(std::prev(it) - m_known.begin());
            return {std::prev(it)->year, std::prev(it)->month};
        }
        const std::optional<Calendar::Month> month = m_calendar.monthContaining(date);
        if (!month)
            return ModificationMonth{};
        if (month->start < month->end) {
            m_last = static_cast<std::size_t>(it - m_known.begin());
            m_known.insert(it, *month);
        }
        return {month->year, month->month};
    }

private:
    const Calendar& m_calendar;
    std::vector<Calendar::Month> m_known; // by start, not overlapping
    std::size_t m_last = SIZE_MAX;        // the month found last
};

struct FileFigures {
    bool isDirectory;
    std::int64_t logicalSize;
    std::int64_t bytes;
    Date modified;
    Date accessed;
};

class Builder {
public:
    Builder(Date now, const Calendar& calendar)
        : m_now(now)
        , m_months(calendar) {}

    void add(NodeIndex file, const FileFigures& f) {
        if (!f.isDirectory)
            m_summary.entries.push_back(count(file, f));
    }

    // Counts a file (no directory) in the totals and months; returns its entry, which the caller places.
    [[nodiscard]] AgeSummary::Entry count(NodeIndex file, const FileFigures& f) {
        const AgeRange range = ageRangeContaining(f.modified, m_now);
        const ModificationMonth month = m_months(f.modified);
        auto& total = m_summary.totals[static_cast<std::size_t>(rawValue(range))];
        total = saturatingAdd(total, f.bytes);
        // The month's total is found again only when the month changes (the map's entries stay put).
        if (!m_monthTotal || !(month == m_lastMonth)) {
            m_monthTotal = &m_summary.months[month];
            m_lastMonth = month;
        }
        *m_monthTotal = saturatingAdd(*m_monthTotal, f.bytes);
        const bool untouched = f.logicalSize >= AgeSummary::kUntouchedBytes &&
                               m_now.secondsSince(f.modified) > AgeSummary::kUntouchedSeconds &&
                               m_now.secondsSince(f.accessed) > AgeSummary::kUntouchedSeconds;
        return {file, AgeSummary::Entry::numberOf(month), f.bytes, range, untouched};
    }

    void reserve(std::size_t files) { m_summary.entries.reserve(files); }
    [[nodiscard]] AgeSummary finish() { return std::move(m_summary); }

private:
    Date m_now;
    MonthLookup m_months;
    AgeSummary m_summary;
    ModificationMonth m_lastMonth;
    std::int64_t* m_monthTotal = nullptr;
};

// Sorts entries largest first, equal sizes by `pathLess` of their files.
template <typename PathLess>
void rankEntries(std::vector<AgeSummary::Entry>& entries, PathLess&& pathLess, CancellationPoints& points) {
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const AgeSummary::Entry& a, const AgeSummary::Entry& b) {
                         points.compare();
                         if (a.bytes != b.bytes)
                             return a.bytes > b.bytes;
                         return pathLess(a.file, b.file);
                     });
}

// Ranks entries of a summary of a scan's table. Equal sizes are many (every empty file): their paths are
// compared through the tree, or by one number each once the files are ranked in path order, never by
// building the paths.
void rankInTable(std::vector<AgeSummary::Entry>& entries, const NodeTable& table,
                 CancellationPoints& points) {
    PathOrder order(table);
    if (PathOrder::ranksPayOff(entries.size(), table.recordCount())) {
        std::vector<NodeIndex> files;
        files.reserve(entries.size());
        for (const AgeSummary::Entry& e : entries)
            files.push_back(e.file);
        order.rank(files, points);
    }
    rankEntries(
        entries, [&](NodeIndex a, NodeIndex b) { return order.less(a, b); }, points);
}

void rankInList(std::vector<AgeSummary::Entry>& entries, std::span<const DiskNode> nodes,
                CancellationPoints& points) {
    rankEntries(
        entries, [&](NodeIndex a, NodeIndex b) { return nodes[a].path < nodes[b].path; }, points);
}

// The entries a listing picks, with their byte total, in entry order.
std::vector<AgeSummary::Entry> pick(std::span<const AgeSummary::Entry> entries,
                                    std::optional<AgeRange> range, std::optional<ModificationMonth> month,
                                    std::int64_t& bytes, CancellationPoints& points) {
    std::vector<AgeSummary::Entry> picked;
    bytes = 0;
    const std::int32_t monthNumber = month ? AgeSummary::Entry::numberOf(*month) : 0;
    for (const AgeSummary::Entry& e : entries) {
        points.visit();
        const bool listed = month ? e.monthNumber == monthNumber : range ? e.range == *range : e.untouched;
        if (!listed)
            continue;
        picked.push_back(e);
        bytes = saturatingAdd(bytes, e.bytes);
    }
    return picked;
}

// pick() over a large summary on a few threads, each over a stretch of the entries; the stretches' picks
// are joined in entry order.
std::vector<AgeSummary::Entry> pickInParts(std::span<const AgeSummary::Entry> entries,
                                           std::optional<AgeRange> range, std::optional<ModificationMonth> month,
                                           std::int64_t& bytes, CancellationPoints& points) {
    const std::size_t parts = ParallelParts::partsFor(entries.size());
    if (parts < 2)
        return pick(entries, range, month, bytes, points);
    std::vector<std::vector<AgeSummary::Entry>> picked(parts);
    std::vector<std::int64_t> sums(parts, 0);
    SharedCancellation shared(points.cancellation());
    ParallelParts::run(parts, shared, [&](std::size_t part) {
        PartPoints partPoints(shared);
        const std::size_t begin = ParallelParts::partBegin(entries.size(), parts, part);
        const std::size_t end = ParallelParts::partBegin(entries.size(), parts, part + 1);
        const std::int32_t monthNumber = month ? AgeSummary::Entry::numberOf(*month) : 0;
        for (std::size_t k = begin; k < end; ++k) {
            partPoints.visit();
            const AgeSummary::Entry& e = entries[k];
            const bool listed = month ? e.monthNumber == monthNumber : range ? e.range == *range : e.untouched;
            if (!listed)
                continue;
            picked[part].push_back(e);
            sums[part] = saturatingAdd(sums[part], e.bytes);
        }
    });
    std::size_t count = 0;
    for (const auto& p : picked)
        count += p.size();
    std::vector<AgeSummary::Entry> all;
    all.reserve(count);
    bytes = 0;
    for (std::size_t part = 0; part < parts; ++part) {
        all.insert(all.end(), picked[part].begin(), picked[part].end());
        bytes = saturatingAdd(bytes, sums[part]);
    }
    return all;
}

AgeListing toListing(const std::vector<AgeSummary::Entry>& ranked, std::int64_t bytes) {
    AgeListing result;
    result.files.reserve(ranked.size());
    for (const AgeSummary::Entry& e : ranked)
        result.files.push_back(e.file);
    result.bytes = bytes;
    return result;
}

} // namespace

namespace {

// How many times at most a large folder gives its entries in its place among the subtrees to count.
constexpr int kMostSplits = 24;

// One subtree to count and where its entries go: `room` entries of the summary's block from `at`, of which
// its walk wrote `written`; those that did not fit lie in its part's overflow from `overflowBegin` to
// `overflowEnd`.
struct Placed {
    std::size_t at = 0;
    std::size_t room = 0;
    std::size_t written = 0;
    std::size_t part = 0;
    std::size_t overflowBegin = 0;
    std::size_t overflowEnd = 0;
};

// The summary of the focus's subtree counted on a few threads, each subtree walked whole by one of them as
// the explorer query walks it; the entries come out in the query's order. Empty when a record
// is reached twice (possible in a stored scan): the caller walks the tree again on one thread then.
std::optional<AgeSummary> makeInParts(const ScanResult& scan, NodeIndex focusIndex, const ScanQuery& query,
                                      Date now, const Calendar& calendar,
                                      const TaskCancellation& cancellation, std::size_t parts) {
    const NodeTable& nodes = scan.nodes;
    std::vector<std::uint8_t> visited(nodes.recordCount(), 0);
    visited[focusIndex] = 1;
    // The subtrees to count, in the focus's order. A folder holding much of the whole gives its entries
    // in its place, a few times over, so that one large folder at the top does not leave one thread
    // counting it alone. It counts nothing itself (a folder is never an entry) and the query would walk
    // its entries from the last to the first, as it walks the focus's: in its place, they keep the order.
    const NodeTable::ChildRange focusEntries = nodes.children(focusIndex);
    std::vector<NodeIndex> top(focusEntries.begin(), focusEntries.end());
    const auto weight = [&](NodeIndex i) {
        if (!nodes.isNode(i))
            return std::int64_t(0);
        const NodeTable::NodeRef r = nodes[i];
        return r.isDirectory() ? r.fileCount() + r.folderCount() : std::int64_t(1);
    };
    const std::int64_t whole = nodes[focusIndex].fileCount() + nodes[focusIndex].folderCount();
    for (int split = 0; split < kMostSplits; ++split) {
        const auto largest = std::max_element(
            top.begin(), top.end(), [&](NodeIndex a, NodeIndex b) { return weight(a) < weight(b); });
        if (largest == top.end() || weight(*largest) * std::int64_t(2 * parts) <= whole)
            break;
        const NodeIndex folder = *largest;
        if (!nodes[folder].isDirectory() || nodes.children(folder).empty())
            break;
        if (std::exchange(visited[folder], std::uint8_t(1)) != 0)
            return std::nullopt;
        const NodeTable::ChildRange inside = nodes.children(folder);
        const auto at = top.erase(largest);
        top.insert(at, inside.begin(), inside.end());
    }

    // Each subtree's entries are written straight into the summary's block at their place in the query's
    // order, each once, by the part that walks it. A subtree has room for as many entries as it counts
    // files, which its walk never exceeds on a scan whose totals were added up; the rooms of all never
    // exceed the table's records. The query walks the focus's entries from the last to the first.
    std::vector<Placed> placed(top.size());
    std::size_t rooms = 0;
    for (std::size_t task = top.size(); task-- > 0;) {
        const NodeIndex i = top[task];
        const std::int64_t files = nodes.isNode(i) ? nodes[i].fileCount() : 0;
        placed[task].at = rooms;
        placed[task].room =
            std::min(std::size_t(std::max<std::int64_t>(files, 0)), nodes.recordCount() - rooms);
        rooms += placed[task].room;
    }
    AgeSummary summary;
    summary.entries.reserve(rooms);
    AgeSummary::Entry* const block = summary.entries.data();
    // What a subtree's room did not hold (a stored scan whose counts are off), kept by its part in order.
    std::vector<std::vector<AgeSummary::Entry>> overflow(parts);
    std::vector<Builder> builders;
    builders.reserve(parts);
    for (std::size_t k = 0; k < parts; ++k)
        builders.emplace_back(now, calendar);
    std::atomic<bool> met = false;
    std::atomic<std::size_t> next = 0;
    SharedCancellation shared(cancellation);
    ParallelParts::run(parts, shared, [&](std::size_t part) {
        PartPoints points(shared);
        // A filter of its own: its name matcher keeps state while it matches.
        const ScanQueryFilter filter(query, now);
        Builder& builder = builders[part];
        std::vector<AgeSummary::Entry>& spilled = overflow[part];
        std::vector<NodeIndex> stack;
        for (std::size_t task; (task = next.fetch_add(1, std::memory_order_relaxed)) < top.size();) {
            Placed& p = placed[task];
            p.part = part;
            p.overflowBegin = spilled.size();
            stack.assign(1, top[task]);
            while (!stack.empty()) {
                const NodeIndex i = stack.back();
                stack.pop_back();
                points.visit();
                if (std::atomic_ref<std::uint8_t>(visited[i]).exchange(1, std::memory_order_relaxed) != 0) {
                    met.store(true, std::memory_order_relaxed);
                    continue;
                }
                if (!nodes.isNode(i))
                    continue;
                const NodeTable::NodeRef r = nodes[i];
                if (!r.isDirectory() && filter.matches(nodes, i)) {
                    const AgeSummary::Entry e = builder.count(
                        i, {false, r.logicalSize(), r.bytes(query.logical), r.modifiedDate(), r.accessedDate()});
                    if (p.written < p.room)
                        block[p.at + p.written++] = e;
                    else
                        spilled.push_back(e);
                }
                const auto children = nodes.children(i);
                stack.insert(stack.end(), children.begin(), children.end());
            }
            p.overflowEnd = spilled.size();
        }
    });
    if (met.load())
        return std::nullopt;

    const bool held = std::all_of(placed.begin(), placed.end(),
                                  [](const Placed& p) { return p.overflowBegin == p.overflowEnd; });
    if (held) {
        // Room a filter left unused is closed up: each subtree's entries move towards the start, in order.
        std::size_t end = 0;
        for (std::size_t task = top.size(); task-- > 0;) {
            const Placed& p = placed[task];
            if (p.at != end)
                std::copy(block + p.at, block + p.at + p.written, block + end);
            end += p.written;
        }
        summary.entries.resize_for_overwrite(end);
        summary.entries.shrink_to_fit();
    } else {
        std::size_t entries = 0;
        for (const Placed& p : placed)
            entries += p.written + (p.overflowEnd - p.overflowBegin);
        RecordArray<AgeSummary::Entry> all;
        all.reserve(entries);
        for (std::size_t task = top.size(); task-- > 0;) {
            const Placed& p = placed[task];
            all.append(block + p.at, p.written);
            all.append(overflow[p.part].data() + p.overflowBegin, p.overflowEnd - p.overflowBegin);
        }
        summary.entries = std::move(all);
    }
    std::vector<AgeSummary> made;
    made.reserve(parts);
    for (Builder& builder : builders)
        made.push_back(builder.finish());
    for (const AgeSummary& part : made) {
        for (std::size_t k = 0; k < summary.totals.size(); ++k)
            summary.totals[k] = saturatingAdd(summary.totals[k], part.totals[k]);
        for (const auto& [month, bytes] : part.months) {
            std::int64_t& total = summary.months[month];
            total = saturatingAdd(total, bytes);
        }
    }
    return summary;
}

} // namespace

AgeSummary AgeSummary::make(const ScanResult& scan, std::string_view focus, const ScanQuery& query, Date now,
                            const Calendar& calendar, const TaskCancellation& cancellation) {
    const NodeIndex at = scan.nodes.find(focus);
    const std::int64_t files = at == kNoNode ? 0 : scan.nodes[at].fileCount();
    // A large focus of several entries is counted on a few threads: at the root of a whole disk, one
    // thread alone keeps the age map waiting.
    // (A table whose totals were never added up is gauged by its size.)
    const std::size_t parts =
        ParallelParts::partsFor(files > 0 ? std::size_t(files) : scan.nodes.recordCount());
    if (at != kNoNode && parts > 1 && !scan.nodes.children(at).empty()) {
        if (std::optional<AgeSummary> made = makeInParts(scan, at, query, now, calendar, cancellation, parts))
            return std::move(*made);
    }
    return make(
        scan, [&](const NodeVisitor& visit) { query.forEach(scan, focus, true, now, visit, cancellation); },
        query.logical, now, calendar, cancellation, std::size_t(std::max<std::int64_t>(files, 0)));
}

AgeSummary AgeSummary::make(const ScanResult& scan, const Traversal& matchingNodes, bool logical, Date now,
                            const Calendar& calendar, const TaskCancellation& cancellation,
                            std::size_t expectedFiles) {
    Builder builder(now, calendar);
    // Room for a large folder's entries at once, rather than a series of doublings.
    builder.reserve(expectedFiles);
    const NodeTable& table = scan.nodes;
    matchingNodes([&](NodeIndex i) {
        if (!table.isNode(i))
            return;
        const NodeTable::NodeRef r = table[i];
        if (r.isDirectory())
            return;
        builder.add(i, {false, r.logicalSize(), r.bytes(logical), r.modifiedDate(), r.accessedDate()});
    });
    CancellationPoints points(cancellation);
    points.check();
    return builder.finish();
}

AgeSummary AgeSummary::make(std::span<const DiskNode> nodes, bool logical, Date now, const Calendar& calendar,
                            const TaskCancellation& cancellation) {
    Builder builder(now, calendar);
    CancellationPoints points(cancellation);
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        points.visit();
        const DiskNode& n = nodes[k];
        builder.add(NodeIndex(k), {n.isDirectory, n.logicalSize, n.bytes(logical), n.modified, n.accessed});
    }
    points.check();
    return builder.finish();
}

AgeListing AgeSummary::listing(std::optional<AgeRange> range, std::optional<ModificationMonth> month,
                               const NodeTable& nodes, const TaskCancellation& cancellation) const {
    CancellationPoints points(cancellation);
    std::int64_t bytes = 0;
    std::vector<Entry> picked = pickInParts(entries, range, month, bytes, points);
    rankInTable(picked, nodes, points);
    points.check();
    return toListing(picked, bytes);
}

AgeListing AgeSummary::listing(std::optional<AgeRange> range, std::optional<ModificationMonth> month,
                               std::span<const DiskNode> nodes, const TaskCancellation& cancellation) const {
    CancellationPoints points(cancellation);
    std::int64_t bytes = 0;
    std::vector<Entry> picked = pick(entries, range, month, bytes, points);
    rankInList(picked, nodes, points);
    points.check();
    return toListing(picked, bytes);
}

std::vector<AgeSummary::Entry> AgeSummary::ranked(const NodeTable& nodes,
                                                  const TaskCancellation& cancellation) const {
    CancellationPoints points(cancellation);
    std::vector<Entry> all(entries.begin(), entries.end());
    rankInTable(all, nodes, points);
    points.check();
    return all;
}

std::vector<AgeSummary::Entry> AgeSummary::ranked(std::span<const DiskNode> nodes,
                                                  const TaskCancellation& cancellation) const {
    CancellationPoints points(cancellation);
    std::vector<Entry> all(entries.begin(), entries.end());
    rankInList(all, nodes, points);
    points.check();
    return all;
}

} // namespace ambertrove
