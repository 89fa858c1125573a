#include "cleanup/TrashRecovery.hpp"

#include "cleanup/CleanupPolicy.hpp"
#include "platform/FileStatus.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace ambertrove {

namespace {

// The points a restore compares, and the type: the item in the Trash is the one that was staged.
bool sameItem(const FileIdentity& staged, const FileIdentity& trashed) {
    return staged.device == trashed.device && staged.inode == trashed.inode &&
           (staged.mode & S_IFMT) == (trashed.mode & S_IFMT) && staged.size == trashed.size &&
           staged.modifiedSeconds == trashed.modifiedSeconds && staged.modifiedNanos == trashed.modifiedNanos;
}

// The move came after the staging and before now: a record's date is whole seconds of local time without
// its zone, written by a clock that may have been wrong (set right between the staging and the move, or
// read in another zone), so it only places the receipt within those bounds. The item itself is proved by
// its identity, whatever the record's date says.
Date movedAt(const std::optional<Date>& recorded, Date stagedAt, Date now) {
    return std::clamp(recorded.value_or(now), std::min(stagedAt, now), now);
}

} // namespace

TrashRecovery::Place TrashRecovery::placeOf(const CleanupEntry& entry) {
    FileStatus status;
    if (const int error = readFileStatus(AT_FDCWD, entry.node.path.c_str(), status); error != 0)
        return error == ENOENT || error == ENOTDIR ? Place::otherOrNothing : Place::unknown;
    return sameItem(entry.node.identity, FileIdentity::fromStatus(status)) ? Place::stagedItem
                                                                           : Place::otherOrNothing;
}

bool TrashRecovery::standsInPlace(const CleanupEntry& entry) {
    return placeOf(entry) == Place::stagedItem;
}

TrashRecovery::Result TrashRecovery::match(const std::vector<const CleanupEntry*>& goneEntries,
                                           const std::vector<Candidate>& candidates,
                                           const std::vector<TrashReceipt>& heldReceipts) {
    std::unordered_set<std::string_view> covered;
    covered.reserve(heldReceipts.size());
    for (const TrashReceipt& receipt : heldReceipts)
        covered.insert(receipt.trashPath);
    std::unordered_multimap<std::string_view, const Candidate*> byPlace;
    byPlace.reserve(candidates.size());
    for (const Candidate& candidate : candidates)
        if (!covered.contains(candidate.trashPath))
            byPlace.emplace(candidate.originalPath, &candidate);

    Result result;
    const Date now = Date::now();
    for (const CleanupEntry* entry : goneEntries) {
        const Candidate* found = nullptr;
        int matches = 0;
        const auto [from, to] = byPlace.equal_range(entry->node.path);
        for (auto it = from; it != to; ++it) {
            const Candidate& candidate = *it->second;
            if (!sameItem(entry->node.identity, candidate.identity))
                continue;
            found = &candidate;
            ++matches;
        }
        // Two records that both fit cannot tell which one is the staged item's: a guess could restore the
        // wrong one. A record already matched (an entry given twice) gets one receipt.
        if (matches != 1 || !covered.insert(found->trashPath).second)
            continue;
        TrashReceipt receipt;
        receipt.id = Uuid::random();
        receipt.originalPath = entry->node.path;
        receipt.trashPath = found->trashPath;
        receipt.date = movedAt(found->deletedAt, entry->stagedAt, now);
        // A node read from a stored file may hold any size: a receipt holds none below zero.
        receipt.bytes = std::max<std::int64_t>(entry->node.allocatedSize, 0);
        receipt.identity = entry->node.identity;
        result.receipts.push_back(std::move(receipt));
        result.recoveredPaths.push_back(entry->node.path);
    }
    std::stable_sort(result.receipts.begin(), result.receipts.end(),
                     [](const TrashReceipt& a, const TrashReceipt& b) { return a.date > b.date; });
    return result;
}

TrashRecovery::Result TrashRecovery::recover(const std::vector<CleanupEntry>& queue,
                                             const std::vector<TrashReceipt>& heldReceipts,
                                             const FreedesktopTrash& trash) {
    // Every entry whose place does not hold its item may have its item in the Trash: one whose place holds
    // another file (a cache or log made again by its program) as much as one whose place is empty.
    std::vector<const CleanupEntry*> sought;
    std::vector<std::size_t> listedAt;
    // Whether the place is known not to hold the item (its status read).
    std::vector<bool> known;
    std::vector<FreedesktopTrash::Sought> places;
    for (std::size_t k = 0; k < queue.size(); ++k) {
        const CleanupEntry& entry = queue[k];
        const Place place = placeOf(entry);
        if (place == Place::stagedItem)
            continue;
        sought.push_back(&entry);
        listedAt.push_back(k);
        known.push_back(place == Place::otherOrNothing);
        places.push_back(FreedesktopTrash::Sought{entry.node.path, entry.node.identity.device,
                                                  entry.node.identity.inode, entry.volume});
    }
    if (sought.empty())
        return {};
    FreedesktopTrash::Search found = trash.search(places);
    std::vector<Candidate> candidates;
    candidates.reserve(found.records.size());
    for (FreedesktopTrash::Record& record : found.records) {
        Candidate candidate;
        candidate.originalPath = std::move(record.originalPath);
        candidate.trashPath = std::move(record.trashPath);
        candidate.deletedAt = Date::fromUnixSeconds(record.deletedAt);
        candidate.identity = FileIdentity::fromStatus(record.status);
        candidates.push_back(std::move(candidate));
    }
    Result result = match(sought, candidates, heldReceipts);

    // An item is in the Trash as long as its file lies there, changed or not, with a record or without,
    // and whether a receipt names it or not.
    std::vector<bool> kept(sought.size(), false);
    for (const std::vector<std::size_t>* list : {&found.held, &found.unread})
        for (const std::size_t i : *list)
            kept[i] = true;
    for (std::size_t i = 0; i < sought.size(); ++i)
        if (known[i] && !kept[i])
            result.lost.push_back(listedAt[i]);
    return result;
}

TrashRecovery::Result TrashRecovery::recover(const std::vector<CleanupEntry>& queue,
                                             const std::vector<TrashReceipt>& heldReceipts) {
    FreedesktopTrash::Locations where;
    where.homeTrash = CleanupPolicy::forCurrentUser().dataHome + "/Trash";
    where.uid = ::getuid();
    return recover(queue, heldReceipts, FreedesktopTrash(std::move(where)));
}

} // namespace ambertrove
