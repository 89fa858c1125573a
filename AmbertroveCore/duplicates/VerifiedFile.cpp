/*
 * Opens a file only after checking that it is still the one the scan saw: by its identity before
 * the open, and by type, inode and device on the open descriptor after it. Reads go by position
 * and retry until the length is read or the file ends. DuplicateFileHooks, when given, can fail
 * the status read, the open or each read with an error number.
 */
#include "duplicates/VerifiedFile.hpp"

#include "base/AmbertroveError.hpp"
#include "base/PathText.hpp"
#include "base/PlatformWords.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace ambertrove {

namespace {

// A file that changed between its reading and its check (or, where the platform has them, a cloud
// placeholder).
constexpr auto kFileChanged = joinText("File changed", PlatformWords::kOrStoredInCloud, ": ");

std::string named(const char* sentence, const std::string& path) {
    return sentence + std::string(PathText::name(path));
}

// With a status hook, the hook's status replaces the one that was read and the identity is derived
// from it again; a nonzero hook result throws.
std::pair<FileIdentity, FileStatus> readStatus(const std::string& path, const DuplicateFileHooks* hooks) {
    auto read = FileIdentity::read(path);
    if (hooks && hooks->status) {
        if (const int error = hooks->status(path, read.second); error != 0)
            throwSystemError(error, EIO);
        read.first = FileIdentity::fromStatus(read.second);
    }
    return read;
}

} // namespace

VerifiedFile VerifiedFile::open(const std::string& path, const FileIdentity& expected, bool sequential,
                                const DuplicateFileHooks* hooks) {
    const auto [identity, status] = readStatus(path, hooks);
    // A dataless status counts as a change even when the identity matches.
    if (identity != expected || status.isDataless)
        throw AmbertroveError(named(kFileChanged.c_str(), path));

    if (hooks && hooks->open)
        if (const int error = hooks->open(path); error != 0)
            throwSystemError(error, EIO);
    // O_NOFOLLOW makes the open fail on a link at the path instead of opening its target.
    // O_NONBLOCK keeps the open from waiting, as it would on a FIFO put at the path.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        throwSystemError(errno, EIO);
    VerifiedFile file(FileDescriptor(descriptor), path, hooks);

    // The path may have been replaced between the status read and the open.
    struct stat opened {};
    if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode) ||
        opened.st_ino != static_cast<ino_t>(identity.inode) ||
        encodeDevice(major(opened.st_dev), minor(opened.st_dev)) != identity.device)
        throw AmbertroveError(named("File changed while opening: ", path));

    // Only a hint: its result is ignored.
    if (sequential)
        (void)::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
    return file;
}

bool VerifiedFile::unchanged(const std::string& path, const FileIdentity& expected,
                             const DuplicateFileHooks* hooks) {
    return readStatus(path, hooks).first == expected;
}

std::size_t VerifiedFile::read(std::uint8_t* buffer, std::size_t length) {
    return readAt(buffer, length, m_offset);
}

// Loops until length bytes are read or the file ends, retrying on EINTR. Fewer bytes come back
// only at the end of the file. m_offset is left just past the last byte read, so a following read
// continues from there.
std::size_t VerifiedFile::readAt(std::uint8_t* buffer, std::size_t length, std::int64_t offset) {
    m_offset = offset;
    if (m_hooks && m_hooks->read)
        if (const int error = m_hooks->read(*m_path, m_offset); error != 0)
            throwSystemError(error, EIO);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(m_descriptor.get(), buffer + done, length - done, m_offset);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            m_offset += n;
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            throwSystemError(errno, EIO);
        }
    }
    return done;
}

} // namespace ambertrove
