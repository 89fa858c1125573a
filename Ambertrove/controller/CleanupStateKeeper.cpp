#include "controller/CleanupStateKeeper.hpp"

#include "base/AmbertroveError.hpp"
#include "controller/ErrorText.hpp"
#include "platform/PathResolution.hpp"

#include <QLocale>

#include <algorithm>
#include <set>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace ambertrove {

namespace {

// Takes off `list` the entries that `found` names by path and identity and that `leaves` lets go; returns
// how many left.
template <class Leaves>
std::size_t dropFound(std::vector<CleanupEntry>& list, const std::vector<CleanupEntry>& found,
                      Leaves leaves) {
    if (found.empty())
        return 0;
    std::unordered_multimap<std::string_view, const FileIdentity*> named;
    named.reserve(found.size());
    for (const CleanupEntry& entry : found)
        named.emplace(entry.node.path, &entry.node.identity);
    const std::size_t before = list.size();
    std::erase_if(list, [&](const CleanupEntry& entry) {
        const auto [from, to] = named.equal_range(entry.node.path);
        return leaves(entry) &&
               std::any_of(from, to, [&](const auto& each) { return *each.second == entry.node.identity; });
    });
    return before - list.size();
}

// A burst of changes in the state folder (a save's, or a tool's removing its files) is looked at once.
constexpr std::chrono::milliseconds kWatchPause{300};
// How often a folder removed under the window is looked for, to be watched again once a save made it.
constexpr std::chrono::milliseconds kRewatchInterval{2000};

constexpr const char* kSnapshotsNotSaved =
    "Scans cannot be saved while another Ambertrove uses the state folder.";
constexpr const char* kSnapshotsNotRemoved =
    "Saved scans cannot be deleted while another Ambertrove uses the state folder.";

} // namespace

CleanupStateKeeper::CleanupStateKeeper(Setup setup, JobRunner& runner, Host& host)
    : m_host(host)
    , m_runner(runner)
    , m_saveState(std::move(setup.saveState))
    , m_recoverReceipts(std::move(setup.recoverReceipts))
    , m_timing(setup.timing)
    , m_files(std::move(setup.directory), std::move(setup.clock))
    , m_writer(std::make_unique<StateWriter>(runner)) {
    if (setup.memoryOnlyNotice) {
        m_files.keepInMemory();
        m_notice = std::move(setup.memoryOnlyNotice);
        m_heldElsewhere = setup.heldElsewhere;
    }
    if (setup.lock) {
        m_files.holdLock(std::move(*setup.lock));
        m_holdsLock = true;
    }
    m_watchAsked = setup.watchFolder;
}

CleanupStateKeeper::~CleanupStateKeeper() {
    m_writer->finish();
}

// ---- The start ----

StateFiles::Loaded CleanupStateKeeper::load() {
    StateFiles::Loaded loaded = m_files.load();
    mergeHandInsAtLoad(loaded);
    m_besideQueue = std::move(loaded.besideQueue);
    if (!loaded.note.isEmpty())
        m_startNote = loaded.note;
    loaded.besideQueue.clear();
    // A refused folder gives the one line that says why.
    if (!m_notice && m_files.refused() && !loaded.messages.isEmpty())
        m_notice = loaded.messages.front();
    return loaded;
}

std::optional<QString> CleanupStateKeeper::begin(const StateFiles::Loaded& loaded) {
    // What the notice says of the repeats dropped from the state files; nothing when there were none.
    const auto counted = [](std::size_t count, const QString& one, const QString& many, const QString& list) {
        return QStringLiteral("%1 repeated %2 from the %3")
            .arg(QLocale().toString(qint64(count)), count == 1 ? one : many, list);
    };
    QStringList parts;
    if (loaded.repeatedEntries > 0)
        parts.push_back(counted(loaded.repeatedEntries, QStringLiteral("entry"), QStringLiteral("entries"),
                                QStringLiteral("cleanup queue")));
    if (loaded.repeatedReceipts > 0)
        parts.push_back(counted(loaded.repeatedReceipts, QStringLiteral("receipt"),
                                QStringLiteral("receipts"), QStringLiteral("Trash history")));
    std::optional<QString> told;
    if (!parts.isEmpty()) {
        told = QStringLiteral("Dropped ") + parts.join(QStringLiteral(" and ")) + u'.';
        // Saved as now held, so that the repeats are told once (kept in memory, nothing is written).
        save();
    }
    // What other starts handed in is on disk in the folder's own files before the hand-ins go.
    if (m_handInsLoaded) {
        save();
        if (m_handInsTold)
            told = told ? *told + u' ' + *m_handInsTold : *m_handInsTold;
    }
    // What a save stopped by a kill left in the folder goes; this process holds the folder, so no other
    // save of the state is under way there.
    if (m_holdsLock && !m_files.keptInMemory() && !m_files.refused())
        m_writer->add([files = &m_files]() -> JobRunner::Apply {
            try {
                files->removeLeftTemporaries();
            } catch (const std::exception& error) {
                qWarning("The temporary files of interrupted saves stay in the state folder: %s",
                         error.what());
            }
            return {};
        });
    if (!m_files.keptInMemory())
        recoverReceiptsLater();
    if (m_watchAsked && m_holdsLock && !m_files.keptInMemory() && !m_files.refused())
        watchFolder();
    // What the last quit added from a folder found in the place, told once.
    if (m_startNote) {
        told = told ? *m_startNote + u' ' + *told : *m_startNote;
        m_writer->add([files = &m_files]() -> JobRunner::Apply {
            try {
                files->dropNote();
            } catch (const std::exception& error) {
                qWarning("The note of the last quit stays and will be told again: %s", error.what());
            }
            return {};
        });
    }
    return told;
}

void CleanupStateKeeper::recoverReceiptsLater() {
    const std::vector<CleanupEntry>& queue = m_host.queueHeld();
    if (queue.empty() && m_besideQueue.empty())
        return;
    // What the matching needs of each entry, not the identities of everything inside it.
    std::vector<CleanupEntry> listed;
    listed.reserve(queue.size() + m_besideQueue.size());
    for (const std::vector<CleanupEntry>* list : {&queue, &std::as_const(m_besideQueue)})
        for (const CleanupEntry& entry : *list) {
            CleanupEntry slim;
            slim.node = entry.node;
            slim.stagedAt = entry.stagedAt;
            slim.unqueued = entry.unqueued;
            slim.volume = entry.volume;
            listed.push_back(std::move(slim));
        }
    m_writer->add([keeper = this, recover = m_recoverReceipts, listed = std::move(listed),
                   receipts = m_host.receiptsHeld()]() mutable -> JobRunner::Apply {
        TrashRecovery::Result result;
        try {
            result = recover(listed, receipts);
        } catch (const std::exception& failure) {
            qWarning("Receipts could not be recovered from the Trash: %s", failure.what());
        }
        // An item only a move listed that is still in its place (the same file, unchanged): the move was
        // interrupted before it.
        std::vector<CleanupEntry> inPlace;
        for (const CleanupEntry& entry : listed)
            if (entry.unqueued && TrashRecovery::standsInPlace(entry))
                inPlace.push_back(entry);
        // Items neither in their places nor in the Trash (emptied since): nothing will ever receipt them.
        // The job runs once: they are its own to give away.
        std::vector<CleanupEntry> gone;
        gone.reserve(result.lost.size());
        for (const std::size_t k : result.lost)
            if (k < listed.size())
                gone.push_back(std::move(listed[k]));
        if (result.receipts.empty() && inPlace.empty() && gone.empty())
            return {};
        return [keeper, result = std::move(result), inPlace = std::move(inPlace), gone = std::move(gone)] {
            keeper->applyRecoveredReceipts(result, inPlace, gone);
        };
    });
}

void CleanupStateKeeper::applyRecoveredReceipts(const TrashRecovery::Result& result,
                                                const std::vector<CleanupEntry>& inPlace,
                                                const std::vector<CleanupEntry>& gone) {
    // The lists may have changed since they were read: a receipt is added once, and an entry leaves the
    // queue, or the list beside it, only while it is still there.
    std::unordered_set<std::string> held;
    for (const TrashReceipt& receipt : m_host.receiptsHeld())
        held.insert(receipt.trashPath);
    std::vector<TrashReceipt> receipts;
    for (const TrashReceipt& receipt : result.receipts)
        if (!held.contains(receipt.trashPath))
            receipts.push_back(receipt);
    std::vector<CleanupEntry> beside = m_besideQueue;
    const auto leftInPlace =
        qint64(dropFound(beside, inPlace, [](const CleanupEntry& entry) { return entry.unqueued; }));
    // Only those beside the queue: a queued entry is the user's to remove.
    const auto goneForGood = qint64(dropFound(beside, gone, [](const CleanupEntry&) { return true; }));
    if (receipts.empty() && leftInPlace == 0 && goneForGood == 0)
        return;
    QStringList told;
    if (!receipts.empty()) {
        const std::unordered_set<std::string> recovered(result.recoveredPaths.begin(),
                                                        result.recoveredPaths.end());
        std::vector<CleanupEntry> queue = m_host.queueHeld();
        std::erase_if(queue, [&](const CleanupEntry& entry) { return recovered.contains(entry.node.path); });
        const auto count = qint64(receipts.size());
        receipts.insert(receipts.end(), m_host.receiptsHeld().begin(), m_host.receiptsHeld().end());
        StateFiles::dropReceipted(beside, receipts);
        m_besideQueue = std::move(beside);
        m_host.holdReceipts(std::move(receipts));
        m_host.holdQueue(std::move(queue));
        told.push_back(
            QStringLiteral("Recovered %1 %2 from the Trash for items an interrupted cleanup moved; they can "
                           "be restored from Cleanup.")
                .arg(QLocale().toString(count),
                     count == 1 ? QStringLiteral("receipt") : QStringLiteral("receipts")));
    } else {
        m_besideQueue = std::move(beside);
        listsChanged();
    }
    save();
    if (leftInPlace > 0)
        told.push_back(
            leftInPlace == 1
                ? QStringLiteral("An interrupted move to the Trash had not moved 1 item; it is still "
                                 "in its place.")
                : QStringLiteral("An interrupted move to the Trash had not moved %1 items; they are "
                                 "still in their places.")
                      .arg(QLocale().toString(leftInPlace)));
    if (goneForGood > 0)
        told.push_back(
            goneForGood == 1
                ? QStringLiteral("An interrupted move to the Trash had listed 1 item that is no longer in "
                                 "its place or in the Trash; it is no longer looked for.")
                : QStringLiteral("An interrupted move to the Trash had listed %1 items that are no longer "
                                 "in their places or in the Trash; they are no longer looked for.")
                      .arg(QLocale().toString(goneForGood)));
    m_host.tellNotice(told.join(u' '));
}

// ---- The lists change ----

void CleanupStateKeeper::queueChanged() {
    dropUncoveredBeside();
    listsChanged();
}

void CleanupStateKeeper::dropUncoveredBeside() {
    // Only entries read from an older file lean on the queue: a move lists its own marked.
    const auto leans = [](const CleanupEntry& entry) {
        return !entry.unqueued;
    };
    if (std::none_of(m_besideQueue.begin(), m_besideQueue.end(), leans))
        return;
    // Where a queued entry covering one of them would stand: at its path or above it. The queue is walked
    // once, and a path of a length none of these has is not looked up.
    std::unordered_map<std::string, std::vector<std::size_t>> coverAt;
    std::vector<bool> lengths;
    for (std::size_t k = 0; k < m_besideQueue.size(); ++k) {
        if (!leans(m_besideQueue[k]))
            continue;
        for (std::string path = m_besideQueue[k].node.path;; path = PathResolution::parentPath(path)) {
            if (path.size() >= lengths.size())
                lengths.resize(path.size() + 1);
            lengths[path.size()] = true;
            coverAt[path].push_back(k);
            if (path == "/")
                break;
        }
    }
    std::vector<bool> covered(m_besideQueue.size(), false);
    for (const CleanupEntry& queued : m_host.queueHeld()) {
        const std::string& path = queued.node.path;
        if (path.size() >= lengths.size() || !lengths[path.size()])
            continue;
        if (const auto found = coverAt.find(path); found != coverAt.end())
            for (const std::size_t k : found->second)
                covered[k] = true;
    }
    std::size_t kept = 0;
    for (std::size_t k = 0; k < m_besideQueue.size(); ++k)
        if (!leans(m_besideQueue[k]) || covered[k]) {
            if (kept != k)
                m_besideQueue[kept] = std::move(m_besideQueue[k]);
            ++kept;
        }
    m_besideQueue.erase(m_besideQueue.begin() + std::ptrdiff_t(kept), m_besideQueue.end());
}

// ---- Saves ----

StateFiles::State CleanupStateKeeper::heldState(const std::optional<std::string>& queueData) const {
    // The state as it is now, by value: the GUI thread goes on changing its own.
    return StateFiles::State{m_host.queueHeld(),   queueData,    m_host.receiptsHeld(),
                             m_host.backupsHeld(), std::nullopt, m_besideQueue};
}

void CleanupStateKeeper::save(const std::optional<std::string>& queueData) {
    persist(heldState(queueData));
}

void CleanupStateKeeper::persist(StateFiles::State state, bool asked) {
    if (m_runLedger) {
        persistDuringRun(std::move(state));
        return;
    }
    m_writer->save([keeper = this, state = std::move(state), asked, version = m_listsVersion,
                    held = m_mergesHeld]() mutable -> JobRunner::Apply {
        FolderMerge merge;
        bool saved = false;
        JobRunner::Apply outcome = keeper->saveOutcome(
            [&] {
                keeper->mergeFolderAndSave(state, false, held, merge);
                saved = true;
            },
            asked, version);
        if (merge.beyondHeld)
            keeper->m_landedListsVersion.reset();
        if (!merge.any())
            return outcome;
        return [keeper, outcome = std::move(outcome), merge = std::move(merge), saved] {
            outcome();
            keeper->applyFound(merge, saved);
        };
    });
}

void CleanupStateKeeper::mergeFolderAndSave(StateFiles::State& state, bool retaking, std::uint64_t mergesHeld,
                                            FolderMerge& merge) {
    forgetHeldFinds(mergesHeld);
    findInFolder(retaking, merge);
    merge.beyondHeld = adoptFound(state, merge);
    m_saveState(m_files, state);
    removeLandedHandIns();
}

void CleanupStateKeeper::forgetHeldFinds(std::uint64_t mergesHeld) {
    // The controller holds all that merges found: its lists are whole again.
    if (mergesHeld >= m_mergeCount)
        m_adopted = StateFiles::Loaded();
}

void CleanupStateKeeper::findInFolder(bool retaking, FolderMerge& merge) {
    if (retaking)
        merge.found = m_files.retake();
    if (!merge.found)
        if (std::optional<StateFiles::Loaded> changed = m_files.readChanged())
            merge.found = StateFiles::Retaken{false, true, std::move(*changed)};
    // Read from the folder the save writes into, the one taken back too.
    merge.handedIn = readNewHandIns();
    // A folder found in the place may hold another start's state, files written over an older copy's, and
    // a hand-in the state of a start that could not write its own: they are written with this one, never
    // over it; but what this window dealt with since, and receipts of items no longer in the Trash (a
    // hand-in's were left out as it was read), are not brought back.
    if (merge.found)
        leaveOutDealtWith(merge.found->found, true);
    for (StateFiles::Loaded& lists : merge.handedIn.lists)
        leaveOutDealtWith(lists, false);
    if (merge.found || !merge.handedIn.lists.empty())
        merge.number = ++m_mergeCount;
}

bool CleanupStateKeeper::adoptedNothing() const {
    return m_adopted.queue.empty() && m_adopted.besideQueue.empty() && m_adopted.receipts.empty() &&
           m_adopted.backups.empty();
}

bool CleanupStateKeeper::adoptFound(StateFiles::State& state, FolderMerge& merge) {
    bool beyond = false;
    if (!adoptedNothing()) {
        leaveOutDealtWith(m_adopted, false);
        beyond = StateFiles::adopt(state, m_adopted);
    }
    // Each find is kept for the saves asked for before the controller holds it.
    if (merge.found) {
        merge.foundAdded = StateFiles::adopt(state, merge.found->found, &merge.added);
        StateFiles::adopt(m_adopted, std::span(&merge.found->found, 1));
    }
    const bool handedInAdded = StateFiles::adopt(state, merge.handedIn.lists, &merge.handedInAdded);
    StateFiles::adopt(m_adopted, merge.handedIn.lists);
    return beyond || merge.foundAdded || handedInAdded;
}

void CleanupStateKeeper::leaveOutDealtWith(StateFiles::Loaded& found, bool lookInTrash) const {
    // The Trash is looked in without the guard: the GUI thread never waits on the disk.
    if (lookInTrash)
        StateFiles::leaveOut(found, StateFiles::DealtWith(), true);
    const std::lock_guard guard(m_dealtGuard);
    StateFiles::leaveOut(found, m_dealtWith, false);
}

void CleanupStateKeeper::persistRetaking(StateFiles::State state, bool asked, Retaking when,
                                         std::function<void(const std::optional<QString>& loss)> told) {
    // Added behind every save asked for before, rather than put in place of one waiting: a save asked for
    // later does not take the folder back.
    m_writer->add([keeper = this, files = &m_files, state = std::move(state), asked, when,
                   told = std::move(told), version = m_listsVersion,
                   held = m_mergesHeld]() mutable -> JobRunner::Apply {
        if (when != Retaking::retry && !keeper->m_lastSaveFailed && keeper->folderAsLeft())
            return told ? JobRunner::Apply([told] { told(std::nullopt); }) : JobRunner::Apply();
        FolderMerge merge;
        bool saved = false;
        std::optional<SaveRefusal> refused;
        JobRunner::Apply outcome = keeper->saveOutcome(
            [&] {
                try {
                    keeper->mergeFolderAndSave(state, true, held, merge);
                    saved = true;
                } catch (const std::exception& error) {
                    refused = keeper->saveRefusal(error);
                    throw;
                }
            },
            asked, version);
        if (merge.beyondHeld)
            keeper->m_landedListsVersion.reset();
        // Another start holds the folder now: as the window ends, its state is left there for that start,
        // rather than lost; the window goes without a question.
        const bool ending = when == Retaking::beforeQuit || when == Retaking::atQuit;
        if (ending && refused && refused->folderTaken && keeper->handIn(state, version)) {
            refused.reset();
            outcome = {};
        }
        // Named against what the folder still holds of the last save that landed.
        std::optional<QString> loss;
        if (refused)
            loss = lossOf(state, files->onDisk(), *refused, when == Retaking::atQuit);
        if (when == Retaking::atQuit) {
            // Nobody sees the window's word now: the next start tells what the merge added, and what could
            // not be written is said as the program ends. A hand-in not saved stays, and that start's
            // load tells it.
            QStringList added;
            if (merge.found && merge.foundAdded)
                added.push_back(QStringLiteral("When Ambertrove last quit, it added %1 from the state folder "
                                               "found in its place.")
                                    .arg(addedList(merge.added)));
            if (saved && merge.handedInAdded.any())
                added.push_back(QStringLiteral("When Ambertrove last quit, it added %1 that another "
                                               "Ambertrove left in the state folder as it quit.")
                                    .arg(addedList(merge.handedInAdded)));
            if (!added.isEmpty()) {
                try {
                    files->leaveNote(added.join(u' ').toStdString());
                } catch (const std::exception& error) {
                    qWarning("The next start will not say what the save at quit added to the state: %s",
                             error.what());
                }
            }
            keeper->m_quitLoss = std::move(loss);
            return {};
        }
        return [keeper, outcome = std::move(outcome), merge = std::move(merge), saved, asked, when,
                refused = std::move(refused), told = std::move(told), loss = std::move(loss)] {
            // Before the window closes, the question tells the failure, and when the window comes to the
            // front the user did not ask: the notice keeps it, without an alert.
            if (when != Retaking::retry && refused) {
                if (!keeper->m_unsaved || keeper->m_unsavedFailure != refused->failure)
                    keeper->keepUnsaved(*refused);
            } else if (outcome) {
                outcome();
            }
            if (merge.any())
                keeper->applyFound(merge, saved);
            if (saved && asked)
                keeper->m_host.retryLanded();
            if (told)
                told(loss);
        };
    });
}

void CleanupStateKeeper::applyFound(const FolderMerge& merge, bool saved) {
    QStringList unread;
    if (merge.found)
        unread += merge.found->found.messages;
    unread += merge.handedIn.messages;
    if (!unread.isEmpty())
        m_host.tellError(unread.join(u'\n'));
    // What the window dealt with while the save ran is left out too.
    StateFiles::State lists = heldState();
    StateFiles::Added counted;
    bool added = false;
    if (merge.found) {
        StateFiles::Loaded kept = merge.found->found;
        StateFiles::leaveOut(kept, m_dealtWith, false);
        added = StateFiles::adopt(lists, kept, &counted);
    }
    std::vector<StateFiles::Loaded> handedIn = merge.handedIn.lists;
    for (StateFiles::Loaded& each : handedIn)
        StateFiles::leaveOut(each, m_dealtWith, false);
    StateFiles::Added handedInCounted;
    const bool handedInAdded = StateFiles::adopt(lists, handedIn, &handedInCounted);
    // The saves from now on are of lists that hold what it found.
    m_mergesHeld = std::max(m_mergesHeld, merge.number);
    if (added || handedInAdded) {
        holdLists(std::move(lists));
        save();
        // The other start may have been stopped during a run: what it moved gets its receipts, as at a start.
        recoverReceiptsLater();
    }
    // What the hand-ins added is the window's now, whether or not it is on disk yet.
    const std::optional<QString> fromHandIns =
        handedInCounted.any() ? std::optional(addedFromHandIns(handedInCounted)) : std::nullopt;
    if (!merge.found || !saved) {
        if (fromHandIns)
            m_host.tellNotice(*fromHandIns);
        return;
    }
    const StateFiles::Retaken& retaken = *merge.found;
    const QString folder = QString::fromStdString(m_files.shownDirectory());
    QString notice;
    if (retaken.made)
        notice = QStringLiteral("The state folder “%1” was made again, and the cleanup state is saved in it.")
                     .arg(folder);
    else if (retaken.filesChanged && added)
        notice =
            QStringLiteral("The cleanup state files in “%1” were removed or replaced while Ambertrove was "
                           "running. The cleanup state is saved there again, together with %2 they held.")
                .arg(folder, addedList(counted));
    else if (retaken.filesChanged)
        notice =
            QStringLiteral("The cleanup state files in “%1” were removed or replaced while Ambertrove was "
                           "running. The cleanup state is saved there again.")
                .arg(folder);
    else if (added)
        notice =
            QStringLiteral("The cleanup state is saved in the state folder now at “%1”, together with %2 "
                           "that folder held.")
                .arg(folder, addedList(counted));
    else
        notice = QStringLiteral("The cleanup state is saved in the state folder now at “%1”.").arg(folder);
    m_host.tellNotice(fromHandIns ? notice + u' ' + *fromHandIns : notice);
}

void CleanupStateKeeper::holdLists(StateFiles::State lists) {
    m_besideQueue = std::move(lists.besideQueue);
    m_host.holdQueue(std::move(lists.queue));
    m_host.holdReceipts(std::move(lists.receipts));
    m_host.holdBackups(std::move(lists.backups));
}

JobRunner::Apply CleanupStateKeeper::saveOutcome(const std::function<void()>& save, bool asked,
                                                 std::optional<std::uint64_t> landed) {
    try {
        save();
        m_lastSaveFailed = false;
        m_landedListsVersion = landed;
        return [keeper = this] {
            keeper->stateSaved();
        };
    } catch (const std::exception& failure) {
        m_lastSaveFailed = true;
        m_landedListsVersion.reset();
        return [keeper = this, refusal = saveRefusal(failure), asked] {
            keeper->stateNotSaved(refusal, asked);
        };
    }
}

CleanupStateKeeper::SaveRefusal CleanupStateKeeper::saveRefusal(const std::exception& error) const {
    if (dynamic_cast<const StateFiles::FolderLost*>(&error))
        return SaveRefusal{errorDescription(error), true,
                           dynamic_cast<const StateFiles::FolderTaken*>(&error) != nullptr};
    return SaveRefusal{QStringLiteral("The state folder “%1” cannot be written. ")
                               .arg(QString::fromStdString(m_files.shownDirectory())) +
                           errorDescription(error),
                       false, false};
}

QString CleanupStateKeeper::retryAdvice(const SaveRefusal& refusal, const QString& what) {
    if (refusal.folderTaken)
        return QStringLiteral("Retry saves %1 there once that Ambertrove has quit.").arg(what);
    // True whether the path now holds nothing or an empty folder nobody holds: Retry makes the one or takes
    // the other.
    if (refusal.folderLost)
        return QStringLiteral("Retry sets up the folder again and saves %1 there.").arg(what);
    return QStringLiteral("Retry saves %1 once the folder can be written.").arg(what);
}

void CleanupStateKeeper::stateSaved() {
    if (!m_unsaved)
        return;
    m_unsaved = false;
    m_folderLost = false;
    m_folderTaken = false;
    m_unsavedFailure.clear();
    m_notice.reset();
    m_host.stateShown();
}

void CleanupStateKeeper::stateNotSaved(const SaveRefusal& refusal, bool asked) {
    // Told once: the state notice stays meanwhile, and every later change tries again.
    const bool told = m_unsaved && m_unsavedFailure == refusal.failure;
    keepUnsaved(refusal);
    if (!told || asked)
        m_host.tellError(QStringLiteral("Could not save cleanup state: ") + refusal.failure + u' ' +
                         retryAdvice(refusal, QStringLiteral("the cleanup state")));
}

void CleanupStateKeeper::keepUnsaved(const SaveRefusal& refusal) {
    m_unsaved = true;
    m_folderLost = refusal.folderLost;
    m_folderTaken = refusal.folderTaken;
    m_unsavedFailure = refusal.failure;
    m_notice = QStringLiteral("The cleanup state is not saved. ") + refusal.failure +
               QStringLiteral(" The queue, Trash history and backups are kept in memory. ") +
               retryAdvice(refusal, QStringLiteral("them"));
    m_host.stateShown();
}

void CleanupStateKeeper::retry() {
    // A run's saves go on into the folder it began with; the folder is taken back only between runs.
    if (m_runLedger)
        persist(heldState(), true);
    else
        persistRetaking(heldState(), true);
}

std::future<std::optional<CleanupStateKeeper::SaveRefusal>> CleanupStateKeeper::saveFirst() {
    auto promise = std::make_shared<std::promise<std::optional<SaveRefusal>>>();
    std::future<std::optional<SaveRefusal>> saved = promise->get_future();
    m_writer->add([keeper = this, promise, state = heldState(), version = m_listsVersion,
                   held = m_mergesHeld]() mutable -> JobRunner::Apply {
        FolderMerge merge;
        std::optional<SaveRefusal> refused;
        JobRunner::Apply told = keeper->saveOutcome(
            [&] {
                try {
                    keeper->mergeFolderAndSave(state, false, held, merge);
                } catch (const std::exception& error) {
                    refused = keeper->saveRefusal(error);
                    throw;
                }
            },
            false, version);
        if (merge.beyondHeld)
            keeper->m_landedListsVersion.reset();
        promise->set_value(refused);
        // The caller tells a failure itself, with what it did not do.
        if (refused)
            told = {};
        if (!merge.any())
            return told;
        return [keeper, told = std::move(told), merge = std::move(merge), saved = !refused] {
            if (told)
                told();
            keeper->applyFound(merge, saved);
        };
    });
    return saved;
}

std::optional<QString> CleanupStateKeeper::refusal(const char* action, bool lostRefuses) const {
    QString why;
    if (m_files.keptInMemory() || m_files.refused())
        why = m_heldElsewhere
                  ? QStringLiteral(
                        "the state folder is held by another Ambertrove, and this window cannot save "
                        "its Trash history. Close the other Ambertrove, or quit this one.")
                  : QStringLiteral("this window cannot save its Trash history into the state folder.");
    else if (m_folderLost && lostRefuses) {
        // The failure's sentence goes on the one begun by `action`.
        why = m_unsavedFailure + u' ' +
              retryAdvice(SaveRefusal{m_unsavedFailure, true, m_folderTaken},
                          QStringLiteral("the cleanup state"));
        why[0] = why[0].toLower();
    }
    if (why.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(action) + why;
}

std::optional<QString> CleanupStateKeeper::quit() {
    // Nothing is looked at any more but by the quit's own save.
    m_rewatch.reset();
    m_watchPause.reset();
    m_watcher.reset();
    // Once the saves asked for have run, a state that a failed save kept in memory gets one more save: there
    // may be room now. So does one whose folder was moved, removed or emptied, or whose files were removed
    // or written over, while nothing was saved, or where another start handed its state in: the lock, the
    // files and the folder's listing tell, looked at on the state thread. The folder is made again, or
    // taken back, and what it holds merged; where another start holds it, the state is handed in there. (The
    // program is ending: the GUI thread waits for the state thread anyway, and copies the lists only when
    // they are to be written.)
    if (!m_files.keptInMemory() && !m_files.refused()) {
        std::promise<bool> changed;
        std::future<bool> looked = changed.get_future();
        m_writer->add([keeper = this, &changed]() -> JobRunner::Apply {
            changed.set_value(keeper->m_lastSaveFailed || !keeper->folderAsLeft());
            return {};
        });
        if (looked.get())
            persistRetaking(heldState(), false, Retaking::atQuit);
    }
    // Every state write asked for lands, the run's and the restores' last.
    m_writer->finish();
    return std::exchange(m_quitLoss, std::nullopt);
}

void CleanupStateKeeper::saveBeforeQuit(std::function<void(const std::optional<QString>& loss)> told) {
    // A window that writes nothing said so all along, and moved nothing to the Trash.
    if (m_files.keptInMemory() || m_files.refused()) {
        told(std::nullopt);
        return;
    }
    // Looked at on the state thread first: the lists are copied only when they are to be written.
    m_writer->add([keeper = this, told = std::move(told)]() -> JobRunner::Apply {
        if (!keeper->m_lastSaveFailed && keeper->folderAsLeft())
            return [told] {
                told(std::nullopt);
            };
        return [keeper, told] {
            keeper->persistRetaking(keeper->heldState(), false, Retaking::beforeQuit, told);
        };
    });
}

void CleanupStateKeeper::checkFolder() {
    if (m_files.keptInMemory() || m_files.refused())
        return;
    m_writer->add([keeper = this]() -> JobRunner::Apply {
        // A status read of the lock and of each file, and the folder's listing, while the folder is as the
        // window left it; the lists are copied only when they are to be written. A window without a lock
        // (a test's) has no folder of its own to look after, only hand-ins to take in.
        if (keeper->m_holdsLock ? keeper->folderAsLeft() : !keeper->handInsWaiting())
            return {};
        return [keeper] {
            keeper->mendFolder();
        };
    });
}

void CleanupStateKeeper::watchFolder() {
    m_watcher = std::make_unique<QFileSystemWatcher>();
    m_watchPause = std::make_unique<QTimer>();
    m_watchPause->setSingleShot(true);
    m_watchPause->setInterval(kWatchPause);
    m_rewatch = std::make_unique<QTimer>();
    m_rewatch->setInterval(kRewatchInterval);
    const auto changed = [pause = m_watchPause.get()] {
        pause->start();
    };
    QObject::connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, m_watchPause.get(), changed);
    QObject::connect(m_watcher.get(), &QFileSystemWatcher::fileChanged, m_watchPause.get(), changed);
    QObject::connect(m_watchPause.get(), &QTimer::timeout, m_watchPause.get(), [this] {
        checkFolder();
        watchPaths();
    });
    QObject::connect(m_rewatch.get(), &QTimer::timeout, m_rewatch.get(), [this] { watchPaths(); });
    watchPaths();
}

void CleanupStateKeeper::watchPaths() {
    // Watched afresh each time: a folder removed and made again, or a file written again in its place by a
    // save, is another one than the one watched before. A path that is not there is left out without a word
    // (inotify), and a folder not there yet is looked for again a while longer.
    const QString folder = QString::fromStdString(m_files.directory());
    QStringList wanted{folder};
    for (std::string_view name :
         {StateFiles::kQueueFile, StateFiles::kReceiptsFile, StateFiles::kBackupsFile})
        wanted.push_back(folder + u'/' + QString::fromUtf8(name.data(), qsizetype(name.size())));
    if (const QStringList watched = m_watcher->files() + m_watcher->directories(); !watched.isEmpty())
        m_watcher->removePaths(watched);
    m_watcher->addPaths(wanted);
    if (!m_watcher->directories().contains(folder)) {
        if (!m_rewatch->isActive())
            m_rewatch->start();
    } else if (m_rewatch->isActive()) {
        // Watched again: what changed while it was not is looked at too.
        m_rewatch->stop();
        m_watchPause->start();
    }
}

bool CleanupStateKeeper::folderAsLeft() const {
    return m_files.asLeft() && !handInsWaiting();
}

void CleanupStateKeeper::mendFolder() {
    // A run's saves go on into the folder it began with, each looking first: one lost stops the run, which
    // says so, and files found changed are merged.
    if (m_runLedger)
        return;
    persistRetaking(heldState(), false, Retaking::mend);
}

void CleanupStateKeeper::letGo(const std::vector<CleanupEntry>& entries) {
    if (entries.empty())
        return;
    const std::lock_guard guard(m_dealtGuard);
    for (const CleanupEntry& entry : entries)
        m_dealtWith.entries.emplace(entry.node.path, entry.node.identity);
}

void CleanupStateKeeper::letGo(const TrashReceipt& receipt) {
    const std::lock_guard guard(m_dealtGuard);
    m_dealtWith.receipts.insert(receipt.id);
    m_dealtWith.entries.emplace(receipt.originalPath, receipt.identity);
}

namespace {

// "a", "a and b", "a, b and c".
QString joinedList(QStringList parts) {
    if (parts.isEmpty())
        return QString();
    const QString last = parts.takeLast();
    return parts.isEmpty() ? last : parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// "1 receipt", "2 receipts", with the locale's digit grouping.
QString counted(std::size_t count, const char* one, const char* many) {
    return QLocale().toString(qint64(count)) + u' ' + QString::fromUtf8(count == 1 ? one : many);
}

} // namespace

QString CleanupStateKeeper::addedList(const StateFiles::Added& added) {
    QStringList parts;
    if (added.receipts > 0)
        parts.push_back(counted(added.receipts, "receipt", "receipts"));
    if (added.entries > 0)
        parts.push_back(counted(added.entries, "queued item", "queued items"));
    if (added.backups > 0)
        parts.push_back(counted(added.backups, "backup", "backups"));
    return parts.isEmpty() ? QStringLiteral("nothing") : joinedList(parts);
}

std::optional<QString> CleanupStateKeeper::lossOf(const StateFiles::State& held,
                                                  const std::optional<StateFiles::Loaded>& onDisk,
                                                  const SaveRefusal& refusal, bool quit) {
    // What differs between the lists held and those on disk, as the next start would read them.
    StateFiles::Loaded none;
    const StateFiles::Loaded& disk = onDisk ? *onDisk : none;
    std::set<Uuid> receiptsOnDisk;
    for (const TrashReceipt& receipt : disk.receipts)
        receiptsOnDisk.insert(receipt.id);
    std::set<Uuid> backupsOnDisk;
    for (const BackupReceipt& backup : disk.backups)
        backupsOnDisk.insert(backup.id);
    StateFiles::NamedItems listedOnDisk;
    for (const std::vector<CleanupEntry>* list : {&disk.queue, &disk.besideQueue})
        for (const CleanupEntry& entry : *list)
            listedOnDisk.add(entry.node.path, entry.node.identity);
    StateFiles::NamedItems queuedHeld;
    for (const std::vector<CleanupEntry>* list : {&held.queue, &held.besideQueue})
        for (const CleanupEntry& entry : *list)
            queuedHeld.add(entry.node.path, entry.node.identity);
    StateFiles::NamedItems receiptedHeld;
    std::set<Uuid> receiptsHeld;
    for (const TrashReceipt& receipt : held.receipts) {
        receiptedHeld.add(receipt.originalPath, receipt.identity);
        receiptsHeld.insert(receipt.id);
    }
    // A receipt whose item the queue on disk still names is given back from the Trash at the next start;
    // so is an entry on disk whose item moved: it does not come back.
    const auto receiptsLost =
        std::size_t(std::count_if(held.receipts.begin(), held.receipts.end(), [&](const auto& r) {
            return !receiptsOnDisk.contains(r.id) && !listedOnDisk.contains(r.originalPath, r.identity);
        }));
    const auto entriesLost =
        std::size_t(std::count_if(held.queue.begin(), held.queue.end(), [&](const auto& e) {
            return !listedOnDisk.contains(e.node.path, e.node.identity);
        }));
    const auto backupsLost =
        std::size_t(std::count_if(held.backups.begin(), held.backups.end(),
                                  [&](const auto& b) { return !backupsOnDisk.contains(b.id); }));
    const auto entriesBack =
        std::size_t(std::count_if(disk.queue.begin(), disk.queue.end(), [&](const auto& e) {
            return !queuedHeld.contains(e.node.path, e.node.identity) &&
                   !receiptedHeld.contains(e.node.path, e.node.identity);
        }));
    const auto receiptsBack =
        std::size_t(std::count_if(disk.receipts.begin(), disk.receipts.end(),
                                  [&](const auto& r) { return !receiptsHeld.contains(r.id); }));
    if (receiptsLost + entriesLost + backupsLost + entriesBack + receiptsBack == 0)
        return std::nullopt;
    const QString trash = receiptsLost == 0
                              ? QString()
                              : QStringLiteral(" The items in the Trash stay there, and only your "
                                               "file manager's Restore command can put them back.");
    // Nothing of the state is on disk: all of it is lost, and named so.
    if (receiptsLost == held.receipts.size() && entriesLost == held.queue.size() &&
        backupsLost == held.backups.size() && entriesBack == 0 && receiptsBack == 0) {
        const QString lost = addedList(StateFiles::Added{receiptsLost, entriesLost, backupsLost});
        if (quit)
            return QStringLiteral("Ambertrove quit without saving its cleanup state. %1 Not saved: %2.%3")
                .arg(refusal.failure, lost, trash);
        return QStringLiteral("The cleanup state cannot be saved. %1 Quitting now loses %2.%3 %4")
            .arg(refusal.failure, lost, trash, retryAdvice(refusal, QStringLiteral("them")));
    }
    QStringList lost;
    if (receiptsLost > 0)
        lost.push_back(
            counted(receiptsLost, "receipt of an item moved since", "receipts of items moved since"));
    if (entriesLost > 0)
        lost.push_back(
            counted(entriesLost, "item added to the queue since", "items added to the queue since"));
    if (backupsLost > 0)
        lost.push_back(counted(backupsLost, "backup made since", "backups made since"));
    QStringList back;
    if (entriesBack > 0)
        back.push_back(counted(entriesBack, "item you removed from the queue comes back",
                               "items you removed from the queue come back"));
    if (receiptsBack > 0)
        back.push_back(counted(receiptsBack, "receipt of an item you restored comes back",
                               "receipts of items you restored come back"));
    const QString kept = QStringLiteral("The state folder keeps it as it was last saved.");
    if (quit) {
        QString told = QStringLiteral("Ambertrove quit without saving its cleanup state. %1 %2")
                           .arg(refusal.failure, kept);
        if (!lost.isEmpty())
            told += QStringLiteral(" Not saved: %1.").arg(joinedList(lost));
        if (!back.isEmpty())
            told += QStringLiteral(" At the next start, %1.").arg(joinedList(back));
        return told + trash;
    }
    QString what;
    if (lost.isEmpty())
        what = QStringLiteral("If you quit now, %1.").arg(joinedList(back));
    else if (back.isEmpty())
        what = QStringLiteral("Quitting now loses %1.").arg(joinedList(lost));
    else
        what = QStringLiteral("Quitting now loses %1, and %2.").arg(joinedList(lost), joinedList(back));
    return QStringLiteral("The cleanup state cannot be saved. %1 %2 %3%4 %5")
        .arg(refusal.failure, kept, what, trash, retryAdvice(refusal, QStringLiteral("them")));
}

// ---- Other writes into the state folder ----

void CleanupStateKeeper::guardWrites(Services& services, SnapshotStore& snapshots) {
    if (m_files.keptInMemory()) {
        // Saved scans live in the state folder as well: they are listed and opened, never made or removed.
        services.saveSnapshot = [](SnapshotStore&, const ScanResult&, const std::string&) -> SnapshotRecord {
            throw AmbertroveError(kSnapshotsNotSaved);
        };
        services.removeSnapshot = [](const SnapshotStore&, const SnapshotRecord&) {
            throw AmbertroveError(kSnapshotsNotRemoved);
        };
        return;
    }
    if (!m_holdsLock)
        return;
    // Every write of a saved scan (the Snapshots screen's, a cleanup run's before it moves anything) goes
    // into the folder the lock is in, never by the folder's path.
    snapshots.writeInside([files = &m_files] { return files->openForSave(); });
    // Saved scans live in the state folder too: none is made in, or removed from, a folder that is no
    // longer this process's, and no folder is made in its place.
    services.saveSnapshot = [files = &m_files, save = std::move(services.saveSnapshot)](
                                SnapshotStore& store, const ScanResult& scan, const std::string& title) {
        files->checkHeld();
        return save(store, scan, title);
    };
    services.removeSnapshot = [files = &m_files, remove = std::move(services.removeSnapshot)](
                                  const SnapshotStore& store, const SnapshotRecord& record) {
        files->checkHeld();
        remove(store, record);
    };
}

} // namespace ambertrove
