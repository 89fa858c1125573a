#include "platform/FreedesktopTrash.hpp"

#include "base/AmbertroveError.hpp"
#include "base/PathText.hpp"
#include "base/PlatformWords.hpp"
#include "base/Utf8.hpp"
#include "platform/AtomicFile.hpp"
#include "platform/FileDescriptor.hpp"
#include "platform/FileStatus.hpp"
#include "platform/MountTable.hpp"
#include "platform/OwnFolder.hpp"
#include "platform/PathResolution.hpp"
#include "platform/VolumeIdentity.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace ambertrove {

namespace {

constexpr std::size_t kMaxNameBytes = 255;
constexpr std::string_view kInfoSuffix = ".trashinfo";
constexpr std::string_view kRecordGroup = "[Trash Info]";
constexpr int kMaxAttempts = 10000;
// Items moved together share their flushes; each holds its record open until then.
constexpr std::size_t kMaxBatch = 128;
// How many records of a batch are flushed at once.
constexpr std::size_t kFlushThreads = 8;

[[noreturn]] void fail(int error) {
    throwSystemError(error, EIO);
}

void rejectNul(const std::string& path) {
    // A NUL would end the path early in a system call and name another entry.
    if (path.find('\0') != std::string::npos)
        fail(EINVAL);
}

FileStatus statusOf(const std::string& path) {
    FileStatus status;
    if (const int error = readFileStatus(AT_FDCWD, path.c_str(), status); error != 0)
        fail(error);
    return status;
}

bool sameFileSystem(const FileStatus& a, const FileStatus& b) {
    return a.device == b.device && (!a.hasMountId || !b.hasMountId || a.mountId == b.mountId);
}

bool sameEntry(const FileStatus& a, const FileStatus& b) {
    return a.device == b.device && a.inode == b.inode && (a.mode & S_IFMT) == (b.mode & S_IFMT);
}

FileStatus statusAt(int folder, const std::string& name) {
    FileStatus status;
    if (const int error = readFileStatus(folder, name.c_str(), status); error != 0)
        fail(error);
    return status;
}

void ensureFolderWithParents(const std::string& path, uid_t uid) {
    const std::string parent = PathResolution::parentPath(path);
    if (parent != path && !PathResolution::entryExists(parent)) {
        ensureFolderWithParents(parent, uid);
    }
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        fail(errno);
}

std::string localDeletionDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return std::string(text, n);
}

// The folder at `path`, opened one component at a time from "/" without following any link.
FileDescriptor openWithoutLinks(std::string_view path) {
    FileDescriptor folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        fail(errno);
    for (const std::string_view piece : PathResolution::components(path)) {
        const std::string name(piece);
        const int fd = ::openat(folder.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            fail(errno);
        folder = FileDescriptor(fd);
    }
    return folder;
}

// The folder that holds the entry at `path`, reached without following any link: a link put in place of
// a folder after the item was checked cannot send another item away.
FileDescriptor openHoldingFolder(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return openWithoutLinks(PathResolution::parentPath(path));
}

// Cuts `text` to at most `limit` bytes without splitting a UTF-8 sequence. A sequence has at most three
// continuation bytes: bytes that are not UTF-8 are cut at the limit instead of leaving nothing.
std::string_view cutUtf8(std::string_view text, std::size_t limit) {
    if (text.size() <= limit)
        return text;
    const auto continues = [&](std::size_t at) {
        return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
    };
    std::size_t end = limit;
    while (end > 0 && limit - end < 3 && continues(end))
        --end;
    return text.substr(0, continues(end) ? limit : end);
}

// A trash folder, open, with its "files" and "info" folders open relative to it.
struct OpenTrash {
    std::string path;
    // The top folder of the item's file system for a trash there; "Path=" is then relative to it.
    std::optional<std::string> topDirectory;
    FileDescriptor folder;
    FileStatus status;
    FileDescriptor files;
    FileDescriptor info;
    FileStatus filesStatus;
    FileStatus infoStatus;
};

// Whether two opened trash folders are the same folders, reached by the same path.
bool sameTrash(const OpenTrash& a, const OpenTrash& b) {
    return a.path == b.path && sameEntry(a.status, b.status) && sameEntry(a.filesStatus, b.filesStatus) &&
           sameEntry(a.infoStatus, b.infoStatus);
}

// Whether the path of `trash` still leads to the folder that is open, reached as it was first reached.
bool stillAtItsPath(const OpenTrash& trash) {
    try {
        const FileDescriptor again =
            trash.topDirectory
                ? openWithoutLinks(trash.path)
                : FileDescriptor(::open(trash.path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        return again.valid() && sameEntry(statusAt(again.get(), "."), trash.status);
    } catch (const std::system_error&) {
        return false;
    }
}

constexpr auto kNotInTrash = joinText("The item is not in the Trash that serves its original location. "
                                      "Restore it using ",
                                      PlatformWords::kFileManager, ".");
constexpr auto kNoRecord = joinText("The Trash has no matching record of this item. Restore it using ",
                                    PlatformWords::kFileManager, ".");
constexpr std::string_view kShownThroughAnotherMount =
    " is shown through another mount; move it from its own place.";

// Whether the home trash serves the entry at `item` (whose status is `itemStatus`): it serves the file
// system that holds it (or would hold it, once made).
bool onHomeFileSystem(const FreedesktopTrash::Locations& where, const std::string& item,
                      const FileStatus& itemStatus) {
    if (where.isOnHomeFileSystem)
        return where.isOnHomeFileSystem(item);
    // By device alone: an item of the home's disk shown through another mount (a bind mount) still
    // belongs to the home trash, and never gets a trash of its own inside whatever that mount shows.
    std::string existing = where.homeTrash;
    while (!PathResolution::entryExists(existing) && existing != "/")
        existing = PathResolution::parentPath(existing);
    return itemStatus.device == statusOf(existing).device;
}

// The trash folder for the entry at `item` (whose status is `itemStatus`), opened and checked; made when
// missing. With `wanted`, only the one of the trash folders serving `item` that lies at that path, as it
// is; AmbertroveError when none does.
OpenTrash openTrashFolder(const FreedesktopTrash::Locations& where, const std::string& item,
                          const FileStatus& itemStatus,
                          const std::optional<std::string>& wanted = std::nullopt) {
    const bool create = !wanted;
    const auto isWanted = [&](const std::string& path) {
        return !wanted || *wanted == path;
    };
    OpenTrash trash;
    if (onHomeFileSystem(where, item, itemStatus)) {
        if (!isWanted(where.homeTrash))
            throw AmbertroveError(std::string(kNotInTrash));
        if (create)
            ensureFolderWithParents(where.homeTrash, where.uid);
        trash.path = where.homeTrash;
        const std::string name(PathText::name(where.homeTrash));
        const FileDescriptor parent(
            ::open(PathResolution::parentPath(where.homeTrash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!parent.valid())
            fail(errno);
        trash.folder = openOwnFolder(parent.get(), name, where.uid, false);
    } else {
        const std::string top =
            where.topDirectory ? where.topDirectory(item) : FreedesktopTrash::mountTopDirectory(item);
        const std::string base = top == "/" ? std::string() : top;
        const std::string uid = std::to_string(where.uid);
        const FileDescriptor topFolder = openWithoutLinks(top);
        trash.topDirectory = top;
        // An administrator's shared "$topdir/.Trash" is used only when it is a real folder with the sticky
        // bit, which keeps other users from renaming the per-user folders inside it, owned by root or by
        // the user: its owner could rename them all the same.
        FileDescriptor shared(
            ::openat(topFolder.get(), ".Trash", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (isWanted(base + "/.Trash/" + uid) && shared.valid() && ::fstat(shared.get(), &st) == 0 &&
            S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) && (st.st_uid == 0 || st.st_uid == where.uid)) {
            try {
                trash.folder = openOwnFolder(shared.get(), uid, where.uid, create);
                trash.path = base + "/.Trash/" + uid;
            } catch (const std::system_error&) {
                trash.folder.reset();
            }
        }
        if (!trash.folder.valid()) {
            if (!isWanted(base + "/.Trash-" + uid))
                throw AmbertroveError(std::string(kNotInTrash));
            trash.folder = openOwnFolder(topFolder.get(), ".Trash-" + uid, where.uid, create);
            trash.path = base + "/.Trash-" + uid;
        }
    }
    trash.status = statusAt(trash.folder.get(), ".");
    // The item is renamed into it, never copied: it must be on the item's own file system, seen through
    // the same mount (a rename cannot cross from one mount to another).
    if (!sameFileSystem(itemStatus, trash.status)) {
        if (create && itemStatus.device == trash.status.device)
            throw AmbertroveError(std::string(PathText::name(item)) + std::string(kShownThroughAnotherMount));
        fail(EXDEV);
    }
    trash.files = openOwnFolder(trash.folder.get(), "files", where.uid, create);
    trash.info = openOwnFolder(trash.folder.get(), "info", where.uid, create);
    trash.filesStatus = statusAt(trash.files.get(), ".");
    trash.infoStatus = statusAt(trash.info.get(), ".");
    return trash;
}

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isAsciiAlphanumeric(char c) {
    return isAsciiDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A key of the desktop entry format: letters, digits and "-", perhaps followed by a locale in brackets.
bool isKeyName(std::string_view key) {
    const std::size_t open = key.find('[');
    const std::string_view name = key.substr(0, open);
    if (name.empty() ||
        !std::all_of(name.begin(), name.end(), [](char c) { return isAsciiAlphanumeric(c) || c == '-'; }))
        return false;
    if (open == std::string_view::npos)
        return true;
    std::string_view locale = key.substr(open + 1);
    if (locale.size() < 2 || locale.back() != ']')
        return false;
    locale.remove_suffix(1);
    return std::all_of(locale.begin(), locale.end(), [](char c) {
        return isAsciiAlphanumeric(c) || c == '_' || c == '.' || c == '@' || c == '-';
    });
}

// A group name of the desktop entry format: ASCII without brackets or control characters.
bool isGroupName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(),
                                        [](char c) { return c >= 0x20 && c < 0x7F && c != '[' && c != ']'; });
}

// "%XX" sequences turned back into bytes; nothing when one is malformed or gives a NUL.
std::optional<std::string> percentDecoded(std::string_view text) {
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = digit(text[i + 1]);
        const int low = digit(text[i + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}

// A "Path" value decoded; nothing when it could name more than one place. Space and control characters
// must be escaped (readers differ on trimming them), and a ".." step would lead elsewhere once a link
// stands on the way.
std::optional<std::string> recordedPath(std::string_view value) {
    if (value.empty() || std::any_of(value.begin(), value.end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte <= 0x20 || byte == 0x7F;
        }))
        return std::nullopt;
    std::optional<std::string> path = percentDecoded(value);
    if (!path || path->empty())
        return std::nullopt;
    for (const std::string_view piece : PathResolution::components(*path))
        if (piece == "..")
            return std::nullopt;
    return path;
}

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// A "DeletionDate" value, "YYYY-MM-DDThh:mm:ss" of local time, in seconds since 1970; nothing for any
// other form or for a moment no calendar holds. A leap second ends June or December in UTC: in local time
// it stands at a quarter hour's last minute, on the day before or after the month turns.
std::optional<std::int64_t> localDateSeconds(std::string_view text) {
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':')
        return std::nullopt;
    const auto number = [&](std::size_t at, std::size_t length) -> int {
        int value = 0;
        for (std::size_t i = at; i < at + length; ++i) {
            if (!isAsciiDigit(text[i]))
                return -1;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    static constexpr int kDaysIn[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 0 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 60)
        return std::nullopt;
    if (day > kDaysIn[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0))
        return std::nullopt;
    if (second == 60) {
        const bool turnOfHalfYear = (month == 6 && day == 30) || (month == 7 && day == 1) ||
                                    (month == 12 && day == 31) || (month == 1 && day == 1);
        if (!turnOfHalfYear || minute % 15 != 14)
            return std::nullopt;
    }
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    // A failed conversion leaves the fields alone; -1 is also a valid answer (the last second of 1969).
    local.tm_wday = -1;
    const std::time_t seconds = std::mktime(&local);
    if (local.tm_wday < 0)
        return std::nullopt;
    return static_cast<std::int64_t>(seconds);
}

// The text of the record `infoName` in the open "info" folder; nothing when there is no such regular file
// of a record's size. `vanished`, when given, tells whether nothing was there any more.
std::optional<std::string> recordFileText(const FreedesktopTrash::Locations& where, const OpenTrash& trash,
                                          const std::string& infoName, bool* vanished = nullptr) {
    constexpr std::size_t kMaxRecordBytes = 64 * 1024;
    if (where.readingRecord)
        where.readingRecord(infoName);
    FileDescriptor file(
        ::openat(trash.info.get(), infoName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (vanished)
        *vanished = !file.valid() && errno == ENOENT;
    struct stat st {};
    if (!file.valid() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size > static_cast<off_t>(kMaxRecordBytes))
        return std::nullopt;
    std::string record(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < record.size()) {
        const ssize_t n = ::read(file.get(), record.data() + got, record.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    record.resize(got);
    return record;
}

// A record's original path, made absolute: a relative one is taken from the folder that holds the trash
// folder (the home trash's parent, or the top folder of a top folder trash).
std::string originalPathIn(const OpenTrash& trash, const FreedesktopTrash::RecordFields& record) {
    if (record.path.starts_with('/'))
        return record.path;
    const std::string base =
        trash.topDirectory ? *trash.topDirectory : PathResolution::parentPath(trash.path);
    return (base == "/" ? std::string() : base) + "/" + record.path;
}

// The original path the record `infoName` in the open "info" folder gives; nothing when there is no such
// regular file or it does not read as a record.
std::optional<std::string> originalPathOfRecord(const FreedesktopTrash::Locations& where,
                                                const OpenTrash& trash, const std::string& infoName) {
    const std::optional<std::string> text = recordFileText(where, trash, infoName);
    if (!text)
        return std::nullopt;
    const std::optional<FreedesktopTrash::RecordFields> record = FreedesktopTrash::readRecord(*text);
    if (!record)
        return std::nullopt;
    return originalPathIn(trash, *record);
}

// A number that a Trash put into an item's name to make it unique: `name[from, to)` is what it added
// (the separator, the digits, brackets), `name[digitsFrom, digitsTo)` the digits. `countable` when it may
// instead be a number of the original's own, counted up.
struct AddedNumber {
    std::size_t from = 0;
    std::size_t to = 0;
    std::size_t digitsFrom = 0;
    std::size_t digitsTo = 0;
    bool countable = false;
};

// Calls `visit` with every place in `name` where a Trash could have added a number: digits after a space,
// dot, "_" or "-", or in brackets, that end the name or stand before one of its dots.
template <class Visit> void forEachAddedNumber(std::string_view name, Visit visit) {
    for (std::size_t end = 1; end <= name.size(); ++end) {
        if (end < name.size() && name[end] != '.')
            continue;
        const bool bracketed = name[end - 1] == ')';
        const std::size_t digitsTo = bracketed ? end - 1 : end;
        std::size_t digitsFrom = digitsTo;
        while (digitsFrom > 0 && isAsciiDigit(name[digitsFrom - 1]))
            --digitsFrom;
        if (digitsFrom == digitsTo || digitsFrom == 0)
            continue;
        const char before = name[digitsFrom - 1];
        if (bracketed && before == '(') {
            const std::size_t open = digitsFrom - 1;
            visit(AddedNumber{open > 0 && name[open - 1] == ' ' ? open - 1 : open, end, digitsFrom, digitsTo,
                              true});
        } else if (!bracketed && (before == ' ' || before == '.' || before == '_' || before == '-')) {
            visit(AddedNumber{digitsFrom - 1, end, digitsFrom, digitsTo, before == ' '});
        }
    }
}

// `name` with the digits of `number` replaced by "/", which no name holds.
std::string withNumberMasked(std::string_view name, const AddedNumber& number) {
    std::string masked(name.substr(0, number.digitsFrom));
    masked += '/';
    masked += name.substr(number.digitsTo);
    return masked;
}

// Tells from a record's name alone whether it can belong to an item of one of the wanted names, so that a
// Trash of any size costs one listing of its names and a read of those records only. A Trash names an item
// after the original, with a number added when that name is taken: "a 2.txt" (this one's own), "a.2.txt"
// or "a.2" (at the first dot), "a (2).txt" or "a 2.txt" (where a number the original holds is counted up
// instead), "a.txt_2", "a.txt-0002"; a name too long for a record is cut short.
class RecordNameFilter {
public:
    void add(std::string_view name) {
        const auto [at, added] = m_names.emplace(name);
        if (!added)
            return;
        const std::string_view kept = *at;
        forEachAddedNumber(kept, [&](const AddedNumber& number) {
            if (number.countable)
                m_counted.emplace(withNumberMasked(kept, number), kept);
        });
        if (kept.size() > kLongName)
            m_longStarts.emplace(kept.substr(0, kKeptStart), kept);
    }

    // Whether the item called `trashName` in a trash folder can be one of the wanted ones.
    [[nodiscard]] bool mayBelong(std::string_view trashName) const {
        if (m_names.contains(std::string(trashName)))
            return true;
        bool found = false;
        forEachAddedNumber(trashName, [&](const AddedNumber& number) {
            if (found)
                return;
            std::string without(trashName.substr(0, number.from));
            without += trashName.substr(number.to);
            found = m_names.contains(without) ||
                    (number.countable && m_counted.contains(withNumberMasked(trashName, number)));
        });
        return found || (!m_longStarts.empty() && trashName.size() >= kKeptStart &&
                         m_longStarts.contains(std::string(trashName.substr(0, kKeptStart))));
    }

    // The wanted names that the item called `trashName` can be, as mayBelong tells; each once.
    [[nodiscard]] std::vector<std::string_view> owners(std::string_view trashName) const {
        std::vector<std::string_view> found;
        const auto named = [&](const std::string& name) {
            if (const auto at = m_names.find(name); at != m_names.end())
                found.push_back(*at);
        };
        const auto all = [&](const auto& map, const std::string& key) {
            const auto [from, to] = map.equal_range(key);
            for (auto it = from; it != to; ++it)
                found.push_back(it->second);
        };
        named(std::string(trashName));
        forEachAddedNumber(trashName, [&](const AddedNumber& number) {
            std::string without(trashName.substr(0, number.from));
            without += trashName.substr(number.to);
            named(without);
            if (number.countable)
                all(m_counted, withNumberMasked(trashName, number));
        });
        if (trashName.size() >= kKeptStart)
            all(m_longStarts, std::string(trashName.substr(0, kKeptStart)));
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        return found;
    }

private:
    // A name this long may have been cut to make room for a number and ".trashinfo" within a file name's
    // 255 bytes; every Trash keeps at least its first bytes.
    static constexpr std::size_t kLongName = 200;
    static constexpr std::size_t kKeptStart = 64;

    // Nodes keep their place: the maps below point into them.
    std::unordered_set<std::string> m_names;
    // The wanted names with each number that a Trash may count up masked, and the names they mask.
    std::unordered_multimap<std::string, std::string_view> m_counted;
    // The first bytes of the long wanted names, and the names.
    std::unordered_multimap<std::string, std::string_view> m_longStarts;
};

// One item of a batch on its way to the Trash.
struct Pending {
    std::size_t index = 0;
    std::string itemName;
    FileStatus itemStatus;
    std::size_t trash = 0;
    std::string record;
    int attempt = 0;
    std::string trashed;
    std::string infoName;
    // The record written for it, open until it is flushed.
    FileDescriptor recordFile;
    // The folder it was renamed out of, for as long as it may have to go back.
    FileDescriptor holder;
    bool hasRecord = false;
    bool failed = false;
    bool moved = false;
};

int syncNow(const FreedesktopTrash::Locations& where, int fd) {
    if (where.sync)
        return where.sync(fd);
    return ::fsync(fd) == 0 ? 0 : errno;
}

// Removes the record written for `item`, if there is one: the item did not go.
void dropRecord(Pending& item, const OpenTrash& trash) {
    item.recordFile.reset();
    if (item.hasRecord)
        ::unlinkat(trash.info.get(), item.infoName.c_str(), 0);
    item.hasRecord = false;
}

// Claims the first free name from the `from`-th try on, by creating its record (never replacing one) and
// writing it; a name already taken in "files" (an item without a record) is passed over too. The record
// starts on its way to the disk at once; it is flushed later, with the batch.
void claimName(Pending& item, const OpenTrash& trash, int from) {
    for (int attempt = from; attempt <= kMaxAttempts; ++attempt) {
        const std::string trashed = FreedesktopTrash::trashName(item.itemName, attempt);
        const std::string infoName = trashed + std::string(kInfoSuffix);
        struct stat taken {};
        if (::fstatat(trash.files.get(), trashed.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        if (errno != ENOENT)
            fail(errno);
        FileDescriptor record(::openat(trash.info.get(), infoName.c_str(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!record.valid()) {
            if (errno == EEXIST)
                continue;
            fail(errno);
        }
        item.attempt = attempt;
        item.trashed = trashed;
        item.infoName = infoName;
        item.hasRecord = true;
        try {
            writeAll(record.get(), item.record);
        } catch (...) {
            dropRecord(item, trash);
            throw;
        }
        ::sync_file_range(record.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
        item.recordFile = std::move(record);
        return;
    }
    fail(EEXIST);
}

// Makes the content of `item`'s record durable; the "info" folder that names it is flushed after.
void flushRecord(const FreedesktopTrash::Locations& where, Pending& item) {
    if (const int error = syncNow(where, item.recordFile.get()); error != 0)
        fail(error);
    item.recordFile.close();
}

// Flushes the records of a batch, several at a time: flushes that wait together share the file system's
// commit and the disk's cache flush, where one after another each waits for its own. Answers each
// record's failure, or nothing.
std::vector<std::exception_ptr> flushRecords(const FreedesktopTrash::Locations& where,
                                             std::vector<Pending>& items) {
    std::vector<std::exception_ptr> failures(items.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t k = next++; k < items.size(); k = next++) {
            try {
                flushRecord(where, items[k]);
            } catch (...) {
                failures[k] = std::current_exception();
            }
        }
    };
    std::vector<std::jthread> helpers;
    for (std::size_t k = 1; k < std::min(items.size(), kFlushThreads); ++k) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            // Without another thread, the ones there are do the work.
            break;
        }
    }
    work();
    helpers.clear();
    return failures;
}

// Opens the item's folder and the trash folder for it, checks the item, and writes its record (not yet
// flushed). The trash folder is shared with the items before it that go to the same one.
Pending prepareItem(const FreedesktopTrash::Locations& where, const Trash::Move& move, std::size_t index,
                    std::vector<OpenTrash>& trashes) {
    const std::string& path = move.path;
    rejectNul(path);
    const std::string_view name = PathText::name(path);
    if (!path.starts_with('/') || name == "/" || name == "." || name == "..")
        fail(EINVAL);
    Pending item;
    item.index = index;
    item.itemName = std::string(name);
    const FileDescriptor holder = openHoldingFolder(path);
    item.itemStatus = statusAt(holder.get(), item.itemName);
    OpenTrash trash = openTrashFolder(where, path, item.itemStatus);
    if (move.check)
        if (std::optional<std::string> objection = move.check(item.itemStatus))
            throw AmbertroveError(*objection);
    const auto known =
        std::find_if(trashes.begin(), trashes.end(), [&](const OpenTrash& t) { return sameTrash(t, trash); });
    item.trash = static_cast<std::size_t>(known - trashes.begin());
    if (known == trashes.end())
        trashes.push_back(std::move(trash));
    const OpenTrash& into = trashes[item.trash];

    std::string recordedPath = path;
    if (into.topDirectory && PathResolution::isInside(path, *into.topDirectory))
        recordedPath = path.substr(*into.topDirectory == "/" ? 1 : into.topDirectory->size() + 1);
    item.record = FreedesktopTrash::recordText(recordedPath, localDeletionDate());
    claimName(item, into, 1);
    return item;
}

// Renames the item into the Trash, its record being durable already. It is checked once more through its
// folder, opened again, at the last moment; what was renamed must be what was checked, and the path told
// must lead to it. Otherwise it goes back, never replacing what may have taken its place.
std::string moveItem(const FreedesktopTrash::Locations& where, const Trash::Move& move, Pending& item,
                     const OpenTrash& trash) {
    item.holder = openHoldingFolder(move.path);
    const FileDescriptor& holder = item.holder;
    for (;;) {
        const FileStatus current = statusAt(holder.get(), item.itemName);
        if (move.check)
            if (std::optional<std::string> objection = move.check(current))
                throw AmbertroveError(*objection);
        if (!sameEntry(current, item.itemStatus))
            throw AmbertroveError(item.itemName +
                                  " was replaced while it was being moved to Trash. It was left in place; "
                                  "rescan before cleanup.");
        if (where.beforeMove)
            where.beforeMove(move.path);
        if (::renameat2(holder.get(), item.itemName.c_str(), trash.files.get(), item.trashed.c_str(),
                        RENAME_NOREPLACE) == 0)
            break;
        const int error = errno;
        if (error != EEXIST)
            fail(error);
        // The name was taken in "files" since it was claimed: the next free one, flushed on its own.
        dropRecord(item, trash);
        claimName(item, trash, item.attempt + 1);
        flushRecord(where, item);
        if (const int folderError = syncNow(where, trash.info.get()); folderError != 0)
            fail(folderError);
    }
    // From here the record belongs to whatever was renamed.
    item.hasRecord = false;

    FileStatus moved;
    const bool sameItem = readFileStatus(trash.files.get(), item.trashed.c_str(), moved) == 0 &&
                          sameEntry(moved, item.itemStatus);
    const bool trashInPlace = stillAtItsPath(trash);
    if (sameItem && trashInPlace)
        return trash.path + "/files/" + item.trashed;
    const bool back = ::renameat2(trash.files.get(), item.trashed.c_str(), holder.get(),
                                  item.itemName.c_str(), RENAME_NOREPLACE) == 0;
    if (back)
        ::unlinkat(trash.info.get(), item.infoName.c_str(), 0);
    const std::string& itemName = item.itemName;
    if (!sameItem)
        throw AmbertroveError(
            back ? itemName + " was replaced while it was being moved to Trash. It was put back; "
                              "rescan before cleanup."
                 : itemName + " was replaced while it was being moved to Trash and could not be "
                              "put back. The replacement is in the Trash.");
    throw AmbertroveError(back ? "The Trash folder was moved while " + itemName +
                                     " was being moved into it. The item was put back."
                               : "The Trash folder was moved while " + itemName +
                                     " was being moved into it. The item is in that folder.");
}

// The path of the entry `name` in the open folder `folder` as the kernel tells it, which is the form of
// the mount table's paths whatever links lead to the folder; `fallback` when it cannot tell.
std::string kernelPathOf(int folder, const std::string& name, std::string fallback) {
    const FileDescriptor entry(::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!entry.valid())
        return fallback;
    std::string link(PATH_MAX, '\0');
    const std::string fd = "/proc/self/fd/" + std::to_string(entry.get());
    const ssize_t n = ::readlink(fd.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= link.size() || link[0] != '/')
        return fallback;
    link.resize(static_cast<std::size_t>(n));
    return link;
}

// Sends back every folder of the batch that holds a mount now that it is in the Trash: a volume mounted
// inside one after its last check would otherwise lie in the Trash, and emptying the Trash would wipe a
// volume nobody scanned or reviewed. The mount table is read once, after all the renames. A table that
// cannot be read sends every folder back: nothing vouches for what it holds.
void sendBackHeldVolumes(const FreedesktopTrash::Locations& where, std::vector<Pending>& pending,
                         const std::vector<OpenTrash>& trashes, std::vector<Trash::Moved>& results) {
    std::optional<std::vector<MountTable::Mount>> mounts;
    bool read = false;
    for (Pending& item : pending) {
        if (!item.moved || !S_ISDIR(item.itemStatus.mode))
            continue;
        if (!read) {
            mounts = MountTable::mounts(where.mountTable);
            read = true;
        }
        const OpenTrash& trash = trashes[item.trash];
        const std::string place =
            kernelPathOf(trash.files.get(), item.trashed, trash.path + "/files/" + item.trashed);
        const bool holdsMount =
            !mounts || std::any_of(mounts->begin(), mounts->end(), [&](const MountTable::Mount& m) {
                return PathResolution::isSameOrInside(m.target, place);
            });
        if (!holdsMount)
            continue;
        const bool back = ::renameat2(trash.files.get(), item.trashed.c_str(), item.holder.get(),
                                      item.itemName.c_str(), RENAME_NOREPLACE) == 0;
        if (back)
            ::unlinkat(trash.info.get(), item.infoName.c_str(), 0);
        item.moved = false;
        results[item.index].trashPath.reset();
        std::string why;
        if (!mounts)
            why = back ? item.itemName + " was put back: the mount table could not be read to check that no "
                                         "volume is mounted inside it."
                       : item.itemName +
                             " is in the Trash, but the mount table could not be read to check that "
                             "no volume is mounted inside it.";
        else
            why = back ? std::string(MountTable::kNestedVolume)
                       : item.itemName + " holds a mounted volume and could not be put back. It is in the "
                                         "Trash: unmount the volume before emptying the Trash.";
        results[item.index].failure = std::make_exception_ptr(AmbertroveError(why));
    }
}

// Moves items[from, to) in three steps that share their flushes: every record is written and flushed
// with the "info" folders that name them; only then is any item renamed into "files"; then the "files"
// folders are flushed and the moves are told. A crash at any moment leaves no item in the Trash without
// its record: at worst records of items that never moved, which name nothing in "files".
void moveBatch(const FreedesktopTrash::Locations& where, const std::vector<Trash::Move>& items,
               std::size_t from, std::size_t to, std::vector<Trash::Moved>& results) {
    std::vector<OpenTrash> trashes;
    std::vector<Pending> pending;
    pending.reserve(to - from);
    const auto failItem = [&](Pending& item, std::exception_ptr failure) {
        item.failed = true;
        results[item.index].failure = std::move(failure);
        dropRecord(item, trashes[item.trash]);
    };

    for (std::size_t i = from; i < to; ++i) {
        try {
            pending.push_back(prepareItem(where, items[i], i, trashes));
        } catch (...) {
            results[i].failure = std::current_exception();
        }
    }

    std::vector<std::exception_ptr> flushFailures = flushRecords(where, pending);
    for (std::size_t k = 0; k < pending.size(); ++k)
        if (flushFailures[k])
            failItem(pending[k], std::move(flushFailures[k]));
    for (std::size_t t = 0; t < trashes.size(); ++t) {
        const int error = syncNow(where, trashes[t].info.get());
        if (error == 0)
            continue;
        for (Pending& item : pending)
            if (item.trash == t && !item.failed)
                failItem(item, std::make_exception_ptr(std::system_error(error, std::generic_category())));
    }

    std::vector<bool> received(trashes.size(), false);
    for (Pending& item : pending) {
        if (item.failed)
            continue;
        try {
            results[item.index].trashPath = moveItem(where, items[item.index], item, trashes[item.trash]);
            item.moved = true;
            // Only a folder can hold a mount, and may have to go back for it.
            if (!S_ISDIR(item.itemStatus.mode))
                item.holder.reset();
            received[item.trash] = true;
        } catch (...) {
            failItem(item, std::current_exception());
        }
    }
    sendBackHeldVolumes(where, pending, trashes, results);

    // The renames were already safe to lose (each item would simply still be in its place, beside a
    // record that names it); this only keeps them. A failure here changes nothing of what was done.
    for (std::size_t t = 0; t < trashes.size(); ++t)
        if (received[t])
            (void)syncNow(where, trashes[t].files.get());
}

// A folder that items of a batch go back into, opened once without following any link.
struct Destination {
    std::string path;
    FileDescriptor folder;
    FileStatus status;
    bool received = false;
};

// The trash folder opened for the items going back into one destination from one trash folder.
struct TrashFor {
    std::size_t destination = 0;
    std::string wanted;
    std::size_t trash = 0;
};

// One item of a batch that is back in its place, its record still in the Trash.
struct Returned {
    std::size_t index = 0;
    std::size_t destination = 0;
    std::size_t trash = 0;
    std::string infoName;
};

// Checks the item of `restore` and renames it back into its original folder. The item must lie in "files"
// of a trash folder that serves the original place, and that trash's own record of it must name that
// place: a path given from outside is never trusted on its own. Folders already opened for the batch are
// used again.
Returned returnItem(const FreedesktopTrash::Locations& where, const Trash::Restore& restore,
                    std::size_t index, std::vector<Destination>& destinations, std::vector<TrashFor>& opened,
                    std::vector<OpenTrash>& trashes) {
    const std::string& trashPath = restore.trashPath;
    const std::string& originalPath = restore.originalPath;
    rejectNul(trashPath);
    rejectNul(originalPath);
    // Never replaces: an entry that appeared at the original place meanwhile makes this fail. Nor does it
    // go through a link put in place of one of the original's folders.
    const std::string_view name = PathText::name(originalPath);
    if (!originalPath.starts_with('/') || name == "/" || name == "." || name == "..")
        fail(EINVAL);
    const std::string originalName(name);
    std::string_view trimmed = originalPath;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.remove_suffix(1);
    const std::string holderPath = PathResolution::parentPath(trimmed);
    auto known = std::find_if(destinations.begin(), destinations.end(),
                              [&](const Destination& d) { return d.path == holderPath; });
    if (known == destinations.end()) {
        Destination opening;
        opening.path = holderPath;
        opening.folder = openWithoutLinks(holderPath);
        opening.status = statusAt(opening.folder.get(), ".");
        destinations.push_back(std::move(opening));
        known = destinations.end() - 1;
    }
    const std::size_t destination = static_cast<std::size_t>(known - destinations.begin());
    const int holder = destinations[destination].folder.get();

    const std::string trashedName(PathText::name(trashPath));
    const std::string filesFolder = PathResolution::parentPath(trashPath);
    if (!trashPath.starts_with('/') || trashedName.empty() || trashedName == "." || trashedName == ".." ||
        trashPath != filesFolder + "/" + trashedName || PathText::name(filesFolder) != "files")
        throw AmbertroveError(std::string(kNotInTrash));
    const std::string wanted = PathResolution::parentPath(filesFolder);
    auto found = std::find_if(opened.begin(), opened.end(), [&](const TrashFor& t) {
        return t.destination == destination && t.wanted == wanted;
    });
    if (found == opened.end()) {
        OpenTrash trash = openTrashFolder(where, PathResolution::parentPath(originalPath),
                                          destinations[destination].status, wanted);
        const auto same = std::find_if(trashes.begin(), trashes.end(),
                                       [&](const OpenTrash& t) { return sameTrash(t, trash); });
        const std::size_t at = static_cast<std::size_t>(same - trashes.begin());
        if (same == trashes.end())
            trashes.push_back(std::move(trash));
        opened.push_back(TrashFor{destination, wanted, at});
        found = opened.end() - 1;
    }
    const OpenTrash& trash = trashes[found->trash];
    const std::string infoName = trashedName + std::string(kInfoSuffix);
    if (originalPathOfRecord(where, trash, infoName) != originalPath)
        throw AmbertroveError(std::string(kNoRecord));

    const FileStatus itemStatus = statusAt(trash.files.get(), trashedName);
    if (restore.check)
        if (std::optional<std::string> objection = restore.check(itemStatus))
            throw AmbertroveError(*objection);
    if (::renameat2(trash.files.get(), trashedName.c_str(), holder, originalName.c_str(), RENAME_NOREPLACE) !=
        0)
        fail(errno);
    FileStatus moved;
    if (readFileStatus(holder, originalName.c_str(), moved) != 0 || !sameEntry(moved, itemStatus)) {
        // Something else was in the Trash under that name by the time it moved: it goes back.
        if (::renameat2(holder, originalName.c_str(), trash.files.get(), trashedName.c_str(),
                        RENAME_NOREPLACE) == 0)
            throw AmbertroveError("The item in Trash changed while it was being restored. It was left in the "
                                  "Trash.");
        throw AmbertroveError("The item in Trash changed while it was being restored and could not be put "
                              "back in the Trash.");
    }
    destinations[destination].received = true;
    return Returned{index, destination, found->trash, infoName};
}

// Puts items[from, to) back in three steps that share their flushes: every item is checked and renamed
// back; then each folder that received an item and each "files" folder that lost one is flushed once; only
// then are the records of the items back removed and the items told back. A record goes only once its
// item's return is on the disk, so that a crash never leaves an item in the Trash without its record.
void restoreBatch(const FreedesktopTrash::Locations& where, const std::vector<Trash::Restore>& items,
                  std::size_t from, std::size_t to, std::vector<std::exception_ptr>& failures) {
    std::vector<Destination> destinations;
    std::vector<TrashFor> opened;
    std::vector<OpenTrash> trashes;
    std::vector<Returned> returned;
    returned.reserve(to - from);
    for (std::size_t i = from; i < to; ++i) {
        try {
            returned.push_back(returnItem(where, items[i], i, destinations, opened, trashes));
        } catch (...) {
            failures[i] = std::current_exception();
        }
    }

    // The folder an item left: a rename is one change to both folders, which most file systems keep
    // together, so this one alone already keeps it.
    std::vector<int> trashErrors(trashes.size(), 0);
    std::vector<bool> emptied(trashes.size(), false);
    for (const Returned& item : returned)
        emptied[item.trash] = true;
    for (std::size_t t = 0; t < trashes.size(); ++t)
        if (emptied[t])
            trashErrors[t] = syncNow(where, trashes[t].files.get());
    // The folder it entered, when it can be opened for reading at all (a folder the user may only enter
    // and write to is kept by the flush above).
    std::vector<int> destinationErrors(destinations.size(), 0);
    for (std::size_t d = 0; d < destinations.size(); ++d) {
        if (!destinations[d].received)
            continue;
        const FileDescriptor readable(
            ::openat(destinations[d].folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (readable.valid())
            destinationErrors[d] = syncNow(where, readable.get());
        else if (errno != EACCES)
            destinationErrors[d] = errno;
    }

    for (const Returned& item : returned) {
        const int error =
            trashErrors[item.trash] != 0 ? trashErrors[item.trash] : destinationErrors[item.destination];
        if (error != 0) {
            // Back in its place, but not surely so on the disk: the record stays, and the return is not told.
            failures[item.index] = std::make_exception_ptr(std::system_error(error, std::generic_category()));
            continue;
        }
        // A record that cannot be removed only leaves a stale line in a file manager's Trash view, so the
        // restore still counts.
        ::unlinkat(trashes[item.trash].info.get(), item.infoName.c_str(), 0);
    }
}

// The items sought at each place: `first` holds a place's first item, `next` each item's next one of the
// same place (kNoItem ends them).
constexpr std::size_t kNoItem = std::size_t(-1);
struct SoughtPlaces {
    const std::unordered_map<std::string_view, std::size_t>& first;
    const std::vector<std::size_t>& next;

    template <class Visit> void forEachAt(std::string_view place, Visit visit) const {
        const auto at = first.find(place);
        for (std::size_t i = at == first.end() ? kNoItem : at->second; i != kNoItem; i = next[i])
            visit(i);
    }
};

// Marks in `held` the sought items whose files lie in "files" of `trash`: by the inode numbers the listing
// gives, and by the status of each name that may be theirs (a file system whose listing numbers its files
// otherwise). A listing that fails marks them in `unread`.
void lookThroughFiles(const OpenTrash& trash, const RecordNameFilter& names,
                      const std::unordered_set<std::string_view>& places, const SoughtPlaces& sought,
                      const std::vector<FreedesktopTrash::Sought>& items, std::vector<bool>& held,
                      std::vector<bool>& unread) {
    // Only a file of the trash folder's own file system can have been renamed into it.
    const auto mayLie = [&](std::size_t i) {
        return items[i].device && *items[i].device == trash.filesStatus.device;
    };
    bool any = false;
    for (const std::string_view place : places)
        sought.forEachAt(place, [&](std::size_t i) { any = any || mayLie(i); });
    if (!any)
        return;
    const auto unreadAll = [&] {
        for (const std::string_view place : places)
            sought.forEachAt(place, [&](std::size_t i) { unread[i] = true; });
    };
    // The inode numbers in "files", first: an empty folder needs nothing more.
    std::vector<std::uint64_t> inodes;
    const int listed = ::openat(trash.files.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* folder = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!folder) {
        if (listed >= 0)
            ::close(listed);
        unreadAll();
        return;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (!entry) {
            if (errno != 0) {
                ::closedir(folder);
                unreadAll();
                return;
            }
            break;
        }
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        inodes.push_back(entry->d_ino);
        FileStatus status;
        if (names.mayBelong(name) && readFileStatus(trash.files.get(), entry->d_name, status) == 0 &&
            status.device == trash.filesStatus.device && status.inode != entry->d_ino)
            inodes.push_back(status.inode);
    }
    ::closedir(folder);
    if (inodes.empty())
        return;
    std::sort(inodes.begin(), inodes.end());
    for (const std::string_view place : places)
        sought.forEachAt(place, [&](std::size_t i) {
            if (mayLie(i) && std::binary_search(inodes.begin(), inodes.end(), items[i].inode))
                held[i] = true;
        });
}

} // namespace

FreedesktopTrash::FreedesktopTrash(Locations locations)
    : m_locations(std::move(locations)) {}

std::string FreedesktopTrash::mountTopDirectory(const std::string& path) {
    const FileStatus itemStatus = statusOf(path);
    std::string folder = path;
    while (folder != "/") {
        const std::string parent = PathResolution::parentPath(folder);
        FileStatus parentStatus;
        if (readFileStatus(AT_FDCWD, parent.c_str(), parentStatus) != 0 ||
            !sameFileSystem(itemStatus, parentStatus))
            return folder;
        folder = parent;
    }
    return folder;
}

std::string FreedesktopTrash::trashFolderFor(const std::string& path) const {
    rejectNul(path);
    return openTrashFolder(m_locations, path, statusOf(path)).path;
}

std::optional<FreedesktopTrash::RecordFields> FreedesktopTrash::readRecord(std::string_view text) {
    // UTF-8 in whole lines: a NUL ends the text early for some readers, and a CR is kept by some and dropped
    // by others.
    if (text.find('\0') != std::string_view::npos || text.find('\r') != std::string_view::npos ||
        !isValidUtf8(text))
        return std::nullopt;
    std::optional<std::string_view> path;
    std::optional<std::string_view> date;
    bool first = true;
    bool inRecordGroup = true;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (first) {
            if (line != kRecordGroup)
                return std::nullopt;
            first = false;
            continue;
        }
        if (line.find_first_not_of(" \t") == std::string_view::npos || line.starts_with('#'))
            continue;
        if (line.starts_with('[')) {
            // Groups are unique: a second record group could be read in place of the first.
            if (!line.ends_with(']') || !isGroupName(line.substr(1, line.size() - 2)) || line == kRecordGroup)
                return std::nullopt;
            inRecordGroup = false;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            return std::nullopt;
        std::string_view key = line.substr(0, equals);
        while (!key.empty() && key.back() == ' ')
            key.remove_suffix(1);
        std::string_view value = line.substr(equals + 1);
        while (!value.empty() && value.front() == ' ')
            value.remove_prefix(1);
        if (!isKeyName(key))
            return std::nullopt;
        std::optional<std::string_view>* slot = key == "Path"           ? &path
                                                : key == "DeletionDate" ? &date
                                                                        : nullptr;
        if (!slot)
            continue;
        // Keys are unique, and a reader that goes by lines alone takes one from another group as well: a
        // second one could be read in place of this one.
        if (!inRecordGroup || *slot)
            return std::nullopt;
        *slot = value;
    }
    if (!path || !date)
        return std::nullopt;
    std::optional<std::string> decoded = recordedPath(*path);
    const std::optional<std::int64_t> seconds = localDateSeconds(*date);
    if (!decoded || !seconds)
        return std::nullopt;
    return RecordFields{std::move(*decoded), *seconds};
}

std::string FreedesktopTrash::recordText(std::string_view recordedPath, std::string_view deletionDate) {
    std::string text(kRecordGroup);
    text += "\nPath=";
    text += percentEncoded(recordedPath);
    text += "\nDeletionDate=";
    text += deletionDate;
    text += "\n";
    return text;
}

std::string FreedesktopTrash::percentEncoded(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                           byte == '~' || byte == '/';
        if (plain) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0xF]);
        }
    }
    return out;
}

std::string FreedesktopTrash::trashName(std::string_view name, int attempt) {
    const std::string suffix = attempt > 1 ? " " + std::to_string(attempt) : std::string();
    const std::size_t budget = kMaxNameBytes - kInfoSuffix.size();
    std::string_view stem = name;
    std::string_view extension;
    if (const std::string_view ext = PathText::pathExtension(name);
        !ext.empty() && ext.size() + 1 < budget / 2) {
        stem = name.substr(0, name.size() - ext.size() - 1);
        extension = name.substr(name.size() - ext.size() - 1);
    }
    std::string out(cutUtf8(stem, budget - suffix.size() - extension.size()));
    out += suffix;
    out += extension;
    return out;
}

std::optional<std::string> FreedesktopTrash::moveToTrash(const std::string& path,
                                                         const ItemCheck& check) const {
    const std::vector<Moved> results = moveAllToTrash({Move{path, check}});
    if (results.front().failure)
        std::rethrow_exception(results.front().failure);
    return results.front().trashPath;
}

std::vector<Trash::Moved> FreedesktopTrash::moveAllToTrash(const std::vector<Move>& items) const {
    std::vector<Moved> results(items.size());
    for (std::size_t from = 0; from < items.size(); from += kMaxBatch)
        moveBatch(m_locations, items, from, std::min(items.size(), from + kMaxBatch), results);
    return results;
}

void FreedesktopTrash::restore(const std::string& trashPath, const std::string& originalPath,
                               const ItemCheck& check) const {
    const std::vector<std::exception_ptr> failures = restoreAll({Restore{trashPath, originalPath, check}});
    if (failures.front())
        std::rethrow_exception(failures.front());
}

std::vector<std::exception_ptr> FreedesktopTrash::restoreAll(const std::vector<Restore>& items) const {
    std::vector<std::exception_ptr> failures(items.size());
    for (std::size_t from = 0; from < items.size(); from += kMaxBatch)
        restoreBatch(m_locations, items, from, std::min(items.size(), from + kMaxBatch), failures);
    return failures;
}

std::vector<FreedesktopTrash::Record>
FreedesktopTrash::recordsOf(const std::vector<std::string>& paths) const {
    std::vector<Sought> items;
    items.reserve(paths.size());
    for (const std::string& path : paths)
        items.push_back(Sought{path, std::nullopt, 0});
    return search(items).records;
}

FreedesktopTrash::Search FreedesktopTrash::search(const std::vector<Sought>& items) const {
    // Each trash folder is opened once and its records read once, whatever number of items it serves.
    struct Source {
        OpenTrash trash;
        // The places sought there, each once.
        std::unordered_set<std::string_view> places;
    };
    // What the folder of a place tells of the trash folders that serve it.
    struct Place {
        std::vector<std::size_t> serving;
        // The device of the nearest folder there is above the place; nothing when none could be examined.
        std::optional<std::int32_t> device;
        // The identity of the volume that holds that folder, when known.
        std::optional<std::string> volume;
        // The home trash serves the place.
        bool home = false;
        // Every trash folder that could serve the place was opened, or is missing where that says it holds
        // nothing.
        bool whole = true;
    };
    std::vector<Source> sources;
    std::vector<bool> held(items.size(), false);
    std::vector<bool> unread(items.size(), false);
    // The items sought at each place.
    std::unordered_map<std::string_view, std::size_t> firstAt;
    firstAt.reserve(items.size());
    std::vector<std::size_t> nextAt(items.size(), kNoItem);
    const SoughtPlaces sought{firstAt, nextAt};
    VolumeIdentity::Reads volumes;
    const auto placeOf = [&](const std::string& folder) {
        Place place;
        // The item is gone; the folders above it still tell which file system held it.
        std::string existing = folder;
        FileStatus status;
        for (int error; (error = readFileStatus(AT_FDCWD, existing.c_str(), status)) != 0;) {
            if (error != ENOENT && error != ENOTDIR)
                place.whole = false;
            if (existing == "/")
                return place;
            existing = PathResolution::parentPath(existing);
        }
        place.device = status.device;
        place.volume = m_locations.volumeIdentity ? m_locations.volumeIdentity(existing, status.device)
                                                  : volumes.of(existing, status.device);
        try {
            place.home = onHomeFileSystem(m_locations, existing, status);
        } catch (const std::exception&) {
            place.whole = false;
        }
        // Another volume's own trash folder, opened.
        bool ownTrash = false;
        std::vector<std::string> candidates{m_locations.homeTrash};
        std::string top;
        const std::string uid = std::to_string(m_locations.uid);
        try {
            top = m_locations.topDirectory ? m_locations.topDirectory(existing) : mountTopDirectory(existing);
            const std::string base = top == "/" ? std::string() : top;
            candidates.push_back(base + "/.Trash/" + uid);
            candidates.push_back(base + "/.Trash-" + uid);
        } catch (const std::exception&) {
            place.whole = false;
        }
        // A shared "$topdir/.Trash" that every Trash may use (a folder with the sticky bit) holding an entry
        // for the user that is not a folder of theirs: what lies there cannot be read.
        const auto sharedEntryThere = [&] {
            const std::string shared = (top == "/" ? std::string() : top) + "/.Trash";
            struct stat st {};
            return ::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) &&
                   ::lstat((shared + "/" + uid).c_str(), &st) == 0;
        };
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            const std::string& candidate = candidates[k];
            OpenTrash trash;
            try {
                // Named: never made, and only when it serves this place.
                trash = openTrashFolder(m_locations, existing, status, candidate);
            } catch (const AmbertroveError&) {
                // It does not serve this place.
                if (k == 1 && sharedEntryThere())
                    place.whole = false;
                continue;
            } catch (const std::system_error& error) {
                // Missing, it holds nothing; on another file system, nothing of this place.
                if (error.code() != std::errc::no_such_file_or_directory &&
                    error.code() != std::errc::cross_device_link)
                    place.whole = false;
                continue;
            } catch (const std::exception&) {
                place.whole = false;
                continue;
            }
            ownTrash = ownTrash || k > 0;
            const auto known = std::find_if(sources.begin(), sources.end(),
                                            [&](const Source& s) { return sameTrash(s.trash, trash); });
            place.serving.push_back(static_cast<std::size_t>(known - sources.begin()));
            if (known == sources.end())
                sources.push_back(Source{std::move(trash), {}});
        }
        // The home trash is always the home's, made when first needed; a volume of its own that shows no
        // trash folder of the user's may be another volume than the one whose trash took the item.
        if (!place.home && !ownTrash)
            place.whole = false;
        return place;
    };
    // Items of one folder share its trash folders; those of a folder come one after another as a rule.
    std::map<std::string, Place, std::less<>> byFolder;
    const Place* last = nullptr;
    std::string_view lastFolder;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string_view path = items[i].path;
        if (!path.starts_with('/') || path == "/" || path.find('\0') != std::string::npos) {
            unread[i] = true;
            continue;
        }
        const std::size_t slash = path.rfind('/');
        const std::string_view folder = slash == 0 ? std::string_view("/") : path.substr(0, slash);
        if (!last || folder != lastFolder) {
            auto known = byFolder.find(folder);
            if (known == byFolder.end())
                known = byFolder.emplace(std::string(folder), placeOf(std::string(folder))).first;
            last = &known->second;
            lastFolder = known->first;
        }
        const Place& place = *last;
        // An item's volume is told by its identity; without one, only the home's is taken for the same.
        const bool sameVolume = items[i].volume ? items[i].volume == place.volume : place.home;
        if (!place.whole || !place.device || (items[i].device && *items[i].device != *place.device) ||
            !sameVolume)
            unread[i] = true;
        const auto [at, first] = firstAt.emplace(path, i);
        if (!first) {
            nextAt[i] = at->second;
            at->second = i;
            continue;
        }
        for (const std::size_t index : place.serving)
            sources[index].places.insert(path);
    }

    Search found;
    for (Source& source : sources) {
        RecordNameFilter names;
        for (const std::string_view place : source.places)
            names.add(PathText::name(place));
        // Every item of this trash folder, or those that may own a record that does not read.
        const auto unreadAll = [&] {
            for (const std::string_view place : source.places)
                sought.forEachAt(place, [&](std::size_t i) { unread[i] = true; });
        };
        std::unordered_multimap<std::string_view, std::string_view> byName;
        const auto unreadOwners = [&](std::string_view trashName) {
            if (byName.empty())
                for (const std::string_view place : source.places)
                    byName.emplace(PathText::name(place), place);
            for (const std::string_view name : names.owners(trashName)) {
                const auto [from, to] = byName.equal_range(name);
                for (auto it = from; it != to; ++it)
                    sought.forEachAt(it->second, [&](std::size_t i) { unread[i] = true; });
            }
        };
        const int listed = ::openat(source.trash.info.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (listed < 0) {
            unreadAll();
            continue;
        }
        DIR* folder = ::fdopendir(listed);
        if (!folder) {
            ::close(listed);
            unreadAll();
            continue;
        }
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(folder);
            if (!entry) {
                if (errno != 0)
                    unreadAll();
                break;
            }
            const std::string_view infoName(entry->d_name);
            if (infoName.size() <= kInfoSuffix.size() || !infoName.ends_with(kInfoSuffix))
                continue;
            const std::string_view name = infoName.substr(0, infoName.size() - kInfoSuffix.size());
            if (!names.mayBelong(name))
                continue;
            bool vanished = false;
            const std::optional<std::string> text =
                recordFileText(m_locations, source.trash, std::string(infoName), &vanished);
            const std::optional<RecordFields> fields = text ? readRecord(*text) : std::nullopt;
            if (!fields) {
                if (!vanished)
                    unreadOwners(name);
                continue;
            }
            std::string original = originalPathIn(source.trash, *fields);
            if (!source.places.contains(original))
                continue;
            Record record;
            if (const int error =
                    readFileStatus(source.trash.files.get(), std::string(name).c_str(), record.status);
                error != 0) {
                // A record whose item is gone from "files" names nothing.
                if (error != ENOENT)
                    sought.forEachAt(original, [&](std::size_t i) { unread[i] = true; });
                continue;
            }
            record.originalPath = std::move(original);
            record.trashPath = source.trash.path + "/files/" + std::string(name);
            record.deletedAt = fields->deletedAt;
            found.records.push_back(std::move(record));
        }
        ::closedir(folder);
        lookThroughFiles(source.trash, names, source.places, sought, items, held, unread);
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (held[i])
            found.held.push_back(i);
        if (unread[i])
            found.unread.push_back(i);
    }
    return found;
}

} // namespace ambertrove
