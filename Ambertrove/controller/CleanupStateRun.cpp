#include "controller/CleanupStateKeeper.hpp"

#include "cleanup/CleanupJson.hpp"
#include "controller/ErrorText.hpp"
#include "controller/QueueRemoval.hpp"
#include "model/JsonCoding.hpp"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <span>
#include <unordered_map>
#include <utility>

// A cleanup run's saves: what it moved so far is written with the controller's lists as its batches land,
// and the lists it leaves are made on its own thread.
namespace ambertrove {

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
struct CleanupStateKeeper::RunLedger {
    using Clock = std::chrono::steady_clock;

    std::mutex lock;
    // The controller's state as it was last saved: as the run began, or as a restore that ended during the
    // run left it (CleanupStateKeeper::persistDuringRun replaces it). Shared, so that a save or the run's end
    // reads it without holding the lock, and the GUI thread never waits for them.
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
    // The number of the last merge whose finds `before` holds (CleanupStateKeeper::m_mergesHeld as it
    // was taken): what merges found since goes into `before` on the state thread.
    std::atomic<std::uint64_t> mergesHeld = 0;
    // After a save, how many times its length passes before the next save of the batches may begin, and
    // at most how long.
    int savePause = Timing().runSavePause;
    Clock::duration longestSavePause = Timing().runLongestSavePause;
    // When that is; never while a save is asked for and not done.
    std::atomic<Clock::time_point> nextSave{};
    // The state files as the last save of the run that landed left them (none once one failed), under
    // `lock`: a batch moves only while the files at the folder's path are those, since files removed or
    // written over since no longer name what is about to move.
    std::optional<StateFiles::FilesLeft> left;
    // The saves asked for, numbered in order, and the last number whose save ended (under `lock`, told
    // through `saveEnded`): a save that replaced one still waiting ends it too.
    std::atomic<std::uint64_t> savesAsked = 0;
    std::uint64_t savesEnded = 0;
    std::condition_variable saveEnded;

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
    // Returns the save's number.
    std::uint64_t saveThrough(CleanupStateKeeper* keeper, std::shared_ptr<RunLedger> self) {
        nextSave = Clock::time_point::max();
        const std::uint64_t number = ++savesAsked;
        // A save still waiting is replaced by this one, which holds all it held.
        keeper->m_writer->save([keeper, files = &keeper->m_files, save = keeper->m_saveState,
                                self = std::move(self), number]() -> JobRunner::Apply {
            const auto begun = Clock::now();
            std::optional<SaveRefusal> refused;
            FolderMerge merge;
            JobRunner::Apply told = keeper->saveOutcome(
                [&] {
                    try {
                        keeper->mergeIntoRun(*self, merge);
                        save(*files, self->current());
                        keeper->removeLandedHandIns();
                    } catch (const std::exception& error) {
                        refused = keeper->saveRefusal(error);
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
            self->landedAs(refused ? std::nullopt : std::optional(files->filesLeft()), number);
            const auto ended = Clock::now();
            self->nextSave = ended + std::min(self->savePause * (ended - begun), self->longestSavePause);
            if (!merge.any())
                return told;
            return [keeper, told = std::move(told), merge = std::move(merge), saved = !refused] {
                told();
                keeper->applyFound(merge, saved);
            };
        });
        return number;
    }

    // On the state thread, as a save ends: the files it left, and its number.
    void landedAs(std::optional<StateFiles::FilesLeft> files, std::uint64_t number) {
        {
            const std::lock_guard guard(lock);
            left = std::move(files);
            savesEnded = std::max(savesEnded, number);
        }
        saveEnded.notify_all();
    }

    // On the run's thread, before a batch: when the state files are no longer those the run's last save
    // left, a save that merges what is there and writes the whole state again lands before anything more
    // moves. One already under way is waited for first, since the files it writes are not yet known here;
    // while they are as left, no batch waits.
    void keepFilesAsLeft(CleanupStateKeeper* keeper, const std::shared_ptr<RunLedger>& self,
                         const std::stop_token& stop) {
        for (;;) {
            std::optional<StateFiles::FilesLeft> known;
            std::uint64_t asked = 0;
            bool own = false;
            {
                const std::lock_guard guard(lock);
                known = left;
                asked = savesAsked;
                own = savesEnded >= asked;
            }
            // Looked at outside the lock, which the GUI thread takes.
            if (!known || keeper->m_files.filesAsLeft(*known))
                return;
            const std::uint64_t number = own ? saveThrough(keeper, self) : asked;
            std::unique_lock guard(lock);
            while (savesEnded < number && !stop.stop_requested())
                saveEnded.wait_for(guard, std::chrono::milliseconds(50));
            if (own || failed || stop.stop_requested())
                return;
        }
    }

    // Before anything moves, on the state thread after every save asked for before: the queue on disk
    // must name every item of `request`. It does without a write when the request holds only queued
    // entries and the last save that landed wrote the controller's lists of `listsNow` (or they were
    // read so at the start); otherwise the controller's state is saved with the unqueued entries after
    // its queue. How it went is told to the run through `firstSave`, and to the GUI thread.
    void saveFirst(CleanupStateKeeper* keeper, std::shared_ptr<RunLedger> self,
                   std::shared_ptr<const CleanupRequest> request, std::uint64_t listsNow) {
        keeper->m_writer->add([keeper, files = &keeper->m_files, save = keeper->m_saveState,
                               self = std::move(self), request = std::move(request),
                               listsNow]() -> JobRunner::Apply {
            std::shared_ptr<const StateFiles::State> base;
            {
                const std::lock_guard guard(self->lock);
                base = self->before;
            }
            std::optional<SaveRefusal> refused;
            JobRunner::Apply told;
            FolderMerge merge;
            try {
                self->unqueued = notQueued(request->entries, base->queue);
                for (CleanupEntry& entry : self->unqueued) {
                    entry.unqueued = true;
                    self->texts.unqueued += itemText(entry, CleanupJson::writeEntry);
                    self->texts.unqueuedEnds.push_back(self->texts.unqueued.size());
                }
                // The lists on disk may be as they are, but in a folder that is no longer this window's:
                // nothing moves without its receipt's place.
                if (!files->lockInPlace())
                    files->checkHeld();
                // Files removed or written over since the last save no longer name what they did.
                keeper->mergeIntoRun(*self, merge);
                if (merge.any() || merge.beyondHeld || !self->unqueued.empty() ||
                    keeper->m_landedListsVersion != listsNow) {
                    save(*files, self->current());
                    keeper->removeLandedHandIns();
                    keeper->m_lastSaveFailed = false;
                    keeper->m_landedListsVersion =
                        self->unqueued.empty() && !merge.beyondHeld ? std::optional(listsNow) : std::nullopt;
                    told = [keeper] {
                        keeper->stateSaved();
                    };
                }
            } catch (const std::exception& error) {
                refused = keeper->saveRefusal(error);
            }
            // The run tells the failure itself, with why nothing moved.
            if (refused) {
                keeper->m_lastSaveFailed = true;
                keeper->m_landedListsVersion.reset();
            }
            const bool saved = !refused;
            if (saved) {
                const std::lock_guard guard(self->lock);
                self->left = files->filesLeft();
            }
            self->firstSave.set_value(std::move(refused));
            if (!merge.any())
                return told;
            return [keeper, told = std::move(told), merge = std::move(merge), saved] {
                if (told)
                    told();
                keeper->applyFound(merge, saved);
            };
        });
    }
};

CleanupStateKeeper::RunStart CleanupStateKeeper::beginRun(std::shared_ptr<const CleanupRequest> request,
                                                          std::stop_token stop) {
    auto ledger = std::make_shared<RunLedger>();
    ledger->before = std::make_shared<const StateFiles::State>(heldState());
    ledger->listsVersion = m_listsVersion;
    ledger->mergesHeld = m_mergesHeld;
    ledger->savePause = m_timing.runSavePause;
    ledger->longestSavePause = m_timing.runLongestSavePause;
    m_runLedger = ledger;
    ledger->saveFirst(this, ledger, std::move(request), m_listsVersion);

    CleanupWorkflow::Batches batches;
    batches.stop = [keeper = this, stop = std::move(stop), ledger, files = &m_files] {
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
        if (!ledger->failed)
            ledger->keepFilesAsLeft(keeper, ledger, stop);
        if (ledger->failed)
            ledger->stopped = true;
        return ledger->stopped.load();
    };
    batches.landed = [keeper = this, ledger, taken = std::size_t(0)](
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
            ledger->saveThrough(keeper, ledger);
    };
    return RunStart{std::move(ledger), std::move(batches)};
}

std::optional<CleanupStateKeeper::SaveRefusal> CleanupStateKeeper::awaitFirstSave(RunLedger& ledger) {
    return ledger.firstSaved.get();
}

CleanupStateKeeper::RunEnd CleanupStateKeeper::endOnRunThread(RunLedger& ledger,
                                                              const CleanupRunResult& result) {
    RunEnd end;
    std::shared_ptr<const StateFiles::State> before;
    {
        const std::lock_guard guard(ledger.lock);
        before = ledger.before;
        end.baseVersion = ledger.version;
    }
    const std::vector<TrashReceipt>& moved = result.outcome.receipts;
    const MovedPaths paths(moved);
    end.movedPaths = paths.size();
    end.queueAfter = paths.leftOf(before->queue);
    std::vector<TrashReceipt> receipts;
    receipts.reserve(moved.size() + before->receipts.size());
    receipts.insert(receipts.end(), moved.begin(), moved.end());
    receipts.insert(receipts.end(), before->receipts.begin(), before->receipts.end());
    std::vector<BackupReceipt> backups = before->backups;
    if (result.backup)
        backups.insert(backups.begin(), *result.backup);
    // The entries beside the queue are the controller's as the result is applied.
    end.stateAfter =
        StateFiles::State{*end.queueAfter, std::nullopt, receipts, std::move(backups), std::nullopt, {}};
    end.receiptsAfter = std::move(receipts);
    if (ledger.stopped) {
        const std::lock_guard guard(ledger.lock);
        end.stoppedBySave = ledger.failure;
    }
    return end;
}

bool CleanupStateKeeper::runEndHolds(const RunEnd& end) const {
    // Nothing but a restore changes the controller's state during a run, and the queue never: the ledger's
    // state when it was made from the lists as they are (the same version), and the state the run read.
    return m_runLedger && end.baseVersion == m_runLedger->version &&
           m_runLedger->listsVersion == m_listsVersion && end.queueAfter && end.receiptsAfter;
}

void CleanupStateKeeper::endRun(std::optional<StateFiles::State> stateAfter) {
    // The copy the run's saves started from is freed on a worker, as a run's lists are: a long run's takes
    // the GUI thread tens of milliseconds.
    QThreadPool::globalInstance()->start(
        [ledger = std::exchange(m_runLedger, nullptr)]() mutable { ledger.reset(); });
    // An entry beside the queue whose covering entry moved leaves with it.
    dropUncoveredBeside();
    if (stateAfter) {
        stateAfter->besideQueue = m_besideQueue;
        persist(std::move(*stateAfter));
    } else {
        save();
    }
}

void CleanupStateKeeper::mergeIntoRun(RunLedger& ledger, FolderMerge& merge) {
    forgetHeldFinds(ledger.mergesHeld);
    findInFolder(false, merge);
    for (;;) {
        if (!merge.found && merge.handedIn.lists.empty() && adoptedNothing())
            return;
        std::shared_ptr<const StateFiles::State> before;
        {
            const std::lock_guard guard(ledger.lock);
            before = ledger.before;
        }
        // Merged outside the lock, which the GUI thread takes to give the run newer lists.
        StateFiles::State lists = *before;
        merge.beyondHeld = adoptFound(lists, merge);
        if (!merge.beyondHeld)
            return;
        // The run's saves and its end start from the lists with what was found (their texts are made
        // again), unless newer lists came meanwhile: then those are merged.
        auto merged = std::make_shared<const StateFiles::State>(std::move(lists));
        const std::lock_guard guard(ledger.lock);
        if (ledger.before == before) {
            ledger.before = std::move(merged);
            ++ledger.version;
            return;
        }
    }
}

void CleanupStateKeeper::dropRun(bool saveAfter) {
    QThreadPool::globalInstance()->start(
        [ledger = std::exchange(m_runLedger, nullptr)]() mutable { ledger.reset(); });
    if (saveAfter)
        save();
}

void CleanupStateKeeper::persistDuringRun(StateFiles::State state) {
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
    m_runLedger->mergesHeld = m_mergesHeld;
    m_runLedger->saveThrough(this, m_runLedger);
}

} // namespace ambertrove
