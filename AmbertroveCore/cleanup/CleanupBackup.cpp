/*
 * Backs up cleanup entries into a new folder under a chosen parent and proves each copy matches
 * its original. create() resolves the parent, refuses a parent that lies within an entry,
 * validates every entry against one policy and the running programs, and checks free space. It
 * then copies each entry into Files/NNNN/name inside a hidden work folder, verifies the copy and
 * validates the entry again. Finally it writes the receipt there as Manifest.json and renames the
 * folder to its final name. Comparison keeps two chunk buffers for the whole backup, and Seams let
 * a caller replace the id, clock, capacity, read function and hooks.
 */
#include "cleanup/CleanupBackup.hpp"

#include "base/AmbertroveError.hpp"
#include "base/PathText.hpp"
#include "model/Formatting.hpp"
#include "platform/AtomicFile.hpp"
#include "platform/FileDescriptor.hpp"
#include "platform/FileTree.hpp"
#include "platform/PathResolution.hpp"
#include "platform/RunningPrograms.hpp"
#include "scan/DiskScanner.hpp"
#include "scan/ScanPaths.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

namespace ambertrove {

namespace {

// Messages for the user: the first three are thrown by create(), the next two by verify(), and the
// last wherever a file is opened for comparison.
constexpr const char* kNothingSelected = "No files selected for backup.";
constexpr const char* kChooseFolder = "Choose a folder for the backup.";
constexpr const char* kOutsideItems = "Choose a backup folder outside the items being moved to Trash.";
constexpr const char* kNotVerified = "The backup could not be verified. Nothing was moved to Trash.";
constexpr const char* kLinkDiffers = "A link in the backup does not match the original.";
constexpr const char* kOnlyRegularFiles = "Only regular files can be verified for backup.";

// Only the last component of the path is named, so a file deep in a folder is reported by its own
// name.
std::string notVerified(std::string_view path) {
    return "The backup of " + std::string(PathText::name(path)) + " could not be verified.";
}

// The path in standard form with every symbolic link along it resolved.
std::string resolvedPath(const std::string& path) {
    // A path that cannot be resolved is reported as a loop of links (ELOOP), whatever stopped the
    // resolution.
    std::optional<std::string> resolved =
        PathResolution::resolvingSymlinks(PathResolution::standardized(path));
    if (!resolved)
        throwSystemError(ELOOP, ELOOP);
    return *resolved;
}

// Avoids a doubled slash at the root: ("/", "a") gives "/a", while ("/x", "a") gives "/x/a".
std::string joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Makes `path` a folder unless it is one already.
void makeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0)
        return;
    // errno is kept before lstat() can overwrite it. An existing entry is accepted only when
    // lstat, which does not follow links, shows a real folder, so a link to a folder is refused.
    const int error = errno;
    struct stat st {};
    if (error == EEXIST && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return;
    throwSystemError(error, EIO);
}

using Fd = FileDescriptor;

Fd openForReading(const std::string& path) {
    // Non-blocking, so that a pipe put in the file's place cannot hold the comparison.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throwSystemError(errno, EIO);
    Fd opened(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throwSystemError(errno, EIO);
    if (!S_ISREG(st.st_mode))
        throw AmbertroveError(kOnlyRegularFiles);
    return opened;
}

// Renames without ever replacing what is at `to` (a plain rename would replace an empty folder there).
void renameWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return;
    // EINVAL or ENOSYS means the flag is not supported here. Any other error, EEXIST included, is
    // thrown as it is.
    if (errno != EINVAL && errno != ENOSYS)
        throwSystemError(errno, EIO);
    // A file system that cannot promise it: check first.
    if (PathResolution::entryExists(to))
        throwSystemError(EEXIST, EEXIST);
    if (::rename(from.c_str(), to.c_str()) != 0)
        throwSystemError(errno, EIO);
}

} // namespace

// Byte-for-byte comparison of an original file with its copy, with two chunk buffers kept for the whole
// backup.
class CleanupBackup::Comparison {
public:
    using Reader = std::function<ssize_t(int, void*, std::size_t)>;

    explicit Comparison(Reader read)
        : m_read(read ? std::move(read) : Reader(&::read)) {}

    void files(const std::string& original, const std::string& copy, const CancellationFlag& cancellation) {
        // The paths' statuses are checked first, and openForReading() checks again on the opened
        // descriptors.
        const FileStatus originalStatus = FileIdentity::read(original).second;
        const FileStatus copyStatus = FileIdentity::read(copy).second;
        if (!originalStatus.isRegularFile() || !copyStatus.isRegularFile())
            throw AmbertroveError(kOnlyRegularFiles);
        const Fd originalFd = openForReading(original);
        const Fd copyFd = openForReading(copy);
        // The chunks are sized on the first comparison only and then reused for every later file
        // of this backup.
        if (m_original.empty()) {
            m_original.resize(kChunkSize);
            m_copy.resize(kChunkSize);
        }
        cancellation.check();
        for (;;) {
            const std::size_t a = fill(originalFd.get(), m_original);
            const std::size_t b = fill(copyFd.get(), m_copy);
            // Chunks of different length mean one file ended first. With files of 10 and 12 bytes
            // and a larger chunk, a=10 and b=12, and the backup is refused.
            if (a != b || std::memcmp(m_original.data(), m_copy.data(), a) != 0)
                throw AmbertroveError("The backup of " + std::string(PathText::name(original)) +
                                      " does not match the original.");
            // Both chunks are empty, so both files ended together after equal content.
            if (a == 0)
                return;
            cancellation.check();
        }
    }

private:
    // Reads until the chunk is full or the file ends: a read may return less than asked for well before
    // the end, and two files must never be compared on chunks cut at different places.
    std::size_t fill(int fd, std::vector<char>& chunk) const {
        std::size_t used = 0;
        while (used < chunk.size()) {
            // With a chunk of 4096 bytes and reads that return 1000 and then 3096, `used` reaches
            // 4096 after two calls. An interrupted read is retried.
            const ssize_t n = m_read(fd, chunk.data() + used, chunk.size() - used);
            if (n == 0)
                break;
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                throwSystemError(errno, EIO);
            }
            used += static_cast<std::size_t>(n);
        }
        return used;
    }

    Reader m_read;
    std::vector<char> m_original;
    std::vector<char> m_copy;
};

CleanupBackup::CleanupBackup()
    : CleanupBackup([] { return CleanupPolicy::forCurrentUser(); }) {}

CleanupBackup::CleanupBackup(PolicyFactory policy, Seams seams)
    : m_policy(std::move(policy))
    , m_seams(std::move(seams)) {}

std::string CleanupBackup::folderName(Date createdAt, const Uuid& id) {
    // floor() keeps a time such as 59.9 seconds in that second. Negative times round down, not
    // toward zero.
    const std::time_t seconds = static_cast<std::time_t>(std::floor(createdAt.unixSeconds()));
    std::tm local{};
    ::localtime_r(&seconds, &local);
    // Digits only, so that no locale can change the name.
    char time[64];
    std::snprintf(time, sizeof time, "%04d-%02d-%02d %02d.%02d.%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    // The first eight characters of the id keep apart two backups made in the same second.
    return "Ambertrove Backup " + std::string(time) + " " + id.text().substr(0, 8);
}

std::string CleanupBackup::workFolderName(const Uuid& id) {
    // The leading dot hides the unfinished folder from ordinary listings, and the full id keeps
    // backups apart.
    return ".Ambertrove-backup-" + id.text();
}

std::optional<std::int64_t> CleanupBackup::volumeAvailableCapacity(const std::string& folder) {
    struct statvfs volume {};
    if (::statvfs(folder.c_str(), &volume) != 0)
        throwSystemError(errno, EIO);
    // Pseudo and some network file systems report no blocks at all: they tell nothing.
    if (volume.f_blocks == 0)
        return std::nullopt;
    // f_bavail counts blocks in units of f_frsize, with f_bsize used when f_frsize is zero.
    const unsigned long long unit = volume.f_frsize != 0 ? volume.f_frsize : volume.f_bsize;
    unsigned long long bytes = 0;
    // A product that overflows, or that exceeds INT64_MAX, is clamped to INT64_MAX, so the result
    // is never negative.
    if (__builtin_mul_overflow(static_cast<unsigned long long>(volume.f_bavail), unit, &bytes) ||
        bytes > static_cast<unsigned long long>(INT64_MAX))
        return INT64_MAX;
    return static_cast<std::int64_t>(bytes);
}

BackupReceipt CleanupBackup::create(const std::vector<CleanupEntry>& given, const std::string& parentFolder,
                                    const CancellationFlag& cancellation, const Progress& progress) const {
    const std::vector<CleanupEntry> entries = CleanupEntry::normalized(given);
    if (entries.empty())
        throw AmbertroveError(kNothingSelected);
    cancellation.check();

    const std::string parent = resolvedPath(parentFolder);
    struct stat parentStatus {};
    if (::stat(parent.c_str(), &parentStatus) != 0)
        throwSystemError(errno, EIO);
    // Capacity is read before the folder check below, so a parent that is not a folder fails
    // there, after statvfs() has already succeeded.
    const std::optional<std::int64_t> available =
        m_seams.availableCapacity ? m_seams.availableCapacity(parent) : volumeAvailableCapacity(parent);
    if (!S_ISDIR(parentStatus.st_mode))
        throw AmbertroveError(kChooseFolder);

    const std::vector<std::string> parentForms = ScanPaths::candidates(parent);
    // One policy judges every entry of this backup, before and after its copy.
    const CleanupPolicy policy = m_policy();
    // The running programs are read once for these checks, and afresh after each copy.
    const std::vector<std::string> programs = RunningPrograms::executables(policy.procRoot);
    for (const CleanupEntry& entry : entries) {
        // Every form of each resolved entry is compared with every form of the parent. The parent
        // is refused when any pair shows it to be the entry or inside it, so the backup can never
        // be written into what it copies.
        for (const std::string& entryForm : ScanPaths::candidates(resolvedPath(entry.node.path)))
            for (const std::string& parentForm : parentForms)
                if (PathResolution::isSameOrInside(parentForm, entryForm))
                    throw AmbertroveError(kOutsideItems);
        cancellation.check();
        entry.validate(policy, programs);
    }

    std::int64_t needed = 0;
    // Sizes are clamped at zero and added without overflow. Sizes 5 and -1 need 5 bytes. With no
    // capacity known, the check is skipped.
    for (const CleanupEntry& entry : entries)
        needed = saturatingAdd(needed, std::max<std::int64_t>(entry.node.logicalSize, 0));
    if (available && *available < needed)
        throw AmbertroveError("The backup needs " + formattedBytes(needed) +
                              ". Choose a disk with more free space.");

    BackupReceipt receipt;
    receipt.id = m_seams.newId ? m_seams.newId() : Uuid::random();
    receipt.createdAt = m_seams.now ? m_seams.now() : Date::now();
    receipt.directory = joined(parent, folderName(receipt.createdAt, receipt.id));
    const std::string work = joined(parent, workFolderName(receipt.id));

    // Unlike makeFolder(), an existing work folder fails the backup, so only a folder made here is
    // filled and later removed.
    if (::mkdir(work.c_str(), 0777) != 0)
        throwSystemError(errno, EIO);
    struct stat created {};
    // The device and inode of the new folder are kept for the cleanup below. If they cannot be
    // read, the folder is removed at once.
    if (::lstat(work.c_str(), &created) != 0) {
        const int error = errno;
        ::rmdir(work.c_str());
        throwSystemError(error, EIO);
    }

    try {
        Comparison comparison(m_seams.read);
        std::size_t number = 0;
        for (const CleanupEntry& entry : entries) {
            ++number;
            cancellation.check();
            const std::string& source = entry.node.path;
            const std::string name(PathText::name(source));
            char folder[32];
            // Each entry gets its own numbered folder, so two entries of the same name cannot
            // collide. Entry 1 gives "0001"; numbers past 9999 simply grow wider.
            std::snprintf(folder, sizeof folder, "%04zu", number);
            const std::string relative = "Files/" + std::string(folder) + "/" + name;
            const std::string destination = work + "/" + relative;
            // Both folders are made for each entry, because makeFolder() accepts folders that
            // already exist.
            makeFolder(work + "/Files");
            makeFolder(work + "/Files/" + folder);

            if (progress)
                progress("Backing up " + name + "…");
            FileTree::copy(source, destination);
            if (m_seams.afterCopy)
                m_seams.afterCopy(source, destination);
            cancellation.check();
            if (progress)
                progress("Verifying " + name + "…");
            // Verification comes before the second validate(), which this time is given no running
            // programs.
            verify(source, destination, cancellation, comparison);
            if (m_seams.afterVerify)
                m_seams.afterVerify(source, destination);
            // An original that changed while it was copied stops the backup.
            entry.validate(policy);
            // A node read from a stored file may hold any size: an item holds none below zero.
            receipt.items.push_back(
                BackupItem{source, relative, std::max<std::int64_t>(entry.node.logicalSize, 0)});
        }
        cancellation.check();
        // The manifest is written inside the work folder before the rename, so the folder appears
        // under its final name with its receipt already in it.
        writeFileAtomically(work + "/Manifest.json", receipt.encode());
        renameWithoutReplacing(work, receipt.directory);
    } catch (...) {
        // Only the folder made above, never whatever may have taken its name since.
        struct stat now {};
        // The device and inode must match those recorded after mkdir(). Anything else found at
        // that path is left in place, and the error is rethrown either way.
        if (::lstat(work.c_str(), &now) == 0 && now.st_dev == created.st_dev && now.st_ino == created.st_ino)
            FileTree::removeFolder(work);
        throw;
    }
    return receipt;
}

void CleanupBackup::verify(const std::string& source, const std::string& copy,
                           const CancellationFlag& cancellation, Comparison& comparison) const {
    // Anything that is not a folder is compared as a file, and Comparison refuses it unless it is
    // a regular file.
    if (!FileIdentity::read(source).second.isDirectory()) {
        comparison.files(source, copy, cancellation);
        return;
    }
    const DiskScanner scanner(m_seams.scanHooks);
    const ScanResult original = scanner.scan(source, cancellation);
    const ScanResult copied = scanner.scan(copy, cancellation);
    // Any node skipped by either scan, or a different number of nodes, refuses the backup before
    // any node is compared.
    if (original.skippedCount > 0 || copied.skippedCount > 0 || original.nodes.size() != copied.nodes.size())
        throw AmbertroveError(kNotVerified);

    const NodeTable& nodes = original.nodes;
    const NodeTable& copies = copied.nodes;
    const std::size_t rootLength = original.rootPath.size();
    std::string path;
    std::string copyPath;
    for (NodeIndex i = 0; i < nodes.recordCount(); ++i) {
        if (!nodes.isNode(i))
            continue;
        cancellation.check();
        path = nodes.nodePath(i);
        copyPath = copied.rootPath;
        // The original's root is swapped for the copy's. With root /a/P and node /a/P/x, a copy
        // rooted at /b/W/Files/0001/P gives /b/W/Files/0001/P/x.
        copyPath.append(path, std::min(rootLength, path.size()));
        const NodeIndex j = copies.find(copyPath);
        if (j == kNoNode)
            throw AmbertroveError(notVerified(path));
        const NodeTable::NodeRef a = nodes[i];
        const NodeTable::NodeRef b = copies[j];
        // Kinds and logical sizes must match, and a cloud placeholder in the original is always
        // refused.
        if (a.isDirectory() != b.isDirectory() || a.isSymbolicLink() != b.isSymbolicLink() ||
            a.logicalSize() != b.logicalSize() || a.isCloudPlaceholder())
            throw AmbertroveError(notVerified(path));
        if (a.isSymbolicLink()) {
            // Links are compared by their target text and never followed. Folders are judged only
            // by kind and size, since their contents appear as nodes of their own.
            if (FileTree::linkTarget(path) != FileTree::linkTarget(copyPath))
                throw AmbertroveError(kLinkDiffers);
        } else if (!a.isDirectory()) {
            comparison.files(path, copyPath, cancellation);
        }
    }
}

} // namespace ambertrove
