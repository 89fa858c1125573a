#pragma once

#include "analysis/QuickWinKind.hpp"
#include "analysis/TaskCancellation.hpp"
#include "model/DiskNode.hpp"
#include "model/ScanResult.hpp"
#include "platform/TrashFolders.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ambertrove {

// Where the user's Trash keeps what was moved to it on Linux (the home trash of the data folder and the
// trash folders at the top of every mount, as the duplicate search leaves them out), and the user's
// number: of the per-user trash folders at a mount's top, ".Trash-" and this number is the user's own.
struct QuickWinTrash {
    TrashFolders folders;
    unsigned uid = 0;
};

// One group of suggested cleanup: its kind and the scan's entries in it, largest allocated size first.
struct QuickWin {
    using Trash = QuickWinTrash;

    QuickWinKind kind = QuickWinKind::downloads;
    std::vector<DiskNode> nodes;

    [[nodiscard]] QuickWinKind id() const { return kind; }
    // The sum of the nodes' allocated sizes.
    [[nodiscard]] std::int64_t bytes() const;

    // Sorts the scan's entries into the twelve groups, one per kind in declaration order, empty ones
    // included. Nested entries of one kind are listed once, through the outermost. What lies in a trash
    // folder of `trash` is in no group: it was moved to the Trash already, and the user's own trash
    // folders are the Trash group. Throws CancellationError when the task is cancelled.
    [[nodiscard]] static std::vector<QuickWin> discover(const ScanResult& scan, const Trash& trash = {},
                                                        const TaskCancellation& cancellation = {});
    // The nodes that lie below no other node of the list (by path text), sorted by path. Of nodes with
    // the same path the first is kept.
    [[nodiscard]] static std::vector<DiskNode> topmost(const std::vector<DiskNode>& nodes);
    // The same over paths: the positions of the paths kept, in path order.
    [[nodiscard]] static std::vector<std::size_t> topmostPositions(std::span<const std::string_view> paths);

    friend bool operator==(const QuickWin&, const QuickWin&) = default;
};

} // namespace ambertrove
