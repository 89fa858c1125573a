#pragma once

#include "platform/MountTable.hpp"
#include "platform/Trash.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace ambertrove {

// The Trash of the freedesktop.org Trash specification: the home trash for items on the home's file
// system, else a trash at the top folder of the item's own file system. An item is always renamed, never
// copied, so it stays on its file system; its "info/NAME.trashinfo" record is written before the move. The
// item is reached without following a link along its path (a linked folder fails with ENOTDIR). The trash
// folder is opened once, checked on that descriptor (a real folder of the user's that nobody else may
// write), and every later step is taken relative to it: a folder swapped on the way is never written to.
class FreedesktopTrash final : public Trash {
public:
    struct Locations {
        // The home trash, $XDG_DATA_HOME/Trash.
        std::string homeTrash;
        // The user whose "$topdir/.Trash-$uid" or "$topdir/.Trash/$uid" is used elsewhere.
        uid_t uid = 0;
        // The top folder of the file system that holds an existing entry (the mount point); the default
        // walks up the entry's folders while they stay on its file system.
        std::function<std::string(const std::string&)> topDirectory;
        // Whether an existing entry is on the home trash's file system; the default compares the devices
        // of the entry and of the home trash (or its nearest existing folder), whatever mount shows them.
        std::function<bool(const std::string&)> isOnHomeFileSystem;
        // Called with the item's path once every check is made, just before the item is moved: lets a test
        // change the file system at the one moment where a change must not go unnoticed.
        std::function<void(const std::string&)> beforeMove = {};
        // Flushes an open file or folder to the disk, answering 0 or an errno value; fsync by default.
        // A batch's records are flushed on several threads at once.
        // Lets a test see what is flushed and when, and make a flush fail.
        std::function<int(int fd)> sync = {};
        // The mount table (mountinfo form) read after a folder is renamed into the Trash.
        std::string mountTable = MountTable::kOwnMounts;
        // Called with the name of each record just before it is read: lets a test see which are read.
        std::function<void(const std::string&)> readingRecord = {};
        // The identity of the volume that holds an existing folder, when it is on the device given
        // (VolumeIdentity::of by default): lets a test put another volume behind the same device number.
        std::function<std::optional<std::string>(const std::string&, std::int32_t)> volumeIdentity = {};
    };

    explicit FreedesktopTrash(Locations locations);

    using Trash::moveToTrash;
    using Trash::restore;
    // The item's identity is read through its open folder before and after the rename: an item put in its
    // place meanwhile is moved back (never replacing anything) and the move fails. So is a folder that
    // holds a mount once it is in the Trash: a volume mounted inside it after its checks never goes along.
    std::optional<std::string> moveToTrash(const std::string& path, const ItemCheck& check) const override;
    // The items of a batch have their records written and flushed together, with one flush of each
    // "info" folder, before any of them is renamed; the "files" folders are flushed once after.
    [[nodiscard]] std::vector<Moved> moveAllToTrash(const std::vector<Move>& items) const override;
    void restore(const std::string& trashPath, const std::string& originalPath,
                 const ItemCheck& check) const override;
    // The items of a batch are renamed back first; then every folder they left or entered is flushed once,
    // and only then are their records removed and the items told back. An item is never in the Trash
    // without its record: a crash leaves at worst a record that names nothing any more.
    [[nodiscard]] std::vector<std::exception_ptr>
    restoreAll(const std::vector<Restore>& items) const override;

    // One record of a trash folder, with its item as it is now.
    struct Record {
        // The item's place before the move, as the record gives it (made absolute).
        std::string originalPath;
        // Where the item lies: the trash folder, "/files/", its name; the form moveToTrash tells.
        std::string trashPath;
        // The record's "DeletionDate", read as local time, in seconds since 1970.
        std::int64_t deletedAt = 0;
        // The item in "files", read without following a link.
        FileStatus status;
    };
    // The records whose original path is one of `paths` in the trash folders that could have taken an item
    // from there: the home trash, and the trash folders of the top folder of the file system that holds
    // the nearest existing folder above each path. Records without their item in "files", trash folders
    // that are missing or not the user's own, and records that do not read (readRecord) are passed over.
    // Only the records whose names a Trash could have given an item of one of those names are read (the
    // name itself, or with a number added or counted up, or cut short), so that the cost follows the
    // number of paths and not the size of the Trash beyond one listing of its names. Reads only: nothing
    // is made, moved or removed.
    [[nodiscard]] std::vector<Record> recordsOf(const std::vector<std::string>& paths) const;

    // One item looked for in the Trash.
    struct Sought {
        // The item's place before it went.
        std::string path;
        // The device of the file system that held it (FileStatus::device) and its inode, when known.
        std::optional<std::int32_t> device;
        std::uint64_t inode = 0;
        // The identity of that file system (VolumeIdentity), when known.
        std::optional<std::string> volume = std::nullopt;
    };
    // What search() found. Items are told by their places in what was sought, each once, in order.
    struct Search {
        // As recordsOf gives them.
        std::vector<Record> records;
        // The items whose file (device and inode) lies in "files" of a trash folder that serves their
        // place, under whatever name and with a record or without.
        std::vector<std::size_t> held;
        // The items whose Trash could not be read whole, so that they may lie in it unseen: the file system
        // at their place now is not the one that held them (a drive not mounted, or another volume given
        // its device number), or may not be (an item of a volume other than the home's whose volume's
        // identity was not known, or is not now), the folders above their place or a trash folder that could
        // hold them could not be opened or listed, the volume other than the home's that holds their place
        // has no trash folder of the user's to read (a volume that never had one cannot be told from
        // another one put in its place), or a record that may be theirs, or its item, could not be read.
        std::vector<std::size_t> unread;
    };
    // The records of the sought items, as recordsOf reads them, which items lie in the Trash, and which may
    // lie in a trash folder that could not be read whole. The home trash, missing, holds nothing; one that
    // cannot serve an item's place (another file system, a shared ".Trash" that no Trash may use) is not
    // theirs. Costs one listing of "info" and "files" of each trash folder, the reads of the records whose
    // names may be theirs, as recordsOf, and a read of each volume's identity.
    [[nodiscard]] Search search(const std::vector<Sought>& items) const;

    // What a record ("info/NAME.trashinfo") says.
    struct RecordFields {
        // The "Path" value with its %XX sequences decoded: absolute, or relative to the folder that holds
        // the trash folder.
        std::string path;
        // The "DeletionDate" value read as local time, in seconds since 1970.
        std::int64_t deletedAt = 0;
    };
    // The record in `text`, read as the Trash's format and the desktop entry format have it; nothing when
    // any part of it reads more than one way or not at all. The first line is "[Trash Info]"; then blank
    // lines, "#" comments, other groups and other keys are allowed, and spaces around "="; a second
    // "[Trash Info]" group, or a second "Path" or "DeletionDate" key (in any group), refuses the record, as
    // do a NUL, a CR or bytes that are not UTF-8 anywhere, a line of no such kind, an unescaped space or
    // control character or a ".." step in the path, and a date that is not "YYYY-MM-DDThh:mm:ss" of a
    // real day and time (a leap second only where one can fall).
    [[nodiscard]] static std::optional<RecordFields> readRecord(std::string_view text);

    // The trash folder (holding "files" and "info") that an item at `path` goes to; creates it when missing.
    // Throws std::system_error when there is no usable one.
    [[nodiscard]] std::string trashFolderFor(const std::string& path) const;
    // The walk up the file system's folders that the default `topDirectory` uses.
    static std::string mountTopDirectory(const std::string& path);

    // The text of a record as this program writes it: `recordedPath` percent-encoded, `deletionDate` as
    // given ("YYYY-MM-DDThh:mm:ss").
    static std::string recordText(std::string_view recordedPath, std::string_view deletionDate);
    // "Path=" value text: bytes other than unreserved characters and "/" as %XX.
    static std::string percentEncoded(std::string_view path);
    // The name in the Trash for the `attempt`-th try: "name", "name 2", "name 3", ... with the
    // extension kept at the end, shortened so that "NAME.trashinfo" fits in a file name.
    static std::string trashName(std::string_view name, int attempt);

private:
    Locations m_locations;
};

} // namespace ambertrove
