#pragma once

#include "base/AmbertroveError.hpp"
#include "cleanup/BackupReceipt.hpp"
#include "cleanup/CleanupEntry.hpp"
#include "cleanup/TrashReceipt.hpp"
#include "controller/Clock.hpp"
#include "controller/SetAside.hpp"
#include "platform/FileDescriptor.hpp"

#include <QStringList>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

namespace ambertrove {

// The cleanup queue, the Trash receipts and the backups, kept as three JSON arrays in the state folder.
//
// The state folder is used only while it is the user's own (see AppStorage::openPrivateFolder): a folder
// refused when the state is loaded is never read from or written into while this object lives, and the
// state lives in memory only. Every file is opened as a stored file (no link followed, never waiting on a
// named pipe or a device, a size limit of its kind) and read as a stream, one record at a time.
//
// A file that exists but cannot be read or decoded is moved aside under a new name before anything can
// write its name again: a receipt lost to an empty list written over it would leave an item in the Trash
// that can no longer be put back.
class StateFiles {
public:
    static constexpr std::string_view kQueueFile = "cleanup.json";
    static constexpr std::string_view kReceiptsFile = "receipts.json";
    static constexpr std::string_view kBackupsFile = "backups.json";
    // What the next start is to tell: written by a save at quit that merged a folder found in the place.
    static constexpr std::string_view kNoteFile = "note.txt";
    static constexpr std::uint64_t kNoteLimit = 64'000;
    // The largest files read. A queued file takes about 900 bytes, so the queue holds about a million
    // staged items; a receipt takes about 350 bytes, a backed-up item about 100.
    static constexpr std::uint64_t kQueueLimit = 1'000'000'000;
    static constexpr std::uint64_t kReceiptsLimit = 256'000'000;
    static constexpr std::uint64_t kBackupsLimit = 256'000'000;
    // The first words of the load line of a refused state folder.
    static constexpr const char* kStatePrefix = "Cleanup state: ";
    // What the name of a file set aside adds: this, then the time it was set aside.
    static constexpr std::string_view kUnreadableSuffix = SetAside::kSuffix;

    // The lock file this process holds in the state folder: while it is the one at the folder's path, the
    // folder is the one this process owns.
    struct HeldLock {
        std::string name;
        dev_t device = 0;
        ino_t inode = 0;
        // What the lock file says of where its holder listens for later starts: written into a lock file
        // taken in its place too (empty: nothing).
        std::string advertisement = {};
    };
    // The state folder was moved or removed under the process that holds it (another lock, or none, is at
    // its path): nothing was written, and no folder was made in its place.
    class FolderLost : public AmbertroveError {
    public:
        using AmbertroveError::AmbertroveError;
    };
    // Taking the folder back found another live process holding the folder at its path: that is another
    // start's state, and nothing was written into it.
    class FolderTaken final : public FolderLost {
    public:
        using FolderLost::FolderLost;
    };

    struct Loaded {
        std::vector<CleanupEntry> queue;
        std::vector<TrashReceipt> receipts;
        std::vector<BackupReceipt> backups;
        // One line per file that could not be loaded, in the order queue, receipts, backups.
        QStringList messages;
        // What the lists repeated, dropped as they were read: entries that name an item another entry
        // names with the same identity, and receipts of an id that an earlier one has.
        std::size_t repeatedEntries = 0;
        std::size_t repeatedReceipts = 0;
        // The entries stored beside the queue, never part of it: those listed only for a move (marked
        // `unqueued`), and those another entry covers without repeating it (one inside a queued folder, or a
        // queued path with another identity), as a move listed them before it marked them. The move may
        // have taken their items to the Trash without their receipts landing: a start looks for them there.
        std::vector<CleanupEntry> besideQueue;
        // What a save at quit left for this start to tell (load() only).
        QString note;
    };

    StateFiles(std::string directory, std::shared_ptr<const Clock> clock);

    [[nodiscard]] const std::string& directory() const { return m_directory; }
    // The time of the clock the files are kept by (a file set aside is named after it).
    [[nodiscard]] Date now() const { return m_clock->now(); }
    // The folder's path as the window shows paths ("~/.local/share/Ambertrove").
    [[nodiscard]] std::string shownDirectory() const;
    [[nodiscard]] std::string path(std::string_view name) const;

    // Reads the three files. A missing file or folder gives an empty list and no message; a file that
    // fails gives an empty list and a message, and is set aside (the message says where it went). A state
    // folder that is refused or cannot be opened gives one message, and nothing is read or written after.
    // The queue comes normalized as staging leaves it, the entries beside it apart, and the receipts one
    // per id (see Loaded).
    [[nodiscard]] Loaded load();
    // Leaves the lists read as load() does: true repeats dropped and counted, the entries kept beside the
    // queue taken out of it, and what the receipts name as moved taken off both.
    static void settle(Loaded& loaded);
    // Keeps the first receipt of each id: the list is newest first, and the first is the one that restoring
    // by id finds. Returns how many were dropped.
    static std::size_t dropRepeatedReceipts(std::vector<TrashReceipt>& receipts);
    // Takes off `queue` each entry that a receipt names by its path and the identity it was staged with:
    // its item was moved, and a save stopped between the receipts and the queue. load() does this, to the
    // entries beside the queue too.
    static void dropReceipted(std::vector<CleanupEntry>& queue, const std::vector<TrashReceipt>& receipts);
    // Whether load() refused the folder, so that saves write nothing.
    [[nodiscard]] bool refused() const { return m_refused; }
    // From now on nothing is written into the folder: another process keeps it. A file that fails to load
    // is left where it is, and saves write nothing.
    void keepInMemory() { m_inMemory = true; }
    [[nodiscard]] bool keptInMemory() const { return m_inMemory; }
    // From now on every save first checks that `lock` is still the lock file at the folder's path, and
    // never makes the folder: a folder moved away (or removed) and one made in its place by another start
    // are no longer this process's to write.
    void holdLock(HeldLock lock);
    // Throws FolderLost when a lock is held and the folder at the path is not the one it is in (nothing
    // there, or another lock); other failures to open the folder as for a save.
    void checkHeld() const;
    // Whether the lock held is still the lock file at the folder's path (always true without a lock): one
    // status read of that path, cheap enough to ask before every batch of a run. Any thread.
    [[nodiscard]] bool lockInPlace() const;
    // What a save throws once the folder is no longer the one the lock is in.
    [[nodiscard]] FolderLost folderLost() const;
    // The folder to write into: made when missing, or, with a lock held, the one the lock is in (throws
    // FolderLost, or FolderTaken when another live process holds the lock found at the path).
    [[nodiscard]] FileDescriptor openForSave() const;
    // Leaves `text` for the next start to tell, in the folder saves write into; dropNote() removes it once
    // told. Both throw as a save does.
    void leaveNote(const std::string& text);
    void dropNote();

    // What taking the state folder back found at its path.
    struct Retaken {
        // Nothing was there: the folder was made afresh, empty.
        bool made = false;
        // The folder was this process's all along, but its files were not those it left there (removed,
        // written over in place, or another copy put in their place): readChanged().
        bool filesChanged = false;
        // What a folder found there held, read as load() reads it (a file that fails is set aside and
        // told in `messages`): the state of a start that used it meanwhile, which must not be written over.
        Loaded found;
    };
    // Once the lock held is no longer at the folder's path (saves throw FolderLost): takes the folder at
    // the path for this process. When nothing is there the folder is made, private as at a first start;
    // then its lock file is taken and held from now on, so that saves write into it and lockInPlace() and
    // checkHeld() ask after it. Nothing when the lock held is in place, or when the lock file at the path
    // is one this process holds already (the folder put back): saves write there as before. Throws
    // FolderTaken when another process holds the lock at the path, and otherwise as a save does.
    [[nodiscard]] std::optional<Retaken> retake();
    // Whether the folder at the path is still the one the lock held is in, and its three files the ones
    // this process last wrote or read there (by device, inode, size and modification time). A status read
    // of the lock and of each file. On the state thread, or while it is idle.
    [[nodiscard]] bool asLeft() const;
    // Once a state file is not the one this process last wrote or read there (removed, written over in
    // place, another put in its place) while the folder is its own: reads the three files as load() does
    // (a file that fails is set aside and told in `messages`), and from then on they are the ones it read.
    // Nothing while the files are as it left them. Throws as a save does when the folder is not its own.
    [[nodiscard]] std::optional<Loaded> readChanged();
    // The lists the files at the folder's path hold now, read as the next start would, but without
    // setting anything aside (a file that fails gives an empty list); nothing when that folder is not this
    // process's (another lock or none at its path, or none to be opened).
    [[nodiscard]] std::optional<Loaded> onDisk() const;
    // Removes what writes of the state files left in the folder when they were stopped before their rename
    // (a kill, a power cut): only files named as the temporary files of the files written here are, and
    // only while a lock is held (no other process writes there then). Throws as a save does.
    void removeLeftTemporaries();

    // Items named by path and identity, as the lists name them, looked up without copying a path. What
    // is added must outlive it.
    class NamedItems {
    public:
        void add(std::string_view path, const FileIdentity& identity) { m_named.emplace(path, &identity); }
        [[nodiscard]] bool contains(std::string_view path, const FileIdentity& identity) const;

    private:
        std::unordered_multimap<std::string_view, const FileIdentity*> m_named;
    };

    // Writes the three files, each atomically, creating the folder when needed (unless a lock is held).
    // The receipts are written first, and the queue only once they have landed: a queue without the items
    // a run moved must never stand on disk without their receipts, while the queue as it was lets the next
    // start give them back from the Trash's records. The backups are written whatever the others do. A
    // file that failed to load and could not be set aside is tried again and, while it still cannot be
    // moved, is not written. Writes nothing when load() refused the folder. Throws FolderLost, as
    // checkHeld(); std::system_error when the folder cannot be made, AmbertroveError when it is refused
    // now, and otherwise one AmbertroveError that names every file not written and why.
    void save(const std::vector<CleanupEntry>& queue, const std::vector<TrashReceipt>& receipts,
              const std::vector<BackupReceipt>& backups);
    // The same with the queue already encoded (the encoding of the queue, made off the GUI thread).
    void saveEncoded(const std::string& queueJson, const std::vector<TrashReceipt>& receipts,
                     const std::vector<BackupReceipt>& backups);

    // The whole state as one value, taken on the GUI thread and written on the state thread.
    struct State {
        std::vector<CleanupEntry> queue;
        // The encoding of `queue`, when it was made already: then it is what is written.
        std::optional<std::string> queueJson;
        std::vector<TrashReceipt> receipts;
        std::vector<BackupReceipt> backups;
        // The encoding of `receipts`, likewise.
        std::optional<std::string> receiptsJson;
        // The entries stored beside the queue (Loaded::besideQueue), written after it as they are.
        std::vector<CleanupEntry> besideQueue;
    };
    void save(const State& state);
    // Adds to `state` what `found` holds that it does not: receipts and backups of ids it lacks, and the
    // queued entries, normalized with its own (an entry whose item a receipt names as moved is dropped).
    // Returns whether anything was added; the encoded texts of `state` are dropped then.
    // `added`, when given, counts what was added.
    struct Added {
        std::size_t receipts = 0;
        std::size_t entries = 0;
        std::size_t backups = 0;
        Added& operator+=(const Added& more);
        [[nodiscard]] bool any() const { return receipts + entries + backups > 0; }
    };
    static bool adopt(State& state, const Loaded& found, Added* added = nullptr);
    // The same for each of `found` in turn, `added` counting what all of them added.
    static bool adopt(State& state, std::span<const Loaded> found, Added* added = nullptr);
    // The same into the lists of `lists`.
    static bool adopt(Loaded& lists, std::span<const Loaded> found, Added* added = nullptr);

    // What the window dealt with since it was started: the receipts it let go of (their items restored)
    // and the entries it took off its lists (removed, restored, moved), by path and identity. A folder
    // found in the place never brings them back.
    struct DealtWith {
        std::set<Uuid> receipts;
        std::multimap<std::string, FileIdentity, std::less<>> entries;
    };
    // Takes out of `found` what `dealt` names and, with `lookInTrash`, the receipts whose items are not in
    // the Trash at their place with the identity they were moved with (one status read each): the items
    // were restored, or the Trash emptied, since that folder was written.
    static void leaveOut(Loaded& found, const DealtWith& dealt, bool lookInTrash);

    // The name a file failing now would be set aside under (before any clash with an existing name).
    [[nodiscard]] std::string unreadableName(std::string_view name) const;

private:
    // What a state file was when this process last wrote or read it: nothing there, or the file with this
    // device, inode, size and modification time.
    struct FileStamp {
        bool present = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        std::int64_t modifiedSeconds = 0;
        std::int64_t modifiedNanos = 0;
        bool operator==(const FileStamp&) const = default;
        [[nodiscard]] static FileStamp of(const struct stat& status);
    };

public:
    // The three files as this process last wrote or read them, taken on the state thread, to be compared
    // with the files at the folder's path from another thread while the state thread writes.
    class FilesLeft {
        friend class StateFiles;
        std::array<FileStamp, 3> stamps{};
    };
    [[nodiscard]] FilesLeft filesLeft() const;
    // From any thread: whether the files at the folder's path are still those of `left`.
    [[nodiscard]] bool filesAsLeft(const FilesLeft& left) const;

private:
    // The stamp kept for `name`, one of the three files.
    [[nodiscard]] FileStamp& stampOf(std::string_view name);
    // What is at `name` in `folder` (AT_FDCWD: the folder's path) now; nothing when it cannot be looked at.
    [[nodiscard]] std::optional<FileStamp> stampNow(int folder, std::string_view name) const;
    // Whether a state file in `folder` (likewise) is not the one this process last wrote or read there, or
    // cannot be looked at.
    [[nodiscard]] bool filesChanged(int folder) const;
    // Whether the state files in `folder` (likewise) are those of `stamps`, all looked at.
    [[nodiscard]] bool filesAre(int folder, const std::array<FileStamp, 3>& stamps) const;

    // Moves the file to a free name beside it in `folder` (SetAside::moveAside); returns that name.
    std::string setAside(int folder, std::string_view name);
    template <typename Decode>
    void loadFile(int folder, std::string_view name, std::uint64_t limit, const char* prefix, Decode&& decode,
                  QStringList& messages);

    // Reads the three files of the open folder into `loaded`.
    void readFiles(int folder, Loaded& loaded);
    [[nodiscard]] std::optional<HeldLock> heldLock() const;
    // What a save throws when another live process holds the lock found at the folder's path.
    [[nodiscard]] FolderTaken folderTaken() const;
    // The note of the last quit, read from the open folder (nothing when none is there).
    [[nodiscard]] static QString readNote(int folder);

    std::string m_directory;
    std::shared_ptr<const Clock> m_clock;
    bool m_refused = false;
    bool m_inMemory = false;
    // The lock held now, asked after from any thread (a run asks before every batch), changed by retake()
    // on the state thread: read and written under `m_lockGuard`.
    mutable std::mutex m_lockGuard;
    std::optional<HeldLock> m_lock;
    // The lock given by holdLock(), which the process holds for its life, and the one retake() took last
    // (open, so that it stays held).
    std::optional<HeldLock> m_firstLock;
    FileDescriptor m_takenLock;
    // Files that failed to load and are still in place.
    std::set<std::string, std::less<>> m_heldBack;
    // The queue's, the receipts' and the backups' files as this process last wrote or read them.
    std::array<FileStamp, 3> m_stamps{};

    // Writes the files with the queue's text and the receipts' (made when their file is written).
    void saveTexts(const std::string& queueJson, const std::function<const std::string&()>& receiptsJson,
                   const std::vector<BackupReceipt>& backups);
};

} // namespace ambertrove
