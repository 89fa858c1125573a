/*
 * Checks how paths are shortened for display, by `readablePath` and by the holding-folder helpers,
 * using tables of cases. The cases show the order of the rules. A path below root + "/" becomes
 * the part after it. Otherwise the data volume folds to "/" and the home folder to "~", and a path
 * only folds when the prefix ends at a slash and at a character boundary. Separate tests cover the
 * default home taken from `QDir::homePath`, and check that the holding-folder text is "In " plus
 * the holding folder.
 */
#include "controller/ReadablePath.hpp"
#include "support/CaseName.hpp"
#include "support/Printers.hpp"

#include <QDir>

#include <gtest/gtest.h>

#include <optional>

namespace ambertrove {
namespace {

// One row of the table: the path to shorten, an optional root (`std::nullopt` skips the root
// rule), the home folder, and the text expected back.
struct ReadableCase {
    const char* name;
    QString path;
    std::optional<QString> root;
    QString home;
    QString expected;
};

class ReadablePathTable : public ::testing::TestWithParam<ReadableCase> {};

TEST_P(ReadablePathTable, ShortensThePathForDisplay) {
    const ReadableCase& c = GetParam();
    // The row's name is streamed into the failure message so a failing row can be found among the
    // rest.
    EXPECT_EQ(readablePath(c.path, c.root, c.home), c.expected) << c.name;
}

// Most rows use `kHome` as the home folder and `kWork` as a root that does not lie below it.
const QString kHome = QStringLiteral("/Users/u");
const QString kWork = QStringLiteral("/Volumes/Disk/Work");

// Worked example ("root with trailing slash needs two"): root "/Volumes/Disk/Work/" plus "/" ends
// in "//", which the path lacks. The path is not below home either, so it comes back whole.
INSTANTIATE_TEST_SUITE_P(
    Rules, ReadablePathTable,
    ::testing::Values(
        // Below the root: the part after root + "/"; nothing else applies.
        ReadableCase{"below root", kWork + "/a.txt", kWork, kHome, "a.txt"},
        ReadableCase{"deep below root", kWork + "/x/y/z", kWork, kHome, "x/y/z"},
        ReadableCase{"root below home still relative", "/Users/u/p/a", QString("/Users/u/p"), kHome, "a"},
        ReadableCase{"root with trailing slash needs two", kWork + "/a.txt", kWork + "/", kHome,
                     "/Volumes/Disk/Work/a.txt"},
        ReadableCase{"path equal to root falls through", kHome, kHome, kHome, "~"},
        ReadableCase{"root of slash needs two slashes", "/etc/hosts", QString("/"), kHome, "/etc/hosts"},
        ReadableCase{"root is only a text prefix", "/Volumes/Disk/Workshop/a", kWork, kHome,
                     "/Volumes/Disk/Workshop/a"},
        // The data volume folds to "/".
        ReadableCase{"data volume itself", "/System/Volumes/Data", std::nullopt, kHome, "/"},
        ReadableCase{"below data volume", "/System/Volumes/Data/Applications", std::nullopt, kHome,
                     "/Applications"},
        ReadableCase{"home below data volume", "/System/Volumes/Data/Users/u/x", std::nullopt, kHome, "~/x"},
        ReadableCase{"data volume is only a text prefix", "/System/Volumes/Database", std::nullopt, kHome,
                     "/System/Volumes/Database"},
        // The home folder folds to "~".
        ReadableCase{"home itself", kHome, std::nullopt, kHome, "~"},
        ReadableCase{"below home", "/Users/u/Documents/a b", std::nullopt, kHome, "~/Documents/a b"},
        ReadableCase{"sibling sharing the home's name", "/Users/uu", std::nullopt, kHome, "/Users/uu"},
        ReadableCase{"elsewhere", "/opt/x", std::nullopt, kHome, "/opt/x"},
        ReadableCase{"outside the root, home applies", "/Users/u/x", kWork, kHome, "~/x"},
        // Characters are grapheme clusters: a prefix never ends inside one.
        ReadableCase{"emoji sequence in the root", QString::fromUtf8("/Volumes/👩‍👩‍👧/a"),
                     QString::fromUtf8("/Volumes/👩‍👩‍👧"), kHome, "a"},
        ReadableCase{"combining mark in the home", QString::fromUtf8("/home/e\u0301/x"), std::nullopt,
                     QString::fromUtf8("/home/e\u0301"), "~/x"},
        ReadableCase{"base letter only of the home's last character", QString::fromUtf8("/home/e\u0301/x"),
                     std::nullopt, QString("/home/e"), QString::fromUtf8("/home/e\u0301/x")},
        ReadableCase{"mark joined to the slash after the home", QString::fromUtf8("/Users/u/\u0301x"),
                     std::nullopt, kHome, QString::fromUtf8("/Users/u/\u0301x")},
        ReadableCase{"mark joined to the slash after the root", QString::fromUtf8("/r/\u0301a"),
                     QString("/r"), kHome, QString::fromUtf8("/r/\u0301a")},
        ReadableCase{"flag below the home", QString::fromUtf8("/Users/u/🇫🇷/x"), std::nullopt, kHome,
                     QString::fromUtf8("~/🇫🇷/x")}),
    test::caseName<ReadableCase>);

// With no root or home given, the system's home folder is used, so that folder itself reads as
// "~".
TEST(ReadablePath, UsesTheSystemHomeFolderByDefault) {
    EXPECT_EQ(readablePath(QDir::homePath()), QStringLiteral("~"));
    EXPECT_EQ(readablePath(QDir::homePath() + QStringLiteral("/Music")), QStringLiteral("~/Music"));
}

// What a reader hears of where an item lies: the folder holding it, shown on a row as the path is.
TEST(ReadablePath, TheHoldingFolderIsReadAsTheFolderIsShown) {
    // `expected` is the full text for the row; the plain holding folder is checked against the
    // same text without its "In " prefix.
    struct Case {
        const char* name;
        QString path;
        std::optional<QString> root;
        QString expected;
    };
    // Each row's folder is shortened by the same rules as a path. For example, "/Users/u/x.txt"
    // with root `kHome` has the folder "/Users/u", which equals the root. It therefore falls
    // through to the home rule and gives "In ~".
    const Case cases[] = {
        {"below the root", "/Users/u/Pictures/IMG_101.jpg", kHome, "In Pictures"},
        {"deeper below the root", "/Users/u/a/b/x.txt", kHome, "In a/b"},
        {"in the root itself", "/Users/u/x.txt", kHome, "In ~"},
        {"no root, below home", "/Users/u/Music/x", std::nullopt, "In ~/Music"},
        {"elsewhere", "/opt/x/y", kWork, "In /opt/x"},
        {"at the top", "/x", std::nullopt, "In /"},
        {"the top itself", "/", std::nullopt, ""},
        {"no folder", "x", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(holdingFolderText(c.path, c.root, kHome), c.expected) << c.name;
        // `mid(3)` strips "In ". On an empty string it gives an empty string, so the rows with no
        // folder ("/" and "x") expect both helpers to return empty.
        EXPECT_EQ(holdingFolder(c.path, c.root, kHome), c.expected.mid(3)) << c.name;
    }
}

} // namespace
} // namespace ambertrove
