/*
 * Writes files atomically through a temporary in the same folder, and reads the program's stored
 * files within a size limit. Every writeFileAtomically overload ends in the descriptor-based one.
 * That one creates the temporary exclusively, writes it through a stdio stream, flushes, fsyncs
 * and optionally stats it, then closes it, renames it over the name and syncs the folder.
 * openStoredFile checks the entry's type and measured size; readers then refuse any byte beyond
 * that size. StoredFileBudgetScope objects form a per-thread stack linked through m_outer, which
 * storedFileBudget walks to find a stream's budget, so scopes must end in the reverse of the order
 * they began.
 */
#include "platform/AtomicFile.hpp"

#include "base/AmbertroveError.hpp"
#include "base/Uuid.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace ambertrove {

// "a/b" gives "a", "/a" gives "/" rather than an empty string, and "a" gives ".".
std::string containingFolder(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A folder that cannot be opened is skipped, just as a failed fsync is ignored.
void syncFolder(const std::string& folder) {
    if (const int dirfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirfd >= 0) {
        ::fsync(dirfd);
        ::close(dirfd);
    }
}

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // A short write returns fewer bytes than asked; remove_prefix drops those, and the loop
        // writes the rest.
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwSystemError(errno, EIO);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

namespace {

constexpr std::string_view kTemporaryEnd = ".tmp";

} // namespace

std::string atomicTemporaryName(std::string_view name) {
    // For "state.json" this gives ".state.json.", then a 36-character id, then ".tmp"; the id
    // makes each call's name new.
    return "." + std::string(name) + "." + Uuid::random().text() + std::string(kTemporaryEnd);
}

bool isAtomicTemporaryName(std::string_view entry, std::string_view name) {
    // "." name "." id ".tmp", the id as Uuid::text() writes it.
    constexpr std::size_t kIdLength = 36;
    // The length is checked first, so the indexes below stay in range: for name "a" the entry must
    // be 1 + 2 + 36 + 4 = 43 bytes, the 2 being the leading dot and the dot before the id.
    if (entry.size() != name.size() + 2 + kIdLength + kTemporaryEnd.size() || !entry.starts_with('.') ||
        entry.substr(1, name.size()) != name || entry[1 + name.size()] != '.' ||
        !entry.ends_with(kTemporaryEnd))
        return false;
    // The id starts after the leading dot, the name and its dot; an entry is taken only when that
    // id parses.
    return Uuid::parse(entry.substr(name.size() + 2, kIdLength)).has_value();
}

void writeFileAtomically(int folder, const std::string& name, const std::function<void(std::FILE*)>& write,
                         unsigned mode, struct stat* written) {
    const std::string temporary = atomicTemporaryName(name);
    // Created with its final mode: a private file is never readable by others, not even while written.
    const int fd = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            static_cast<mode_t>(mode));
    // O_EXCL and O_NOFOLLOW make the open fail, rather than reuse an existing entry or write
    // through a link at the temporary name.
    if (fd < 0)
        throwSystemError(errno, EIO);
    // Once fdopen succeeds, the stream owns fd; only on failure is it closed here, and errno is
    // saved first.
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        const int error = errno;
        ::close(fd);
        ::unlinkat(folder, temporary.c_str(), 0);
        throwSystemError(error, EIO);
    }
    try {
        write(file);
        // fflush pushes stdio's buffer to the descriptor; ferror also catches a failed write that
        // `write` itself did not report.
        if (std::fflush(file) != 0 || std::ferror(file))
            throwSystemError(errno, EIO);
        // The data is synced before the rename. Otherwise a crash could leave `name` pointing at a
        // file whose content never reached the disk.
        if (::fsync(fileno(file)) != 0)
            throwSystemError(errno, EIO);
        // Nothing is written after this: the rename keeps the inode, its size and its modification time.
        if (written && ::fstat(fileno(file), written) != 0)
            throwSystemError(errno, EIO);
    } catch (...) {
        // Closing and removing the temporary before rethrowing leaves `name` as it was.
        std::fclose(file);
        ::unlinkat(folder, temporary.c_str(), 0);
        throw;
    }
    // fclose can still report a deferred write error; errno is saved because unlinkat may change
    // it.
    if (std::fclose(file) != 0) {
        const int error = errno;
        ::unlinkat(folder, temporary.c_str(), 0);
        throwSystemError(error, EIO);
    }
    // The rename replaces `name` in one step, so a reader sees either the old file or the whole
    // new one.
    if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
        const int error = errno;
        ::unlinkat(folder, temporary.c_str(), 0);
        throwSystemError(error, EIO);
    }
    ::fsync(folder); // the rename is durable once the folder is synced; the content already is
}

void writeFileAtomically(const std::string& path, const std::function<void(std::FILE*)>& write,
                         unsigned mode) {
    const std::string folderPath = containingFolder(path);
    FileDescriptor folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A folder that may be written but not listed is still written into (it is then not synced).
    if (!folder.valid() && errno == EACCES)
        folder = FileDescriptor(::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        throwSystemError(errno, EIO);
    const auto slash = path.rfind('/');
    writeFileAtomically(folder.get(), slash == std::string::npos ? path : path.substr(slash + 1), write,
                        mode);
}

namespace {

// The lambda refers to `contents` and does not copy it; both callers use it within their own call.
// Empty contents give an empty file.
std::function<void(std::FILE*)> writing(const std::string& contents) {
    return [&contents](std::FILE* file) {
        if (!contents.empty() && std::fwrite(contents.data(), 1, contents.size(), file) != contents.size())
            throwSystemError(errno, EIO);
    };
}

// A limit in decimal units, as sizes are shown ("256 MB").
std::string limitText(std::uint64_t limit) {
    // This picks the largest unit that divides exactly: 256000000 gives "256 MB", 1500000 gives
    // "1500 kB", and 999 gives "999 bytes".
    if (limit >= 1'000'000'000 && limit % 1'000'000'000 == 0)
        return std::to_string(limit / 1'000'000'000) + " GB";
    if (limit >= 1'000'000 && limit % 1'000'000 == 0)
        return std::to_string(limit / 1'000'000) + " MB";
    if (limit >= 1'000 && limit % 1'000 == 0)
        return std::to_string(limit / 1'000) + " kB";
    return std::to_string(limit) + " bytes";
}

} // namespace

void writeFileAtomically(const std::string& path, const std::string& contents, unsigned mode) {
    writeFileAtomically(path, writing(contents), mode);
}

void writeFileAtomically(int folder, const std::string& name, const std::string& contents, unsigned mode,
                         struct stat* written) {
    writeFileAtomically(folder, name, writing(contents), mode, written);
}

namespace {

// Refuses what stands in a stored file's place, by the type bits of its mode, unless it is a file.
void refuseUnlessRegular(mode_t mode) {
    // A folder is reported as errno EISDIR, a std::system_error; every other non-regular type gets
    // an AmbertroveError sentence.
    switch (mode & S_IFMT) {
    case S_IFREG:
        return;
    case S_IFDIR:
        throw std::system_error(EISDIR, std::generic_category());
    case S_IFLNK:
        throw AmbertroveError("It is a symbolic link, not a file.");
    case S_IFIFO:
        throw AmbertroveError("It is a named pipe, not a file.");
    case S_IFCHR:
    case S_IFBLK:
        throw AmbertroveError("It is a device, not a file.");
    case S_IFSOCK:
        throw AmbertroveError("It is a socket, not a file.");
    default:
        throw AmbertroveError("It is not a file.");
    }
}

} // namespace

namespace {
// This is the innermost live scope on this thread; each scope links to the one it hides.
thread_local const StoredFileBudgetScope* tl_innermostBudget = nullptr;
} // namespace

StoredFileBudgetScope::StoredFileBudgetScope(std::FILE* file, StoredFileBudget budget)
    : m_file(file)
    , m_budget(budget)
    , m_outer(tl_innermostBudget) {
    // Construction pushes and the destructor pops, which holds only while scopes end in reverse
    // order, as block-scoped objects do.
    tl_innermostBudget = this;
}

StoredFileBudgetScope::~StoredFileBudgetScope() {
    tl_innermostBudget = m_outer;
}

const StoredFileBudget* storedFileBudget(std::FILE* file) {
    // The walk goes from the innermost scope out, so the nearest scope for `file` wins.
    for (const StoredFileBudgetScope* scope = tl_innermostBudget; scope; scope = scope->m_outer)
        if (scope->m_file == file)
            return &scope->m_budget;
    return nullptr;
}

void refuseGrownStoredFile(const StoredFileBudget& budget, std::uint64_t bytesRead) {
    // Past the limit, the file is refused as too large. Within the limit but past the size
    // measured at open, it is reported as grown.
    if (bytesRead > budget.limit)
        throw AmbertroveError("It is larger than " + limitText(budget.limit) +
                              ", the most such a file may hold.");
    throw AmbertroveError("It grew while it was read.");
}

FileDescriptor openStoredFile(int folder, const std::string& name, std::uint64_t limit, std::uint64_t* size) {
    // O_NONBLOCK keeps a named pipe's open from waiting for a writer, O_NOCTTY keeps a terminal
    // from becoming the controlling one, and O_NOFOLLOW fails on a link.
    FileDescriptor fd(
        ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) {
        const int error = errno;
        // A link, a socket or a device without a driver cannot be opened at all: say what it is.
        struct stat entry {};
        // ELOOP comes from a link, ENXIO from a socket or an absent device; fstatat without
        // following tells which. If the entry is regular by then, refuseUnlessRegular returns and
        // the open's own error is thrown.
        if ((error == ELOOP || error == ENXIO) &&
            ::fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0)
            refuseUnlessRegular(entry.st_mode);
        throwSystemError(error, EIO);
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0)
        throwSystemError(errno, EIO);
    // The type is judged on the opened descriptor, the very entry that will be read.
    refuseUnlessRegular(status.st_mode);
    // With a limit of 1000000, a 1000001-byte file is refused here ("larger than 1 MB"); a
    // negative size is refused too.
    if (status.st_size < 0 || static_cast<std::uint64_t>(status.st_size) > limit)
        throw AmbertroveError("It is larger than " + limitText(limit) + ", the most such a file may hold.");
    if (size)
        *size = static_cast<std::uint64_t>(status.st_size);
    return fd;
}

std::string readStoredFile(int folder, const std::string& name, std::uint64_t limit) {
    // openStoredFile sets the size before any read.
    StoredFileBudget budget{0, limit};
    const FileDescriptor fd = openStoredFile(folder, name, limit, &budget.size);
    std::string out;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwSystemError(errno, EIO);
        }
        // Zero means end of file. Below, with a measured size of 100 and 120 bytes read, a limit
        // of 1000 gives "It grew while it was read.", while a limit of 110 gives "larger than 110
        // bytes".
        if (n == 0)
            break;
        // A file that grew since it was measured is refused.
        if (out.size() + static_cast<std::size_t>(n) > budget.size)
            refuseGrownStoredFile(budget, out.size() + static_cast<std::size_t>(n));
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

// Unlike readStoredFile, this follows links and applies no type or size check.
std::string readWholeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throwSystemError(errno, EIO);
    std::string out;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // errno is saved before close, which may overwrite it.
            const int error = errno;
            ::close(fd);
            throwSystemError(error, EIO);
        }
        if (n == 0)
            break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

} // namespace ambertrove
