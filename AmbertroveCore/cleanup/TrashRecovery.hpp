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
// entry still in the queue. Only receipts are made: nothing is moved, restored or removed. It also tells
// which entries' items are in no Trash at all, so that nothing is looked for in vain at every start.
//
// An entry is matched with a record of the Trash when its place does not hold the staged item (nothing is
// there, or another item: a program may have made its file again), the record names that place, and the
// item in the Trash is the staged item (same device and inode, type, size and modification time to the
// nanosecond: what a restore checks). The record's date plays no part in the match: it is local time
// without a zone, written by a clock that may have been days off. An entry with more than one such record
// is left alone, as is every record already named by a receipt. A receipt is dated by its record, kept
// between the staging and now.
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
        // The entries (their places in the list looked through) whose items are neither in their places nor
        // in the Trash: every trash folder that could hold one was read whole, and none holds it (the same
        // file, by device and inode, whatever it became there). An item that may lie in a trash folder not
        // read (a drive not mounted, another volume given the same device number, a volume other than the
        // home's without a trash folder or without an identity to tell it by, a folder that does not open)
        // is never among them.
        std::vector<std::size_t> lost;
    };

    // Matches the entries (whose items are gone) with the candidates. Linear in both: the candidates are
    // looked up by original path. Receipts already held name the records they cover, and a record gets one
    // receipt however many entries name its item.
    [[nodiscard]] static Result match(const std::vector<const CleanupEntry*>& goneEntries,
                                      const std::vector<Candidate>& candidates,
                                      const std::vector<TrashReceipt>& heldReceipts);

    // The whole recovery over `trash`: the queue's entries whose places do not hold their items are matched
    // with the records of the trash folders that could have taken them, and those in no Trash are told.
    [[nodiscard]] static Result recover(const std::vector<CleanupEntry>& queue,
                                        const std::vector<TrashReceipt>& heldReceipts,
                                        const FreedesktopTrash& trash);
    // The same over the current user's Trash.
    [[nodiscard]] static Result recover(const std::vector<CleanupEntry>& queue,
                                        const std::vector<TrashReceipt>& heldReceipts);

    // What an entry's place holds now.
    enum class Place {
        // The staged item itself: same device and inode, type, size and modification time.
        stagedItem,
        // Nothing (not even a dangling link), or another item: a file made again at that path may even
        // have the staged one's inode number, freed when that one was deleted.
        otherOrNothing,
        // Its status could not be read.
        unknown,
    };
    [[nodiscard]] static Place placeOf(const CleanupEntry& entry);
    // Whether the staged item stands at its path (Place::stagedItem).
    [[nodiscard]] static bool standsInPlace(const CleanupEntry& entry);
};

} // namespace ambertrove
