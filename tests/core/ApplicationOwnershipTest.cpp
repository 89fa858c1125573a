/*
 * Tests how ApplicationOwnership::read gathers bundle identifiers from an application and from
 * nested bundles in particular folders, and how it collects group names through an optional
 * per-bundle callback. They also test how matches, ownsNames and supportSubpaths decide which
 * names a record claims. makeBundle builds a bundle inside a TempDir and returns its path; read
 * takes that path and yields a record of identifiers and groups. Both are ordered sets, so
 * duplicates merge and the expected values can be compared directly.
 */
#include "applications/ApplicationOwnership.hpp"
#include "support/BundleFixture.hpp"

#include <gtest/gtest.h>

#include <map>

namespace ambertrove {
namespace {

using test::makeBundle;
using test::TempDir;
using Identifiers = std::set<std::string, std::less<>>;

TEST(ApplicationOwnershipTest, UnsignedApplicationWithoutNestedBundlesHasItsOwnIdentifierOnly) {
    TempDir dir;
    const std::string app = makeBundle(dir, "Foo.app", "com.example.foo");
    const ApplicationOwnership ownership = ApplicationOwnership::read(app);
    EXPECT_EQ(ownership.identifiers, Identifiers{"com.example.foo"});
    EXPECT_TRUE(ownership.groups.empty());
}

TEST(ApplicationOwnershipTest, NestedBundlesAddTheirIdentifiers) {
    TempDir dir;
    const std::string app = makeBundle(dir, "Foo.app", "com.example.foo");
    // The nested paths below are joined to this prefix, so every nested bundle sits under the
    // outer bundle's Contents folder.
    const std::string c = "Foo.app/Contents/";
    struct Nested {
        std::string relative;
        bool found;
    };
    // The level comments count the folders between Contents and the bundle. Under Frameworks, a
    // bundle six folders deep is expected to be found and one seven deep is not.
    const std::vector<Nested> cases = {
        {"PlugIns/Share.appex", true},
        {"XPCServices/Fetch.xpc", true},
        {"Library/LoginItems/Helper.app", true},
        {"Library/SystemExtensions/Driver.systemextension", true},
        {"Frameworks/Kit.framework/Versions/A/XPCServices/Render.xpc", true}, // level 5
        {"Frameworks/a/b/c/d/e/Six.app", true},                               // level 6
        {"Frameworks/a/b/c/d/e/f/Seven.app", false},                          // level 7
        {"PlugIns/Share.appex/Contents/PlugIns/Inner.appex", false},          // inside a nested bundle
        {"PlugIns/.Hidden.appex", false},
        {"PlugIns/Upper.APPEX", false}, // the extension test is exact
        {"PlugIns/Tool.bundle", false},
        {"Resources/Other.app", false}, // not a nested-bundle folder
    };
    Identifiers expected{"com.example.foo"};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The index gives each case its own identifier, so the expected set shows exactly which
        // cases read picked up.
        const std::string id = "com.example.nested" + std::to_string(i);
        // Cases that should not be found are still created, so read has to skip them rather than
        // simply not meet them.
        makeBundle(dir, c + cases[i].relative, id);
        if (cases[i].found)
            expected.insert(id);
    }
    // A nested bundle without an identifier adds nothing and does not disturb the others.
    makeBundle(dir, c + "PlugIns/Anonymous.appex", std::nullopt);
    // The anonymous bundle adds nothing to expected, so any extra identifier would fail this
    // comparison.
    EXPECT_EQ(ApplicationOwnership::read(app).identifiers, expected);
}

// The callback receives each bundle path and returns the groups from its signature, or nullopt
// when there is no valid signature.
TEST(ApplicationOwnershipTest, BundlesAreAskedForGroupsInOrderAndUnusableGroupsAreDropped) {
    TempDir dir;
    const std::string app = makeBundle(dir, "Foo.app", "com.example.foo");
    const std::string loginItem =
        makeBundle(dir, "Foo.app/Contents/Library/LoginItems/Helper.app", "com.example.h");
    const std::string plugIn = makeBundle(dir, "Foo.app/Contents/PlugIns/Share.appex", "com.example.share");
    std::vector<std::string> asked;
    const std::map<std::string, std::optional<std::vector<std::string>>> signatures = {
        {app, std::vector<std::string>{"group.com.example.shared", "", "a/b", ".", "..", "group..ok"}},
        {plugIn, std::nullopt}, // no valid signature
        {loginItem, std::vector<std::string>{"group.com.example.helper", "group.com.example.shared"}},
    };
    const ApplicationOwnership ownership = ApplicationOwnership::read(app, [&](const std::string& path) {
        asked.push_back(path);
        // at throws for any path not in the map, so the test also fails if read asks about a
        // bundle it should not.
        return signatures.at(path);
    });
    // The outer bundle is asked first, then the plug-in, then the login item.
    EXPECT_EQ(asked, (std::vector<std::string>{app, plugIn, loginItem}));
    EXPECT_EQ(ownership.groups,
              (Identifiers{"group..ok", "group.com.example.helper", "group.com.example.shared"}));
    // A bundle whose signature is missing still adds its identifier.
    EXPECT_EQ(ownership.identifiers, (Identifiers{"com.example.foo", "com.example.h", "com.example.share"}));
}

TEST(ApplicationOwnershipTest, WithoutCodeSignaturesThereAreNoGroups) {
    TempDir dir;
    const std::string app = makeBundle(dir, "Foo.app", "com.example.foo");
    makeBundle(dir, "Foo.app/Contents/PlugIns/Share.appex", "com.example.share");
    // Without a callback, read is expected to report no groups at all.
    EXPECT_TRUE(ApplicationOwnership::read(app).groups.empty());
}

TEST(ApplicationOwnershipTest, MissingOrUnreadableBundlesContributeNothing) {
    TempDir dir;
    // A bundle that is missing, or whose Info.plist does not parse, must equal a default record
    // with both sets empty.
    EXPECT_EQ(ApplicationOwnership::read(dir / "Gone.app"), ApplicationOwnership{});
    dir.makeFile("Broken.app/Contents/Info.plist", "not a property list");
    EXPECT_EQ(ApplicationOwnership::read(dir / "Broken.app"), ApplicationOwnership{});
}

TEST(ApplicationOwnershipTest, Matches) {
    // The first set holds the identifiers and the second holds the groups.
    const ApplicationOwnership ownership{{"com.example.app", "org.other.tool"}, {"group.com.example.shared"}};
    struct Case {
        std::string name;
        bool groupContainer;
        bool matches;
    };
    // An identifier matches itself or a name that continues it after a dot. Case must agree and a
    // bare prefix such as com.example.apps fails. Group containers match only an exact declared
    // group.
    const std::vector<Case> cases = {
        {"com.example.app", false, true},
        {"com.example.app.agent", false, true},
        {"org.other.tool.plist", false, true},
        {"com.example.apps", false, false},
        {"com.Example.app", false, false},
        {"com.example", false, false},
        {"", false, false},
        {"group.com.example.shared", false, false},
        {"group.com.example.shared", true, true},
        {"group.com.example.shared.more", true, false},
        {"com.example.app", true, false}, // a group container matches declared groups only
    };
    for (const Case& c : cases)
        EXPECT_EQ(ownership.matches(c.name, c.groupContainer), c.matches)
            << c.name << (c.groupContainer ? " (group container)" : "");
}

TEST(ApplicationOwnershipTest, OnlyIdentifiersOfThreePiecesOwnNames) {
    struct Case {
        std::string identifier;
        bool ownsNames;
    };
    // Three non-empty dot-separated pieces are needed, so trailing, leading or doubled dots
    // disqualify an identifier.
    const std::vector<Case> cases = {
        {"", false},
        {"com", false},
        {"a.b", false},
        {"com.", false},
        {".com.other", false},
        {"com..tool", false},
        {"...", false},
        {"a.b.c", true},
        {"com.other.tool", true},
        {"com.example.app.agent", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ApplicationOwnership::ownsNames(c.identifier), c.ownsNames) << '"' << c.identifier << '"';
        // A record holding the identifier claims a name beneath it exactly when the identifier owns names.
        const ApplicationOwnership ownership{{c.identifier}, {}};
        EXPECT_EQ(ownership.matches(c.identifier + ".plist", false), c.ownsNames)
            << '"' << c.identifier << '"';
        EXPECT_EQ(ownership.matches(c.identifier, false), c.ownsNames) << '"' << c.identifier << '"';
    }
    // One identifier too short to own names takes nothing from the others of its record.
    const ApplicationOwnership mixed{{"com", "com.example.app"}, {}};
    EXPECT_TRUE(mixed.matches("com.example.app.plist", false));
    // The three-piece identifier keeps matching its own names, while the short com claims nothing.
    EXPECT_FALSE(mixed.matches("com.other.tool", false));
}

TEST(ApplicationOwnershipTest, SupportSubpaths) {
    // Lookups are exact and case-sensitive: the lowercase chrome and the .helper child of a listed
    // identifier get no folders.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"com.google.Chrome", {"Google/Chrome"}}, {"com.brave.Browser", {"BraveSoftware/Brave-Browser"}},
        {"com.microsoft.VSCode", {"Code"}},       {"com.google.chrome", {}},
        {"com.google.Chrome.helper", {}},         {"", {}},
    };
    for (const auto& [identifier, folders] : cases)
        EXPECT_EQ(ApplicationOwnership::supportSubpaths(identifier), folders) << identifier;
}

} // namespace
} // namespace ambertrove
