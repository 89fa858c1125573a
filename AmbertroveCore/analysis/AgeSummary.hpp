#pragma once

#include "analysis/AgeRange.hpp"
#include "analysis/Calendar.hpp"
#include "analysis/ModificationMonth.hpp"
#include "analysis/ScanQuery.hpp"
#include "analysis/TaskCancellation.hpp"
#include "model/DiskNode.hpp"
#include "model/RecordArray.hpp"
#include "model/ScanResult.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ambertrove {

// The files of one listing of a summary, in entry order (as AgeSummary::Entry::file), with their byte total.
struct AgeListing {
    std::vector<NodeIndex> files;
    std::int64_t bytes = 0;

    friend bool operator==(const AgeListing&, const AgeListing&) = default;
};

// How old the bytes below a folder are: totals per age range and per month of modification, and one entry
// per counted file so that a range, a month or the untouched files can be listed without walking the scan
// again. An entry names its file by index, not by path: a summary of a folder of millions of files would
// otherwise hold a path for each. The entries stay in the order they were counted: only the files a listing
// picks are ranked (largest first, ties by path), so a summary of a whole scan costs one pass over it.
struct AgeSummary {
    // A file this large (logical bytes) that has been neither modified nor opened for this long is untouched.
    static constexpr std::int64_t kUntouchedBytes = 40'000'000;
    static constexpr double kUntouchedSeconds = 31'536'000; // 365 days

    // 24 bytes: a summary of a whole disk holds one for each of millions of files.
    struct Entry {
        // The file: its node in the scan the summary was made from, or its position in the list of nodes.
        NodeIndex file = kNoNode;
        // The month as year * 12 + month - 1 (a year of the calendar fits: it counts about 5.7 million).
        std::int32_t monthNumber = 1970 * 12;
        std::int64_t bytes = 0;
        AgeRange range = AgeRange::week;
        bool untouched = false;

        [[nodiscard]] ModificationMonth month() const {
            const std::int32_t year = monthNumber >= 0 ? monthNumber / 12 : (monthNumber - 11) / 12;
            return {year, monthNumber - year * 12 + 1};
        }
        [[nodiscard]] static std::int32_t numberOf(const ModificationMonth& month) {
            return std::int32_t(month.year * 12 + month.month - 1);
        }

        friend bool operator==(const Entry&, const Entry&) = default;
    };
    static_assert(sizeof(Entry) == 24);

    // In the order they were counted. A block of a whole disk's entries is a mapping of its own, whose
    // pages go back to the system with the summary.
    RecordArray<Entry> entries;
    std::array<std::int64_t, 6> totals{}; // by AgeRange raw value
    std::map<ModificationMonth, std::int64_t> months;

    // Calls its argument with each node the summary counts; the explorer query's traversal of the focus's
    // whole subtree with its filter, which polls the cancellation itself.
    using NodeVisitor = std::function<void(NodeIndex)>;
    using Traversal = std::function<void(const NodeVisitor&)>;

    // The summary of the nodes a traversal of `scan` reports (directories among them count nothing).
    // `expectedFiles`, when known, is about how many files the traversal reports: room for them is made at
    // once.
    [[nodiscard]] static AgeSummary make(const ScanResult& scan, const Traversal& matchingNodes, bool logical,
                                         Date now, const Calendar& calendar,
                                         const TaskCancellation& cancellation = {},
                                         std::size_t expectedFiles = 0);
    // The summary of the files below `focus` that the explorer query matches, in the query's sizes.
    [[nodiscard]] static AgeSummary make(const ScanResult& scan, std::string_view focus,
                                         const ScanQuery& query, Date now, const Calendar& calendar,
                                         const TaskCancellation& cancellation = {});
    // The summary of the files in a list of nodes.
    [[nodiscard]] static AgeSummary make(std::span<const DiskNode> nodes, bool logical, Date now,
                                         const Calendar& calendar, const TaskCancellation& cancellation = {});

    // The files of a month when one is given, else of a range when one is given, else the untouched files,
    // largest first, equal sizes by path: of a summary of `nodes` (a scan's table, or the list of nodes it
    // was made from).
    [[nodiscard]] AgeListing listing(std::optional<AgeRange> range, std::optional<ModificationMonth> month,
                                     const NodeTable& nodes, const TaskCancellation& cancellation = {}) const;
    [[nodiscard]] AgeListing listing(std::optional<AgeRange> range, std::optional<ModificationMonth> month,
                                     std::span<const DiskNode> nodes,
                                     const TaskCancellation& cancellation = {}) const;
    // Every entry, largest first, equal sizes by path.
    [[nodiscard]] std::vector<Entry> ranked(const NodeTable& nodes,
                                            const TaskCancellation& cancellation = {}) const;
    [[nodiscard]] std::vector<Entry> ranked(std::span<const DiskNode> nodes,
                                            const TaskCancellation& cancellation = {}) const;

    friend bool operator==(const AgeSummary&, const AgeSummary&) = default;
};

} // namespace ambertrove
