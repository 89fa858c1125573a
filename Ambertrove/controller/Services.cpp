/*
 * Wires each Services member to the real core operation through a lambda that forwards its
 * arguments, so tests can replace any single member with a function of the same type. Most lambdas
 * build a fresh core object per call (scanner, workflow, cleanup service, duplicate finder,
 * application inventory), so nothing carries over between calls. The sampler is the exception: its
 * factory makes one SystemSampler that every reading of that reader shares. The cleanup policy,
 * the presentation's trash folders and the resolved home folder are computed anew on each call
 * rather than once at construction.
 */
#include "controller/Services.hpp"

#include "analysis/CSVExport.hpp"
#include "cleanup/CleanupPolicy.hpp"
#include "cleanup/CleanupService.hpp"
#include "model/ScanJson.hpp"
#include "platform/PathResolution.hpp"
#include "storage/AppStorage.hpp"
#include "system/SystemSampler.hpp"

#include <unistd.h>

#include <memory>

namespace ambertrove {

namespace {

std::string resolvedHome() {
    // When resolvingSymlinks returns no value, the unresolved home folder is used as it stands.
    const std::string home = AppStorage::homeFolder();
    return PathResolution::resolvingSymlinks(home).value_or(home);
}

} // namespace

Services::Services()
    : scan([](const std::string& root, const CancellationFlag& cancellation, const ScanNavigation* navigation,
              const DiskScanner::ProgressCallback& progress, const DiskScanner::WalkedCallback& walked) {
        // A new DiskScanner per call; two scans never share one.
        return DiskScanner().scan(root, cancellation, navigation, progress, walked);
    })
    , presentation([](const ScanResult& result, const TaskCancellation& cancellation) {
        // The trash folders the duplicate search leaves out: the data folder's and those of every mount.
        const QuickWin::Trash trash{TrashFolders::of(CleanupPolicy::forCurrentUser().dataHome), ::getuid()};
        // The trash folders come from the current user's policy, read on every call, together with
        // the process's real user id from getuid().
        return ScanPresentation::make(result, trash, cancellation);
    })
    , distribution(
          [](const ScanResult& result, std::string_view focus, const TaskCancellation& cancellation) {
              return ScanPresentation::distribution(result, focus, cancellation);
          })
    , batch([](const std::vector<std::string>& paths, const ScanResult& result, const std::string& reason,
               const CancellationFlag& cancellation) {
        // The reason text is passed through to CleanupBatch::prepare unchanged.
        return CleanupBatch::prepare(paths, result, reason, cancellation);
    })
    , cleanupRun([](const std::vector<CleanupEntry>& entries, const std::optional<std::string>& backupParent,
                    const ScanResultPtr& snapshot, SnapshotStore& store, const CancellationFlag& cancellation,
                    const CleanupWorkflow::Progress& progress, const CleanupWorkflow::Batches& batches) {
        // A fresh CleanupWorkflow per run; the caller supplies the snapshot store and the progress
        // and batch callbacks.
        return CleanupWorkflow().run(entries, backupParent, snapshot, store, cancellation, progress, batches);
    })
    , restore([](const TrashReceipt& receipt) { CleanupService().restore(receipt); })
    , duplicates([](const ScanResult& result, std::int64_t minimumSize,
                    const std::optional<std::string>& scope, const CancellationFlag& cancellation,
                    const DuplicateFinder::DetailProgress& progress) {
        return DuplicateFinder().find(result, minimumSize, scope, cancellation, progress);
    })
    , applications([](const std::string& homeFolder, const CancellationFlag& cancellation,
                      const ApplicationInventory::ProgressCallback& progress) {
        // The home folder is the caller's argument, not the `home` member below, so a test can
        // pass its own folder.
        return ApplicationInventory().inspect(std::nullopt, homeFolder, cancellation, progress);
    })
    , sampler([]() -> SampleReader {
        // The sampler is made when the factory is called (on the GUI thread) and held by
        // shared_ptr, so copies of the returned std::function share one sampler and its counters
        // between readings.
        auto reader = std::make_shared<SystemSampler>();
        return [reader](const TaskCancellation& cancellation) {
            return reader->sample(cancellation);
        };
    })
    , snapshotCatalog([](const SnapshotStore& store) { return store.catalog(); })
    , saveSnapshot([](SnapshotStore& store, const ScanResult& result, const std::string& title) {
        return store.save(result, title);
    })
    , loadSnapshot([](const SnapshotStore& store, const SnapshotRecord& record,
                      const TaskCancellation& cancellation) { return store.load(record, cancellation); })
    , removeSnapshot([](const SnapshotStore& store, const SnapshotRecord& record) { store.remove(record); })
    , compareSnapshots([](const ScanResult& earlier, const ScanResult& later, bool logical,
                          const TaskCancellation& cancellation) {
        // Comparing needs no store: it is a static function over two loaded results.
        return SnapshotStore::compare(earlier, later, logical, cancellation);
    })
    , exportCSV([](std::span<const std::string> paths, const ScanResult& result,
                   const std::string& destination, const TaskCancellation& cancellation) {
        // Writes only the given paths of the scan to the destination file.
        CSVExport::write(paths, result, destination, cancellation);
    })
    , exportScan(
          [](const ScanResult& result, const std::string& destination, const TaskCancellation& cancellation) {
              // The scan file is written with kSharedFileMode as its mode.
              ScanJson::writeFile(result, destination, kSharedFileMode, cancellation);
          })
    , timeMachineSnapshots([](const std::string& volume, const TaskCancellation& cancellation) {
        return SystemSampler::timeMachineSnapshots(volume, cancellation);
    })
    , saveState([](StateFiles& files, const StateFiles::State& state) { files.save(state); })
    , policy([] { return CleanupPolicy::forCurrentUser(); })
    , home(&resolvedHome)
    , recoverReceipts([](const std::vector<CleanupEntry>& queue, const std::vector<TrashReceipt>& receipts) {
        // Runs on the state thread, per the header; it only hands its inputs to
        // TrashRecovery::recover.
        return TrashRecovery::recover(queue, receipts);
    }) {}

} // namespace ambertrove
