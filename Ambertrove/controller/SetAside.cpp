#include "controller/SetAside.hpp"

#include "base/AmbertroveError.hpp"

#include <QDateTime>
#include <QTimeZone>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>

namespace ambertrove::SetAside {

namespace {

constexpr int kMaxAsideAttempts = 1000;

// Renames within `folder` without ever replacing an existing entry. Returns false when `to` exists; throws
// for any other failure.
bool renameWithoutReplacing(int folder, const std::string& from, const std::string& to) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    if (errno != EINVAL && errno != ENOSYS)
        throwSystemError(errno, EIO);
#endif
    // A file system without the exclusive rename: look first. Only this program writes these folders.
    struct stat status {};
    if (::fstatat(folder, to.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
        return false;
    if (::renameat(folder, from.c_str(), folder, to.c_str()) != 0)
        throwSystemError(errno, EIO);
    return true;
}

} // namespace

std::string asideName(std::string_view name, Date now) {
    const QDateTime time =
        QDateTime::fromSecsSinceEpoch(qint64(std::floor(now.unixSeconds())), QTimeZone::utc());
    std::string result(name);
    result += kSuffix;
    result += time.toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
    return result;
}

std::string moveAside(int folder, std::string_view name, Date now) {
    const std::string base = asideName(name, now);
    for (int attempt = 1; attempt <= kMaxAsideAttempts; ++attempt) {
        const std::string candidate = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        if (renameWithoutReplacing(folder, std::string(name), candidate))
            return candidate;
    }
    throw std::system_error(EEXIST, std::generic_category());
}

} // namespace ambertrove::SetAside
