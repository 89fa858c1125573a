#include "controller/StateFiles.hpp"

#include "base/AmbertroveError.hpp"
#include "cleanup/CleanupJson.hpp"
#include "controller/ErrorText.hpp"
#include "controller/ReadablePath.hpp"
#include "controller/SetAside.hpp"
#include "controller/StateLock.hpp"
#include "platform/AtomicFile.hpp"
#include "platform/DirectoryEnumerator.hpp"
#include "platform/PathResolution.hpp"
#include "storage/AppStorage.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <map>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace ambertrove {

namespace {

// The three files of the state, and every file the state's saves write into the folder.
constexpr std::array<std::string_view, 3> kStateFileNames = {
    StateFiles::kQueueFile, StateFiles::kReceiptsFile, StateFiles::kBackupsFile};
constexpr std::array<std::string_view, 4> kWrittenNames = {StateFiles::kQueueFile, StateFiles::kReceiptsFile,
                                                           StateFiles::kBackupsFile, StateFiles::kNoteFile};

const QString kKeptInMemory = QStringLiteral(
    " The cleanup queue, Trash history and backups are kept in memory only until Ambertrove quits.");

// Normalizes the stored `entries` into the queue as staging leaves it, and moves the entries stored beside
// it into `beside`: those marked as listed only for a move, and those another entry covers without being
// the same item with the same identity. Returns how many were such repeats, which are dropped.
std::size_t separateBeside(std::vector<CleanupEntry>& entries, std::vector<CleanupEntry>& beside) {
    std::vector<CleanupEntry> marked;
    if (std::any_of(entries.begin(), entries.end(), [](const CleanupEntry& e) { return e.unqueued; })) {
        std::vector<CleanupEntry> queued;
        for (CleanupEntry& entry : entries)
            (entry.unqueued ? marked : queued).push_back(std::move(entry));
        entries = std::move(queued);
    }
    std::vector<CleanupEntry> covered;
    entries = CleanupEntry::normalized(std::move(entries), covered);
    std::size_t repeats = 0;
    if (!covered.empty()) {
        // The identities listed so far at the paths of the covered entries: the queue's, then those kept.
        std::unordered_set<std::string_view> paths;
        for (const CleanupEntry& entry : covered)
            paths.insert(entry.node.path);
        std::unordered_multimap<std::string_view, const FileIdentity*> listed;
        for (const CleanupEntry& entry : entries)
            if (paths.contains(entry.node.path))
                listed.emplace(entry.node.path, &entry.node.identity);
        std::vector<CleanupEntry> kept;
        kept.reserve(covered.size());
        for (CleanupEntry& entry : covered) {
            const auto [first, last] = listed.equal_range(entry.node.path);
            if (std::any_of(first, last,
                            [&](const auto& found) { return *found.second == entry.node.identity; })) {
                ++repeats;
                continue;
            }
            kept.push_back(std::move(entry));
            listed.emplace(kept.back().node.path, &kept.back().node.identity);
        }
        beside.insert(beside.end(), std::make_move_iterator(kept.begin()),
                      std::make_move_iterator(kept.end()));
    }
    beside.insert(beside.end(), std::make_move_iterator(marked.begin()),
                  std::make_move_iterator(marked.end()));
    return repeats;
}

// The JSON array `list`, as the queue's encoding writes it, with `entries` after its own elements.
std::string withEntriesAfter(std::string_view list, const std::vector<CleanupEntry>& entries) {
    const std::string more = CleanupJson::encodeEntries(entries);
    std::string text;
    text.reserve(list.size() + more.size());
    text.append(list.substr(0, list.size() - 1));
    if (text.size() > 1)
        text += ',';
    text.append(more, 1);
    return text;
}

} // namespace

StateFiles::StateFiles(std::string directory, std::shared_ptr<const Clock> clock)
    : m_directory(std::move(directory))
    , m_clock(std::move(clock)) {}

std::string StateFiles::path(std::string_view name) const {
    std::string result = m_directory;
    if (result.empty() || result.back() != '/')
        result += '/';
    result += name;
    return result;
}

std::string StateFiles::unreadableName(std::string_view name) const {
    return SetAside::asideName(name, m_clock->now());
}

std::string StateFiles::setAside(int folder, std::string_view name) {
    return SetAside::moveAside(folder, name, m_clock->now());
}

namespace {

// Reads the file `name` of the open folder `folder` with `decode`: nothing when it was read whole or is
// missing, else why it could not be.
template <typename Decode>
std::optional<QString> readList(int folder, std::string_view name, std::uint64_t limit, Decode&& decode) {
    try {
        readStoredFile(folder, std::string(name), limit, decode);
        return std::nullopt;
    } catch (const std::system_error& error) {
        if (error.code() == std::errc::no_such_file_or_directory)
            return std::nullopt;
        return errorDescription(error);
    } catch (const std::exception& error) {
        return errorDescription(error);
    }
}

// Reads the three lists of the open folder `folder` into `loaded` with `read` (readList, or a reader that
// says what it could not read), each kept only once it was read whole.
template <typename Read> void readLists(int folder, StateFiles::Loaded& loaded, Read&& read) {
    read(folder, StateFiles::kQueueFile, StateFiles::kQueueLimit,
         "Cleanup queue: ", [&](std::FILE* file) { loaded.queue = CleanupJson::decodeEntries(file); });
    read(folder, StateFiles::kReceiptsFile, StateFiles::kReceiptsLimit,
         "Trash history: ", [&](std::FILE* file) { loaded.receipts = CleanupJson::decodeReceipts(file); });
    read(folder, StateFiles::kBackupsFile, StateFiles::kBackupsLimit,
         "Backups: ", [&](std::FILE* file) { loaded.backups = BackupReceipt::decodeList(file); });
}

} // namespace

StateFiles::FileStamp StateFiles::FileStamp::of(const struct stat& status) {
    return FileStamp{true,
                     status.st_dev,
                     status.st_ino,
                     status.st_size,
                     std::int64_t(status.st_mtim.tv_sec),
                     std::int64_t(status.st_mtim.tv_nsec)};
}

StateFiles::FileStamp& StateFiles::stampOf(std::string_view name) {
    return m_stamps[name == kQueueFile ? 0 : name == kReceiptsFile ? 1 : 2];
}

bool StateFiles::filesChanged(int folder) const {
    return !filesAre(folder, m_stamps);
}

bool StateFiles::filesAre(int folder, const std::array<FileStamp, 3>& stamps) const {
    for (std::size_t k = 0; k < kStateFileNames.size(); ++k) {
        const std::optional<FileStamp> now = stampNow(folder, kStateFileNames[k]);
        if (!now || *now != stamps[k])
            return false;
    }
    return true;
}

StateFiles::FilesLeft StateFiles::filesLeft() const {
    FilesLeft left;
    left.stamps = m_stamps;
    return left;
}

bool StateFiles::filesAsLeft(const FilesLeft& left) const {
    return filesAre(AT_FDCWD, left.stamps);
}

std::optional<StateFiles::FileStamp> StateFiles::stampNow(int folder, std::string_view name) const {
    const std::string where = folder == AT_FDCWD ? path(name) : std::string(name);
    struct stat status {};
    if (::fstatat(folder, where.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
        return FileStamp::of(status);
    if (errno == ENOENT)
        return FileStamp{};
    return std::nullopt;
}

template <typename Decode>
void StateFiles::loadFile(int folder, std::string_view name, std::uint64_t limit, const char* prefix,
                          Decode&& decode, QStringList& messages) {
    // Looked at before it is read: a file changed while it is read is read again at the next look.
    stampOf(name) = stampNow(folder, name).value_or(FileStamp{});
    const std::optional<QString> failure = readList(folder, name, limit, decode);
    if (!failure)
        return;
    QString line = QString::fromUtf8(prefix) + *failure;
    if (m_inMemory) {
        messages.push_back(line);
        return;
    }
    try {
        const std::string aside = setAside(folder, name);
        stampOf(name) = FileStamp{};
        line += QStringLiteral(" The file was kept as “%1”.").arg(QString::fromStdString(aside));
    } catch (const std::exception& error) {
        m_heldBack.emplace(name);
        line += QStringLiteral(" The file could not be set aside (%1) and will not be written over.")
                    .arg(errorDescription(error));
    }
    messages.push_back(line);
}

void StateFiles::readFiles(int folder, Loaded& loaded) {
    readLists(folder, loaded,
              [&](int in, std::string_view name, std::uint64_t limit, const char* prefix, auto&& decode) {
                  loadFile(in, name, limit, prefix, decode, loaded.messages);
              });
}

StateFiles::Loaded StateFiles::load() {
    Loaded loaded;
    FileDescriptor folder;
    try {
        folder = AppStorage::openPrivateFolder(m_directory, 1, false);
    } catch (const std::system_error& error) {
        // Nothing saved yet: the first save makes the folder.
        if (error.code() == std::errc::no_such_file_or_directory)
            return loaded;
        m_refused = true;
        loaded.messages.push_back(QString::fromUtf8(kStatePrefix) + errorDescription(error) + kKeptInMemory);
        return loaded;
    } catch (const std::exception& error) {
        m_refused = true;
        loaded.messages.push_back(QString::fromUtf8(kStatePrefix) + errorDescription(error) + kKeptInMemory);
        return loaded;
    }
    readFiles(folder.get(), loaded);
    settle(loaded);
    loaded.note = readNote(folder.get());
    return loaded;
}

QString StateFiles::readNote(int folder) {
    try {
        return QString::fromStdString(readStoredFile(folder, std::string(kNoteFile), kNoteLimit));
    } catch (const std::exception&) {
        // None, or none that reads: nothing to tell.
        return {};
    }
}

void StateFiles::dropNote() {
    if (m_refused || m_inMemory)
        return;
    const FileDescriptor folder = openForSave();
    if (::unlinkat(folder.get(), std::string(kNoteFile).c_str(), 0) != 0 && errno != ENOENT)
        throwSystemError(errno, EIO);
}

void StateFiles::leaveNote(const std::string& text) {
    if (m_refused || m_inMemory)
        return;
    const FileDescriptor folder = openForSave();
    writeFileAtomically(folder.get(), std::string(kNoteFile), text, kPrivateFileMode);
}

void StateFiles::settle(Loaded& loaded) {
    // As staging would have left them: a queue that names an item twice would count it twice, and of two
    // receipts of one id, restoring one would drop both.
    loaded.repeatedEntries = separateBeside(loaded.queue, loaded.besideQueue);
    loaded.repeatedReceipts = dropRepeatedReceipts(loaded.receipts);
    dropReceipted(loaded.queue, loaded.receipts);
    dropReceipted(loaded.besideQueue, loaded.receipts);
}

std::size_t StateFiles::dropRepeatedReceipts(std::vector<TrashReceipt>& receipts) {
    // Sorted by id, then place: of each run of one id, all but the first are repeats.
    std::vector<std::pair<Uuid, std::size_t>> ids;
    ids.reserve(receipts.size());
    for (std::size_t i = 0; i < receipts.size(); ++i)
        ids.emplace_back(receipts[i].id, i);
    std::sort(ids.begin(), ids.end());
    std::vector<bool> repeated(receipts.size(), false);
    std::size_t count = 0;
    for (std::size_t k = 1; k < ids.size(); ++k)
        if (ids[k].first == ids[k - 1].first) {
            repeated[ids[k].second] = true;
            ++count;
        }
    if (count == 0)
        return 0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < receipts.size(); ++i)
        if (!repeated[i]) {
            if (kept != i)
                receipts[kept] = std::move(receipts[i]);
            ++kept;
        }
    receipts.erase(receipts.begin() + static_cast<std::ptrdiff_t>(kept), receipts.end());
    return count;
}

void StateFiles::dropReceipted(std::vector<CleanupEntry>& queue, const std::vector<TrashReceipt>& receipts) {
    if (queue.empty() || receipts.empty())
        return;
    std::unordered_multimap<std::string_view, const FileIdentity*> receipted;
    receipted.reserve(receipts.size());
    for (const TrashReceipt& receipt : receipts)
        receipted.emplace(receipt.originalPath, &receipt.identity);
    std::erase_if(queue, [&](const CleanupEntry& entry) {
        const auto [first, last] = receipted.equal_range(entry.node.path);
        return std::any_of(first, last,
                           [&](const auto& found) { return *found.second == entry.node.identity; });
    });
}

void StateFiles::save(const std::vector<CleanupEntry>& queue, const std::vector<TrashReceipt>& receipts,
                      const std::vector<BackupReceipt>& backups) {
    saveEncoded(CleanupJson::encodeEntries(queue), receipts, backups);
}

void StateFiles::save(const State& state) {
    const std::string queueJson = state.queueJson ? std::string() : CleanupJson::encodeEntries(state.queue);
    const std::string& queue = state.queueJson ? *state.queueJson : queueJson;
    const std::string withBeside =
        state.besideQueue.empty() ? std::string() : withEntriesAfter(queue, state.besideQueue);
    std::string receiptsJson;
    saveTexts(
        state.besideQueue.empty() ? queue : withBeside,
        [&]() -> const std::string& {
            return state.receiptsJson ? *state.receiptsJson
                                      : (receiptsJson = CleanupJson::encodeReceipts(state.receipts));
        },
        state.backups);
}

void StateFiles::saveEncoded(const std::string& queueJson, const std::vector<TrashReceipt>& receipts,
                             const std::vector<BackupReceipt>& backups) {
    std::string receiptsJson;
    saveTexts(
        queueJson,
        [&]() -> const std::string& { return receiptsJson = CleanupJson::encodeReceipts(receipts); },
        backups);
}

void StateFiles::holdLock(HeldLock lock) {
    const std::lock_guard guard(m_lockGuard);
    m_firstLock = lock;
    m_lock = std::move(lock);
}

std::optional<StateFiles::HeldLock> StateFiles::heldLock() const {
    const std::lock_guard guard(m_lockGuard);
    return m_lock;
}

void StateFiles::checkHeld() const {
    (void)openForSave();
}

bool StateFiles::lockInPlace() const {
    const std::optional<HeldLock> lock = heldLock();
    if (!lock)
        return true;
    // By its path, not through a descriptor of the folder: a folder renamed keeps its lock inside.
    struct stat status {};
    if (::fstatat(AT_FDCWD, path(lock->name).c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return status.st_dev == lock->device && status.st_ino == lock->inode;
}

namespace {

constexpr std::string_view kMovedOrRemoved = "” was moved or removed while Ambertrove was running";

} // namespace

std::string StateFiles::shownDirectory() const {
    return readablePath(QString::fromStdString(m_directory)).toStdString();
}

StateFiles::FolderLost StateFiles::folderLost() const {
    return FolderLost("The state folder “" + shownDirectory() + std::string(kMovedOrRemoved) + ".");
}

StateFiles::FolderTaken StateFiles::folderTaken() const {
    return FolderTaken("The state folder “" + shownDirectory() + std::string(kMovedOrRemoved) +
                       ", and another Ambertrove now uses the folder in its place.");
}

std::optional<StateFiles::Retaken> StateFiles::retake() {
    if (m_refused || m_inMemory || lockInPlace())
        return std::nullopt;
    const std::optional<HeldLock> held = heldLock();
    Retaken retaken;
    FileDescriptor folder;
    try {
        folder = AppStorage::openPrivateFolder(m_directory, 1, false);
    } catch (const std::system_error& error) {
        if (error.code() != std::errc::no_such_file_or_directory)
            throw;
        folder = AppStorage::openPrivateFolder(m_directory, 1, true);
        retaken.made = true;
    }
    FileDescriptor lock = StateLock::open(folder.get(), held->name);
    struct stat status {};
    if (::fstat(lock.get(), &status) != 0)
        throwSystemError(errno, EIO);
    const auto isThis = [&](const std::optional<HeldLock>& each) {
        return each && each->device == status.st_dev && each->inode == status.st_ino;
    };
    // A folder put back holds a lock this process holds already (another open of it would not get it).
    if (isThis(m_firstLock) || isThis(held)) {
        const std::lock_guard guard(m_lockGuard);
        m_lock = isThis(m_firstLock) ? m_firstLock : held;
        return std::nullopt;
    }
    if (!StateLock::tryTake(lock.get()))
        throw folderTaken();
    // Later starts read where this process listens from the lock file at the path; whatever an earlier
    // holder wrote there names a socket nobody listens on now.
    const std::string& line = held->advertisement;
    if (::ftruncate(lock.get(), 0) != 0 ||
        (!line.empty() && ::pwrite(lock.get(), line.data(), line.size(), 0) != ssize_t(line.size())))
        qWarning("Later starts may not reach this window: its new lock file cannot be written (%s).",
                 std::strerror(errno));
    {
        const std::lock_guard guard(m_lockGuard);
        m_lock = HeldLock{held->name, status.st_dev, status.st_ino, held->advertisement};
    }
    // The lock taken before this one, if any, goes with its descriptor.
    m_takenLock = std::move(lock);
    // What the files of the old folder could not be set aside from is not in this one, nor are its files.
    m_heldBack.clear();
    m_stamps = {};
    if (!retaken.made) {
        Loaded& found = retaken.found;
        readFiles(folder.get(), found);
        settle(found);
    }
    return retaken;
}

bool StateFiles::asLeft() const {
    return lockInPlace() && !filesChanged(AT_FDCWD);
}

std::optional<StateFiles::Loaded> StateFiles::readChanged() {
    // Looked at by the folder's path first: the folder is opened only when a file changed.
    if (m_refused || m_inMemory || !filesChanged(AT_FDCWD))
        return std::nullopt;
    const FileDescriptor folder = openForSave();
    if (!filesChanged(folder.get()))
        return std::nullopt;
    Loaded found;
    readFiles(folder.get(), found);
    settle(found);
    return found;
}

std::optional<StateFiles::Loaded> StateFiles::onDisk() const {
    if (m_refused || m_inMemory)
        return std::nullopt;
    FileDescriptor folder;
    try {
        folder = heldLock() ? openForSave() : AppStorage::openPrivateFolder(m_directory, 1, false);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    Loaded lists;
    readLists(folder.get(), lists,
              [](int in, std::string_view name, std::uint64_t limit, const char*, auto&& decode) {
                  (void)readList(in, name, limit, decode);
              });
    settle(lists);
    return lists;
}

void StateFiles::removeLeftTemporaries() {
    if (m_refused || m_inMemory || !heldLock())
        return;
    const FileDescriptor folder = openForSave();
    std::vector<std::string> left = DirectoryEnumerator::list(folder.get());
    std::erase_if(left, [](std::string_view name) {
        return std::none_of(kWrittenNames.begin(), kWrittenNames.end(),
                            [&](std::string_view written) { return isAtomicTemporaryName(name, written); });
    });
    for (const std::string& name : left) {
        // Only a file: whatever else bears such a name is not a write's.
        struct stat status {};
        if (::fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(status.st_mode) && ::unlinkat(folder.get(), name.c_str(), 0) != 0 && errno != ENOENT)
            qWarning("A temporary file of an interrupted save stays in the state folder: %s (%s)",
                     name.c_str(), std::strerror(errno));
    }
}

bool StateFiles::NamedItems::contains(std::string_view path, const FileIdentity& identity) const {
    const auto [first, last] = m_named.equal_range(path);
    return std::any_of(first, last, [&](const auto& each) { return *each.second == identity; });
}

bool StateFiles::adopt(State& state, const Loaded& found, Added* counted) {
    const std::size_t receipts = state.receipts.size();
    const std::size_t backups = state.backups.size();
    const std::vector<CleanupEntry> queue = state.queue;
    const std::vector<CleanupEntry> beside = state.besideQueue;
    // The entries listed before, by path and identity, to count those added: in the copies, since the merge
    // below makes the lists of `state` anew.
    std::unordered_multimap<std::string_view, const FileIdentity*> listed;
    if (counted)
        for (const std::vector<CleanupEntry>* list : {&queue, &beside})
            for (const CleanupEntry& entry : *list)
                listed.emplace(entry.node.path, &entry.node.identity);
    state.receipts.insert(state.receipts.end(), found.receipts.begin(), found.receipts.end());
    dropRepeatedReceipts(state.receipts);
    for (const BackupReceipt& backup : found.backups)
        if (std::none_of(state.backups.begin(), state.backups.begin() + std::ptrdiff_t(backups),
                         [&](const BackupReceipt& each) { return each.id == backup.id; }))
            state.backups.push_back(backup);
    if (!found.queue.empty() || !found.besideQueue.empty()) {
        // The two queues as one, read as a load reads it: what one covers of the other is kept beside it
        // until its receipt is found, as are the entries each kept beside its own, each once.
        std::vector<CleanupEntry> all = state.queue;
        all.insert(all.end(), found.queue.begin(), found.queue.end());
        all.insert(all.end(), state.besideQueue.begin(), state.besideQueue.end());
        all.insert(all.end(), found.besideQueue.begin(), found.besideQueue.end());
        state.besideQueue.clear();
        separateBeside(all, state.besideQueue);
        state.queue = std::move(all);
        dropReceipted(state.queue, state.receipts);
        dropReceipted(state.besideQueue, state.receipts);
    }
    const bool added = state.receipts.size() != receipts || state.backups.size() != backups ||
                       state.queue != queue || state.besideQueue != beside;
    if (counted) {
        *counted = Added{state.receipts.size() - receipts, 0, state.backups.size() - backups};
        for (const std::vector<CleanupEntry>* list :
             {&std::as_const(state.queue), &std::as_const(state.besideQueue)})
            for (const CleanupEntry& entry : *list) {
                const auto [first, last] = listed.equal_range(entry.node.path);
                if (std::none_of(first, last,
                                 [&](const auto& each) { return *each.second == entry.node.identity; }))
                    ++counted->entries;
            }
    }
    if (added) {
        state.queueJson.reset();
        state.receiptsJson.reset();
    }
    return added;
}

StateFiles::Added& StateFiles::Added::operator+=(const Added& more) {
    receipts += more.receipts;
    entries += more.entries;
    backups += more.backups;
    return *this;
}

bool StateFiles::adopt(State& state, std::span<const Loaded> found, Added* added) {
    bool changed = false;
    Added all;
    for (const Loaded& each : found) {
        Added one;
        changed = adopt(state, each, added ? &one : nullptr) || changed;
        all += one;
    }
    if (added)
        *added = all;
    return changed;
}

bool StateFiles::adopt(Loaded& lists, std::span<const Loaded> found, Added* added) {
    State state{std::move(lists.queue),   std::nullopt, std::move(lists.receipts),
                std::move(lists.backups), std::nullopt, std::move(lists.besideQueue)};
    const bool changed = adopt(state, found, added);
    lists.queue = std::move(state.queue);
    lists.receipts = std::move(state.receipts);
    lists.backups = std::move(state.backups);
    lists.besideQueue = std::move(state.besideQueue);
    return changed;
}

void StateFiles::leaveOut(Loaded& found, const DealtWith& dealt, bool lookInTrash) {
    // Whether the item of `receipt` may lie in the Trash where the receipt says, as it was moved: the points
    // a restore compares. Only an item surely gone leaves: one that cannot be looked at may still be there,
    // and so may one whose Trash folder is missing (on a drive not mounted now).
    const auto inTrash = [](const TrashReceipt& receipt) {
        try {
            const FileIdentity now = FileIdentity::read(receipt.trashPath).first;
            return now.device == receipt.identity.device && now.inode == receipt.identity.inode &&
                   now.size == receipt.identity.size &&
                   now.modifiedSeconds == receipt.identity.modifiedSeconds &&
                   now.modifiedNanos == receipt.identity.modifiedNanos;
        } catch (const std::system_error& error) {
            if (error.code() != std::errc::no_such_file_or_directory)
                return true;
            struct stat folder {};
            const std::string parent = PathResolution::parentPath(receipt.trashPath);
            return ::stat(parent.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode);
        }
    };
    std::erase_if(found.receipts, [&](const TrashReceipt& receipt) {
        return dealt.receipts.contains(receipt.id) || (lookInTrash && !inTrash(receipt));
    });
    const auto dealtWith = [&](const CleanupEntry& entry) {
        const auto [first, last] = dealt.entries.equal_range(entry.node.path);
        return std::any_of(first, last, [&](const auto& each) { return each.second == entry.node.identity; });
    };
    std::erase_if(found.queue, dealtWith);
    std::erase_if(found.besideQueue, dealtWith);
}

namespace {

// Whether another process holds the lock file `name` of the open folder: this one could not take it.
bool lockHeldElsewhere(int folder, const std::string& name) {
    const FileDescriptor lock(::openat(folder, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!lock.valid())
        return false;
    try {
        // Taken, it goes again with the descriptor.
        return !StateLock::tryTake(lock.get());
    } catch (const std::system_error&) {
        return false;
    }
}

} // namespace

FileDescriptor StateFiles::openForSave() const {
    const std::optional<HeldLock> held = heldLock();
    // The queue and receipts name the user's files: the folder and its files are the owner's alone.
    if (!held)
        return AppStorage::openPrivateFolder(m_directory, 1, true);
    const auto lost = [&] {
        return folderLost();
    };
    FileDescriptor folder;
    try {
        folder = AppStorage::openPrivateFolder(m_directory, 1, false);
    } catch (const std::system_error& error) {
        if (error.code() == std::errc::no_such_file_or_directory ||
            error.code() == std::errc::not_a_directory)
            throw lost();
        throw;
    }
    struct stat status {};
    if (::fstatat(folder.get(), held->name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            throw lost();
        throwSystemError(errno, EIO);
    }
    if (status.st_dev != held->device || status.st_ino != held->inode) {
        // Another start may have made the folder again and hold it now: Retry can save there only once it
        // has quit. A lock this process holds already (the first folder put back) is for retake().
        const bool ours =
            m_firstLock && status.st_dev == m_firstLock->device && status.st_ino == m_firstLock->inode;
        if (!ours && lockHeldElsewhere(folder.get(), held->name))
            throw folderTaken();
        throw lost();
    }
    return folder;
}

void StateFiles::saveTexts(const std::string& queueJson,
                           const std::function<const std::string&()>& receiptsJson,
                           const std::vector<BackupReceipt>& backups) {
    if (m_refused || m_inMemory)
        return;
    const FileDescriptor folder = openForSave();
    std::vector<std::string> withheld;
    // Each file's failure, told in the order queue, receipts, backups.
    std::map<std::string_view, std::string> failed;
    const auto write = [&](std::string_view name, const auto& encode) {
        if (const auto held = m_heldBack.find(name); held != m_heldBack.end()) {
            try {
                setAside(folder.get(), name);
                stampOf(name) = FileStamp{};
                m_heldBack.erase(held);
            } catch (const std::system_error& error) {
                // Gone meanwhile: nothing is left to protect.
                if (error.code() != std::errc::no_such_file_or_directory) {
                    withheld.emplace_back(name);
                    return;
                }
                m_heldBack.erase(held);
            }
        }
        try {
            struct stat written {};
            writeFileAtomically(folder.get(), std::string(name), encode(), kPrivateFileMode, &written);
            stampOf(name) = FileStamp::of(written);
        } catch (const std::exception& error) {
            failed[name] = errorDescription(error).toStdString();
        }
    };
    // The receipts land before the queue that no longer lists their items: a stop between the two leaves
    // a moved item both receipted and queued (the load drops such an entry), never neither. Receipts that
    // did not land keep the queue as it was for the same reason.
    write(kReceiptsFile, receiptsJson);
    write(kBackupsFile, [&] { return BackupReceipt::encodeList(backups); });
    const bool receiptsLanded = !failed.contains(kReceiptsFile) &&
                                std::find(withheld.begin(), withheld.end(), kReceiptsFile) == withheld.end();
    if (receiptsLanded)
        write(kQueueFile, [&]() -> const std::string& { return queueJson; });
    const auto rank = [](std::string_view name) {
        return name == kQueueFile ? 0 : name == kReceiptsFile ? 1 : 2;
    };
    std::sort(withheld.begin(), withheld.end(),
              [&](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
    std::string failures;
    for (const std::string_view name : {kQueueFile, kReceiptsFile, kBackupsFile}) {
        const auto found = failed.find(name);
        if (found == failed.end())
            continue;
        if (!failures.empty())
            failures += ' ';
        failures += "“" + std::string(name) + "”: " + found->second;
    }
    std::string message;
    if (!withheld.empty()) {
        for (const std::string& name : withheld)
            message += (message.empty() ? "“" : ", “") + name + "”";
        message += " could not be read and could not be set aside, so it was not written.";
    }
    if (!failures.empty())
        message += (message.empty() ? "" : " ") + failures;
    if (!receiptsLanded)
        message += " “" + std::string(kQueueFile) + "” was left as it was until “" +
                   std::string(kReceiptsFile) + "” can be written.";
    if (!message.empty())
        throw AmbertroveError(message);
}

} // namespace ambertrove
