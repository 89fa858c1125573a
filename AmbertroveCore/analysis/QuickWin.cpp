/*
 * Sorts a scan's records into the cleanup groups. `discover` splits the record table into
 * contiguous runs tested on a few threads, each run with its own `Rules`, which gives a record the
 * kind of the first rule it matches. The runs' finds are joined in run order, so each kind's list
 * is in record order. Then, per kind, full paths are built, nested and repeated paths are dropped
 * by `topmostPositions`, the rest are ordered by allocated size, and each becomes a `DiskNode`.
 */
#include "analysis/QuickWin.hpp"

#include "analysis/CancellationPoints.hpp"
#include "analysis/ParallelParts.hpp"
#include "base/PathText.hpp"
#include "model/TrashedRecords.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <unordered_set>

namespace ambertrove {

namespace {

// Exact, case-sensitive match against a short list, searched in order.
bool isOneOf(std::string_view text, std::initializer_list<std::string_view> list) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// Lowers ASCII letters only; every other byte, including those of non-ASCII UTF-8 names, is kept.
// For example, "ISO" becomes "iso".
std::string lowerCased(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Used for files and folders alike, so a bundle folder ending in one of these is grouped like a
// disk file. Expects a lowercased extension.
bool isVirtualDiskExtension(std::string_view ext) {
    return isOneOf(ext, {"vmdk", "qcow2", "vhdx", "pvm", "vmwarevm"});
}

// Compared with `>=` on logical size, so a media file of exactly 100,000,000 bytes counts.
constexpr std::int64_t kLargeMediaBytes = 100'000'000;

// The rules for one entry: the first that matches gives its kind. `path` builds the full path on the
// few names whose rule also looks at where the entry lies.
class Rules {
public:
    Rules(const NodeTable& nodes, const TrashedRecords& trashed, std::string_view ownVolumeTrash)
        : m_nodes(nodes)
        , m_trashed(trashed)
        , m_ownVolumeTrash(ownVolumeTrash) {}

    // The trash test comes first, so nothing inside a trash folder reaches the name rules below.
    // Directories are then judged by name, and files by extension and then by size.
    std::optional<QuickWinKind> kindOf(NodeIndex i) {
        const NodeTable::NodeRef r = m_nodes[i];
        const std::string_view name = m_nodes.name(i);
        // What was moved to the Trash is no suggestion of its own; the user's trash folders are the Trash.
        if (m_trashed.contains(i)) {
            // Only a trash folder itself, and only the user's own, becomes a suggestion. Another
            // user's ".Trash-UID" and every item inside any trash folder get no kind.
            if (r.isDirectory() && m_trashed.isTrashFolder(i) && isOwnTrash(name))
                return QuickWinKind::trash;
            return std::nullopt;
        }
        // Extensions are matched lowercased, so "Setup.DMG" is an installer. Folder names in
        // `directoryKind` are matched exactly, case included.
        const std::string ext = lowerCased(PathText::pathExtension(name));
        // Resets the cached path for this record. Without it, a location rule would test the path
        // built for the previous record.
        m_pathBuilt = false;
        if (r.isDirectory())
            return directoryKind(i, name, ext);
        if (isVirtualDiskExtension(ext))
            return QuickWinKind::virtualMachines;
        if (isOneOf(ext, {"dmg", "pkg", "iso", "sparseimage"}))
            return QuickWinKind::installers;
        if (r.logicalSize() >= kLargeMediaBytes) {
            const FileCategory category = classifyFile(name);
            if (category == FileCategory::video || category == FileCategory::audio ||
                category == FileCategory::image)
                return QuickWinKind::media;
        }
        return std::nullopt;
    }

private:
    // The first match wins. For example, a folder named "Caches" gets the caches kind only when
    // its path contains "/Library/", and otherwise no kind.
    std::optional<QuickWinKind> directoryKind(NodeIndex i, std::string_view name, std::string_view ext) {
        if (name == "Downloads")
            return QuickWinKind::downloads;
        if (name == "DerivedData" && pathContains(i, "/Developer/Xcode/"))
            return QuickWinKind::derivedData;
        if (name == "Devices" && pathContains(i, "/CoreSimulator/"))
            return QuickWinKind::simulators;
        if (name == "node_modules")
            return QuickWinKind::dependencies;
        if (isOneOf(name, {".build", "build", "dist", ".next", "target", ".nuxt", "__pycache__",
                           ".pytest_cache", ".dart_tool", "Pods", ".turbo", ".parcel-cache"}))
            return QuickWinKind::builds;
        if (isOneOf(name, {".android", ".gradle", "Android"}))
            return QuickWinKind::android;
        if (isOneOf(name,
                    {".colima", ".orbstack", "Virtual Machines.localized", "com.docker.docker", "OrbStack"}))
            return QuickWinKind::virtualMachines;
        if (isVirtualDiskExtension(ext))
            return QuickWinKind::virtualMachines;
        // Reached only by a ".Trash" folder that `m_trashed` does not know as a trash folder.
        if (name == ".Trash")
            return QuickWinKind::trash;
        if (name == "Mail" && pathContains(i, "/Library/"))
            return QuickWinKind::mail;
        if (name == ".cache" || name == ".npm")
            return QuickWinKind::caches;
        if ((name == "Caches" || name == "Logs") && pathContains(i, "/Library/"))
            return QuickWinKind::caches;
        return std::nullopt;
    }

    // Of the trash folders at a mount's top, ".Trash" holds a folder for each user and ".Trash-UID" is one
    // user's: another user's is not this user's to empty. The home trash is the user's own.
    [[nodiscard]] bool isOwnTrash(std::string_view name) const {
        // With uid 501, ".Trash-501" is the user's own and ".Trash-502" is not. A name that is not
        // a mount-top trash name, such as the home trash, always counts as own.
        return !TrashFolders::isTopTrashName(name) || name == ".Trash" || name == m_ownVolumeTrash;
    }

    // A plain substring test on the path text, so "/Library/" matches at any depth, as in
    // ".../Foo/Library/Mail".
    bool pathContains(NodeIndex i, std::string_view text) { return path(i).find(text) != std::string::npos; }

    // Builds the path at most once per record. The returned reference stays valid until the next
    // record's path is built.
    const std::string& path(NodeIndex i) {
        if (!m_pathBuilt) {
            m_path.clear();
            m_nodes.appendPath(i, m_path);
            m_pathBuilt = true;
        }
        return m_path;
    }

    const NodeTable& m_nodes;
    const TrashedRecords& m_trashed;
    std::string_view m_ownVolumeTrash;
    std::string m_path;
    bool m_pathBuilt = false;
};

} // namespace

// Adds through `saturatingAdd` rather than plain `+`.
std::int64_t QuickWin::bytes() const {
    std::int64_t total = 0;
    for (const DiskNode& node : nodes)
        total = saturatingAdd(total, node.allocatedSize);
    return total;
}

std::vector<QuickWin> QuickWin::discover(const ScanResult& scan, const Trash& trash,
                                         const TaskCancellation& cancellation) {
    CancellationPoints points(cancellation);
    // Throws before any work when the task is already cancelled.
    points.check();
    const NodeTable& nodes = scan.nodes;
    const NodeIndex root = scan.rootIndex();
    // Built once and only read by every run.
    const TrashedRecords trashed(scan, trash.folders);
    // For uid 501 this is ".Trash-501". Each `Rules` keeps a view of this string, which lives
    // until `discover` returns.
    const std::string ownVolumeTrash = ".Trash-" + std::to_string(trash.uid);
    using Found = std::array<std::vector<NodeIndex>, kAllQuickWinKinds.size()>;
    // The records are tested in runs on a few threads for a large scan; each run's finds, joined in run
    // order, are the finds of one pass in record order.
    const std::size_t records = nodes.recordCount();
    const std::size_t parts = ParallelParts::partsFor(records);
    std::vector<Found> foundInPart(parts);
    SharedCancellation shared(cancellation);
    ParallelParts::run(parts, shared, [&](std::size_t part) {
        PartPoints partPoints(shared);
        // One `Rules` per run, because each caches a built path and cannot be shared between
        // threads.
        Rules rules(nodes, trashed, ownVolumeTrash);
        Found& found = foundInPart[part];
        const std::size_t end = ParallelParts::partBegin(records, parts, part + 1);
        for (std::size_t i = ParallelParts::partBegin(records, parts, part); i < end; ++i) {
            const auto index = static_cast<NodeIndex>(i);
            // Skips record slots that hold no node.
            if (!nodes.isNode(index))
                continue;
            partPoints.visit();
            // The scanned root and symbolic links are never suggested.
            if (index == root || nodes[index].isSymbolicLink())
                continue;
            if (const auto kind = rules.kindOf(index))
                found[static_cast<std::size_t>(*kind)].push_back(index);
        }
    });
    // Appending parts 1 and onward to part 0, in order, keeps every kind's finds in record order.
    Found found = std::move(foundInPart.front());
    for (std::size_t part = 1; part < parts; ++part)
        for (std::size_t k = 0; k < found.size(); ++k)
            found[k].insert(found[k].end(), foundInPart[part][k].begin(), foundInPart[part][k].end());

    std::vector<QuickWin> wins;
    wins.reserve(kAllQuickWinKinds.size());
    // Walks the kinds in declaration order, so the result has one group per kind, empty groups
    // included.
    for (QuickWinKind kind : kAllQuickWinKinds) {
        const std::vector<NodeIndex>& indices = found[static_cast<std::size_t>(kind)];
        std::vector<std::string> paths;
        paths.reserve(indices.size());
        for (NodeIndex i : indices) {
            points.visit();
            paths.push_back(nodes.nodePath(i));
        }
        // Nesting is checked within one kind only: a folder and an entry below it of a different
        // kind are both listed. The views point into `paths`, which outlives this call.
        std::vector<std::size_t> kept =
            topmostPositions(std::vector<std::string_view>(paths.begin(), paths.end()));
        // `kept` arrives in path order, and the sort is stable, so entries of equal allocated size
        // stay ordered by path.
        std::stable_sort(kept.begin(), kept.end(), [&](std::size_t a, std::size_t b) {
            return nodes[indices[a]].allocatedSize() > nodes[indices[b]].allocatedSize();
        });
        QuickWin win;
        win.kind = kind;
        win.nodes.reserve(kept.size());
        for (std::size_t k : kept) {
            points.visit();
            win.nodes.push_back(nodes.makeNode(indices[k]));
        }
        wins.push_back(std::move(win));
    }
    // A last check before returning, so a task cancelled during grouping throws instead of
    // returning.
    points.check();
    return wins;
}

// Keeps the first of each repeated path, then drops every path that lies below another path in the
// list. For example, in {"/a/b", "/a", "/ab/c"}, "/a/b" is dropped because "/a" is present.
// "/ab/c" is kept, because its cut ancestors are "/ab" and then nothing.
std::vector<std::size_t> QuickWin::topmostPositions(std::span<const std::string_view> paths) {
    std::unordered_set<std::string_view> seen;
    std::vector<std::size_t> unique;
    unique.reserve(paths.size());
    for (std::size_t k = 0; k < paths.size(); ++k)
        if (seen.insert(paths[k]).second)
            unique.push_back(k);
    // When "/" is listed, every other path lies below it, so "/" is the only path kept.
    const bool hasRoot = seen.contains("/");
    std::vector<std::size_t> kept;
    for (std::size_t k : unique) {
        const std::string_view path = paths[k];
        bool below = false;
        if (hasRoot) {
            below = path != "/";
        } else {
            // Each ancestor is the path cut at its last "/"; the test is by text alone.
            std::string_view ancestor = path;
            for (;;) {
                const auto slash = ancestor.rfind('/');
                if (slash == std::string_view::npos)
                    break;
                ancestor = ancestor.substr(0, slash);
                // An empty ancestor means the cut reached the leading "/". The root is handled by
                // `hasRoot`.
                if (ancestor.empty())
                    break;
                if (seen.contains(ancestor)) {
                    below = true;
                    break;
                }
            }
        }
        if (!below)
            kept.push_back(k);
    }
    // Byte-wise path order.
    std::sort(kept.begin(), kept.end(), [&](std::size_t a, std::size_t b) { return paths[a] < paths[b]; });
    return kept;
}

std::vector<DiskNode> QuickWin::topmost(const std::vector<DiskNode>& nodes) {
    // The views point into the strings of `nodes`, which outlive the call to `topmostPositions`.
    std::vector<std::string_view> paths;
    paths.reserve(nodes.size());
    for (const DiskNode& node : nodes)
        paths.push_back(node.path);
    std::vector<DiskNode> out;
    for (std::size_t k : topmostPositions(paths))
        out.push_back(nodes[k]);
    return out;
}

} // namespace ambertrove
