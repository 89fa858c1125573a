#include "controller/CleanupStateKeeper.hpp"

#include "controller/ErrorText.hpp"
#include "controller/HandIns.hpp"
#include "controller/SetAside.hpp"
#include "storage/AppStorage.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <utility>

// The state another start of the same user handed in to the folder this window holds. At the load it is
// merged into the lists read; later it is one more thing a save finds in the folder (findInFolder), merged
// with what a folder put back holds and kept for every save until the controller holds it. Either way it is
// read once, and removed once a save of lists holding it has landed, so that it is on disk all along and
// never merged twice.
namespace ambertrove {

QString CleanupStateKeeper::addedFromHandIns(const StateFiles::Added& added) {
    return QStringLiteral("Added %1 that another Ambertrove left in the state folder as it quit.")
        .arg(addedList(added));
}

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
    // Never read again: those merged go once the save begin() asks for has landed, and one that could not
    // be set aside is not told again. Queued before any save, which would look for hand-ins.
    m_writer->add([keeper = this, names = std::move(names), merged = handedIn.names]() -> JobRunner::Apply {
        keeper->m_handInsSeen.insert(names.begin(), names.end());
        keeper->m_handInsMerged.insert(keeper->m_handInsMerged.end(), merged.begin(), merged.end());
        return {};
    });
    if (handedIn.names.empty())
        return;
    StateFiles::Added added;
    StateFiles::adopt(loaded, handedIn.lists, &added);
    if (added.any())
        m_handInsTold = addedFromHandIns(added);
    m_handInsLoaded = true;
}

std::vector<std::string> CleanupStateKeeper::unreadHandIns(int folder) const {
    std::vector<std::string> names = HandIns::names(folder);
    std::erase_if(names, [&](const std::string& name) { return m_handInsSeen.contains(name); });
    return names;
}

bool CleanupStateKeeper::handInsWaiting() const {
    if (m_files.keptInMemory() || m_files.refused())
        return false;
    try {
        return !unreadHandIns(openHeldFolder().get()).empty();
    } catch (const std::exception&) {
        // The folder is not this window's now: the lock says so.
        return false;
    }
}

CleanupStateKeeper::HandedIn CleanupStateKeeper::readNewHandIns() {
    if (m_files.keptInMemory() || m_files.refused())
        return {};
    std::vector<std::string> names;
    HandedIn handedIn;
    try {
        const FileDescriptor folder = openHeldFolder();
        names = unreadHandIns(folder.get());
        handedIn = readHandIns(folder.get(), names);
    } catch (const std::exception&) {
        // The folder is not this window's now: the save says so.
        return {};
    }
    // One that could not be set aside is not read again, nor told again.
    m_handInsSeen.insert(names.begin(), names.end());
    m_handInsMerged.insert(m_handInsMerged.end(), handedIn.names.begin(), handedIn.names.end());
    return handedIn;
}

void CleanupStateKeeper::removeLandedHandIns() {
    if (m_handInsMerged.empty())
        return;
    std::vector<std::string> stay;
    try {
        const FileDescriptor folder = openHeldFolder();
        for (const std::string& name : m_handInsMerged) {
            if (::unlinkat(folder.get(), name.c_str(), 0) == 0 || errno == ENOENT) {
                m_handInsSeen.erase(name);
            } else {
                qWarning("A hand-in stays in the state folder: %s", std::strerror(errno));
                stay.push_back(name);
            }
        }
    } catch (const std::exception& error) {
        qWarning("The hand-ins stay in the state folder: %s", error.what());
        return;
    }
    m_handInsMerged = std::move(stay);
}

bool CleanupStateKeeper::handIn(const StateFiles::State& state, std::uint64_t version) {
    // Handed in already before the window closed: the quit has nothing newer.
    if (m_handedInVersion == version)
        return true;
    // With what merges found that the controller does not hold yet: it may be on no other disk.
    StateFiles::State handed = state;
    FolderMerge none;
    adoptFound(handed, none);
    if (handed.queue.empty() && handed.besideQueue.empty() && handed.receipts.empty() && handed.backups.empty())
        return true;
    try {
        const FileDescriptor folder = AppStorage::openPrivateFolder(m_files.directory(), 1, false);
        HandIns::write(folder.get(), handed);
        m_handedInVersion = version;
        return true;
    } catch (const std::exception& error) {
        qWarning("The cleanup state could not be left for the Ambertrove that holds the state folder: %s",
                 error.what());
        return false;
    }
}

} // namespace ambertrove
