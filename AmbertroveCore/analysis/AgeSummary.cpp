#include "analysis/AgeSummary.hpp"

#include "analysis/CancellationPoints.hpp"
#include "analysis/PathOrder.hpp"

#include <algorithm>
#include <cstdint>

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
        if (f.isDirectory)
            return;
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
        m_summary.entries.push_back({file, AgeSummary::Entry::numberOf(month), f.bytes, range, untouched});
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
std::vector<AgeSummary::Entry> pick(const std::vector<AgeSummary::Entry>& entries,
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

AgeListing toListing(const std::vector<AgeSummary::Entry>& ranked, std::int64_t bytes) {
    AgeListing result;
    result.files.reserve(ranked.size());
    for (const AgeSummary::Entry& e : ranked)
        result.files.push_back(e.file);
    result.bytes = bytes;
    return result;
}

} // namespace

AgeSummary AgeSummary::make(const ScanResult& scan, std::string_view focus, const ScanQuery& query, Date now,
                            const Calendar& calendar, const TaskCancellation& cancellation) {
    const NodeIndex at = scan.nodes.find(focus);
    const std::int64_t files = at == kNoNode ? 0 : scan.nodes[at].fileCount();
    return make(
        scan, [&](const NodeVisitor& visit) { query.forEach(scan, focus, true, now, visit, cancellation); },
        query.logical, now, calendar, cancellation, std::size_t(std::max<std::int64_t>(files, 0)));
}

AgeSummary AgeSummary::make(const ScanResult& scan, const Traversal& matchingNodes, bool logical, Date now,
                            const Calendar& calendar, const TaskCancellation& cancellation,
                            std::size_t expectedFiles) {
    Builder builder(now, calendar);
    // One block for a large folder's entries rather than a series of doublings: the memory of a block
    // this large goes back to the system when the summary goes, where the pieces of a series would stay
    // with the allocator.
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
    std::vector<Entry> picked = pick(entries, range, month, bytes, points);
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
    std::vector<Entry> all = entries;
    rankInTable(all, nodes, points);
    points.check();
    return all;
}

std::vector<AgeSummary::Entry> AgeSummary::ranked(std::span<const DiskNode> nodes,
                                                  const TaskCancellation& cancellation) const {
    CancellationPoints points(cancellation);
    std::vector<Entry> all = entries;
    rankInList(all, nodes, points);
    points.check();
    return all;
}

} // namespace ambertrove
