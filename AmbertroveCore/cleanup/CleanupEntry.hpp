#pragma once

#include "base/AmbertroveError.hpp"
#include "base/Date.hpp"
#include "cleanup/CleanupPolicy.hpp"
#include "model/DiskNode.hpp"
#include "model/FileIdentity.hpp"
#include "model/ScanResult.hpp"
#include "platform/VolumeIdentity.hpp"
#include "scan/DiskScanner.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ambertrove {

// One staged item of the cleanup queue: the item as the scan saw it, the identity of everything it covers,
// when and why it was staged, and the duplicate copies kept beside it.
struct CleanupEntry {
    DiskNode node;
    // The item and every entry of the scan beneath it, by absolute path, as recorded at staging.
    std::map<std::string, FileIdentity> identities;
    Date stagedAt;
    std::string reason;
    // The duplicate copies the user keeps instead of this item, with their identities when chosen.
    std::map<std::string, FileIdentity> retainedCopies;
    // Listed beside the queue only for a move about to run (a single item, an application's files), so that
    // the queue on disk names every item that may move: never a queue entry. A later start looks for its
    // item in the Trash, or lets it go when the item is still in its place.
    bool unqueued = false;
    // The identity of the volume that held the item when it was staged (VolumeIdentity): its device number
    // alone may name another volume by the time its item is looked for in the Trash. Nothing when none was
    // known (an entry of an older list, a file system without one).
    std::optional<std::string> volume;

    CleanupEntry() = default;
    // Stages `node` of `scan`. Throws AmbertroveError when the policy or the scan does not allow it. The
    // volume's identity is read through `volumes` when given (entries staged together read each volume's
    // once), else on its own.
    CleanupEntry(const DiskNode& node, const ScanResult& scan, std::string reason,
                 const CleanupPolicy& policy, VolumeIdentity::Reads* volumes = nullptr);

    [[nodiscard]] const std::string& id() const { return node.path; }

    // Checks that the item on disk is still exactly what was staged (a folder is scanned afresh with
    // `scanner`). Throws AmbertroveError, std::system_error of a failed status read, or the fresh scan's
    // error.
    void validate(const CleanupPolicy& policy, const DiskScanner& scanner = DiskScanner()) const;
    // The same against the running programs' executables as RunningPrograms::executables(policy.procRoot)
    // read them, so that checks made together read the process list once.
    void validate(const CleanupPolicy& policy, const std::vector<std::string>& runningPrograms,
                  const DiskScanner& scanner = DiskScanner()) const;

    // What a kept copy's check throws: its sentence is about the copy kept, not about the item.
    class KeptCopyError : public AmbertroveError {
    public:
        using AmbertroveError::AmbertroveError;
    };
    // Checks a duplicate copy kept beside an item: it lies outside every trash folder and is still the
    // file recorded at `scanned` (one that is gone has changed too). Throws KeptCopyError saying which, or
    // std::system_error of a status that cannot be read for another reason.
    static void requireKeptCopy(const std::string& path, const FileIdentity& scanned,
                                const CleanupPolicy& policy);

    // One entry per top-most item, shortest path first; covered entries give their retained copies to the
    // entry that covers them. Given the list to keep, it moves the entries (a list normalized already is
    // given back as it is).
    [[nodiscard]] static std::vector<CleanupEntry> normalized(const std::vector<CleanupEntry>& entries);
    [[nodiscard]] static std::vector<CleanupEntry> normalized(std::vector<CleanupEntry>&& entries);
    // The same, adding the entries that others cover (each as it was given, in the order met) to `covered`.
    [[nodiscard]] static std::vector<CleanupEntry> normalized(std::vector<CleanupEntry>&& entries,
                                                              std::vector<CleanupEntry>& covered);

    friend bool operator==(const CleanupEntry&, const CleanupEntry&) = default;
};

} // namespace ambertrove
