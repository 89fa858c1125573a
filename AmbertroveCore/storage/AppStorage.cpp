/*
 * Works out where the program keeps its state and opens that folder for private use. The home and
 * data folders come from environment variables, with the password entry and ".local/share" as
 * fallbacks, and resolve() chooses between the current and the former folder name.
 * openPrivateFolder() walks an absolute path down from "/" by descriptors, so that each level
 * counted as the user's own is checked by openOwnFolder() and, when refused, is reported with a
 * sentence naming it. openPrivateFolderIn() does the same for one level inside a folder the caller
 * already holds, and both narrow the folder they accept to 0700.
 */
#include "storage/AppStorage.hpp"

#include "base/AmbertroveError.hpp"
#include "platform/FileDescriptor.hpp"
#include "platform/OwnFolder.hpp"
#include "platform/PathResolution.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace ambertrove::AppStorage {

namespace {

// A slash is added only when one is missing: "/home/a" with "x" gives "/home/a/x", "/" with "x"
// gives "/x", and an empty folder gives "/x".
std::string joined(const std::string& folder, std::string_view name) {
    std::string out = folder;
    if (out.empty() || out.back() != '/')
        out.push_back('/');
    out.append(name);
    return out;
}

// An unset variable is nullopt, kept apart from a set but empty one; each caller decides what an
// empty value means.
std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (!value)
        return std::nullopt;
    return std::string(value);
}

} // namespace

std::string homeFolder() {
    return homeFolder(environment("HOME"));
}

std::string homeFolder(const std::optional<std::string>& homeVariable) {
    if (homeVariable && !homeVariable->empty())
        return *homeVariable;
    // sysconf gives -1 when the system sets no limit, and 16384 bytes are used then.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 with `found` null when the user has no entry, so both are checked; an
    // empty home in the entry falls through to "/".
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] != '\0')
        return found->pw_dir;
    return "/";
}

std::string applicationSupport(const std::optional<std::string>& xdgDataHome, const std::string& home) {
    // A relative XDG_DATA_HOME is invalid and must be ignored.
    if (xdgDataHome && !xdgDataHome->empty() && xdgDataHome->front() == '/')
        return *xdgDataHome;
    return joined(home, ".local/share");
}

std::string directory() {
    return resolve(applicationSupport(environment("XDG_DATA_HOME"), homeFolder()));
}

std::string resolve(const std::string& applicationSupport) {
    const std::string current = joined(applicationSupport, kFolderName);
    const std::string former = joined(applicationSupport, kFormerFolderName);
    struct stat status {};
    // Symbolic links are followed: a link to a folder serves as the folder, a dangling one is nothing.
    if (::stat(current.c_str(), &status) == 0)
        return current;
    // Anything existing under kFolderName wins at the line before, even a file, while the former
    // name is taken only when it is a directory.
    if (::stat(former.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        return former;
    return current;
}

namespace {

std::string refusal(const std::string& folder, OwnFolderFault fault) {
    const std::string named = "“" + folder + "”";
    switch (fault) {
    case OwnFolderFault::link:
        return named + " is a symbolic link, not a folder.";
    case OwnFolderFault::notFolder:
        return named + " is not a folder.";
    case OwnFolderFault::otherOwner:
        return named + " is owned by another user.";
    case OwnFolderFault::openToOthers:
        return named + " can be changed by other users.";
    }
    // Reached only when `fault` holds a value outside the enumerators above.
    return named + " cannot be used.";
}

// The folder `name` of the open folder `parent`, the user's own (`path` names it in a refusal).
FileDescriptor openOwnLevel(int parent, const std::string& name, const std::string& path, bool create) {
    try {
        return openOwnFolder(parent, name, ::geteuid(), create);
    } catch (const OwnFolderError& error) {
        // The refusal names the whole path up to this level, not just `name`, so the sentence
        // shows which folder was refused.
        throw AmbertroveError(refusal(path, error.fault()));
    }
}

// A folder accepted that others may read, as older versions made it, is narrowed to the owner's alone.
void narrowToOwner(int folder) {
    struct stat status {};
    if (::fstat(folder, &status) != 0)
        throwSystemError(errno, EIO);
    // 07077 covers the setuid, setgid and sticky bits and every group and other bit: 0755 gives
    // 055 and is narrowed, while 0700 gives 0 and is left alone.
    if ((status.st_mode & 07077) != 0 && ::fchmod(folder, 0700) != 0)
        throwSystemError(errno, EIO);
}

} // namespace

FileDescriptor openPrivateFolder(const std::string& folder, std::size_t ownLevels, bool create) {
    const std::vector<std::string_view> parts = PathResolution::components(folder);
    // A relative or empty path, or one with no components, is refused before anything is opened.
    if (folder.empty() || folder.front() != '/' || parts.empty())
        throw std::system_error(EINVAL, std::generic_category());
    // For "/home/u/.local/share/X" there are five parts, so ownLevels 1 gives firstOwn 4 and only
    // X is checked; an ownLevels above the count makes every level the user's own.
    const std::size_t firstOwn = parts.size() > ownLevels ? parts.size() - ownLevels : 0;
    FileDescriptor current(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!current.valid())
        throwSystemError(errno, EIO);
    std::string path;
    bool making = false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string name(parts[i]);
        path += "/" + name;
        // Levels above the own ones are opened by openat without O_NOFOLLOW, so a link there is
        // followed.
        if (i < firstOwn && !making) {
            FileDescriptor next(::openat(current.get(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (next.valid()) {
                current = std::move(next);
                continue;
            }
            // Only a missing folder with `create` set starts the making; any other failure is
            // thrown with its errno.
            if (errno != ENOENT || !create)
                throwSystemError(errno, EIO);
            making = true; // from here down every folder is made here, and so must be the user's own
        }
        current = openOwnLevel(current.get(), name, path, create);
    }
    // Only the final folder is narrowed; the own levels above it are checked but never changed.
    narrowToOwner(current.get());
    return current;
}

FileDescriptor openPrivateFolderIn(int parent, const std::string& folder, bool create) {
    const std::vector<std::string_view> parts = PathResolution::components(folder);
    if (parts.empty())
        throw std::system_error(EINVAL, std::generic_category());
    // Only the last component is opened inside `parent`; the rest of `folder` serves only to name
    // it in a refusal.
    FileDescriptor opened = openOwnLevel(parent, std::string(parts.back()), folder, create);
    narrowToOwner(opened.get());
    return opened;
}

std::string prepareDirectory() {
    std::string folder = directory();
    (void)openPrivateFolder(folder, 1, true);
    return folder;
}

void migratePreferences(PreferenceStore& target, const PreferenceTable& legacy) {
    for (std::string_view key : kMigratedKeys) {
        // A key that already has any value in `target` keeps it.
        if (target.value(key))
            continue;
        if (auto it = legacy.find(key); it != legacy.end())
            target.setValue(key, it->second);
    }
}

} // namespace ambertrove::AppStorage
