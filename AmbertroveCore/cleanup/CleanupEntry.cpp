#include "cleanup/CleanupEntry.hpp"

#include "base/AmbertroveError.hpp"
#include "base/PathText.hpp"
#include "base/PlatformWords.hpp"
#include "platform/Bundle.hpp"
#include "platform/FileStatus.hpp"
#include "platform/PathResolution.hpp"
#include "platform/RunningPrograms.hpp"
#include "scan/CancellationFlag.hpp"
#include "scan/DiskScanner.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

namespace ambertrove {

namespace {

constexpr const char* kLinksAndPlaceholders = "Links and cloud placeholders cannot be staged.";
constexpr const char* kNotFullyScanned =
    "This item was not fully scanned. Resolve access errors and scan again before cleanup.";
constexpr const char* kNotInScan = "This item is not part of the current scan.";
constexpr const char* kCloudOnly = "This folder contains cloud-only files. Download them before cleanup.";
constexpr auto kContainsVendorApp = joinText("This folder contains a protected ", PlatformWords::kSystemApp,
                                             " and cannot be moved to Trash.");
constexpr const char* kRetainedChanged =
    "The duplicate copy marked to keep has changed or disappeared. Find duplicates again before cleanup.";
constexpr const char* kRetainedInTrash =
    "The duplicate copy marked to keep is in the Trash, so no copy would be left outside it. Keep a copy "
    "outside the Trash.";

bool isVendorAppFolder(const std::string& path, bool isDirectory) {
    return isDirectory && Bundle::hasApplicationExtension(PathText::name(path)) &&
           Bundle::isSystemVendorBundle(path);
}

// The length of paths in user-perceived characters (grapheme clusters). The break iterator is costly to
// make: one serves every path, made at the first that is not ASCII.
class CharacterCounter {
public:
    std::size_t operator()(const std::string& text) {
        bool ascii = true;
        for (const char c : text)
            if (static_cast<unsigned char>(c) >= 0x80) {
                ascii = false;
                break;
            }
        if (ascii)
            return text.size();
        const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
        if (!m_breaks && !m_failed) {
            UErrorCode status = U_ZERO_ERROR;
            m_breaks.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
            m_failed = U_FAILURE(status) || !m_breaks;
        }
        if (m_failed)
            return static_cast<std::size_t>(unicode.countChar32());
        m_breaks->setText(unicode);
        std::size_t count = 0;
        for (std::int32_t pos = m_breaks->next(); pos != icu::BreakIterator::DONE; pos = m_breaks->next())
            ++count;
        return count;
    }

private:
    std::unique_ptr<icu::BreakIterator> m_breaks;
    bool m_failed = false;
};

} // namespace

CleanupEntry::CleanupEntry(const DiskNode& staged, const ScanResult& scan, std::string why,
                           const CleanupPolicy& policy, VolumeIdentity::Reads* volumes) {
    if (std::optional<std::string> objection = policy.rejection(staged.path))
        throw AmbertroveError(*objection);
    if (staged.isSymbolicLink || staged.isCloudPlaceholder)
        throw AmbertroveError(kLinksAndPlaceholders);
    for (const ScanIssue& issue : scan.issues)
        if (ScanResult::contains(issue.path, staged.path))
            throw AmbertroveError(kNotFullyScanned);
    node = staged;
    reason = std::move(why);
    stagedAt = Date::now();

    const NodeTable& nodes = scan.nodes;
    const NodeIndex start = nodes.find(staged.path);
    if (start == kNoNode || nodes.identity(start) != staged.identity)
        throw AmbertroveError(kNotInScan);

    // Depth first over the table; a child path that has no node is passed over and the walk goes on.
    std::vector<NodeIndex> stack{start};
    std::string path;
    while (!stack.empty()) {
        const NodeIndex i = stack.back();
        stack.pop_back();
        if (!nodes.isNode(i))
            continue;
        path = nodes.nodePath(i);
        if (identities.contains(path))
            continue;
        const NodeTable::NodeRef record = nodes[i];
        if (record.isCloudPlaceholder())
            throw AmbertroveError(kCloudOnly);
        if (i != start && isVendorAppFolder(path, record.isDirectory()))
            throw AmbertroveError(std::string(kContainsVendorApp));
        identities.emplace(path, nodes.identity(i));
        if (record.isDirectory())
            for (const NodeIndex c : nodes.children(i))
                stack.push_back(c);
    }
    // Read from the staged item itself, so that it is the volume that holds the item scanned.
    volume = volumes ? volumes->of(node.path, node.identity.device, node.identity.inode)
                     : VolumeIdentity::of(node.path, node.identity.device, node.identity.inode);
}

void CleanupEntry::requireKeptCopy(const std::string& path, const FileIdentity& scanned,
                                   const CleanupPolicy& policy) {
    // A copy in the Trash is no copy kept: emptying the Trash would lose the last one.
    if (policy.isInTrash(path))
        throw KeptCopyError(kRetainedInTrash);
    FileStatus status;
    if (const int error = readFileStatus(AT_FDCWD, path.c_str(), status); error == ENOENT || error == ENOTDIR)
        throw KeptCopyError(kRetainedChanged);
    else if (error != 0)
        throwSystemError(error, EIO);
    if (FileIdentity::fromStatus(status) != scanned)
        throw KeptCopyError(kRetainedChanged);
}

void CleanupEntry::validate(const CleanupPolicy& policy, const DiskScanner& scanner) const {
    validate(policy, RunningPrograms::executables(policy.procRoot), scanner);
}

void CleanupEntry::validate(const CleanupPolicy& policy, const std::vector<std::string>& runningPrograms,
                            const DiskScanner& scanner) const {
    const std::string name(PathText::name(node.path));
    if (std::optional<std::string> objection = policy.rejection(node.path))
        throw AmbertroveError(*objection);
    if (FileIdentity::read(node.path).first != node.identity)
        throw AmbertroveError(name + " changed since the scan. Rescan and stage it again.");
    for (const auto& [copyPath, recorded] : retainedCopies)
        requireKeptCopy(copyPath, recorded, policy);

    if (node.isDirectory) {
        // Its own flag: nothing outside may stop the check half-way and leave it undecided.
        const CancellationFlag never;
        const ScanResult fresh = scanner.scan(node.path, never);
        const NodeTable& nodes = fresh.nodes;
        bool same = fresh.skippedCount == 0 && nodes.size() == identities.size();
        if (same) {
            std::string path;
            for (NodeIndex i = 0; same && i < nodes.recordCount(); ++i) {
                if (!nodes.isNode(i))
                    continue;
                path = nodes.nodePath(i);
                const auto it = identities.find(path);
                same = it != identities.end() && it->second == nodes.identity(i);
            }
        }
        if (!same)
            throw AmbertroveError("Contents of " + name + " changed since the scan. Rescan before cleanup.");
        nodes.forEachNode([&](NodeIndex i) {
            if (nodes[i].isCloudPlaceholder())
                throw AmbertroveError(kCloudOnly);
        });
        nodes.forEachNode([&](NodeIndex i) {
            const std::string path = nodes.nodePath(i);
            if (std::optional<std::string> protection = CleanupPolicy::fileProtection(path))
                throw AmbertroveError(std::string(PathText::name(path)) + ": " + *protection);
        });
        nodes.forEachNode([&](NodeIndex i) {
            if (nodes[i].isDirectory() && isVendorAppFolder(nodes.nodePath(i), true))
                throw AmbertroveError(std::string(kContainsVendorApp));
        });
    }

    for (const std::string& program : runningPrograms)
        if (PathResolution::isSameOrInside(program, node.path))
            throw AmbertroveError("Quit " + name + " before moving it to Trash.");
}

namespace {

// How a list of entries is normalized: the entries kept, in the order of the result, and each entry that
// another covers, with the place of that one in the result, in the order they are met.
struct NormalOrder {
    std::vector<std::size_t> kept;
    std::vector<std::pair<std::size_t, std::size_t>> covered;

    // Whether the list is normalized already: every entry kept, in its own place.
    [[nodiscard]] bool keepsAll(std::size_t count) const {
        if (!covered.empty() || kept.size() != count)
            return false;
        for (std::size_t k = 0; k < count; ++k)
            if (kept[k] != k)
                return false;
        return true;
    }
};

// The paths of the entries kept so far, found by their hash: open addressing over a table of at least
// twice as many slots as entries, each slot the high half of a path's hash and the path's place among the
// kept entries plus one (0: empty). One allocation for the whole list, not one per path: a queue of a
// million entries is normalized at every start.
class KeptPaths {
public:
    KeptPaths(const std::vector<CleanupEntry>& entries, const std::vector<std::size_t>& kept)
        : m_entries(entries)
        , m_kept(kept) {
        std::size_t size = 16;
        while (size < 2 * entries.size())
            size *= 2;
        m_slots.assign(size, 0);
    }

    static std::uint64_t hashOf(std::string_view path) { return std::hash<std::string_view>()(path); }

    // The place among the kept entries of the one whose path is `path`.
    [[nodiscard]] std::optional<std::size_t> find(std::string_view path, std::uint64_t hash) const {
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t s = hash & mask; m_slots[s] != 0; s = (s + 1) & mask) {
            const std::size_t place = (m_slots[s] & kPlaceMask) - 1;
            if ((m_slots[s] & kTagMask) == (hash & kTagMask) && m_entries[m_kept[place]].node.path == path)
                return place;
        }
        return std::nullopt;
    }
    // A list holds far fewer than 2^32 entries.
    void add(std::uint64_t hash, std::size_t place) {
        const std::size_t mask = m_slots.size() - 1;
        std::size_t s = hash & mask;
        while (m_slots[s] != 0)
            s = (s + 1) & mask;
        m_slots[s] = (hash & kTagMask) | (static_cast<std::uint64_t>(place) + 1);
    }

private:
    static constexpr std::uint64_t kTagMask = 0xFFFFFFFF00000000ull;
    static constexpr std::uint64_t kPlaceMask = ~kTagMask;

    const std::vector<CleanupEntry>& m_entries;
    const std::vector<std::size_t>& m_kept;
    std::vector<std::uint64_t> m_slots;
};

NormalOrder normalOrder(const std::vector<CleanupEntry>& entries) {
    std::vector<std::pair<std::size_t, std::size_t>> sorted; // length, place in `entries`
    sorted.reserve(entries.size());
    CharacterCounter characterCount;
    for (std::size_t i = 0; i < entries.size(); ++i)
        sorted.emplace_back(characterCount(entries[i].node.path), i);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    // The sizes of the paths in bytes: an ancestor of another size is none of them and is not looked up
    // (most are not).
    std::vector<bool> sizes;
    for (const CleanupEntry& e : entries) {
        if (e.node.path.size() >= sizes.size())
            sizes.resize(e.node.path.size() + 1);
        sizes[e.node.path.size()] = true;
    }

    NormalOrder order;
    order.kept.reserve(entries.size());
    KeptPaths kept(entries, order.kept);
    for (const auto& [length, i] : sorted) {
        (void)length;
        const std::string_view path = entries[i].node.path;
        const std::uint64_t hash = KeptPaths::hashOf(path);
        std::optional<std::size_t> cover = kept.find(path, hash);
        for (std::string_view candidate = path; !cover;) {
            const std::size_t slash = candidate.rfind('/');
            if (candidate == "/" || slash == std::string_view::npos)
                break;
            candidate = slash == 0 ? std::string_view("/") : candidate.substr(0, slash);
            if (sizes[candidate.size()])
                cover = kept.find(candidate, KeptPaths::hashOf(candidate));
        }
        if (cover) {
            order.covered.emplace_back(i, *cover);
        } else {
            kept.add(hash, order.kept.size());
            order.kept.push_back(i);
        }
    }
    return order;
}

// The entries `order` keeps, copied from `entries` or, when they are its own to give, moved; the retained
// copies of the entries they cover merged in. Given `covered`, the entries covered go there, moved.
template <class Entries>
std::vector<CleanupEntry> normalizedList(Entries&& entries, std::vector<CleanupEntry>* covered = nullptr) {
    constexpr bool owned = !std::is_const_v<std::remove_reference_t<Entries>>;
    const NormalOrder order = normalOrder(entries);
    std::vector<CleanupEntry> result;
    if constexpr (owned) {
        // A list normalized already (as the stored queue is) is given back as it is.
        if (order.keepsAll(entries.size()))
            return std::move(entries);
    }
    result.reserve(order.kept.size());
    for (const std::size_t i : order.kept) {
        if constexpr (owned)
            result.push_back(std::move(entries[i]));
        else
            result.push_back(entries[i]);
    }
    // Covered entries are never taken, so their copies are still theirs. The covering entry's own choice
    // wins where both name the same copy, and of the others the first met.
    for (const auto& [i, place] : order.covered)
        result[place].retainedCopies.insert(entries[i].retainedCopies.begin(),
                                            entries[i].retainedCopies.end());
    if constexpr (owned) {
        if (covered)
            for (const auto& each : order.covered)
                covered->push_back(std::move(entries[each.first]));
    }
    return result;
}

} // namespace

std::vector<CleanupEntry> CleanupEntry::normalized(const std::vector<CleanupEntry>& entries) {
    return normalizedList(entries);
}

std::vector<CleanupEntry> CleanupEntry::normalized(std::vector<CleanupEntry>&& entries) {
    return normalizedList(std::move(entries));
}

std::vector<CleanupEntry> CleanupEntry::normalized(std::vector<CleanupEntry>&& entries,
                                                   std::vector<CleanupEntry>& covered) {
    return normalizedList(std::move(entries), &covered);
}

} // namespace ambertrove
