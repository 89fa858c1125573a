/*
 * Finds application bundles, sorts Library items to the applications that own them, and collects
 * leftovers that no installed application claims. `inspect` picks the folders and builds a `Run`,
 * which does one pass and must keep this order. First it records every `.app` bundle under the
 * application folders and lists the chosen user and system Library folders. Then it reads each
 * bundle's ownership and measures each bundle, attributing Library items to it by identifier,
 * declared group, application name or product data path. After that it flags items held by more
 * than one application. Last, it scans unclaimed items in a few Library folders whose names point
 * to no installed identifier. `m_claimed` and `m_scanCache` carry what the inspection found into
 * the two later steps.
 */
#include "applications/ApplicationInventory.hpp"

#include "base/AmbertroveError.hpp"
#include "base/PathText.hpp"
#include "model/JsonCoding.hpp"
#include "platform/Bundle.hpp"
#include "platform/DirectoryEnumerator.hpp"
#include "platform/PathResolution.hpp"
#include "platform/UsageMetadata.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unordered_map>
#include <unordered_set>

namespace ambertrove {

namespace {

// Each name becomes a listed folder under the home Library, kept in this order, and its key drives
// the label and the matching rules.
constexpr std::array<std::string_view, 11> kUserLibraryFolders = {"Application Support",
                                                                  "Caches",
                                                                  "Preferences",
                                                                  "HTTPStorages",
                                                                  "Logs",
                                                                  "Saved Application State",
                                                                  "Containers",
                                                                  "Group Containers",
                                                                  "WebKit",
                                                                  "Cookies",
                                                                  "LaunchAgents"};
// These keys get `kSystemSuffix` appended. "Application Support (System)" therefore matches
// `kNameMatchCategories`, while the others fall through `categoryLabel` unchanged and never reach
// `findLeftovers`.
constexpr std::array<std::string_view, 5> kSystemLibraryFolders = {"Application Support", "Preferences",
                                                                   "Caches", "LaunchAgents", "LaunchDaemons"};
// Appended to system folder keys so they never equal a user folder key.
constexpr std::string_view kSystemSuffix = " (System)";
// Items in this folder are matched as groups, and their sharing is decided from the declared group
// owners.
constexpr std::string_view kGroupContainers = "Group Containers";

// Maps a Library folder key to the category text shown for items found there.
struct CategoryLabel {
    std::string_view key;
    std::string_view label;
};
// Keys not listed here are shown as they are, so "Logs" stays "Logs".
constexpr std::array<CategoryLabel, 6> kCategoryLabels = {{{"Caches", "Cache"},
                                                           {"HTTPStorages", "HTTP Storage"},
                                                           {"Containers", "Container"},
                                                           {"Group Containers", "Group Container"},
                                                           {"WebKit", "WebKit Data"},
                                                           {"LaunchAgents", "Launch Agent"}}};

// Folders where an item named like the application is probably its own, though that needs checking.
constexpr std::array<std::string_view, 3> kNameMatchCategories = {"Application Support", "Logs",
                                                                  "Application Support (System)"};
// Each product data subpath of a bundle identifier is looked for under both of these folders of
// the home Library.
constexpr std::array<std::string_view, 2> kProductDataRoots = {"Application Support", "Caches"};
// Only unclaimed items of these user Library folders can become leftovers.
constexpr std::array<std::string_view, 4> kLeftoverFolders = {"Caches", "Preferences", "HTTPStorages",
                                                              "Saved Application State"};
// Stripped in this order, each at most once, so "a.savedState.plist" loses ".plist" and then
// ".savedState", giving "a".
constexpr std::array<std::string_view, 3> kLeftoverSuffixes = {".plist", ".savedState", ".binarycookies"};
// Candidates with this prefix are never reported as leftovers.
constexpr std::string_view kSystemVendorPrefix = "com.apple.";

// Match texts stored on each support item; `markSharedItems` later replaces them with
// `kMatchShared` for items several applications hold.
constexpr std::string_view kMatchIdentifier = "Bundle identifier";
constexpr std::string_view kMatchName = "App name · verify ownership";
constexpr std::string_view kMatchGroup = "Declared app group";
constexpr std::string_view kMatchSharedGroup = "Declared app group · shared with another installed app";
constexpr std::string_view kMatchProductData = "Known product data directory";
constexpr std::string_view kMatchShared = "Shared with another installed app";

// Version shown when the bundle has no short version string.
constexpr std::string_view kNoVersion = "—";
// Enumeration failures beyond this many issues are dropped; the search goes on.
constexpr std::size_t kEnumerationIssueLimit = 100;
// Applications lie at most this many levels below an application folder.
constexpr int kApplicationSearchDepth = 4;

// Linear search over a small fixed table.
template <std::size_t N> bool contains(const std::array<std::string_view, N>& table, std::string_view value) {
    return std::find(table.begin(), table.end(), value) != table.end();
}

// Looks the key up in `kCategoryLabels`; a key that is not there is returned as the label itself.
std::string categoryLabel(std::string_view key) {
    for (const CategoryLabel& entry : kCategoryLabels)
        if (entry.key == key)
            return std::string(entry.label);
    return std::string(key);
}

// Names that are not valid UTF-8 are compared byte for byte: decoding would make different ones equal.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
    // Equal bytes are equal whatever their encoding, so ICU is skipped then.
    if (a == b)
        return true;
    if (!isValidUtf8(a) || !isValidUtf8(b))
        return false;
    const icu::UnicodeString left =
        icu::UnicodeString::fromUTF8(icu::StringPiece(a.data(), int32_t(a.size())));
    const icu::UnicodeString right =
        icu::UnicodeString::fromUTF8(icu::StringPiece(b.data(), int32_t(b.size())));
    // Full default case folding, so "Foo" and "FOO" compare equal.
    return left.caseCompare(right, U_FOLD_CASE_DEFAULT) == 0;
}

// A separator is added only when missing: "/Users/a/" and "Library" give "/Users/a/Library", and
// an empty folder gives "/Library".
std::string join(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.ends_with('/'))
        path += '/';
    path += name;
    return path;
}

// Stops at one character so that "/" stays "/"; "/Users/a//" becomes "/Users/a".
std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.ends_with('/'))
        path.pop_back();
    return path;
}

// The file name without its extension: "Foo.app" gives "Foo".
std::string nameWithoutExtension(std::string_view path) {
    const std::string_view name = PathText::name(path);
    const std::string_view extension = PathText::pathExtension(name);
    // The extra one drops the dot before the extension; a name with no extension is kept whole.
    return std::string(extension.empty() ? name : name.substr(0, name.size() - extension.size() - 1));
}

// Issue text in the form "name: description".
std::string issue(std::string_view name, std::string_view description) {
    std::string text(name);
    text += ": ";
    text += description;
    return text;
}

// The part of our identifier up to and including its second ".".
std::string_view ownIdentifierPrefix() {
    // For an identifier "a.b.c" the prefix is "a.b."; with fewer than two dots the whole
    // identifier is used.
    const std::string_view id = ApplicationInventory::kOwnBundleIdentifier;
    const std::size_t first = id.find('.');
    const std::size_t second = first == std::string_view::npos ? first : id.find('.', first + 1);
    return second == std::string_view::npos ? id : id.substr(0, second + 1);
}

// The bundle identifier a leftover's name stands for: the name without its leftover suffixes.
std::string leftoverCandidate(std::string_view name) {
    // Example: "com.x.tool.plist" gives "com.x.tool".
    std::string candidate(name);
    for (const std::string_view suffix : kLeftoverSuffixes)
        if (candidate.ends_with(suffix))
            candidate.resize(candidate.size() - suffix.size());
    return candidate;
}

// Whether `name` equals one of `identifiers` or begins with one followed by ".": one look-up per prefix of
// the name that ends before a ".".
bool isNamedAfterAny(std::string_view name, const std::set<std::string, std::less<>>& identifiers) {
    // The set's transparent comparator lets the view be looked up without building a string. For
    // "com.x.app.helper" the look-ups are the whole name, then "com", "com.x" and "com.x.app".
    if (identifiers.contains(name))
        return true;
    for (std::size_t dot = name.find('.'); dot != std::string_view::npos; dot = name.find('.', dot + 1))
        if (identifiers.contains(name.substr(0, dot)))
            return true;
    return false;
}

// Stable, so items of equal size keep the order they were found in.
template <class Item> void sortLargestFirst(std::vector<Item>& items) {
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return a.node.allocatedSize > b.node.allocatedSize;
    });
}

// One Library item measured alone: a folder's walk, or one entry for anything else.
// Throws std::system_error, AmbertroveError or CancellationError.
ScanResultPtr scanItem(const DiskScanner& scanner, const std::string& path,
                       const CancellationFlag& cancellation) {
    // A folder is walked in full by the scanner; anything else becomes a one-node result built
    // from the status just read.
    const auto [identity, status] = FileIdentity::read(path);
    if (status.isDirectory())
        return std::make_shared<const ScanResult>(scanner.scan(path, cancellation));
    auto scan = std::make_shared<ScanResult>();
    scan->rootPath = path;
    scan->scannedAt = Date::now();
    // The node is created at the item's own path and the table is finished so that `root()` can
    // return it.
    const NodeIndex root = scan->nodes.ensurePath(path);
    scan->nodes.setNode(root, NodeData::fromStatus(identity, status), false);
    scan->nodes.finish();
    return scan;
}

// The working state of one inventory run.
class Run {
public:
    // Holds references to the scanner, both readers and the flag, so a `Run` lives only within the
    // `inspect` call that creates it.
    Run(const DiskScanner& scanner, const DirectoryEnumerator::OpenHook& openHook,
        const ApplicationInventory::OwnershipReader& ownership,
        const ApplicationInventory::LastUsedReader& lastUsed, const CancellationFlag& cancellation)
        : m_scanner(scanner)
        , m_appFolders(true, openHook)
        , m_libraryFolders(false, openHook)
        , m_readOwnership(ownership)
        , m_lastUsed(lastUsed)
        , m_cancellation(cancellation) {}

    // Steps that depend on earlier ones: ownership needs the bundle list, sharing needs every
    // inspected application, and leftovers need `m_claimed`.
    ApplicationReport run(const std::vector<std::string>& applicationFolders, const std::string& home,
                          const std::optional<std::string>& systemLibrary,
                          const ApplicationInventory::ProgressCallback& progress);

private:
    // One listed Library folder. `paths` holds full item paths, and it stays empty when the folder
    // could not be listed, though the entry still exists.
    struct LibraryFolder {
        std::string key;
        std::vector<std::string> paths;
    };

    void findApplications(const std::string& folder);
    void listLibrary(const std::string& home, const std::optional<std::string>& systemLibrary);
    void listLibraryFolder(const std::string& path, std::string key, bool reportFailure);
    void readOwnership();
    std::optional<InstalledApplication>
    inspectApplication(const std::string& bundlePath, const std::string& home,
                       const ApplicationInventory::ProgressCallback& progress, int added);
    ScanResultPtr measure(const std::string& path);
    void markSharedItems();
    void findLeftovers();
    [[nodiscard]] const std::vector<std::string>& listing(std::string_view key) const;

    const DiskScanner& m_scanner;
    const DirectoryEnumerator m_appFolders;
    const DirectoryEnumerator m_libraryFolders;
    const ApplicationInventory::OwnershipReader& m_readOwnership;
    const ApplicationInventory::LastUsedReader& m_lastUsed;
    const CancellationFlag& m_cancellation;

    std::vector<std::string> m_applications;
    std::vector<std::string> m_issues;
    std::vector<LibraryFolder> m_library;
    // Keyed by bundle path, as found by `findApplications`.
    std::unordered_map<std::string, ApplicationOwnership> m_ownership;
    // Group name to the bundle paths declaring it; two or more owners make a group container
    // shared.
    std::map<std::string, std::set<std::string>, std::less<>> m_groupOwners;
    // Identifiers that own names; a leftover named after any of them is not reported.
    std::set<std::string, std::less<>> m_allIdentifiers;
    // Item path to its measurement, so an item attributed to several applications is scanned once
    // and the result is shared.
    std::unordered_map<std::string, ScanResultPtr> m_scanCache;
    // Paths attributed to any application; `findLeftovers` skips them.
    std::unordered_set<std::string> m_claimed;
    std::vector<InstalledApplication> m_apps;
    std::vector<OrphanCandidate> m_orphans;
};

ApplicationReport Run::run(const std::vector<std::string>& applicationFolders, const std::string& home,
                           const std::optional<std::string>& systemLibrary,
                           const ApplicationInventory::ProgressCallback& progress) {
    for (const std::string& folder : applicationFolders)
        findApplications(folder);
    listLibrary(home, systemLibrary);
    readOwnership();
    std::unordered_set<std::string> inspected;
    for (const std::string& bundlePath : m_applications) {
        m_cancellation.check();
        // A bundle reached twice (overlapping folders, a folder linked into another) is one application;
        // listing it twice would also mark all its support items as shared with itself.
        const std::optional<std::string> canonical = PathResolution::resolvingSymlinks(bundlePath);
        // The resolved path is the key, so a bundle reached through a link is inspected once; a
        // path that cannot be resolved is keyed as it stands.
        if (!inspected.insert(canonical.value_or(bundlePath)).second)
            continue;
        // `added` is the number of applications kept so far, which is passed to the progress
        // callback.
        if (std::optional<InstalledApplication> app =
                inspectApplication(bundlePath, home, progress, int(m_apps.size())))
            m_apps.push_back(std::move(*app));
    }
    markSharedItems();
    findLeftovers();
    m_cancellation.check();
    // Largest first by total bytes; stable, so ties keep their discovery order.
    std::stable_sort(
        m_apps.begin(), m_apps.end(),
        [](const InstalledApplication& a, const InstalledApplication& b) { return a.bytes() > b.bytes(); });
    sortLargestFirst(m_orphans);
    return ApplicationReport{std::move(m_apps), std::move(m_orphans), std::move(m_issues)};
}

void Run::findApplications(const std::string& folder) {
    // A folder that is missing or cannot be listed at all is skipped without a word.
    m_appFolders.walk(
        folder,
        [&](const DirectoryEnumerator::Entry& entry) {
            // Checked for every entry, so a stop is noticed during long listings.
            m_cancellation.check();
            // A bundle is recorded and the callback answers false for it, as it also does for
            // entries at level `kApplicationSearchDepth` or deeper.
            if (PathText::pathExtension(entry.name) == "app") {
                m_applications.push_back(entry.path);
                return false;
            }
            return entry.level < kApplicationSearchDepth;
        },
        [&](const std::string& path, int error) {
            // The cap is tested only here, so issues from other steps can take the list past it.
            if (m_issues.size() < kEnumerationIssueLimit)
                m_issues.push_back(issue(PathText::name(path), std::generic_category().message(error)));
        });
}

void Run::listLibrary(const std::string& home, const std::optional<std::string>& systemLibrary) {
    const std::string library = join(home, "Library");
    for (const std::string_view folder : kUserLibraryFolders)
        listLibraryFolder(join(library, folder), std::string(folder), true);
    // The system Library is read where it can be; what cannot be read there is not the user's to fix.
    if (systemLibrary)
        for (const std::string_view folder : kSystemLibraryFolders)
            listLibraryFolder(join(*systemLibrary, folder), std::string(folder) + std::string(kSystemSuffix),
                              false);
}

// `reportFailure` is false for system folders, whose failures are never reported. A missing path
// or a non-folder is normal and never reported either.
void Run::listLibraryFolder(const std::string& path, std::string key, bool reportFailure) {
    LibraryFolder entry{std::move(key), {}};
    try {
        for (const std::string& name : m_libraryFolders.list(path))
            entry.paths.push_back(join(path, name));
    } catch (const std::system_error& error) {
        const int code = error.code().value();
        if (reportFailure && code != ENOENT && code != ENOTDIR)
            m_issues.push_back(issue(PathText::name(path), error.what()));
    }
    // Pushed even after a failure, so `listing` still finds the key with no paths.
    m_library.push_back(std::move(entry));
}

void Run::readOwnership() {
    // A bundle path listed twice has its ownership read once.
    for (const std::string& bundlePath : m_applications)
        if (!m_ownership.contains(bundlePath))
            m_ownership.emplace(bundlePath, m_readOwnership(bundlePath));
    // Group owners and the identifier set are built from every ownership read, including those of
    // bundles later skipped for lacking an identifier.
    for (const auto& [bundlePath, ownership] : m_ownership) {
        for (const std::string& group : ownership.groups)
            m_groupOwners[group].insert(bundlePath);
        // An identifier that owns no names hides no leftover either.
        for (const std::string& identifier : ownership.identifiers)
            if (ApplicationOwnership::ownsNames(identifier))
                m_allIdentifiers.insert(identifier);
    }
}

// Returns the cached measurement when there is one. A failure returns null and is not cached, so a
// later call for that path tries again.
ScanResultPtr Run::measure(const std::string& path) {
    if (const auto cached = m_scanCache.find(path); cached != m_scanCache.end())
        return cached->second;
    ScanResultPtr scan;
    try {
        scan = scanItem(m_scanner, path, m_cancellation);
    } catch (const std::exception&) {
        // An item that cannot be measured is left out; a stop is noticed at the next check.
        return nullptr;
    }
    m_scanCache.emplace(path, scan);
    return scan;
}

std::optional<InstalledApplication>
Run::inspectApplication(const std::string& bundlePath, const std::string& home,
                        const ApplicationInventory::ProgressCallback& progress, int added) {
    // A bundle without an information list or an identifier is skipped with no issue.
    const std::optional<PropertyList> info = Bundle::information(bundlePath);
    const std::optional<std::string> bundleID = info ? info->string("CFBundleIdentifier") : std::nullopt;
    if (!bundleID)
        return std::nullopt;
    InstalledApplication app;
    app.name = nameWithoutExtension(bundlePath);
    app.bundleID = *bundleID;
    // With no ownership read for this path, the application owns only its bundle identifier and no
    // groups.
    const auto known = m_ownership.find(bundlePath);
    const ApplicationOwnership ownership =
        known != m_ownership.end() ? known->second : ApplicationOwnership{{*bundleID}, {}};

    // Reported before the bundle is scanned, so the interface can show which application is being
    // measured.
    if (progress)
        progress(app.name, added);
    // A cancellation is rethrown so that the whole run stops; any other scan failure becomes an
    // issue, and the application is left out.
    try {
        app.bundleScan = std::make_shared<const ScanResult>(m_scanner.scan(bundlePath, m_cancellation));
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        m_issues.push_back(issue(app.name, error.what()));
        return std::nullopt;
    }

    // Paths given to this application, so the product data pass does not add an item twice.
    std::unordered_set<std::string> attributed;
    // Items that cannot be measured or have no root are left out without an issue; the rest are
    // recorded for this application and as claimed.
    const auto attribute = [&](const std::string& path, std::string_view match, std::string category,
                               bool shared) {
        const ScanResultPtr scan = measure(path);
        if (!scan)
            return;
        std::optional<DiskNode> root = scan->root();
        if (!root)
            return;
        app.support.push_back(
            AppSupportFile{std::move(*root), scan, std::string(match), std::move(category), shared});
        attributed.insert(path);
        m_claimed.insert(path);
    };

    for (const LibraryFolder& folder : m_library) {
        // Group containers are matched by group name rather than by identifier.
        const bool groupContainer = folder.key == kGroupContainers;
        const bool nameMatchCategory = contains(kNameMatchCategories, folder.key);
        for (const std::string& path : folder.paths) {
            const std::string_view name = PathText::name(path);
            const bool owned = ownership.matches(name, groupContainer);
            // An item not owned by the application counts only when it lies in a name-match
            // category and its name equals the application's name, ignoring case.
            if (!owned && !(nameMatchCategory && equalIgnoringCase(name, app.name)))
                continue;
            bool shared = false;
            std::string_view match;
            if (groupContainer) {
                const auto owners = m_groupOwners.find(name);
                // Shared when more than one bundle path declares this group.
                shared = owners != m_groupOwners.end() && owners->second.size() > 1;
                match = shared ? kMatchSharedGroup : kMatchGroup;
            } else {
                // Outside group containers, an unowned item got here only through the name test.
                match = owned ? kMatchIdentifier : kMatchName;
            }
            attribute(path, match, categoryLabel(folder.key), shared);
        }
    }

    const std::string library = join(home, "Library");
    for (const std::string& subpath : ApplicationOwnership::supportSubpaths(app.bundleID)) {
        for (const std::string_view root : kProductDataRoots) {
            // Example: subpath "Foo" and root "Caches" give "<home>/Library/Caches/Foo".
            const std::string path = join(join(library, root), subpath);
            struct stat st {};
            // `stat` only tests that the path exists; missing paths and already attributed ones
            // are skipped.
            if (::stat(path.c_str(), &st) != 0 || attributed.contains(path))
                continue;
            // "Caches" is labelled "Cache", as `kCategoryLabels` labels it; "Application Support"
            // keeps its name.
            attribute(path, kMatchProductData, root == "Caches" ? "Cache" : std::string(root), false);
        }
    }

    app.lastUsed = m_lastUsed ? m_lastUsed(bundlePath) : std::nullopt;
    app.version = info->string("CFBundleShortVersionString").value_or(std::string(kNoVersion));
    sortLargestFirst(app.support);
    // The path is taken from the scan of the bundle.
    app.path = app.bundleScan->rootPath;
    return app;
}

void Run::markSharedItems() {
    // Counts, per item path, how many applications hold it; `seen` keeps one application from
    // counting the same path twice.
    std::unordered_map<std::string, int> holders;
    for (const InstalledApplication& app : m_apps) {
        std::unordered_set<std::string_view> seen;
        for (const AppSupportFile& item : app.support)
            if (seen.insert(item.node.path).second)
                ++holders[item.node.path];
    }
    for (InstalledApplication& app : m_apps)
        for (AppSupportFile& item : app.support)
            if (holders[item.node.path] > 1) {
                item.isShared = true;
                // Replaces the match found during inspection, including group matches.
                item.match = kMatchShared;
            }
}

// Returns the first listed folder with that key, or a static empty list for keys that were never
// listed.
const std::vector<std::string>& Run::listing(std::string_view key) const {
    static const std::vector<std::string> kNone;
    for (const LibraryFolder& folder : m_library)
        if (folder.key == key)
            return folder.paths;
    return kNone;
}

void Run::findLeftovers() {
    const std::string_view ownPrefix = ownIdentifierPrefix();
    for (const std::string_view folder : kLeftoverFolders) {
        for (const std::string& path : listing(folder)) {
            // Tested before the cancellation check and the name filters, so claimed items cost
            // nothing more.
            if (m_claimed.contains(path))
                continue;
            m_cancellation.check();
            std::string candidate = leftoverCandidate(PathText::name(path));
            // A name no identifier that owns names could give is nobody's leftover.
            if (!ApplicationOwnership::ownsNames(candidate) || candidate.starts_with(kSystemVendorPrefix) ||
                isNamedAfterAny(candidate, m_allIdentifiers) || candidate.starts_with(ownPrefix))
                continue;
            ScanResultPtr scan;
            try {
                // Leftovers that cannot be measured are skipped without an issue.
                scan = scanItem(m_scanner, path, m_cancellation);
            } catch (const std::exception&) {
                continue;
            }
            std::optional<DiskNode> root = scan->root();
            if (!root)
                continue;
            m_orphans.push_back(OrphanCandidate{std::move(*root), std::move(scan), std::move(candidate)});
        }
    }
}

} // namespace

// Last-used dates come from `UsageMetadata::lastUsed` until `withLastUsed` replaces it.
ApplicationInventory::ApplicationInventory(OwnershipReader ownership)
    : m_ownership(std::move(ownership))
    , m_lastUsed(UsageMetadata::lastUsed) {}

ApplicationInventory& ApplicationInventory::withLastUsed(LastUsedReader lastUsed) {
    m_lastUsed = std::move(lastUsed);
    return *this;
}

// A null pointer restores the default open hook and a scanner without hooks.
ApplicationInventory& ApplicationInventory::withFileSystemHooks(std::shared_ptr<const ScanFileSystem> hooks) {
    m_openHook = hooks ? hooks->open : DirectoryEnumerator::OpenHook{};
    m_scanner = DiskScanner(std::move(hooks));
    return *this;
}

ApplicationInventory& ApplicationInventory::withSystemRoot(std::string systemRoot) {
    m_systemRoot = std::move(systemRoot);
    return *this;
}

ApplicationReport
ApplicationInventory::inspect(const std::optional<std::vector<std::string>>& applicationDirectories,
                              const std::string& home, const CancellationFlag& cancellation,
                              const ProgressCallback& progress) const {
    // Trailing slashes are removed so that joined paths get exactly one separator.
    const std::string homeFolder = withoutTrailingSlashes(home);
    std::vector<std::string> folders;
    std::optional<std::string> systemLibrary;
    // With explicit folders, the system Library is not listed at all.
    if (applicationDirectories) {
        folders = *applicationDirectories;
    } else {
        // Default folders: two under the system root and one in the home folder.
        folders = {join(m_systemRoot, "Applications"), join(m_systemRoot, "System/Applications"),
                   join(homeFolder, "Applications")};
        systemLibrary = join(m_systemRoot, "Library");
    }
    Run run(m_scanner, m_openHook, m_ownership, m_lastUsed, cancellation);
    return run.run(folders, homeFolder, systemLibrary, progress);
}

} // namespace ambertrove
