#pragma once

#include "base/Date.hpp"
#include "cleanup/CleanupEntry.hpp"
#include "cleanup/TrashReceipt.hpp"
#include "model/FileIdentity.hpp"
#include "platform/FreedesktopTrash.hpp"

#include <optional>
#include <string>
#include <vector>

namespace ambertrove {

// Gives back the receipts of queued items that reached the Trash without one: a run that was killed
// between a move and the save of its receipts leaves the item in the Trash, its record beside it, and its
// entry still in the queue. Only receipts are made: nothing is moved, restored or removed.
//
// An entry is matched with a record of the Trash when the entry's item is gone from its place, the record
// names that place, and the item in the Trash is the staged item (same device and inode, type, size and
// modification time to the nanosecond: what a restore checks). The record's date plays no part in the
// match: it is local time without a zone, written by a clock that may have been days off. An entry with
// more than one such record is left alone, as is every record already named by a receipt. A receipt is
// dated by its record, kept between the staging and now.
class TrashRecovery {
public:
    // One record of the Trash as the matching reads it.
    struct Candidate {
        std::string originalPath;
        std::string trashPath;
        // When the item went to the Trash; nothing when the record does not say.
        std::optional<Date> deletedAt;
        // The item in the Trash as it is now.
        FileIdentity identity;
    };

    struct Result {
        // One receipt per recovered entry, newest first.
        std::vector<TrashReceipt> receipts;
        // The node paths of the recovered entries, which leave the queue.
        std::vector<std::string> recoveredPaths;
    };

    // Matches the entries (whose items are gone) with the candidates. Linear in both: the candidates are
    // looked up by original path. Receipts already held name the records they cover, and a record gets one
    // receipt however many entries name its item.
    [[nodiscard]] static Result match(const std::vector<const CleanupEntry*>& goneEntries,
                                      const std::vector<Candidate>& candidates,
                                      const std::vector<TrashReceipt>& heldReceipts);

    // The whole recovery over `trash`: the queue's entries whose item is gone from its place are matched
    // with the records of the trash folders that could have taken them.
    [[nodiscard]] static Result recover(const std::vector<CleanupEntry>& queue,
                                        const std::vector<TrashReceipt>& heldReceipts,
                                        const FreedesktopTrash& trash);
    // The same over the current user's Trash.
    [[nodiscard]] static Result recover(const std::vector<CleanupEntry>& queue,
                                        const std::vector<TrashReceipt>& heldReceipts);

    // Whether nothing stands at `path` any more (not even a dangling link). An entry that cannot be
    // examined counts as present.
    [[nodiscard]] static bool isGone(const std::string& path);
};

} // namespace ambertrove
