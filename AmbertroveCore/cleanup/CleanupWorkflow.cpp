#include "cleanup/CleanupWorkflow.hpp"

#include "base/AmbertroveError.hpp"
#include "base/PathText.hpp"
#include "platform/RunningPrograms.hpp"

namespace ambertrove {

namespace {

constexpr const char* kNothingSelected = "No files selected.";
constexpr const char* kRetainedCopySelected =
    "A duplicate marked to keep is selected for cleanup. Remove it first.";
constexpr const char* kUnexpected = "An unexpected error stopped the cleanup.";

} // namespace

CleanupWorkflow::CleanupWorkflow()
    : m_policy([] { return CleanupPolicy::forCurrentUser(); }) {}

CleanupWorkflow::CleanupWorkflow(std::shared_ptr<const Trash> trash, PolicyFactory policy,
                                 CleanupBackup::Seams backupSeams)
    : m_service(std::move(trash), policy)
    , m_policy(std::move(policy))
    , m_backupSeams(std::move(backupSeams)) {}

std::string CleanupWorkflow::snapshotTitle(const ScanResult& scan) {
    const NodeIndex root = scan.rootIndex();
    const std::string name =
        root == kNoNode ? std::string("Scan") : std::string(PathText::name(scan.nodes.nodePath(root)));
    return "Before cleanup — " + name;
}

CleanupRunResult CleanupWorkflow::run(const std::vector<CleanupEntry>& given,
                                      const std::optional<std::string>& backupParent,
                                      const ScanResultPtr& snapshot, SnapshotStore& snapshotStore,
                                      const CancellationFlag& cancellation, const Progress& progress,
                                      const Batches& batches) const {
    CleanupRunResult result;
    const auto report = [&progress](CleanupPhase phase, std::string message) {
        if (progress)
            progress(CleanupProgress{phase, std::move(message)});
    };
    try {
        const std::vector<CleanupEntry> entries = CleanupEntry::normalized(given);
        if (entries.empty()) {
            result.preparationError = kNothingSelected;
            return result;
        }
        std::optional<CleanupPolicy> policy;

        // Nothing is moved unless every step before the move has finished.
        try {
            cancellation.check();
            report(CleanupPhase::checking, "Checking files…");
            if (CleanupService::hasRetainedCopyConflict(entries))
                throw AmbertroveError(kRetainedCopySelected);
            // One policy for the whole run: what it reads about the system (accounts, mounts, the
            // protected entries) is read once, and afresh by the next run.
            policy.emplace(m_policy());
            const std::vector<std::string> programs = RunningPrograms::executables(policy->procRoot);
            for (const CleanupEntry& entry : entries) {
                cancellation.check();
                try {
                    entry.validate(*policy, programs);
                } catch (const CleanupEntry::KeptCopyError& e) {
                    // The sentence speaks of the copy kept; the item's name says which of the queue's.
                    throw AmbertroveError(std::string(PathText::name(entry.node.path)) + ": " + e.what());
                }
            }

            if (backupParent) {
                const CleanupBackup backup([&policy] { return *policy; }, m_backupSeams);
                result.backup =
                    backup.create(entries, *backupParent, cancellation, [&](const std::string& message) {
                        report(CleanupPhase::backingUp, message);
                    });
            }
            cancellation.check();

            if (snapshot) {
                report(CleanupPhase::savingSnapshot, "Saving scan snapshot…");
                result.snapshot = snapshotStore.save(*snapshot, snapshotTitle(*snapshot));
            }
            cancellation.check();
        } catch (const CancellationError&) {
            result.cancelled = true;
            return result;
        } catch (const std::exception& e) {
            result.preparationError = e.what();
            return result;
        }

        // Once begun, the move runs to its end, every entry attempted, unless the program is quitting: then
        // it ends at the next batch, so that what moved is saved with its receipts and the rest stays.
        report(CleanupPhase::movingToTrash, "Moving to Trash…");
        CleanupService::Batches serviceBatches;
        serviceBatches.stop = batches.stop;
        if (batches.landed)
            serviceBatches.landed = [&](const CleanupOutcome& sofar) {
                batches.landed(sofar, result.backup);
            };
        // Every entry was checked just now; only a backup or a snapshot in between gives time for one to
        // change, and then all are checked again before anything moves. Each is checked once more right
        // before its own batch moves, whatever happened.
        const bool checkAllAgain = backupParent.has_value() || snapshot != nullptr;
        result.outcome = m_service.moveToTrash(entries, checkAllAgain, *policy, serviceBatches);
    } catch (const std::exception& e) {
        // Only the caller's progress callback or an exhausted memory can get here.
        result.preparationError = e.what();
    } catch (...) {
        result.preparationError = kUnexpected;
    }
    return result;
}

} // namespace ambertrove
