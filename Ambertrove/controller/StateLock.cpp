/*
 * Opens a lock file inside an already open folder and takes an exclusive flock on it without
 * waiting. open() must come first; tryTake() then works on the descriptor open() returned, and the
 * lock lasts only while that descriptor stays open.
 */
#include "controller/StateLock.hpp"

#include "base/AmbertroveError.hpp"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>

namespace ambertrove::StateLock {

FileDescriptor open(int folder, std::string_view name) {
    // O_NONBLOCK keeps the open from waiting on a named pipe at this name, and O_NOFOLLOW makes it
    // fail on a symbolic link.
    FileDescriptor lock(::openat(folder, std::string(name).c_str(),
                                 O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (!lock.valid())
        throwSystemError(errno, EIO);
    struct stat status {};
    if (::fstat(lock.get(), &status) != 0)
        throwSystemError(errno, EIO);
    // A pipe or device that opened without waiting is refused here with EINVAL.
    if (!S_ISREG(status.st_mode))
        throwSystemError(EINVAL, EINVAL);
    return lock;
}

bool tryTake(int lockFile) {
    for (;;) {
        if (::flock(lockFile, LOCK_EX | LOCK_NB) == 0)
            return true;
        // An interrupted flock is simply asked again.
        if (errno == EINTR)
            continue;
        if (errno == EWOULDBLOCK)
            return false;
        throwSystemError(errno, EIO);
    }
}

} // namespace ambertrove::StateLock
