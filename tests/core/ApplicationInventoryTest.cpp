/*
 * Tests ApplicationInventory by building application bundles and a home Library in a temporary
 * folder, running inspect, and checking the report's applications, support items, leftovers
 * (orphans) and issues. The fixture's helpers turn relative paths into real bundles, files and
 * folders, and return the absolute paths that the tests compare against the report. Failures and
 * cancellation are injected through ScanFileSystem hooks, such as failingOpen and status
 * callbacks, and through CancellationFlag. The later UninstallTest fixture goes on to turn an
 * inspected application into cleanup entries through a counted CleanupPolicy factory.
 */
#include "applications/ApplicationInventory.hpp"
#include "base/AmbertroveError.hpp"
#include "cleanup/CleanupPolicy.hpp"
#include "scan/ScanFileSystem.hpp"
#include "support/BundleFixture.hpp"
#include "support/CleanupFixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <sys/stat.h>

namespace ambertrove {
namespace {

using test::errorText;
using test::makeBundle;
using test::plistString;
using test::TempDir;

// Uses lstat so that a link is sized as itself, which matches how the inventory measures links.
// st_blocks counts 512-byte units, so 8 blocks give 4096 bytes. If lstat fails, the failure is
// recorded without stopping the test, and the zeroed stat gives 0.
std::int64_t allocatedSize(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return std::int64_t(st.st_blocks) * 512;
}

// A fixture with an application folder and a home folder whose Library the tests fill.
class ApplicationInventoryTest : public ::testing::Test {
protected:
    // dir must come first, because members are initialised in declaration order and apps and home
    // are created inside it. library is only a composed path. It exists on disk only once a test
    // creates something under it.
    TempDir dir;
    std::string apps = dir.makeDir("Applications");
    std::string home = dir.makeDir("home");
    std::string library = home + "/Library";

    // Places the bundle under the Applications folder. entries are extra Info.plist XML fragments
    // passed on to makeBundle, as the version tests show. The returned path is the bundle path
    // that the report's apps carry.
    std::string app(const std::string& relative, const std::optional<std::string>& identifier,
                    const std::string& entries = {}) {
        return makeBundle(dir, "Applications/" + relative, identifier, entries);
    }
    // A file of `size` bytes at `relative` in the Library.
    std::string file(const std::string& relative, std::int64_t size = 10) {
        // Returns the file's absolute path, which is the key that attributions and orphans use for
        // a file item.
        return dir.makeFileOfSize("home/Library/" + relative, size);
    }
    // A folder at `relative` in the Library holding one file of `size` bytes.
    std::string folder(const std::string& relative, std::int64_t size = 10) {
        // Returns the folder, not the data file inside it, because the inventory attributes the
        // folder as a whole. Its measured size is the data file's size plus the folder itself.
        dir.makeFileOfSize("home/Library/" + relative + "/data", size);
        return library + "/" + relative;
    }
    // Searches only the fixture's Applications folder. Because folders are given explicitly, the
    // system Library is never read here. The flag is never cancelled.
    ApplicationReport inspect(const ApplicationInventory& inventory = ApplicationInventory()) {
        const CancellationFlag flag;
        return inventory.inspect(std::vector<std::string>{apps}, home, flag);
    }
};

// Throws instead of returning end, so a missing application fails the test with its name. The
// returned reference points into report, so report must outlive it.
const InstalledApplication& named(const ApplicationReport& report, const std::string& name) {
    const auto it = std::find_if(report.apps.begin(), report.apps.end(),
                                 [&](const InstalledApplication& a) { return a.name == name; });
    if (it == report.apps.end())
        throw std::runtime_error("no application named " + name);
    return *it;
}

// Sorted, because the report orders applications by size and the tests that use this want to
// compare sets of names.
std::vector<std::string> names(const ApplicationReport& report) {
    std::vector<std::string> out;
    for (const InstalledApplication& a : report.apps)
        out.push_back(a.name);
    std::sort(out.begin(), out.end());
    return out;
}

// Mirrors the three fields of an AppSupportFile that a test checks. shared defaults to false, so a
// two-field brace initialiser means an item the application owns alone. The defaulted == compares
// all three fields, and << lets gtest print both sides of a mismatch.
struct Attribution {
    std::string match;
    std::string category;
    bool shared = false;
    friend bool operator==(const Attribution&, const Attribution&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Attribution& a) {
        return os << "{" << a.match << ", " << a.category << ", " << (a.shared ? "shared" : "own") << "}";
    }
};

// Keyed by item path, so the comparison ignores the size order of app.support. If two items had
// the same path, only the last one would be kept.
std::map<std::string, Attribution> attributions(const InstalledApplication& app) {
    std::map<std::string, Attribution> out;
    for (const AppSupportFile& item : app.support)
        out[item.node.path] = {item.match, item.category, item.isShared};
    return out;
}

// Sorted, so tests compare the set of leftover identifiers regardless of the report's
// largest-first order.
std::vector<std::string> orphanIDs(const ApplicationReport& report) {
    std::vector<std::string> out;
    for (const OrphanCandidate& o : report.orphans)
        out.push_back(o.bundleID);
    std::sort(out.begin(), out.end());
    return out;
}

// Builds hooks whose open callback returns the given errno for paths that fails accepts, and 0 for
// every other path. All other callbacks keep their defaults.
std::shared_ptr<const ScanFileSystem> failingOpen(std::function<bool(const std::string&)> fails, int error) {
    auto hooks = std::make_shared<ScanFileSystem>();
    hooks->open = [fails = std::move(fails), error](const std::string& path) {
        return fails(path) ? error : 0;
    };
    return hooks;
}

// ---- finding applications

TEST_F(ApplicationInventoryTest, NothingToFindGivesAnEmptyReport) {
    // A search folder that does not exist yields nothing at all, not even an issue.
    const CancellationFlag flag;
    const ApplicationReport report =
        ApplicationInventory().inspect(std::vector<std::string>{dir / "Missing"}, home, flag);
    EXPECT_TRUE(report.apps.empty());
    EXPECT_TRUE(report.orphans.empty());
    EXPECT_TRUE(report.issues.empty());
}

// Four.app sits four levels below Applications (a, b, c, then the bundle), while Five.app is one
// level deeper and is not found. Every other case is also left out: the upper-case suffix, the
// hidden bundle, the bundle under a hidden folder, the bundle inside One.app, the bundle without
// an identifier and the plain file ending in .app. None of them raises an issue.
TEST_F(ApplicationInventoryTest, ApplicationsAreFoundUpToFourLevelsDownAndNeverInsideAnotherBundle) {
    app("One.app", "com.example.one");
    app("a/b/c/Four.app", "com.example.four");
    app("a/b/c/d/Five.app", "com.example.five");
    app("Upper.APP", "com.example.upper");
    app(".Hidden.app", "com.example.hidden");
    app("a/.hidden/Under.app", "com.example.under");
    app("One.app/Contents/Inner.app", "com.example.inner");
    app("NoIdentifier.app", std::nullopt);
    dir.makeFile("Applications/Plain.app", "a file, not a bundle");
    const ApplicationReport report = inspect();
    EXPECT_EQ(names(report), (std::vector<std::string>{"Four", "One"}));
    EXPECT_TRUE(report.issues.empty());
}

// Away.app is reachable only through the link, so finding nothing shows the link is not entered.
TEST_F(ApplicationInventoryTest, LinkedFoldersInsideAnApplicationFolderAreNotFollowed) {
    makeBundle(dir, "Elsewhere/Away.app", "com.example.away");
    dir.makeSymlink("Applications/Shortcut", "../Elsewhere");
    EXPECT_TRUE(inspect().apps.empty());
}

// The three search folders reach the same bundle: the root, its Sub folder, and a link to Sub. The
// report holds one application, calls progress once, and lists the cache once rather than once per
// path.
TEST_F(ApplicationInventoryTest, ABundleReachedTwiceIsOneApplication) {
    const std::string bundle = app("Sub/Foo.app", "com.example.foo");
    dir.makeSymlink("Linked", "Applications/Sub");
    const std::string cache = folder("Caches/com.example.foo");
    int progressCalls = 0;
    const CancellationFlag flag;
    const ApplicationReport report =
        ApplicationInventory().inspect(std::vector<std::string>{apps, apps + "/Sub", dir / "Linked"}, home,
                                       flag, [&](const std::string&, int) { ++progressCalls; });
    ASSERT_EQ(report.apps.size(), 1u);
    EXPECT_EQ(report.apps[0].path, bundle);
    EXPECT_EQ(progressCalls, 1);
    EXPECT_EQ(attributions(report.apps[0]),
              (std::map<std::string, Attribution>{{cache, {"Bundle identifier", "Cache", false}}}));
}

// The name is the bundle folder's name without the final .app, so Dotted.name keeps its inner dot.
TEST_F(ApplicationInventoryTest, RecordsNameIdentifierVersionAndLastUsedOfEachApplication) {
    const std::string plain =
        app("Plain.app", "com.example.plain", plistString("CFBundleShortVersionString", "1.2.3"));
    app("Missing.app", "com.example.missing");
    app("Number.app", "com.example.number", "<key>CFBundleShortVersionString</key><integer>3</integer>");
    app("Dotted.name.app", "com.example.dotted");
    ApplicationReport report = inspect();
    EXPECT_EQ(names(report), (std::vector<std::string>{"Dotted.name", "Missing", "Number", "Plain"}));
    const InstalledApplication& a = named(report, "Plain");
    EXPECT_EQ(a.path, plain);
    EXPECT_EQ(a.id(), plain);
    EXPECT_EQ(a.bundleID, "com.example.plain");
    EXPECT_EQ(a.version, "1.2.3");
    EXPECT_FALSE(a.lastUsed.has_value()); // nothing records it here
    ASSERT_TRUE(a.bundleScan);
    EXPECT_EQ(a.bundleScan->rootPath, plain);
    // bundleScan is the bundle's own measurement, rooted at the bundle path.
    EXPECT_EQ(a.bundleScan->nodes.size(), 5u); // the bundle, Contents, Info.plist, MacOS, main
    // A version key that is missing, or one stored as an integer rather than a string, both show
    // as the dash placeholder.
    EXPECT_EQ(named(report, "Missing").version, "—");
    EXPECT_EQ(named(report, "Number").version, "—");

    const Date used = Date::fromUnixSeconds(1700000000);
    // withLastUsed supplies a lookup from bundle path to an optional date. Paths for which it
    // returns nullopt keep lastUsed empty.
    report = inspect(ApplicationInventory().withLastUsed([&](const std::string& path) -> std::optional<Date> {
        return path == plain ? std::optional(used) : std::nullopt;
    }));
    EXPECT_EQ(named(report, "Plain").lastUsed, used);
    EXPECT_FALSE(named(report, "Missing").lastUsed.has_value());
}

// Progress is reported once per measured application, with the application's name and the count
// added before it. The bundle without an identifier is skipped and never reported.
TEST_F(ApplicationInventoryTest, ProgressNamesEachApplicationBeforeItIsMeasured) {
    app("A.app", "com.example.a");
    app("NoIdentifier.app", std::nullopt);
    app("B.app", "com.example.b");
    std::vector<std::pair<std::string, int>> reports;
    const CancellationFlag flag;
    const ApplicationReport report = ApplicationInventory().inspect(
        std::vector<std::string>{apps}, home, flag,
        [&](const std::string& name, int added) { reports.emplace_back(name, added); });
    // Two calls for three bundles, because NoIdentifier is not measured. The counts 0 then 1 are
    // checked in call order, but the names are sorted, since which of A and B comes first is not
    // fixed.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].second, 0);
    EXPECT_EQ(reports[1].second, 1);
    std::vector<std::string> reported{reports[0].first, reports[1].first};
    std::sort(reported.begin(), reported.end());
    EXPECT_EQ(reported, (std::vector<std::string>{"A", "B"}));
}

// ---- support items

TEST_F(ApplicationInventoryTest, AttributesLibraryItemsByIdentifierNestedIdentifierAndName) {
    app("Foo.app", "com.example.foo");
    // The helper nested in Foo's LoginItems lends its identifier to Foo, which is why
    // Caches/org.vendor.helper is attributed to Foo.
    makeBundle(dir, "Applications/Foo.app/Contents/Library/LoginItems/Helper.app", "org.vendor.helper");
    struct Case {
        std::string relative;
        bool isFolder;
        std::optional<Attribution> expected; // absent: not attributed
    };
    // The cases show the matching rules. An identifier matches a name exactly or followed by a
    // dot, so com.example.foo.agent matches but com.example.fooagent does not. The application
    // name matches without regard to case, and only for folders in Application Support and Logs.
    // Hidden names are never matched. Group Containers go only by declared groups. Folders outside
    // the searched Library folders, such as Mail, are ignored.
    const std::vector<Case> cases = {
        {"Application Support/com.example.foo", true,
         Attribution{"Bundle identifier", "Application Support"}},
        {"Application Support/FOO", true, Attribution{"App name · verify ownership", "Application Support"}},
        {"Logs/foo", true, Attribution{"App name · verify ownership", "Logs"}},
        {"Logs/Foo.log", false, std::nullopt},
        {"Caches/com.example.foo.agent", true, Attribution{"Bundle identifier", "Cache"}},
        {"Caches/com.example.fooagent", true, std::nullopt},
        {"Caches/Foo", true, std::nullopt}, // not a folder where the name alone counts
        {"Caches/org.vendor.helper", true, Attribution{"Bundle identifier", "Cache"}},
        {"Preferences/com.example.foo.plist", false, Attribution{"Bundle identifier", "Preferences"}},
        {"HTTPStorages/com.example.foo", true, Attribution{"Bundle identifier", "HTTP Storage"}},
        {"Saved Application State/com.example.foo.savedState", true,
         Attribution{"Bundle identifier", "Saved Application State"}},
        {"Containers/com.example.foo", true, Attribution{"Bundle identifier", "Container"}},
        {"Group Containers/com.example.foo", true, std::nullopt}, // groups only
        {"Group Containers/Foo", true, std::nullopt},
        {"WebKit/com.example.foo", true, Attribution{"Bundle identifier", "WebKit Data"}},
        {"Cookies/com.example.foo.binarycookies", false, Attribution{"Bundle identifier", "Cookies"}},
        {"LaunchAgents/com.example.foo.plist", false, Attribution{"Bundle identifier", "Launch Agent"}},
        {"Application Support/.com.example.foo", false, std::nullopt},
        {"Mail/com.example.foo", true, std::nullopt}, // not a Library folder that is searched
    };
    // Only cases with an expected attribution enter the map, so any extra attribution or any
    // missing one fails the comparison below.
    std::map<std::string, Attribution> expected;
    for (const Case& c : cases) {
        const std::string path = c.isFolder ? folder(c.relative) : file(c.relative);
        if (c.expected)
            expected[path] = *c.expected;
    }
    const ApplicationReport report = inspect();
    ASSERT_EQ(report.apps.size(), 1u);
    EXPECT_EQ(attributions(report.apps[0]), expected);
    EXPECT_TRUE(report.issues.empty());
}

// Folding goes beyond ASCII: äRGER matches Ärger, but Arger does not, because the accented letter
// differs. Names that are not valid text match only byte for byte. Bad\xfe in Application Support
// stays unattributed, while Logs/Bad\xff matches.
TEST_F(ApplicationInventoryTest, NamesAreComparedIgnoringCaseBeyondAscii) {
    app("Ärger.app", "com.example.aerger");
    app("Bad\xff.app", "com.example.bad");
    const std::string folded = folder("Application Support/äRGER");
    folder("Application Support/Arger");
    folder("Application Support/Bad\xfe"); // both names decode alike, but are different names
    const std::string sameBytes = folder("Logs/Bad\xff");
    const ApplicationReport report = inspect();
    EXPECT_EQ(attributions(named(report, "Ärger")),
              (std::map<std::string, Attribution>{
                  {folded, {"App name · verify ownership", "Application Support"}}}));
    EXPECT_EQ(attributions(named(report, "Bad\xff")),
              (std::map<std::string, Attribution>{{sameBytes, {"App name · verify ownership", "Logs"}}}));
}

// Three items of about 100, 9100 and 50000 bytes must come back largest first, with each item
// carrying its own scan.
TEST_F(ApplicationInventoryTest, SupportItemsAreMeasuredAloneLargestFirst) {
    app("Foo.app", "com.example.foo");
    const std::string small = file("Preferences/com.example.foo.plist", 100);
    const std::string large = folder("Caches/com.example.foo", 50000);
    const std::string middle = folder("Application Support/com.example.foo", 9000);
    // A second file makes the folder's logical size 9000 + 100 = 9100 and its scan three nodes:
    // the folder, data and more.
    dir.makeFileOfSize("home/Library/Application Support/com.example.foo/more", 100);
    const ApplicationReport report = inspect();
    ASSERT_EQ(report.apps.size(), 1u);
    const InstalledApplication& a = report.apps[0];
    ASSERT_EQ(a.support.size(), 3u);
    EXPECT_EQ(a.support[0].id(), large);
    EXPECT_EQ(a.support[1].id(), middle);
    EXPECT_EQ(a.support[2].id(), small);

    const AppSupportFile& plist = a.support[2];
    EXPECT_EQ(plist.scan->nodes.size(), 1u);
    EXPECT_EQ(plist.scan->rootPath, small);
    EXPECT_FALSE(plist.node.isDirectory);
    EXPECT_EQ(plist.node.logicalSize, 100);
    EXPECT_EQ(plist.node.allocatedSize, allocatedSize(small));
    EXPECT_EQ(plist.node.fileCount, 1);
    EXPECT_EQ(plist.node.identity, FileIdentity::read(small).first);

    const AppSupportFile& support = a.support[1];
    EXPECT_TRUE(support.node.isDirectory);
    EXPECT_EQ(support.scan->nodes.size(), 3u);
    EXPECT_EQ(support.node.logicalSize, 9100);
    EXPECT_EQ(support.node.allocatedSize, allocatedSize(middle + "/data") + allocatedSize(middle + "/more"));

    // bytes() adds the bundle root's allocated size to each support item's allocated size. With
    // one bundle and three items, that is four terms.
    std::int64_t expected = a.bundleScan->root()->allocatedSize;
    for (const AppSupportFile& item : a.support)
        expected += item.node.allocatedSize;
    EXPECT_EQ(a.bytes(), expected);
}

// Chrome claims Google/Chrome in both Application Support and Caches as known product data.
// Google/Other and the Brave folder stay unattributed, since no installed application owns them.
TEST_F(ApplicationInventoryTest, KnownProductDataFoldersAreAttributed) {
    app("Chrome.app", "com.google.Chrome");
    app("Code.app", "com.microsoft.VSCode");
    const std::string chromeData = folder("Application Support/Google/Chrome");
    const std::string chromeCache = folder("Caches/Google/Chrome");
    const std::string codeData = folder("Application Support/Code");
    folder("Caches/Google/Other");
    folder("Caches/BraveSoftware/Brave-Browser"); // that browser is not installed
    const ApplicationReport report = inspect();
    EXPECT_EQ(attributions(named(report, "Chrome")),
              (std::map<std::string, Attribution>{
                  {chromeData, {"Known product data directory", "Application Support"}},
                  {chromeCache, {"Known product data directory", "Cache"}},
              }));
    // The folder "Code" in Application Support is named like the application and is its known folder: it is
    // listed once, by name.
    EXPECT_EQ(attributions(named(report, "Code")),
              (std::map<std::string, Attribution>{
                  {codeData, {"App name · verify ownership", "Application Support"}},
              }));
}

// The constructor's ownership function maps a bundle path to its identifiers and declared groups.
// C has no Info.plist identifier, so it is not in the report, yet its declaration of group.c still
// marks that container as shared for A. group.both is declared by both A and B and is shared by
// both.
TEST_F(ApplicationInventoryTest, DeclaredGroupsClaimGroupContainers) {
    const std::string a = app("A.app", "com.example.a");
    const std::string b = app("B.app", "com.example.b");
    const std::string c = app("C.app", std::nullopt); // declares a group, but is no application of the report
    const std::string own = folder("Group Containers/group.a");
    const std::string both = folder("Group Containers/group.both");
    const std::string withSkipped = folder("Group Containers/group.c");
    const std::map<std::string, ApplicationOwnership> ownership = {
        {a, {{"com.example.a"}, {"group.a", "group.both", "group.c"}}},
        {b, {{"com.example.b"}, {"group.both"}}},
        {c, {{"com.example.c"}, {"group.c"}}},
    };
    const ApplicationReport report =
        inspect(ApplicationInventory([&](const std::string& path) { return ownership.at(path); }));
    EXPECT_EQ(attributions(named(report, "A")),
              (std::map<std::string, Attribution>{
                  {own, {"Declared app group", "Group Container", false}},
                  {both, {"Shared with another installed app", "Group Container", true}},
                  {withSkipped,
                   {"Declared app group · shared with another installed app", "Group Container", true}},
              }));
    EXPECT_EQ(attributions(named(report, "B")),
              (std::map<std::string, Attribution>{
                  {both, {"Shared with another installed app", "Group Container", true}},
              }));
}

// com.example.a.bridge matches A's identifier followed by a dot, and it is also the identifier of
// B's nested extension. Both applications therefore claim the cache, which is marked shared for
// each.
TEST_F(ApplicationInventoryTest, AnItemTwoApplicationsClaimIsSharedCountedByBothAndMeasuredOnce) {
    app("A.app", "com.example.a");
    app("B.app", "com.example.b");
    makeBundle(dir, "Applications/B.app/Contents/PlugIns/Bridge.appex", "com.example.a.bridge");
    const std::string shared = folder("Caches/com.example.a.bridge", 5000);
    const std::string ownA = file("Preferences/com.example.a.plist");
    const ApplicationReport report = inspect();
    const InstalledApplication& a = named(report, "A");
    const InstalledApplication& b = named(report, "B");
    EXPECT_EQ(attributions(a), (std::map<std::string, Attribution>{
                                   {shared, {"Shared with another installed app", "Cache", true}},
                                   {ownA, {"Bundle identifier", "Preferences", false}},
                               }));
    EXPECT_EQ(attributions(b), (std::map<std::string, Attribution>{
                                   {shared, {"Shared with another installed app", "Cache", true}},
                               }));
    // The shared cache is A's largest item (5000 bytes against 10) and B's only item. The two
    // entries point to one scan object, so it was measured once.
    EXPECT_EQ(a.support[0].scan.get(), b.support[0].scan.get());
    // A shared item still counts toward each claimant's total.
    EXPECT_EQ(b.bytes(), b.bundleScan->root()->allocatedSize + b.support[0].node.allocatedSize);
    // uninstallSupport leaves out shared items. A keeps only its preferences file, and B keeps
    // nothing.
    EXPECT_EQ(a.uninstallSupport().size(), 1u);
    EXPECT_EQ(a.uninstallSupport()[0].id(), ownA);
    EXPECT_TRUE(b.uninstallSupport().empty());
    EXPECT_TRUE(report.orphans.empty());
}

// The totals are built so that the size order differs from the name order. Big leads through a
// 120000-byte cache, and Middle follows through 40000 bytes inside its bundle.
TEST_F(ApplicationInventoryTest, ApplicationsAreOrderedByTheirTotalSize) {
    app("Small.app", "com.example.small");
    app("Big.app", "com.example.big");
    app("Middle.app", "com.example.middle");
    dir.makeFileOfSize("Applications/Middle.app/Contents/Resources/data", 40000);
    folder("Caches/com.example.big", 120000);
    const ApplicationReport report = inspect();
    std::vector<std::string> order;
    for (const InstalledApplication& a : report.apps)
        order.push_back(a.name);
    EXPECT_EQ(order, (std::vector<std::string>{"Big", "Middle", "Small"}));
}

TEST_F(ApplicationInventoryTest, ItemsThatCannotBeMeasuredAreLeftOutSilently) {
    app("Foo.app", "com.example.foo");
    const std::string readable = folder("Caches/com.example.foo.a");
    const std::string unreadable = folder("Caches/com.example.foo.b");
    dir.makeSymlink("home/Library/Caches/com.example.foo.link", "nowhere");
    auto hooks = std::make_shared<ScanFileSystem>();
    // Only the unreadable folder's status call fails, with EIO.
    hooks->status = [&](const std::string& path, FileStatus&) {
        return path == unreadable ? EIO : 0;
    };
    const ApplicationReport report = inspect(ApplicationInventory().withFileSystemHooks(hooks));
    ASSERT_EQ(report.apps.size(), 1u);
    const auto found = attributions(report.apps[0]);
    // An item that fails to measure is dropped from the support list without adding an issue,
    // while its sibling stays.
    EXPECT_TRUE(found.contains(readable));
    EXPECT_FALSE(found.contains(unreadable));
    // A link is measured as itself, never followed.
    ASSERT_TRUE(found.contains(library + "/Caches/com.example.foo.link"));
    EXPECT_TRUE(report.issues.empty());
}

// A bundle whose status call fails is removed from the applications. It yields one issue: the
// application's name, a colon, and the error's text.
TEST_F(ApplicationInventoryTest, ABundleThatCannotBeMeasuredBecomesAnIssue) {
    const std::string broken = app("Broken.app", "com.example.broken");
    app("Fine.app", "com.example.fine");
    auto hooks = std::make_shared<ScanFileSystem>();
    hooks->status = [&](const std::string& path, FileStatus&) {
        return path == broken ? EACCES : 0;
    };
    const ApplicationReport report = inspect(ApplicationInventory().withFileSystemHooks(hooks));
    EXPECT_EQ(names(report), std::vector<std::string>{"Fine"});
    EXPECT_EQ(report.issues, std::vector<std::string>{"Broken: Permission denied"});
}

// 105 application subfolders fail to open, along with the Caches and Logs Library folders.
// Folder7/Inside.app is never reached because its folder cannot be listed.
TEST_F(ApplicationInventoryTest, ReadingFailuresBecomeIssuesUpToTheEnumerationLimit) {
    for (int i = 0; i < 105; ++i)
        dir.makeDir("Applications/Folder" + std::to_string(i));
    app("Folder7/Inside.app", "com.example.inside");
    dir.makeDir("home/Library/Caches");
    dir.makeDir("home/Library/Logs");
    const auto hooks = failingOpen(
        [&](const std::string& path) {
            // The match on /Applications/Folder catches the 105 subfolders and anything below
            // them, but not the Applications folder itself.
            return path.find("/Applications/Folder") != std::string::npos || path.ends_with("/Caches") ||
                   path.ends_with("/Logs");
        },
        EACCES);
    const ApplicationReport report = inspect(ApplicationInventory().withFileSystemHooks(hooks));
    EXPECT_TRUE(report.apps.empty());
    // Exactly 100 folder issues are kept out of 105, and the two Library issues come after them.
    // The other Library folders were never created, so they add nothing.
    ASSERT_EQ(report.issues.size(), 102u);
    for (std::size_t i = 0; i < 100; ++i) {
        EXPECT_TRUE(report.issues[i].starts_with("Folder")) << report.issues[i];
        EXPECT_TRUE(report.issues[i].ends_with(": Permission denied")) << report.issues[i];
    }
    // Library folders that exist but cannot be listed are reported beyond the limit; missing ones are not.
    EXPECT_EQ(report.issues[100], "Caches: Permission denied");
    EXPECT_EQ(report.issues[101], "Logs: Permission denied");
}

// Unlike its subfolders, a search folder that cannot be opened adds no issue, and its bundles are
// simply not found.
TEST_F(ApplicationInventoryTest, AnApplicationFolderThatCannotBeListedIsSkippedSilently) {
    app("Foo.app", "com.example.foo");
    const ApplicationReport report = inspect(ApplicationInventory().withFileSystemHooks(
        failingOpen([&](const std::string& p) { return p == apps; }, EACCES)));
    EXPECT_TRUE(report.apps.empty());
    EXPECT_TRUE(report.issues.empty());
}

// ---- leftovers

TEST_F(ApplicationInventoryTest, LeftoversAreItemsNamedLikeIdentifiersOfNoInstalledApplication) {
    app("Foo.app", "com.example.foo");
    // Owned through a nested bundle of an application that is itself not listed (it has no identifier).
    app("Anonymous.app", std::nullopt);
    // Anonymous has no identifier and is not listed, but its nested extension's identifier still
    // counts as installed.
    makeBundle(dir, "Applications/Anonymous.app/Contents/PlugIns/Part.appex", "org.vendor.part");
    struct Case {
        std::string relative;
        std::optional<std::string> candidate; // absent: not a leftover
    };
    // The cases show that a leftover name needs at least three non-empty dot-separated pieces.
    // Trailing .plist, .savedState, .savedState.plist and .binarycookies are removed to get the
    // identifier. Names under com.apple and com.ambertrove are excluded. Only Preferences, Caches,
    // HTTPStorages and Saved Application State are searched for leftovers.
    const std::vector<Case> cases = {
        {"Preferences/com.vendor.gone.plist", "com.vendor.gone"},
        {"Preferences/vendor.gone.plist", std::nullopt}, // two pieces
        {"Preferences/com..gone.plist", std::nullopt},   // empty pieces do not count
        {"Preferences/com.apple.finder.plist", std::nullopt},
        {"Caches/com.vendor.saved.savedState.plist", "com.vendor.saved"},
        {"Caches/com.vendor.cache", "com.vendor.cache"},
        {"Caches/a.b.c", "a.b.c"},
        {"Caches/com.example.foo.old", std::nullopt}, // claimed by Foo
        {"Caches/com.example.fooish", "com.example.fooish"},
        {"Caches/org.vendor.part.cache", std::nullopt}, // owned, though no listed application claims it
        {"Caches/com.ambertrove.Ambertrove", std::nullopt},
        {"Caches/com.ambertrove.helper.plist", std::nullopt},
        {"HTTPStorages/com.vendor.web.binarycookies", "com.vendor.web"},
        {"Saved Application State/com.vendor.window.savedState", "com.vendor.window"},
        {"Application Support/com.vendor.support", std::nullopt}, // not a leftover folder
        {"Logs/com.vendor.logs", std::nullopt},
        {"Containers/com.vendor.container", std::nullopt},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        // Every case is made as a folder, even names that end in .plist, so leftovers are
        // recognised by name, not by kind.
        folder(c.relative);
        if (c.candidate)
            expected.push_back(*c.candidate);
    }
    std::sort(expected.begin(), expected.end());
    const ApplicationReport report = inspect();
    EXPECT_EQ(orphanIDs(report), expected);
    // Each leftover carries its own scan, rooted at the item. Its id is the item's path.
    for (const OrphanCandidate& o : report.orphans) {
        ASSERT_TRUE(o.scan);
        EXPECT_EQ(o.scan->rootPath, o.id());
        EXPECT_EQ(o.node.path, o.id());
    }
}

// With no applications installed, every identifier-like item is a leftover. Sizes of 70000, 20000
// and 10 bytes fix the order, whether an item is a file or a folder.
TEST_F(ApplicationInventoryTest, LeftoversAreOrderedLargestFirstAndMeasuredAlone) {
    const std::string small = file("Preferences/com.vendor.small.plist", 10);
    const std::string large = folder("Caches/com.vendor.large", 70000);
    const std::string middle = file("Caches/com.vendor.middle", 20000);
    const ApplicationReport report = inspect();
    ASSERT_EQ(report.orphans.size(), 3u);
    EXPECT_EQ(report.orphans[0].id(), large);
    EXPECT_EQ(report.orphans[1].id(), middle);
    EXPECT_EQ(report.orphans[2].id(), small);
    EXPECT_EQ(report.orphans[1].node.allocatedSize, allocatedSize(middle));
    EXPECT_EQ(report.orphans[2].bundleID, "com.vendor.small");
}

// ---- default folders and the system Library

TEST_F(ApplicationInventoryTest, DefaultFoldersIncludeTheSystemLibrary) {
    // withSystemRoot moves the system folders under this temporary root.
    const std::string root = dir.makeDir("root");
    makeBundle(dir, "root/Applications/Sys.app", "com.example.sys");
    makeBundle(dir, "root/System/Applications/Core.app", "com.example.core");
    makeBundle(dir, "home/Applications/Mine.app", "com.example.mine");
    const std::string sysSupport =
        dir.makeFileOfSize("root/Library/Application Support/com.example.sys/data", 10);
    const std::string sysByName = dir.makeFileOfSize("root/Library/Application Support/sys", 10);
    const std::string sysPrefs = dir.makeFileOfSize("root/Library/Preferences/com.example.sys.plist", 10);
    const std::string sysCache = dir.makeFileOfSize("root/Library/Caches/com.example.sys", 10);
    const std::string sysDaemon = dir.makeFileOfSize("root/Library/LaunchDaemons/com.example.sys.plist", 10);
    dir.makeFileOfSize("root/Library/Caches/com.vendor.gone", 10);   // no leftovers from the system Library
    dir.makeFileOfSize("root/Library/Logs/com.example.sys.log", 10); // not a system folder that is searched
    const CancellationFlag flag;
    // With no folders given, the defaults are the root's Applications and System/Applications plus
    // the home's Applications. The system Library is read too, for Application Support,
    // Preferences, Caches and LaunchDaemons.
    const ApplicationReport report =
        ApplicationInventory().withSystemRoot(root).inspect(std::nullopt, home, flag);
    EXPECT_EQ(names(report), (std::vector<std::string>{"Core", "Mine", "Sys"}));
    // System items carry categories marked (System). The Application Support folder itself is
    // attributed, not the data file inside it, which is why sysSupport is otherwise unused.
    EXPECT_EQ(attributions(named(report, "Sys")),
              (std::map<std::string, Attribution>{
                  {root + "/Library/Application Support/com.example.sys",
                   {"Bundle identifier", "Application Support (System)"}},
                  {sysByName, {"App name · verify ownership", "Application Support (System)"}},
                  {sysPrefs, {"Bundle identifier", "Preferences (System)"}},
                  {sysCache, {"Bundle identifier", "Caches (System)"}},
                  {sysDaemon, {"Bundle identifier", "LaunchDaemons (System)"}},
              }));
    // Caches/com.vendor.gone in the system Library is not a leftover, and the log file is not
    // searched.
    EXPECT_TRUE(report.orphans.empty());
    EXPECT_TRUE(report.issues.empty());
    (void)sysSupport;
}

// The same preference name exists in both Libraries. Only the home copy is attributed, because
// giving folders explicitly skips the system Library.
TEST_F(ApplicationInventoryTest, GivenFoldersLeaveTheSystemLibraryUnread) {
    const std::string root = dir.makeDir("root");
    app("Sys.app", "com.example.sys");
    dir.makeFileOfSize("root/Library/Preferences/com.example.sys.plist", 10);
    const std::string user = file("Preferences/com.example.sys.plist");
    const CancellationFlag flag;
    const ApplicationReport report =
        ApplicationInventory().withSystemRoot(root).inspect(std::vector<std::string>{apps}, home, flag);
    EXPECT_EQ(attributions(named(report, "Sys")),
              (std::map<std::string, Attribution>{{user, {"Bundle identifier", "Preferences"}}}));
}

// ---- cancellation

TEST_F(ApplicationInventoryTest, ACancelledRunReturnsNoReport) {
    app("Foo.app", "com.example.foo");
    folder("Caches/com.vendor.gone");
    CancellationFlag before;
    before.cancel();
    // A flag cancelled beforehand makes inspect throw at once instead of returning a report.
    EXPECT_THROW((void)ApplicationInventory().inspect(std::vector<std::string>{apps}, home, before),
                 CancellationError);

    // Stopped while the bundle is measured.
    CancellationFlag during;
    // Cancelling from the progress callback, which runs before the bundle is measured, also
    // throws. No partial report comes back.
    EXPECT_THROW((void)ApplicationInventory().inspect(std::vector<std::string>{apps}, home, during,
                                                      [&](const std::string&, int) { during.cancel(); }),
                 CancellationError);
}

// The status hook cancels only when the first leftover is measured. That happens after Foo's
// bundle is measured, so the throw comes from the leftover search.
TEST_F(ApplicationInventoryTest, CancellingDuringTheLeftoverSearchThrows) {
    app("Foo.app", "com.example.foo");
    const std::string first = folder("Caches/com.vendor.first");
    folder("Preferences/com.vendor.second");
    CancellationFlag flag;
    bool stopped = false;
    auto hooks = std::make_shared<ScanFileSystem>();
    hooks->status = [&](const std::string& path, FileStatus&) {
        if (path == first) {
            flag.cancel();
            stopped = true;
        }
        return 0;
    };
    EXPECT_THROW((void)ApplicationInventory().withFileSystemHooks(hooks).inspect(
                     std::vector<std::string>{apps}, home, flag),
                 CancellationError);
    // This shows that the hook ran, so the throw did not come from an earlier phase.
    EXPECT_TRUE(stopped);
}

// ---- uninstall entries

class UninstallTest : public ApplicationInventoryTest {
protected:
    // dataHome and proc are passed to CleanupPolicy. The factory counts its calls so tests can
    // check how many policies each cleanupEntries call builds.
    std::string dataHome = dir.makeDir("home/.local/share");
    std::string proc = dir.makeDir("proc");
    int policiesMade = 0;
    InstalledApplication::PolicyFactory policy = [this] {
        ++policiesMade;
        return CleanupPolicy(home, dataHome, proc);
    };
};

// Reduces entries to path and reason pairs, in their original order, for comparison.
std::vector<std::pair<std::string, std::string>> pathsAndReasons(const std::vector<CleanupEntry>& entries) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const CleanupEntry& e : entries)
        out.emplace_back(e.node.path, e.reason);
    return out;
}

// With no support items, bytes() is the bundle alone, and the uninstall stages just the bundle.
// Its identities number the same as the bundle scan's nodes.
TEST_F(UninstallTest, AnApplicationWithoutSupportItemsIsOneEntry) {
    const std::string bundle = app("Foo.app", "com.example.foo");
    const ApplicationReport report = inspect();
    ASSERT_EQ(report.apps.size(), 1u);
    const InstalledApplication& a = report.apps[0];
    EXPECT_EQ(a.bytes(), a.bundleScan->root()->allocatedSize);
    const std::vector<CleanupEntry> entries = a.cleanupEntries(policy);
    EXPECT_EQ(pathsAndReasons(entries),
              (std::vector<std::pair<std::string, std::string>>{{bundle, "Uninstall Foo"}}));
    EXPECT_EQ(entries[0].identities.size(), a.bundleScan->nodes.size());
    // One policy is built for the whole call.
    EXPECT_EQ(policiesMade, 1);
}

// Google's five items are Application Support/Google by name, Google/Chrome inside it, the known
// Caches/Google/Chrome, the preferences and the shared com.google.Chrome.share cache. The
// uninstall drops the shared cache, and drops Google/Chrome because its parent is already staged.
TEST_F(UninstallTest, SupportItemsFollowTheBundleExceptSharedOnesAndCoveredOnes) {
    const std::string bundle = app("Google.app", "com.google.Chrome");
    app("Other.app", "com.example.other");
    makeBundle(dir, "Applications/Other.app/Contents/PlugIns/Share.appex", "com.google.Chrome.share");
    const std::string byName = folder("Application Support/Google");
    folder("Application Support/Google/Chrome");              // inside the folder above
    const std::string cache = folder("Caches/Google/Chrome"); // known product data
    const std::string prefs = file("Preferences/com.google.Chrome.plist");
    folder("Caches/com.google.Chrome.share"); // shared with Other
    const ApplicationReport report = inspect();
    const InstalledApplication& a = named(report, "Google");
    EXPECT_EQ(a.support.size(), 5u);
    const std::vector<CleanupEntry> entries = a.cleanupEntries(policy);
    EXPECT_EQ(policiesMade, 1); // one for the bundle and the four items of its own
    std::vector<std::pair<std::string, std::string>> expected = {
        {bundle, "Uninstall Google"},
        {byName, "Uninstall Google · Application Support"},
        {cache, "Uninstall Google · Cache"},
        {prefs, "Uninstall Google · Preferences"},
    };
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& x, const auto& y) { return x.first.size() < y.first.size(); });
    auto got = pathsAndReasons(entries);
    // Entries of equal path length keep the order of the support list, which follows sizes; compare as sets.
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
    // Entries come out with non-decreasing path lengths, so the bundle, with the shortest path,
    // comes first.
    for (std::size_t i = 1; i < entries.size(); ++i)
        EXPECT_LE(entries[i - 1].node.path.size(), entries[i].node.path.size());
}

TEST_F(UninstallTest, AnItemInsideTheBundleGoesWithTheBundle) {
    const std::string bundle = app("Foo.app", "com.example.foo");
    const ApplicationReport report = inspect();
    // A copy, so the test can add a support item and replace bundleScan without touching the
    // report.
    InstalledApplication a = report.apps.at(0);
    const std::string inside = dir.makeFileOfSize("Applications/Foo.app/Contents/Resources/cache", 10);
    const CancellationFlag flag;
    const auto scan =
        std::make_shared<const ScanResult>(DiskScanner().scan(bundle + "/Contents/Resources", flag));
    // A support item that lies inside the bundle is covered by the bundle's entry and gets no
    // entry of its own.
    a.support.push_back(AppSupportFile{*scan->root(), scan, "Bundle identifier", "Cache", false});
    // The bundle's own scan predates the new file; stage from a fresh one.
    a.bundleScan = std::make_shared<const ScanResult>(DiskScanner().scan(bundle, flag));
    EXPECT_EQ(pathsAndReasons(a.cleanupEntries(policy)),
              (std::vector<std::pair<std::string, std::string>>{{bundle, "Uninstall Foo"}}));
    (void)inside;
}

TEST_F(UninstallTest, FailuresStageNothing) {
    app("Foo.app", "com.example.foo");
    const std::string prefs = folder("Preferences/com.example.foo");
    const ApplicationReport report = inspect();
    const InstalledApplication& measured = report.apps.at(0);

    InstalledApplication unmeasured = measured;
    // A bundle scan with no nodes and a missing bundle scan fail with the same message, before any
    // policy is built.
    unmeasured.bundleScan = std::make_shared<const ScanResult>();
    EXPECT_EQ(errorText([&] { (void)unmeasured.cleanupEntries(policy); }),
              "The app bundle could not be measured.");
    unmeasured.bundleScan = nullptr;
    EXPECT_EQ(errorText([&] { (void)unmeasured.cleanupEntries(policy); }),
              "The app bundle could not be measured.");
    EXPECT_EQ(policiesMade, 0);

    // An item whose scan was incomplete is refused in the staging's own words.
    InstalledApplication partial = measured;
    ASSERT_EQ(partial.support.size(), 1u);
    // Copies the scan, so adding an issue does not change the report's shared scan.
    auto scan = std::make_shared<ScanResult>(*partial.support[0].scan);
    scan->issues.push_back(ScanIssue{prefs + "/data", "Permission denied"});
    partial.support[0].scan = scan;
    EXPECT_EQ(errorText([&] { (void)partial.cleanupEntries(policy); }),
              "This item was not fully scanned. Resolve access errors and scan again before cleanup.");

    // An item the policy refuses.
    InstalledApplication refused = measured;
    const CancellationFlag flag;
    const auto root = std::make_shared<const ScanResult>(DiskScanner().scan(library + "/Preferences", flag));
    // Replacing the item with a scan of the Preferences folder itself lets the policy's own
    // refusal show through.
    refused.support[0] = AppSupportFile{*root->root(), root, "Bundle identifier", "Preferences", false};
    EXPECT_EQ(errorText([&] { (void)refused.cleanupEntries(policy); }),
              "This is a protected root folder. Select individual items inside it.");
}

// Each identifier is tried as the application's own and as a nested bundle's identifier against
// one fixed Library. Too few pieces or an empty piece claim nothing. A valid identifier claims its
// names in every searched folder.
TEST_F(UninstallTest, AnIdentifierOfFewerThanThreePiecesClaimsNothingByItsName) {
    // Another program's data, a hidden preference file and data named after a real identifier; the same
    // Library is read with each bundle in turn.
    struct Item {
        std::string relative;
        bool isFolder;
        std::optional<std::string> leftover; // the identifier it is a leftover of when nobody claims it
    };
    const std::vector<Item> items = {
        {"Caches/com.other.tool", true, "com.other.tool"},
        {"Preferences/com.other.tool.plist", false, "com.other.tool"},
        {"Application Support/com.other.tool", true, std::nullopt},
        {"Preferences/.hidden.plist", false, std::nullopt},
        {"Caches/a.b.c", true, "a.b.c"},
        {"Caches/com.example.evil", true, "com.example.evil"},
        {"Preferences/com.example.evil.plist", false, "com.example.evil"},
    };
    std::map<std::string, std::string> paths; // relative -> absolute
    for (const Item& item : items)
        paths[item.relative] = item.isFolder ? folder(item.relative) : file(item.relative);

    struct Case {
        std::string identifier;
        std::vector<std::string> owned; // relative paths in the Library
    };
    // "com" shows that the dot rule is not enough on its own: com.other.tool begins with "com."
    // yet is not claimed, because the identifier has too few pieces.
    const std::vector<Case> cases = {
        {"com", {}},
        {"", {}},
        {"a.b", {}},
        {"com..tool", {}},
        {"com.other.tool",
         {"Caches/com.other.tool", "Preferences/com.other.tool.plist", "Application Support/com.other.tool"}},
        {"com.example.evil", {"Caches/com.example.evil", "Preferences/com.example.evil.plist"}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // The identifier as the application's own, then as that of a bundle nested in another application.
        for (const bool nested : {false, true}) {
            SCOPED_TRACE("identifier \"" + c.identifier + (nested ? "\" of a nested bundle" : "\""));
            // Each run gets its own search folder, so bundles from earlier cases are not found
            // again.
            const std::string folderName = "Case" + std::to_string(i) + (nested ? "n" : "");
            std::string bundle;
            if (nested) {
                // The host identifier org.vendor.host names nothing in this Library, so whatever
                // is claimed comes from the nested identifier alone.
                bundle = makeBundle(dir, folderName + "/Evil.app", "org.vendor.host");
                makeBundle(dir, folderName + "/Evil.app/Contents/PlugIns/Part.appex", c.identifier);
            } else {
                bundle = makeBundle(dir, folderName + "/Evil.app", c.identifier);
            }
            const CancellationFlag flag;
            const ApplicationReport report =
                ApplicationInventory().inspect(std::vector<std::string>{dir / folderName}, home, flag);
            ASSERT_EQ(report.apps.size(), 1u);
            const InstalledApplication& evil = report.apps[0];

            std::map<std::string, Attribution> expected;
            std::vector<std::pair<std::string, std::string>> staged = {{bundle, "Uninstall Evil"}};
            for (const std::string& relative : c.owned) {
                // The label is the first path piece, with Caches shown as Cache. So
                // Preferences/com.other.tool.plist is labelled Preferences.
                const std::string category = relative.substr(0, relative.find('/'));
                const std::string label = category == "Caches" ? "Cache" : category;
                expected[paths.at(relative)] = {"Bundle identifier", label};
                staged.emplace_back(paths.at(relative), "Uninstall Evil · " + label);
            }
            EXPECT_EQ(attributions(evil), expected);

            // What an uninstall stages: the bundle and the items it owns, nothing of anyone else's.
            auto got = pathsAndReasons(evil.cleanupEntries(policy));
            std::sort(got.begin(), got.end());
            std::sort(staged.begin(), staged.end());
            EXPECT_EQ(got, staged);

            // An identifier that owns no names hides no leftover either.
            std::vector<std::string> leftovers;
            // Every item with a leftover identifier stays a leftover unless this case claims it.
            // The hidden preference file never counts either way.
            for (const Item& item : items)
                if (item.leftover &&
                    std::find(c.owned.begin(), c.owned.end(), item.relative) == c.owned.end())
                    leftovers.push_back(*item.leftover);
            std::sort(leftovers.begin(), leftovers.end());
            EXPECT_EQ(orphanIDs(report), leftovers);
        }
    }
}

} // namespace
} // namespace ambertrove
