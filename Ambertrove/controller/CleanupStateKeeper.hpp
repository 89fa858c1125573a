#pragma once

#include "cleanup/BackupReceipt.hpp"
#include "cleanup/CleanupEntry.hpp"
#include "cleanup/CleanupRunResult.hpp"
#include "cleanup/CleanupWorkflow.hpp"
#include "cleanup/TrashReceipt.hpp"
#include "cleanup/TrashRecovery.hpp"
#include "controller/CleanupRequest.hpp"
#include "controller/Clock.hpp"
#include "controller/JobRunner.hpp"
#include "controller/Services.hpp"
#include "controller/StateFiles.hpp"
#include "controller/StateWriter.hpp"
#include "controller/Timing.hpp"
#include "platform/FileDescriptor.hpp"

#include <QFileSystemWatcher>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace ambertrove {

// The cleanup state's life on disk: the load at the start and the receipts looked for in the Trash then,
// every save (a cleanup run's saves among them), taking the state folder back once it was moved or removed
// under the window, merging what a folder found in its place holds, what its files hold once they are not
// those the window left there, and what another start handed in there (HandIns), and the save at quit,
// which hands the state in where another start holds the folder. Its rule: nothing the window holds is on
// no disk without the window saying so, and no road to the state folder goes around it (saved scans are
// written through it too).
//
// The lists are the controller's (Host), which calls in here whenever they change and whenever they are to
// be saved. Only the entries kept beside the queue, which the window never shows, are kept here. Writes run
// on the state thread (StateWriter), one at a time in the order asked for; what they tell is applied on the
// GUI thread through the runner. Everything here runs on the GUI thread unless it says otherwise.
class CleanupStateKeeper {
public:
    // What the keeper needs of the controller: its lists and its messages.
    class Host {
    public:
        [[nodiscard]] virtual const std::vector<CleanupEntry>& queueHeld() const = 0;
        [[nodiscard]] virtual const std::vector<TrashReceipt>& receiptsHeld() const = 0;
        [[nodiscard]] virtual const std::vector<BackupReceipt>& backupsHeld() const = 0;
        // Each replaces its list, and says so, only when it differs; none saves.
        virtual void holdQueue(std::vector<CleanupEntry> queue) = 0;
        virtual void holdReceipts(std::vector<TrashReceipt> receipts) = 0;
        virtual void holdBackups(std::vector<BackupReceipt> backups) = 0;
        virtual void tellNotice(const QString& text) = 0;
        // Below an error already shown rather than in its place.
        virtual void tellError(const QString& text) = 0;
        // notice() or unsaved() changed.
        virtual void stateShown() = 0;
        // The save that Retry asked for landed.
        virtual void retryLanded() = 0;

    protected:
        ~Host() = default;
    };

    // Why a save failed, as the state notice tells it.
    struct SaveRefusal {
        // The sentence that names the state folder and says what kept it from being written.
        QString failure;
        // The state folder at its path is no longer this process's (StateFiles::FolderLost), and
        // `folderTaken`: another live process holds the one there now (StateFiles::FolderTaken).
        bool folderLost = false;
        bool folderTaken = false;
    };

    struct Setup {
        std::string directory;
        std::shared_ptr<const Clock> clock;
        Services::SaveStateFunction saveState;
        Services::RecoverFunction recoverReceipts;
        // The lock file this process holds in the folder: a save writes only while it is still the one at
        // the folder's path, and never makes the folder again.
        std::optional<StateFiles::HeldLock> lock;
        // Set when another process keeps the folder (or it cannot be locked): nothing is written into it,
        // and this sentence is the notice for as long as the window runs.
        std::optional<QString> memoryOnlyNotice;
        // With it: another Ambertrove holds the folder (rather than the folder could not be locked at all).
        bool heldElsewhere = false;
        // Whether the folder is watched once the state is loaded (watchFolder).
        bool watchFolder = false;
        Timing timing;
    };

    CleanupStateKeeper(Setup setup, JobRunner& runner, Host& host);
    CleanupStateKeeper(const CleanupStateKeeper&) = delete;
    CleanupStateKeeper& operator=(const CleanupStateKeeper&) = delete;
    ~CleanupStateKeeper();

    // ---- The start ----
    // Reads the three files (StateFiles::load), keeps the entries beside the queue, and takes the state
    // notice of a folder that is kept in memory only or refused.
    [[nodiscard]] StateFiles::Loaded load();
    // Once the controller holds the lists load() gave: they are saved when the load dropped repeats (so
    // that they are told once), and the Trash is looked in for the receipts of items a run moved without
    // noting them. Returns the notice of the repeats dropped.
    std::optional<QString> begin(const StateFiles::Loaded& loaded);

    // ---- What the window shows ----
    // What keeps the cleanup state from its folder, for as long as it does.
    [[nodiscard]] const std::optional<QString>& notice() const { return m_notice; }
    // A save failed, and what it was to write is kept in memory; retry() tries again.
    [[nodiscard]] bool unsaved() const { return m_unsaved; }
    // Another process keeps the folder: nothing is ever written into it.
    [[nodiscard]] bool keptInMemory() const { return m_files.keptInMemory(); }
    // Why `action` (the start of a sentence) cannot be done in this window: its Trash history could not be
    // saved. Nothing when it can. `lostRefuses`: also while the state folder is not this window's since it
    // was moved or removed (a restore saves first instead, and Retry can carry it out once the folder is
    // taken back).
    [[nodiscard]] std::optional<QString> refusal(const char* action, bool lostRefuses) const;
    // The sentence that says what Retry does with `what` ("them", "the cleanup state") after `refusal`.
    [[nodiscard]] static QString retryAdvice(const SaveRefusal& refusal, const QString& what);
    // The notice of a state kept in memory since a save failed with `refusal`, without an error line.
    void keepUnsaved(const SaveRefusal& refusal);
    [[nodiscard]] std::string shownDirectory() const { return m_files.shownDirectory(); }

    // ---- The lists change ----
    // The queue or the receipts changed (the queue: queueChanged()).
    void listsChanged() { ++m_listsVersion; }
    // The queue changed: the entries beside it that lean on a queued entry go with it.
    void queueChanged();

    // ---- Saves ----
    // Saves the lists as the controller holds them, on the state thread after every write asked for before;
    // `queueData`, when given, is the encoding of the queue and is written as it is. The state as it is
    // now is what lands, unless a later one replaces it first. During a run the run's moves are added.
    // State files found changed since the window last wrote them, and hand-ins, are merged first
    // (mergeFolderAndSave). A failure is told in one error line and in the notice, which stays until a save
    // succeeds; the same failure again is not told again.
    void save(const std::optional<std::string>& queueData = std::nullopt);
    // Saves the whole state again, first taking the folder back when it was moved or removed (not during
    // a run, whose saves go on into the folder it began with); a failure is told again.
    void retry();
    // For something that must wait for the lists on disk (a restore): saves them as they are, behind
    // every write asked for before. The future gives nothing once they landed, else why not; the failure
    // is the caller's to tell.
    [[nodiscard]] std::future<std::optional<SaveRefusal>> saveFirst();
    // The program ends, every write asked for has been asked: once they have run, the state is saved again
    // when the last save failed or the folder is not as the window left it (the folder moved, removed or
    // emptied, its files removed or written over, even while nothing was saved, or a hand-in left there),
    // taking the folder back and merging what it holds; where another start holds the folder now, the
    // state is handed in there instead. Then the state thread ends. What the merge added is left for the
    // next start to tell. Returns what stays on no disk, in a sentence that says so, when that save failed
    // and nothing could be handed in.
    std::optional<QString> quit();
    // Before the window closes: the state is saved once more, or handed in, likewise. `told` then gets
    // nothing once the state is on disk (or kept from it by design, as a window that saves nothing says all
    // along), else the sentence that names what quitting now loses, against what the last save left on
    // disk, and what Retry does.
    void saveBeforeQuit(std::function<void(const std::optional<QString>& loss)> told);
    // Looks, on the state thread, whether the state folder at its path and its files are still as this
    // window left them, and whether another start handed its state in there. When not, it is mended at
    // once, as Retry does: the folder is taken back (made when nothing is there, or taken when nobody holds
    // the one there), what it holds is merged, and the state is written. What cannot be mended now (a file or
    // a link in the folder's place, a full disk, a folder another start holds) is told in the notice with
    // Retry. For when the window comes to the front, or a later start asked it something. Not during a run,
    // whose own saves look before each one.
    void checkFolder();

    // ---- What the window dealt with ----
    // Entries taken off the queue by the user: a folder found in the place never brings them back.
    void letGo(const std::vector<CleanupEntry>& entries);
    // The receipt of a restored item, and so its entry: likewise.
    void letGo(const TrashReceipt& receipt);

    // ---- Other writes into the state folder ----
    // The state thread, where saved scans are deleted and their catalog read in turn with the saves.
    [[nodiscard]] StateWriter& writer() { return *m_writer; }
    // Makes the saved scans (`snapshots`, and the operations of `services` on them) write into the state
    // folder only as the state's saves do: never while another process keeps it, and only into the folder
    // its lock is in, never one made or found at its path.
    void guardWrites(Services& services, SnapshotStore& snapshots);

    // ---- A cleanup run's saves ----
    // What a run has moved so far, shared by its thread and the state thread.
    struct RunLedger;
    // The lists a run leaves, made on its thread (endOnRunThread).
    struct RunEnd {
        // The queue and receipts after the run, made from the state its saves started from (`baseVersion`):
        // used when that is still the controller's state (runEndHolds), so that a long run's result costs
        // the GUI thread a swap.
        std::optional<std::vector<CleanupEntry>> queueAfter;
        std::optional<std::vector<TrashReceipt>> receiptsAfter;
        // The same lists with the backups after the run, as the last save writes them.
        std::optional<StateFiles::State> stateAfter;
        std::uint64_t baseVersion = 0;
        // How many distinct paths moved.
        std::size_t movedPaths = 0;
        // The failure of the save that stopped the move at a batch, when one did (or the lock file found
        // gone from the state folder's place, which no save could get past).
        std::optional<SaveRefusal> stoppedBySave;
    };
    struct RunStart {
        std::shared_ptr<RunLedger> ledger;
        // The run's hooks: each batch that lands is saved with its receipts, and the move stops before its
        // next batch once `stop` is requested, a save of the run failed or the lock left the folder's path.
        CleanupWorkflow::Batches batches;
    };
    // Before a run of `request`: from now on every save adds what the run moved, and the first, behind every
    // write asked for before, lists every item of the request on disk before anything moves.
    [[nodiscard]] RunStart beginRun(std::shared_ptr<const CleanupRequest> request, std::stop_token stop);
    // On the run's thread, first: waits for the save before the run; its failure, when the run must do
    // nothing.
    [[nodiscard]] static std::optional<SaveRefusal> awaitFirstSave(RunLedger& ledger);
    // On the run's thread, after the run: the lists it leaves.
    [[nodiscard]] static RunEnd endOnRunThread(RunLedger& ledger, const CleanupRunResult& result);
    // Whether the lists of `end` were made from the lists the controller holds now.
    [[nodiscard]] bool runEndHolds(const RunEnd& end) const;
    // The run's result is in the controller's lists: the run's saves end and the lists are saved, as
    // `stateAfter` when given (it must hold them, but for the entries beside the queue, added here).
    void endRun(std::optional<StateFiles::State> stateAfter);
    // A run that moved nothing (refused, or never begun): its saves end; `save`: the lists are saved after
    // it, as its first save may have listed items it never took.
    void dropRun(bool save);

private:
    // Runs `save` on the state thread and hands to the GUI thread how it went. `landed`: the version of the
    // controller's lists that it writes, when it writes them as they are (not a run's lists).
    [[nodiscard]] JobRunner::Apply saveOutcome(const std::function<void()>& save, bool asked,
                                               std::optional<std::uint64_t> landed);
    // What a failed save of the state threw, as the window tells it. Any thread.
    [[nodiscard]] SaveRefusal saveRefusal(const std::exception& error) const;
    // The controller's lists with the entries beside the queue.
    [[nodiscard]] StateFiles::State
    heldState(const std::optional<std::string>& queueData = std::nullopt) const;
    // Saves `state`, which is the controller's state as it is now; `asked`: the user asked for it.
    void persist(StateFiles::State state, bool asked = false);
    // A save asked for while a run saves its batches: `state` becomes the base of the run's saves.
    void persistDuringRun(StateFiles::State state);
    // When a save that takes the folder back runs.
    enum class Retaking {
        // Retry: always.
        retry,
        // When the window comes to the front, before it closes, and at quit: only when the last save
        // failed or the folder is not as the window left it (folderAsLeft). Before the window closes and at
        // quit, a folder another start holds gets the state as a hand-in; at quit what the merge added is
        // noted for the next start.
        mend,
        beforeQuit,
        atQuit,
    };
    // The same as persist, first taking the state folder back when it was moved or removed under this
    // window (StateFiles::retake). Never replaced by a later save. `told`, before the window closes, gets
    // what stays on no disk.
    void persistRetaking(StateFiles::State state, bool asked, Retaking when = Retaking::retry,
                         std::function<void(const std::optional<QString>& loss)> told = {});
    // When the window comes to the front and the folder was found not as it left it (checkFolder).
    void mendFolder();
    // While the window is open, a change in the state folder or its files (another program removing them,
    // or writing an older copy over them) asks for checkFolder shortly after, so that the state is on disk
    // again without waiting for the window to come to the front; the window's own saves are looked at too,
    // and found as it left them. The folder and the files are watched again once they are back.
    void watchFolder();
    void watchPaths();
    // On the state thread: the folder and its files are as the window left them (StateFiles::asLeft), and
    // nobody handed state in there that the window has not read.
    [[nodiscard]] bool folderAsLeft() const;

    // Hand-ins read, each with its name.
    struct HandedIn {
        std::vector<std::string> names;
        std::vector<StateFiles::Loaded> lists;
        // One line for each that could not be read (set aside, or left where it is).
        QStringList messages;
    };
    // What a save found in the state folder, and merged into the state it wrote.
    struct FolderMerge {
        // The folder taken back, or its files read once they were not those the window left there
        // (Retaken::filesChanged); nothing when the folder was as the window left it.
        std::optional<StateFiles::Retaken> found;
        // The hand-ins found there that the window had not read.
        HandedIn handedIn;
        // What `found`, and the hand-ins, added to the lists written.
        StateFiles::Added added;
        bool foundAdded = false;
        StateFiles::Added handedInAdded;
        // The lists written hold more than the controller's: what this merge, or one before it that the
        // controller did not hold yet, found.
        bool beyondHeld = false;
        // This merge's number (m_mergeCount), for the controller to say it holds what it found.
        std::uint64_t number = 0;
        // Whether anything was found, or told of (a hand-in that could not be read).
        [[nodiscard]] bool any() const {
            return found || !handedIn.names.empty() || !handedIn.messages.isEmpty();
        }
    };
    // On the state thread, the one road by which what the state folder holds comes into a save: looks at
    // the folder (findInFolder), adds to `state` what it holds beyond what the window has, and what merges
    // before found that the controller did not hold yet when `state` was taken (`mergesHeld`: the number
    // of the last merge whose finds it held then), and writes `state` at once. Throws as the save does;
    // `merge` says what was found even then.
    void mergeFolderAndSave(StateFiles::State& state, bool retaking, std::uint64_t mergesHeld,
                            FolderMerge& merge);
    // On the state thread: when the folder is not as the window left it, takes it back (`retaking`, once
    // the lock is no longer at its path: StateFiles::retake) or reads its files found changed
    // (StateFiles::readChanged), and reads the hand-ins there that the window has not read, into `merge`,
    // less what the window dealt with and the receipts of items no longer in the Trash.
    void findInFolder(bool retaking, FolderMerge& merge);
    // On the state thread: forgets what merges found once the controller holds it, as it does by the merge
    // numbered `mergesHeld` when that is the last.
    void forgetHeldFinds(std::uint64_t mergesHeld);
    // On the state thread: adds to `state` what merges before found that the controller may not hold yet,
    // and what `merge` found now, which is kept with them from now on; whether `state` holds more than it
    // did.
    bool adoptFound(StateFiles::State& state, FolderMerge& merge);
    // Whether merges found nothing that is kept for the saves (state thread).
    [[nodiscard]] bool adoptedNothing() const;
    // Before a save of a run: what findInFolder finds, and what merges before found that the controller does
    // not hold yet, go into the state the run's saves start from.
    void mergeIntoRun(RunLedger& ledger, FolderMerge& merge);
    // Takes out of `found` what the window dealt with (any thread) and, with `lookInTrash`, the receipts of
    // items no longer in the Trash (StateFiles::leaveOut).
    void leaveOutDealtWith(StateFiles::Loaded& found, bool lookInTrash) const;
    // What a folder found in the place added, as a list ("1 receipt and 2 queued items").
    [[nodiscard]] static QString addedList(const StateFiles::Added& added);
    // The notice of what hand-ins added to the lists.
    [[nodiscard]] static QString addedFromHandIns(const StateFiles::Added& added);
    // What quitting without saving `held` loses, and why: as the window asks before it closes, or (`quit`)
    // as the program says when it ends. `onDisk` is what the state files hold now: only what differs from
    // it is named (StateFiles::onDisk); everything held when there is none, or none of it is there.
    // Nothing when nothing would be lost.
    [[nodiscard]] static std::optional<QString> lossOf(const StateFiles::State& held,
                                                       const std::optional<StateFiles::Loaded>& onDisk,
                                                       const SaveRefusal& refusal, bool quit);
    // After a save that found the folder not as the window left it: adds what it found to the lists, and
    // says what happened (`saved`: the save after it landed too).
    void applyFound(const FolderMerge& merge, bool saved);
    // The controller holds `lists` from now on, and the entries beside its queue are those of `lists`.
    void holdLists(StateFiles::State lists);
    // After a save: it landed; or it failed with `refusal`. A failure already told is told again only when
    // `asked`.
    void stateSaved();
    void stateNotSaved(const SaveRefusal& refusal, bool asked);
    // On the state thread: gives back the receipts of queued items, and of those beside the queue, that a
    // run moved to the Trash but could not note (it was killed), and drops those items from the lists. Of
    // the items only a move listed, those still in their place never moved: they leave the list too, as do
    // the entries beside the queue whose items are neither in their places nor in the Trash.
    void recoverReceiptsLater();
    // `inPlace`: the entries listed only for a move whose items were found in their place; `gone`: the
    // entries whose items are neither in their places nor in the Trash, let go when beside the queue.
    void applyRecoveredReceipts(const TrashRecovery::Result& result, const std::vector<CleanupEntry>& inPlace,
                                const std::vector<CleanupEntry>& gone);
    // Drops the entries beside the queue that lean on it (read from an older file, unmarked) once no queued
    // entry covers them.
    void dropUncoveredBeside();

    // ---- State another start handed in (CleanupStateHandIns.cpp) ----
    // The folder saves write into, as a hand-in is looked for there: the one the lock is in, never made.
    [[nodiscard]] FileDescriptor openHeldFolder() const;
    // Reads the hand-ins `names` of the open folder `folder`, leaving out the receipts of items no longer
    // in the Trash. One that cannot be read is set aside and told. Any thread.
    [[nodiscard]] HandedIn readHandIns(int folder, const std::vector<std::string>& names) const;
    // At the load, before the state thread runs: merges the folder's hand-ins into `loaded`; they are
    // removed once the save that begin() asks for has landed.
    void mergeHandInsAtLoad(StateFiles::Loaded& loaded);
    // On the state thread: the names of the hand-ins in the open folder `folder` that the window has not
    // read. Throws std::system_error.
    [[nodiscard]] std::vector<std::string> unreadHandIns(int folder) const;
    // On the state thread: whether the folder saves write into holds such a hand-in.
    [[nodiscard]] bool handInsWaiting() const;
    // On the state thread, for findInFolder: reads the hand-ins not read before; each is kept from then on
    // until a save lands (removeLandedHandIns), so that it is read once.
    [[nodiscard]] HandedIn readNewHandIns();
    // On the state thread, once a save of the lists has landed: they hold every hand-in read before it
    // (merged into them, or into what merges found and every save adds: adoptFound), which goes now.
    void removeLandedHandIns();
    // On the state thread, before the window closes or at quit, when another start holds the folder: leaves
    // `state` (the lists of `version`) there as a hand-in, with what merges found that the controller does
    // not hold yet. False when it could not be written.
    bool handIn(const StateFiles::State& state, std::uint64_t version);
    // The hand-ins read (merged, or left unreadable where they are): never read again. State thread.
    std::set<std::string> m_handInsSeen;
    // Those merged and still in the folder, removed once a save has landed. State thread.
    std::vector<std::string> m_handInsMerged;
    // Whether the load merged hand-ins, and what they added, told by begin().
    bool m_handInsLoaded = false;
    std::optional<QString> m_handInsTold;
    // The version of the lists this window handed in last. State thread.
    std::optional<std::uint64_t> m_handedInVersion;

    Host& m_host;
    JobRunner& m_runner;
    Services::SaveStateFunction m_saveState;
    Services::RecoverFunction m_recoverReceipts;
    Timing m_timing;
    StateFiles m_files;
    // The process holds the folder's lock (Setup::lock).
    bool m_holdsLock = false;
    // Made once the runner is: its results go through it. Finished by quit(), so that every write lands.
    std::unique_ptr<StateWriter> m_writer;

    std::optional<QString> m_notice;
    // What the last quit left for this start to tell.
    std::optional<QString> m_startNote;
    // The state kept from its folder: in memory only for the window's life (another Ambertrove holds the
    // folder, `m_heldElsewhere`, or it cannot be used), or since a save failed (`m_unsaved`,
    // `m_folderLost` when the folder was moved away, and the failure as it was told).
    bool m_heldElsewhere = false;
    bool m_unsaved = false;
    bool m_folderLost = false;
    bool m_folderTaken = false;
    QString m_unsavedFailure;
    // Whether the last save that ran failed; set on the state thread, read as the controller goes.
    std::atomic<bool> m_lastSaveFailed = false;
    // The version of the controller's lists (m_listsVersion) whose queue the queue on disk lists, as far as
    // this process knows: the lists read at the start, then those of each save that landed; nothing after
    // a save that failed or that wrote a run's lists. State thread only, after the constructor.
    std::optional<std::uint64_t> m_landedListsVersion = 0;
    // The entries stored after the queue and never shown in it (StateFiles::Loaded::besideQueue): kept on
    // disk until a receipt is recovered for them, or until they are found in their place (listed only for
    // a move) or no queued entry covers them any more (read unmarked from an older file).
    std::vector<CleanupEntry> m_besideQueue;
    // Counts the changes of the queue and the receipts: the same count means the same lists, which a long
    // run's lists are too large to compare on the GUI thread for.
    std::uint64_t m_listsVersion = 0;
    // What the window dealt with (letGo), left out of a folder found in the place. Written on the GUI thread
    // under `m_dealtGuard`, read under it on the state thread.
    StateFiles::DealtWith m_dealtWith;
    mutable std::mutex m_dealtGuard;
    // The merges made (state thread), and what they found, less what the window dealt with since: added to
    // every save until the controller holds it, so that no save writes less than a merge did before.
    std::uint64_t m_mergeCount = 0;
    StateFiles::Loaded m_adopted;
    // The number of the last merge whose finds the controller holds (GUI thread).
    std::uint64_t m_mergesHeld = 0;
    // What the save at quit could not write, written on the state thread before it ends.
    std::optional<QString> m_quitLoss;
    // What the running cleanup run has moved so far; every save while it runs includes it.
    std::shared_ptr<RunLedger> m_runLedger;
    // watchFolder: whether it is asked, the watcher, the pause that gathers a burst of changes into one
    // look, and the retries that watch a folder made again.
    bool m_watchAsked = false;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
    std::unique_ptr<QTimer> m_watchPause;
    std::unique_ptr<QTimer> m_rewatch;
};

} // namespace ambertrove
