#include "controller/CleanupStateKeeper.hpp"

#include "controller/ErrorText.hpp"
#include "controller/HandIns.hpp"
#include "controller/SetAside.hpp"
#include "storage/AppStorage.hpp"

#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <utility>

// The state another start of the same user handed in to the folder this window holds: merged into the
// lists, without what the window dealt with, and removed once a save of them has landed, so that it is
// on disk all along and never merged twice.
namespace ambertrove {

namespace {

// The lists of `loaded` as a state to merge into.
StateFiles::State stateOf(StateFiles::Loaded& loaded) {
    return StateFiles::State{std::move(loaded.queue),   std::nullopt, std::move(loaded.receipts),
                             std::move(loaded.backups), std::nullopt, std::move(loaded.besideQueue)};
}

// Adds each of `handedIn` to `lists`, counting in `added` what it added; whether anything was.
bool adoptEach(StateFiles::State& lists, const std::vector<StateFiles::Loaded>& handedIn,
               StateFiles::Added& added) {
    bool changed = false;
    for (const StateFiles::Loaded& each : handedIn) {
        StateFiles::Added one;
        changed = StateFiles::adopt(lists, each, &one) || changed;
        added.receipts += one.receipts;
        added.entries += one.entries;
        added.backups += one.backups;
    }
    return changed;
}

QString addedFromHandIns(const QString& added) {
    return QStringLiteral("Added %1 that another Ambertrove left in the state folder as it quit.").arg(added);
}

} // namespace

FileDescriptor CleanupStateKeeper::openHeldFolder() const {
    // A window that holds the lock reads and removes hand-ins only in the folder the lock is in; one made
    // without (a test's) only in a folder that is there.
    return m_holdsLock ? m_files.openForSave() : AppStorage::openPrivateFolder(m_files.directory(), 1, false);
}

CleanupStateKeeper::HandedIn CleanupStateKeeper::readHandIns(int folder,
                                                             const std::vector<std::string>& names) const {
    HandedIn handedIn;
    for (const std::string& name : names) {
        try {
            StateFiles::Loaded lists = HandIns::read(folder, name);
            // An item restored, or the Trash emptied, since it was written leaves no receipt to keep.
            StateFiles::leaveOut(lists, {}, true);
            handedIn.names.push_back(name);
            handedIn.lists.push_back(std::move(lists));
            continue;
        } catch (const std::exception& error) {
            QString line = QString::fromUtf8(HandIns::kMessagePrefix) + errorDescription(error);
            try {
                const std::string aside = SetAside::moveAside(folder, name, m_files.now());
                line += QStringLiteral(" The file was kept as “%1”.").arg(QString::fromStdString(aside));
            } catch (const std::exception& moving) {
                line += QStringLiteral(" The file could not be set aside (%1); it stays where it is.")
                            .arg(errorDescription(moving));
            }
            handedIn.messages.push_back(line);
        }
    }
    return handedIn;
}

void CleanupStateKeeper::mergeHandInsAtLoad(StateFiles::Loaded& loaded) {
    if (m_files.keptInMemory() || m_files.refused())
        return;
    HandedIn handedIn;
    std::vector<std::string> names;
    try {
        const FileDescriptor folder = AppStorage::openPrivateFolder(m_files.directory(), 1, false);
        names = HandIns::names(folder.get());
        handedIn = readHandIns(folder.get(), names);
    } catch (const std::exception&) {
        // No folder yet, or one the load could not read either: it told why.
        return;
    }
    loaded.messages += handedIn.messages;
    // One that could not be set aside is not read again, nor told again.
    m_writer->add([keeper = this, names = std::move(names)]() -> JobRunner::Apply {
        keeper->m_handInsSeen.insert(names.begin(), names.end());
        return {};
    });
    if (handedIn.names.empty())
        return;
    StateFiles::State lists = stateOf(loaded);
    StateFiles::Added added;
    adoptEach(lists, handedIn.lists, added);
    loaded.queue = std::move(lists.queue);
    loaded.receipts = std::move(lists.receipts);
    loaded.backups = std::move(lists.backups);
    loaded.besideQueue = std::move(lists.besideQueue);
    if (added.receipts + added.entries + added.backups > 0)
        m_handInsTold = addedFromHandIns(addedList(added));
    m_handInsHeld = std::move(handedIn.names);
}

void CleanupStateKeeper::pickUpHandIns() {
    if (m_files.keptInMemory() || m_files.refused())
        return;
    m_writer->add([keeper = this]() -> JobRunner::Apply { return keeper->readNewHandIns(); });
}

JobRunner::Apply CleanupStateKeeper::readNewHandIns() {
    if (m_files.keptInMemory() || m_files.refused())
        return {};
    HandedIn handedIn;
    try {
        const FileDescriptor folder = openHeldFolder();
        std::vector<std::string> names = HandIns::names(folder.get());
        std::erase_if(names, [&](const std::string& name) { return m_handInsSeen.contains(name); });
        if (names.empty())
            return {};
        handedIn = readHandIns(folder.get(), names);
        // One that could not be set aside is not read again, nor told again.
        m_handInsSeen.insert(names.begin(), names.end());
    } catch (const std::exception&) {
        // The folder is not this window's now: its saves say so.
        return {};
    }
    return [keeper = this, handedIn = std::move(handedIn)]() mutable {
        keeper->applyHandIns(std::move(handedIn));
    };
}

void CleanupStateKeeper::applyHandIns(HandedIn handedIn) {
    if (!handedIn.messages.isEmpty())
        m_host.tellError(handedIn.messages.join(u'\n'));
    if (handedIn.names.empty())
        return;
    if (m_runLedger) {
        // The run's saves build on the lists it began with: read again once it has ended.
        m_writer->add([keeper = this, names = std::move(handedIn.names)]() -> JobRunner::Apply {
            for (const std::string& name : names)
                keeper->m_handInsSeen.erase(name);
            return {};
        });
        return;
    }
    for (StateFiles::Loaded& each : handedIn.lists)
        StateFiles::leaveOut(each, m_dealtWith, false);
    StateFiles::State lists = heldState();
    StateFiles::Added added;
    if (adoptEach(lists, handedIn.lists, added)) {
        holdLists(std::move(lists));
        listsChanged();
    }
    m_handInsHeld.insert(m_handInsHeld.end(), handedIn.names.begin(), handedIn.names.end());
    // Saved even when nothing was added: the hand-ins go once a save that holds them has landed.
    save();
    if (added.receipts + added.entries + added.backups > 0)
        m_host.tellNotice(addedFromHandIns(addedList(added)));
}

JobRunner::Apply CleanupStateKeeper::savingWithHandIns(const std::vector<std::string>& held,
                                                       const std::function<JobRunner::Apply()>& save) {
    JobRunner::Apply merge = readNewHandIns();
    JobRunner::Apply outcome = save();
    JobRunner::Apply removed = m_lastSaveFailed ? JobRunner::Apply() : removeLandedHandIns(held);
    if (!merge && !removed)
        return outcome;
    return [outcome = std::move(outcome), removed = std::move(removed), merge = std::move(merge)] {
        if (outcome)
            outcome();
        if (removed)
            removed();
        if (merge)
            merge();
    };
}

JobRunner::Apply CleanupStateKeeper::removeLandedHandIns(const std::vector<std::string>& held) {
    if (held.empty())
        return {};
    std::vector<std::string> gone;
    try {
        const FileDescriptor folder = openHeldFolder();
        for (const std::string& name : held) {
            if (::unlinkat(folder.get(), name.c_str(), 0) == 0 || errno == ENOENT)
                gone.push_back(name);
            else
                qWarning("A hand-in stays in the state folder: %s", std::strerror(errno));
        }
    } catch (const std::exception& error) {
        qWarning("The hand-ins stay in the state folder: %s", error.what());
    }
    for (const std::string& name : gone)
        m_handInsSeen.erase(name);
    if (gone.empty())
        return {};
    return [keeper = this, gone = std::move(gone)] {
        std::erase_if(keeper->m_handInsHeld, [&](const std::string& name) {
            return std::find(gone.begin(), gone.end(), name) != gone.end();
        });
    };
}

bool CleanupStateKeeper::handIn(const StateFiles::State& state, std::uint64_t version) {
    // Handed in already before the window closed: the quit has nothing newer.
    if (m_handedInVersion == version)
        return true;
    try {
        const FileDescriptor folder = AppStorage::openPrivateFolder(m_files.directory(), 1, false);
        HandIns::write(folder.get(), state);
        m_handedInVersion = version;
        return true;
    } catch (const std::exception& error) {
        qWarning("The cleanup state could not be left for the Ambertrove that holds the state folder: %s",
                 error.what());
        return false;
    }
}

} // namespace ambertrove
