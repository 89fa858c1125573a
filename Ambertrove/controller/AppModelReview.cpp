#include "controller/AppModel.hpp"

#include "base/AmbertroveError.hpp"
#include "cleanup/CleanupJson.hpp"
#include "controller/ErrorText.hpp"
#include "controller/JobHandoff.hpp"
#include "controller/QueueRemoval.hpp"
#include "model/JsonCoding.hpp"

#include <QLocale>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <span>
#include <unordered_map>
#include <utility>

namespace ambertrove {

struct AppModel::CleanupRunHandoff : JobHandoff<CleanupRunResult> {
    std::optional<std::string> uninstallName;
    // The lists after the run, made on its thread from the state its saves started from (`baseVersion`
    // of the ledger): used when that is still the controller's state, so that a long run's result costs
    // the GUI thread a swap.
    std::optional<std::vector<CleanupEntry>> queueAfter;
    std::optional<std::vector<TrashReceipt>> receiptsAfter;
    // The same lists with the backups after the run, as the last save writes them: copied on the run's
    // thread, so that the GUI thread's save costs it nothing.
    std::optional<StateFiles::State> stateAfter;
    std::uint64_t baseVersion = 0;
    // How many distinct paths moved.
    std::size_t movedPaths = 0;
    // The failure of the save that stopped the move at a batch, when one did (or the lock file found gone
    // from the state folder's place, which no save could get past).
    std::optional<SaveRefusal> stoppedBySave;
    // The failure of the save before the run, which then did nothing.
    std::optional<SaveRefusal> refusedBySave;
};

// Its result: the failure's description, or nothing when the item is back.
struct AppModel::RestoreHandoff : JobHandoff<std::optional<QString>> {
    TrashReceipt receipt;
    // How the save before the restore went: nothing leaves the Trash before it has landed.
    std::promise<std::optional<SaveRefusal>> firstSave;
    std::future<std::optional<SaveRefusal>> firstSaved = firstSave.get_future();
    // The failure of that save, which then kept the item in the Trash.
    std::optional<SaveRefusal> refusedBySave;
};

namespace {

// The last component of a path, as the user knows the item.
QString itemName(const std::string& path) {
    std::string_view text = path;
    while (text.size() > 1 && text.back() == '/')
        text.remove_suffix(1);
    const std::size_t slash = text.rfind('/');
    if (slash != std::string_view::npos && text.size() > 1)
        text.remove_prefix(slash + 1);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

MovedPaths::MovedPaths(const std::vector<TrashReceipt>& receipts) {
    add(receipts);
}

void MovedPaths::add(std::span<const TrashReceipt> receipts) {
    m_paths.reserve(m_paths.size() + receipts.size());
    for (const TrashReceipt& receipt : receipts)
        m_paths.insert(receipt.originalPath);
}

bool MovedPaths::covers(std::string_view path) const {
    for (;;) {
        if (m_paths.contains(path))
            return true;
        if (path == "/" || path.empty())
            return false;
        const std::size_t slash = path.rfind('/');
        if (slash == std::string_view::npos)
            return false;
        path = path.substr(0, slash == 0 ? 1 : slash);
    }
}

std::vector<CleanupEntry> MovedPaths::leftOf(const std::vector<CleanupEntry>& queue) const {
    if (m_paths.empty())
        return queue;
    std::vector<CleanupEntry> rest;
    rest.reserve(queue.size());
    for (const CleanupEntry& entry : queue)
        if (!covers(entry.node.path))
            rest.push_back(entry);
    return rest;
}

std::vector<CleanupEntry> queueWithout(const std::vector<CleanupEntry>& queue,
                                       const std::vector<TrashReceipt>& moved) {
    return MovedPaths(moved).leftOf(queue);
}

namespace {

// The compact JSON text of one value written by `write`.
template <class Item, class Write> std::string itemText(const Item& item, Write&& write) {
    return jsonText([&](JsonWriter& writer) { write(writer, item); });
}

// The texts of `receipts` joined by commas, as the elements of a list.
std::string joinedTexts(std::span<const TrashReceipt> receipts) {
    std::string joined;
    for (const TrashReceipt& receipt : receipts) {
        if (!joined.empty())
            joined += ',';
        joined += itemText(receipt, CleanupJson::writeReceipt);
    }
    return joined;
}

// The entries of `entries` that `queue` does not hold as they are (the same path with the same identity).
std::vector<CleanupEntry> notQueued(const std::vector<CleanupEntry>& entries,
                                    const std::vector<CleanupEntry>& queue) {
    std::unordered_multimap<std::string_view, const FileIdentity*> queued;
    queued.reserve(queue.size());
    for (const CleanupEntry& entry : queue)
        queued.emplace(entry.node.path, &entry.node.identity);
    std::vector<CleanupEntry> rest;
    for (const CleanupEntry& entry : entries) {
        const auto [first, last] = queued.equal_range(entry.node.path);
        if (std::none_of(first, last,
                         [&](const auto& found) { return *found.second == entry.node.identity; }))
            rest.push_back(entry);
    }
    return rest;
}

} // namespace

// What a run has moved so far, shared by its thread and the state thread: each batch is saved with its
// receipts as soon as it has landed, and the same save takes the moved entries off the queue, so that a
// kill or a power cut during a long run loses at most what the last save had not reached.
struct AppModel::RunLedger {
    using Clock = std::chrono::steady_clock;

    std::mutex lock;
    // The controller's state as it was last saved: as the run began, or as a restore that ended during the
    // run left it (AppModel::persistDuringRun replaces it). Shared, so that a save or the run's end reads
    // it without holding the lock, and the GUI thread never waits for them.
    std::shared_ptr<const StateFiles::State> before;
    // The entries of the run that the controller's queue does not hold as they are (a single item, an
    // application's files), marked `unqueued`: every save of the run lists them after the queue and the
    // entries beside it until they have moved, so that the queue on disk names every item that may move,
    // and a later start never takes them for queued items. Set by the save before the run, on the state
    // thread, ahead of every other save of the run; read there only.
    std::vector<CleanupEntry> unqueued;
    // How the save before the run went: nothing moves before it has landed.
    std::promise<std::optional<SaveRefusal>> firstSave;
    std::future<std::optional<SaveRefusal>> firstSaved = firstSave.get_future();
    std::vector<TrashReceipt> moved; // in the order of the moves; only ever grows
    std::optional<BackupReceipt> backup;
    // A save of this run failed, or the state folder is no longer in its place: what moves after it would
    // have its receipt in memory only, so the move stops at its next batch (`stopped`). `failure` is what
    // the save said, or would say.
    std::atomic<bool> failed = false;
    std::atomic<bool> stopped = false;
    SaveRefusal failure;
    std::uint64_t version = 0; // counts the replacements of `before`
    // The controller's lists' version that `before` holds (read and written on the GUI thread only).
    std::uint64_t listsVersion = 0;
    // After a save, how many times its length passes before the next save of the batches may begin, and
    // at most how long.
    int savePause = Timing().runSavePause;
    Clock::duration longestSavePause = Timing().runLongestSavePause;
    // When that is; never while a save is asked for and not done.
    std::atomic<Clock::time_point> nextSave{};

    // The texts of the saves, kept on the state thread (which runs one save at a time): each entry of
    // `before`'s queue and each receipt is encoded once, and a save joins the texts of what it keeps, so
    // that saving a long run's lists again and again costs copies rather than encodings.
    struct Texts {
        std::shared_ptr<const StateFiles::State> base; // what `entries` and `earlier` encode
        std::string entries;                           // its queue's entries one after another
        std::vector<std::size_t> ends;                 // where each entry's text ends in `entries`
        std::string earlier;                           // its receipts, joined by commas
        std::string beside;                            // its entries beside the queue, likewise
        std::string moved;                             // the moved receipts encoded so far, likewise
        std::size_t movedCount = 0;
        MovedPaths movedPaths;
        std::string unqueued;                  // the entries of `unqueued` one after another
        std::vector<std::size_t> unqueuedEnds; // where each one's text ends in `unqueued`
    } texts;

    // The state to write now: the receipts so far before the earlier ones, the queue without what moved.
    [[nodiscard]] StateFiles::State current() {
        std::shared_ptr<const StateFiles::State> base;
        std::vector<TrashReceipt> fresh;
        StateFiles::State state;
        {
            const std::lock_guard guard(lock);
            base = before;
            fresh.assign(moved.begin() + std::ptrdiff_t(texts.movedCount), moved.end());
            if (backup)
                state.backups.push_back(*backup);
        }
        if (texts.base != base) {
            std::string entries;
            std::vector<std::size_t> ends;
            ends.reserve(base->queue.size());
            for (const CleanupEntry& entry : base->queue) {
                entries += itemText(entry, CleanupJson::writeEntry);
                ends.push_back(entries.size());
            }
            std::string earlier = joinedTexts(base->receipts);
            std::string beside;
            for (const CleanupEntry& entry : base->besideQueue)
                beside += (beside.empty() ? "" : ",") + itemText(entry, CleanupJson::writeEntry);
            texts.entries = std::move(entries);
            texts.ends = std::move(ends);
            texts.earlier = std::move(earlier);
            texts.beside = std::move(beside);
            texts.base = base;
        }
        const std::string fresher = joinedTexts(fresh);
        if (!texts.moved.empty() && !fresher.empty())
            texts.moved += ',';
        texts.moved += fresher;
        texts.movedCount += fresh.size();
        texts.movedPaths.add(fresh);

        std::string queue;
        queue.reserve(texts.entries.size() + texts.ends.size() + texts.beside.size() + texts.unqueued.size() +
                      texts.unqueuedEnds.size() + 3);
        queue += '[';
        // The entries of `list` whose texts `ends` cuts out of `joined`, but those that moved.
        const auto keep = [&](const std::vector<CleanupEntry>& list, const std::string& joined,
                              const std::vector<std::size_t>& ends) {
            std::size_t from = 0;
            for (std::size_t k = 0; k < ends.size(); ++k) {
                const std::size_t to = ends[k];
                if (!texts.movedPaths.covers(list[k].node.path)) {
                    if (queue.size() > 1)
                        queue += ',';
                    queue.append(joined, from, to - from);
                }
                from = to;
            }
        };
        keep(base->queue, texts.entries, texts.ends);
        // Kept whatever moved: each waits for its own receipt.
        if (!texts.beside.empty()) {
            if (queue.size() > 1)
                queue += ',';
            queue += texts.beside;
        }
        keep(unqueued, texts.unqueued, texts.unqueuedEnds);
        queue += ']';
        std::string receipts;
        receipts.reserve(texts.moved.size() + texts.earlier.size() + 3);
        receipts += '[';
        receipts += texts.moved;
        if (!texts.moved.empty() && !texts.earlier.empty())
            receipts += ',';
        receipts += texts.earlier;
        receipts += ']';
        state.queueJson = std::move(queue);
        state.receiptsJson = std::move(receipts);
        state.backups.insert(state.backups.end(), base->backups.begin(), base->backups.end());
        return state;
    }

    // Saves the controller's state with what the run moved so far, on the state thread. The next save of
    // the run's batches waits until this one is done and its pause has passed.
    void saveThrough(StateWriter& writer, AppModel* model, StateFiles* files,
                     Services::SaveStateFunction save, std::shared_ptr<RunLedger> self) {
        nextSave = Clock::time_point::max();
        // A save still waiting is replaced by this one, which holds all it held.
        writer.save([model, files, save = std::move(save), self = std::move(self)]() -> JobRunner::Apply {
            const auto begun = Clock::now();
            std::optional<SaveRefusal> refused;
            JobRunner::Apply told = saveOutcome(
                model,
                [&] {
                    try {
                        save(*files, self->current());
                    } catch (const std::exception& error) {
                        refused = model->saveRefusal(error);
                        throw;
                    }
                },
                false, std::nullopt);
            if (refused) {
                {
                    const std::lock_guard guard(self->lock);
                    self->failure = *refused;
                }
                self->failed = true;
            }
            const auto ended = Clock::now();
            self->nextSave = ended + std::min(self->savePause * (ended - begun), self->longestSavePause);
            return told;
        });
    }

    // Before anything moves, on the state thread after every save asked for before: the queue on disk
    // must name every item of `request`. It does without a write when the request holds only queued
    // entries and the last save that landed wrote the controller's lists of `listsNow` (or they were
    // read so at the start); otherwise the controller's state is saved with the unqueued entries after
    // its queue. How it went is told to the run through `firstSave`, and to the GUI thread.
    void saveFirst(StateWriter& writer, AppModel* model, StateFiles* files, Services::SaveStateFunction save,
                   std::shared_ptr<RunLedger> self, std::shared_ptr<const CleanupRequest> request,
                   std::uint64_t listsNow) {
        writer.add([model, files, save = std::move(save), self = std::move(self),
                    request = std::move(request), listsNow]() -> JobRunner::Apply {
            std::shared_ptr<const StateFiles::State> base;
            {
                const std::lock_guard guard(self->lock);
                base = self->before;
            }
            std::optional<SaveRefusal> refused;
            JobRunner::Apply told;
            try {
                self->unqueued = notQueued(request->entries, base->queue);
                for (CleanupEntry& entry : self->unqueued) {
                    entry.unqueued = true;
                    self->texts.unqueued += itemText(entry, CleanupJson::writeEntry);
                    self->texts.unqueuedEnds.push_back(self->texts.unqueued.size());
                }
                if (!self->unqueued.empty() || model->m_landedListsVersion != listsNow) {
                    save(*files, self->current());
                    model->m_lastSaveFailed = false;
                    model->m_landedListsVersion =
                        self->unqueued.empty() ? std::optional(listsNow) : std::nullopt;
                    told = [model] {
                        model->stateSaved();
                    };
                }
            } catch (const std::exception& error) {
                refused = model->saveRefusal(error);
            }
            // The run tells the failure itself, with why nothing moved.
            if (refused) {
                model->m_lastSaveFailed = true;
                model->m_landedListsVersion.reset();
            }
            self->firstSave.set_value(std::move(refused));
            return told;
        });
    }
};

std::optional<QString> AppModel::cleanupWait() const {
    if (m_cleaning)
        return QStringLiteral("Wait for the cleanup to finish.");
    if (m_staging)
        return QStringLiteral("Wait until the items are added to Cleanup.");
    if (m_scanning)
        return QStringLiteral("Wait for the scan to finish.");
    if (m_snapshotBusy)
        return QStringLiteral("Wait for the snapshot to finish.");
    return std::nullopt;
}

bool AppModel::cleanupBlocked() const {
    return cleanupWait().has_value();
}

std::map<std::string, FileIdentity> AppModel::queuedRetainedCopies() const {
    std::map<std::string, FileIdentity> copies;
    for (const CleanupEntry& entry : m_queue)
        copies.insert(entry.retainedCopies.begin(), entry.retainedCopies.end());
    return copies;
}

void AppModel::requestCleanup() {
    if (!m_queue.empty())
        prepareCleanupReview(m_queue, std::nullopt);
}

void AppModel::requestTrash(const DiskNode& node) {
    if (!canClean() || !m_scan)
        return;
    CleanupEntry entry;
    try {
        entry = CleanupEntry(node, *m_scan, "Move to Trash", m_services.policy());
    } catch (const std::exception& error) {
        setError(errorDescription(error));
        return;
    }
    const std::map<std::string, FileIdentity> kept = queuedRetainedCopies();
    entry.retainedCopies.insert(kept.begin(), kept.end());
    prepareCleanupReview({std::move(entry)}, std::nullopt);
}

void AppModel::prepareCleanupReview(const std::vector<CleanupEntry>& entries,
                                    const std::optional<std::string>& uninstallName) {
    if (cleanupBlocked() || m_cleanupRequest)
        return;
    // Every item moved gets a receipt that lands on disk: not from a window whose saves cannot land.
    if (std::optional<QString> refusal = cleanupRefusal(uninstallName ? kNoUninstall : kNoTrash)) {
        setError(*refusal);
        return;
    }
    setCleaning(true);
    setCleanupProgress(CleanupProgress{CleanupPhase::checking, "Preparing review…"});
    auto flag = std::make_shared<CancellationFlag>();
    m_cleanupCancellation = flag;

    auto job = [model = this, policyOf = m_services.policy, entries, uninstallName,
                flag]() -> JobRunner::Apply {
        std::shared_ptr<CleanupRequest> request;
        std::optional<QString> failure;
        try {
            request = std::make_shared<CleanupRequest>();
            request->entries = CleanupEntry::normalized(entries);
            request->uninstallName = uninstallName;
            const CleanupPolicy policy = policyOf();
            for (const CleanupEntry& entry : request->entries) {
                flag->check();
                if (std::optional<std::string> sentence = policy.rejection(entry.node.path))
                    request->blocked.emplace(entry.node.path, std::move(*sentence));
            }
        } catch (const CancellationError&) {
            request.reset();
        } catch (const std::exception& error) {
            request.reset();
            failure = errorDescription(error);
        }
        return [model, flag, request = std::shared_ptr<const CleanupRequest>(std::move(request)), failure] {
            // A review cancelled while its answer travelled is dropped too.
            if (request && !flag->isCancelled())
                model->setCleanupRequest(request);
            else if (failure)
                model->setError(*failure);
            model->setCleaning(false);
            model->setCleanupProgress(std::nullopt);
            model->startWaitingScan();
        };
    };
    m_runner->start(JobKind::longJob, std::move(job));
}

void AppModel::confirmTrash(const CleanupRequest& request) {
    // The request on screen is the one run: the confirmation only names it.
    const std::shared_ptr<const CleanupRequest> shown = m_cleanupRequest;
    if (!shown || shown->id != request.id || !request.blocked.empty() || !shown->blocked.empty() ||
        cleanupBlocked())
        return;
    if (!m_backupBeforeCleanup) {
        executeCleanup(*shown, std::nullopt);
        return;
    }
    // The panel answers later; the model may be gone by then, and the review may have changed.
    m_platform->chooseBackupFolder(
        m_lastBackupParent.empty() ? dialogHome() : m_lastBackupParent,
        [model = QPointer<AppModel>(this), shown](std::optional<std::string> path) {
            if (!model || !path || path->empty())
                return;
            model->setLastBackupParent(*path);
            model->executeCleanup(*shown, *path);
        });
}

void AppModel::executeCleanup(const CleanupRequest& request, const std::optional<std::string>& backupParent) {
    if (!m_cleanupRequest || m_cleanupRequest->id != request.id || !request.blocked.empty() ||
        cleanupBlocked())
        return;
    if (m_backupBeforeCleanup && !backupParent)
        return;
    // The review may have been shown before the state folder went.
    if (std::optional<QString> refusal = cleanupRefusal(request.uninstallName ? kNoUninstall : kNoTrash)) {
        setError(*refusal);
        return;
    }

    // The run reads the entries of the request on screen, which it keeps: copying a long review's entries
    // would hold the GUI thread, and the request is let go of on the run's thread.
    const std::shared_ptr<const CleanupRequest> reviewed = m_cleanupRequest;
    auto run = std::make_shared<CleanupRunHandoff>();
    run->uninstallName = request.uninstallName;
    // Cleaning before the review closes: a scan that waited for the review waits for the run, and the
    // notice goes on saying so.
    setCleaning(true);
    setCleanupRequest(nullptr);
    setToast(std::nullopt);
    setNotice(waitingScanNotice());
    setCleanupProgress(CleanupProgress{CleanupPhase::checking, "Checking files…"});
    setSection(AppSection::cleanup);
    auto flag = std::make_shared<CancellationFlag>();
    m_cleanupCancellation = flag;
    m_cleanupRun = run;
    const ScanResultPtr snapshot = m_snapshotsEnabled ? m_scan : nullptr;
    auto ledger = std::make_shared<RunLedger>();
    ledger->before = std::make_shared<const StateFiles::State>(
        StateFiles::State{m_queue, std::nullopt, m_receipts, m_backups, std::nullopt, m_besideQueue});
    ledger->listsVersion = m_listsVersion;
    ledger->savePause = m_timing.runSavePause;
    ledger->longestSavePause = m_timing.runLongestSavePause;
    m_runLedger = ledger;
    ledger->saveFirst(*m_stateWriter, this, &m_stateFiles, m_services.saveState, ledger, reviewed,
                      m_listsVersion);

    CleanupWorkflow::Batches batches;
    batches.stop = [stop = m_runStop.get_token(), ledger, files = &m_stateFiles] {
        if (stop.stop_requested())
            return true;
        // A state folder moved or removed takes the lock file with it: what moved after that could not be
        // saved, nor found by a later start. Asked before every batch, not only at the next save.
        if (!ledger->failed && !files->lockInPlace()) {
            {
                const std::lock_guard guard(ledger->lock);
                ledger->failure = SaveRefusal{errorDescription(files->folderLost()), true};
            }
            ledger->failed = true;
        }
        if (ledger->failed)
            ledger->stopped = true;
        return ledger->stopped.load();
    };
    batches.landed = [model = this, writer = m_stateWriter.get(), files = &m_stateFiles,
                      save = m_services.saveState, ledger, taken = std::size_t(0)](
                         const CleanupOutcome& sofar, const std::optional<BackupReceipt>& backup) mutable {
        if (sofar.receipts.size() == taken && !(backup && !ledger->backup))
            return;
        {
            const std::lock_guard guard(ledger->lock);
            ledger->moved.insert(ledger->moved.end(), sofar.receipts.begin() + std::ptrdiff_t(taken),
                                 sofar.receipts.end());
            ledger->backup = backup;
        }
        taken = sofar.receipts.size();
        // A save rewrites whole lists: while one is asked for or the last one is recent, the batches that
        // land wait for the next (or the run's end), so that saving leaves the moves most of the time and
        // of the disk.
        if (RunLedger::Clock::now() >= ledger->nextSave.load())
            ledger->saveThrough(*writer, model, files, save, ledger);
    };

    auto job = [model = this, runner = m_runner.get(), cleanupRun = m_services.cleanupRun, reviewed,
                backupParent, snapshot, store = m_store, flag, run, ledger,
                batches = std::move(batches)]() mutable -> JobRunner::Apply {
        if (!run->begin())
            return {};
        // Nothing is checked, backed up or moved before a queue that names every item is on disk.
        if (std::optional<SaveRefusal> refused = ledger->firstSaved.get()) {
            run->refusedBySave = std::move(refused);
            run->finish(CleanupRunResult());
            return [model, run] {
                model->applyCleanupRun(run, false);
            };
        }
        const CleanupWorkflow::Progress progress = [model, runner, flag](const CleanupProgress& report) {
            runner->post([model, flag, report] {
                // Only while this run is the one running: a late report never brings progress back, nor
                // replaces the word that the run is stopping.
                if (model->m_cleaning && model->m_cleanupCancellation == flag &&
                    !model->m_runStop.stop_requested())
                    model->setCleanupProgress(report);
            });
        };
        CleanupRunResult result;
        try {
            result = cleanupRun(reviewed->entries, backupParent, snapshot, store, *flag, progress, batches);
        } catch (const std::exception& error) {
            // The workflow reports its failures in its result; an escaped one still ends the run.
            result.preparationError = errorDescription(error).toStdString();
        }
        {
            // The lists the result leaves, made here rather than on the GUI thread.
            std::shared_ptr<const StateFiles::State> before;
            {
                const std::lock_guard guard(ledger->lock);
                before = ledger->before;
                run->baseVersion = ledger->version;
            }
            const std::vector<TrashReceipt>& moved = result.outcome.receipts;
            const MovedPaths paths(moved);
            run->movedPaths = paths.size();
            run->queueAfter = paths.leftOf(before->queue);
            std::vector<TrashReceipt> receipts;
            receipts.reserve(moved.size() + before->receipts.size());
            receipts.insert(receipts.end(), moved.begin(), moved.end());
            receipts.insert(receipts.end(), before->receipts.begin(), before->receipts.end());
            std::vector<BackupReceipt> backups = before->backups;
            if (result.backup)
                backups.insert(backups.begin(), *result.backup);
            // The entries beside the queue are the controller's as the result is applied.
            run->stateAfter = StateFiles::State{*run->queueAfter,   std::nullopt, receipts,
                                                std::move(backups), std::nullopt, {}};
            run->receiptsAfter = std::move(receipts);
            if (ledger->stopped) {
                const std::lock_guard guard(ledger->lock);
                run->stoppedBySave = ledger->failure;
            }
        }
        run->finish(std::move(result));
        return [model, run] {
            model->applyCleanupRun(run, false);
        };
    };
    m_runner->start(JobKind::longJob, std::move(job));
}

void AppModel::applyCleanupRun(const std::shared_ptr<CleanupRunHandoff>& run, bool quitting) {
    if (run->applied)
        return;
    run->applied = true;
    if (m_cleanupRun == run)
        m_cleanupRun.reset();
    if (run->refusedBySave) {
        refuseCleanupRun(*run->refusedBySave, quitting);
        return;
    }
    const CleanupRunResult& result = *run->result;

    // The cleanup state changes at once and is announced once: a long run's lists are large, and each
    // announcement lays the Cleanup screen out again.
    // A finished backup is recorded whatever happened after it.
    if (result.backup)
        m_backups.insert(m_backups.begin(), *result.backup);
    // The lists the run made on its thread hold while the state they were made from is still the
    // controller's (nothing but a restore changes it during a run, and the queue never): the ledger's
    // state when it was made from the lists as they are (the same version), and the state the run read.
    const bool prepared = m_runLedger && run->baseVersion == m_runLedger->version &&
                          m_runLedger->listsVersion == m_listsVersion && run->queueAfter &&
                          run->receiptsAfter;
    // The lists let go of here (the queue and receipts before the run, the copy the run's saves started
    // from) are freed on a worker: a long run's take the GUI thread tens of milliseconds.
    struct Released {
        std::vector<CleanupEntry> queue;
        std::vector<TrashReceipt> receipts;
        std::shared_ptr<RunLedger> ledger;
    };
    auto released = std::make_shared<Released>();
    std::size_t movedPaths = run->movedPaths;
    if (prepared) {
        released->receipts = std::exchange(m_receipts, std::move(*run->receiptsAfter));
        released->queue = std::exchange(m_queue, std::move(*run->queueAfter));
        ++m_listsVersion;
    } else {
        if (!result.outcome.receipts.empty())
            m_receipts.insert(m_receipts.begin(), result.outcome.receipts.begin(),
                              result.outcome.receipts.end());
        const MovedPaths moved(result.outcome.receipts);
        movedPaths = moved.size();
        if (!moved.empty()) {
            std::vector<CleanupEntry> rest = moved.leftOf(m_queue);
            released->queue = std::exchange(m_queue, std::move(rest));
        }
        ++m_listsVersion;
    }
    released->ledger = std::exchange(m_runLedger, nullptr);
    // An entry beside the queue whose covering entry moved leaves with it.
    dropUncoveredBeside();
    // The scan no longer says what is on disk. Told before the run's end is, so that what depends on both
    // (the inspector's actions) changes once.
    if (!quitting && movedPaths > 0) {
        // A saved scan stays what it is; a scan made before stays out of date until a rescan.
        if (m_scan && !m_isHistorical)
            m_scanBeforeCleanup = true;
        setIsHistorical(m_scan != nullptr);
    }
    m_cleaning = false;
    m_cleanupProgress.reset();
    emit cleanupChanged();
    if (prepared && m_backups == run->stateAfter->backups) {
        run->stateAfter->besideQueue = m_besideQueue;
        persist(std::move(*run->stateAfter));
    } else {
        persistState();
    }
    QThreadPool::globalInstance()->start([released = std::move(released)]() mutable { released.reset(); });
    if (quitting)
        return;

    if (result.snapshot)
        refreshSnapshots();
    if (movedPaths > 0) {
        setDuplicateReport(nullptr);
        const qlonglong count = qlonglong(movedPaths);
        const QString title = run->uninstallName ? QString::fromStdString(*run->uninstallName) +
                                                       QStringLiteral(" moved to Trash")
                                                 : QStringLiteral("Moved to Trash");
        const QString detail = QLocale().toString(count) + QStringLiteral(" item") +
                               (count == 1 ? QString() : QStringLiteral("s")) +
                               QStringLiteral(" — Restore is available in Cleanup.");
        const TroveToast toast{Uuid::random(), title, detail, TroveToastAction::cleanup,
                               QStringLiteral("View Cleanup")};
        std::vector<Uuid> moved;
        moved.reserve(result.outcome.receipts.size());
        for (const TrashReceipt& receipt : result.outcome.receipts)
            moved.push_back(receipt.id);
        m_toastReceipts = ToastReceipts{toast.id, std::move(moved)};
        setToast(toast);
        if (run->uninstallName) {
            setAppReport(nullptr);
            setSelectedApp(std::nullopt);
            // An inventory that began before the move could still list the application: start afresh.
            if (m_inspectingApps)
                cancelApplications();
            inspectApplications();
        }
    }
    if (result.cancelled)
        showToast(QStringLiteral("Cleanup cancelled"), QStringLiteral("Nothing was moved to Trash."),
                  std::nullopt, QStringLiteral("Cleanup now"));
    if (result.preparationError) {
        setError(QString::fromStdString(*result.preparationError) +
                 QStringLiteral("\nNothing was moved to Trash."));
    } else if (!result.outcome.errors.empty()) {
        QStringList lines;
        for (const auto& [path, message] : result.outcome.errors)
            lines.push_back(itemName(path) + QStringLiteral(": ") + QString::fromStdString(message));
        setError(lines.join(u'\n'));
    }
    if (run->stoppedBySave) {
        // A folder found gone before a save could say so is told now, and further moves wait for it.
        if (run->stoppedBySave->folderLost)
            keepStateUnsaved(*run->stoppedBySave);
        const qlonglong count = qlonglong(movedPaths);
        appendError(
            QStringLiteral("The cleanup stopped after moving %1 %2, because the Trash history could "
                           "not be saved: %3 The receipts are kept in memory. %4 The items not moved "
                           "stay in Cleanup.")
                .arg(QLocale().toString(count), count == 1 ? QStringLiteral("item") : QStringLiteral("items"),
                     run->stoppedBySave->failure, retryAdvice(*run->stoppedBySave, QStringLiteral("them"))));
    }
    startWaitingScan();
}

void AppModel::refuseCleanupRun(const SaveRefusal& refusal, bool quitting) {
    // Nothing changed: the lists are as they were, and the save that failed was of them. The copy the
    // run's saves started from is freed on a worker, as a run's lists are.
    QThreadPool::globalInstance()->start(
        [ledger = std::exchange(m_runLedger, nullptr)]() mutable { ledger.reset(); });
    m_cleaning = false;
    m_cleanupProgress.reset();
    emit cleanupChanged();
    if (quitting)
        return;
    keepStateUnsaved(refusal);
    setError(QStringLiteral("Nothing was moved to the Trash, because the cleanup queue could not be saved "
                            "first: %1 An item is moved only once a saved queue names it, so that an "
                            "interrupted cleanup can always be put right. %2")
                 .arg(refusal.failure, retryAdvice(refusal, QStringLiteral("the cleanup state"))));
    startWaitingScan();
}

void AppModel::persistDuringRun(StateFiles::State state) {
    // What the run moved so far is added to this state when it is written.
    state.queueJson.reset();
    state.receiptsJson.reset();
    auto before = std::make_shared<const StateFiles::State>(std::move(state));
    {
        const std::lock_guard guard(m_runLedger->lock);
        m_runLedger->before = std::move(before);
        ++m_runLedger->version;
    }
    // The state given is the controller's as it is now.
    m_runLedger->listsVersion = m_listsVersion;
    m_runLedger->saveThrough(*m_stateWriter, this, &m_stateFiles, m_services.saveState, m_runLedger);
}

void AppModel::stopRunForQuit() {
    m_runStop.request_stop();
    // Before the move the run polls its flag; once moving it never does, and the stop above ends it.
    if (m_cleanupRun)
        m_cleanupCancellation->cancel();
}

void AppModel::stopRunBeforeClosing() {
    if (!m_cleanupRun)
        return;
    stopRunForQuit();
    setSection(AppSection::cleanup);
    const CleanupPhase phase = m_cleanupProgress ? m_cleanupProgress->phase : CleanupPhase::movingToTrash;
    setCleanupProgress(CleanupProgress{phase, "Stopping after the items being moved now…"});
}

void AppModel::finishCleanupRunBeforeQuit() {
    const std::shared_ptr<CleanupRunHandoff> run = m_cleanupRun;
    if (!run)
        return;
    if (run->waitAtQuit()) {
        applyCleanupRun(run, true);
        return;
    }
    // It never began, but the save before it may have listed its unqueued items: the lists as they are
    // are saved after it.
    m_cleanupRun.reset();
    m_runLedger.reset();
    persistState();
}

void AppModel::restore(const TrashReceipt& receipt) {
    if (m_cleaning || m_staging || m_restoringReceipts.contains(receipt.id))
        return;
    // A window that saves nothing restores nothing; a folder moved or removed is met by the save below,
    // whose refusal Retry can carry out.
    if (std::optional<QString> refusal = cleanupRefusal(kNoRestore, false)) {
        setError(*refusal);
        return;
    }
    std::erase_if(m_restoresAfterRetry, [&](const TrashReceipt& each) { return each.id == receipt.id; });
    m_restoringReceipts.insert(receipt.id);
    emit cleanupChanged();
    auto restore = std::make_shared<RestoreHandoff>();
    restore->receipt = receipt;
    m_restores.push_back(restore);

    // The state as it is, the receipt still in it, lands before the item leaves the Trash: a stop at any
    // point after leaves the receipt on disk until the save after the restore drops it (at worst naming an
    // item no longer in the Trash, which a restore refuses), and a folder that cannot be written now keeps
    // the item where its receipt says it is.
    m_stateWriter->add([model = this, files = &m_stateFiles, save = m_services.saveState, restore,
                        state = StateFiles::State{m_queue, std::nullopt, m_receipts, m_backups, std::nullopt,
                                                  m_besideQueue},
                        version = m_listsVersion]() -> JobRunner::Apply {
        std::optional<SaveRefusal> refused;
        JobRunner::Apply told = saveOutcome(
            model,
            [&] {
                try {
                    save(*files, state);
                } catch (const std::exception& error) {
                    refused = model->saveRefusal(error);
                    throw;
                }
            },
            false, version);
        restore->firstSave.set_value(refused);
        // The restore tells a failure itself, with why nothing came back.
        return refused ? JobRunner::Apply() : told;
    });

    auto job = [model = this, restoreItem = m_services.restore, restore]() -> JobRunner::Apply {
        if (!restore->begin())
            return {};
        std::optional<QString> failure;
        if (std::optional<SaveRefusal> refused = restore->firstSaved.get()) {
            restore->refusedBySave = std::move(refused);
        } else {
            try {
                restoreItem(restore->receipt);
            } catch (const std::exception& error) {
                failure = errorDescription(error);
            }
        }
        restore->finish(std::move(failure));
        return [model, restore] {
            model->applyRestore(restore, false);
        };
    };
    m_runner->start(JobKind::longJob, std::move(job));
}

void AppModel::applyRestore(const std::shared_ptr<RestoreHandoff>& restore, bool quitting) {
    if (restore->applied)
        return;
    restore->applied = true;
    std::erase(m_restores, restore);
    const TrashReceipt& receipt = restore->receipt;
    m_restoringReceipts.erase(receipt.id);
    emit cleanupChanged();
    if (const std::optional<SaveRefusal>& refused = restore->refusedBySave) {
        if (quitting)
            return;
        m_restoresAfterRetry.push_back(receipt);
        keepStateUnsaved(*refused);
        setError(
            QStringLiteral("“%1” was not restored, because the cleanup state could not be saved first: %2 "
                           "An item leaves the Trash only once the state that names it is saved, so that "
                           "its receipt is never lost. %3 Then “%1” is restored.")
                .arg(itemName(receipt.originalPath), refused->failure,
                     retryAdvice(*refused, QStringLiteral("the cleanup state"))));
        return;
    }
    if (const std::optional<QString>& failure = *restore->result) {
        setError(*failure);
        return;
    }
    std::vector<TrashReceipt> rest = m_receipts;
    std::erase_if(rest, [&](const TrashReceipt& r) { return r.id == receipt.id; });
    setReceipts(std::move(rest));
    persistState();
    if (!quitting)
        setNotice(QStringLiteral("Restored ") + itemName(receipt.originalPath) +
                  QStringLiteral(". Rescan to update storage."));
}

void AppModel::restoreAfterRetry() {
    // Only those whose receipt is still held: one restored or refused meanwhile is not tried again here.
    for (const TrashReceipt& receipt : std::exchange(m_restoresAfterRetry, {}))
        if (std::any_of(m_receipts.begin(), m_receipts.end(),
                        [&](const TrashReceipt& each) { return each.id == receipt.id; }))
            restore(receipt);
}

void AppModel::finishRestoresBeforeQuit() {
    // A copy: applying one takes it off the list.
    for (const std::shared_ptr<RestoreHandoff>& restore : std::vector(m_restores))
        if (restore->waitAtQuit())
            applyRestore(restore, true);
}

} // namespace ambertrove
