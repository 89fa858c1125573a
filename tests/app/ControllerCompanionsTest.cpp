/*
 * Checks the free companion functions of the controller enumerations. It covers each enumeration's
 * ordered cases and display texts, strict parsing of a text back to a case, and which storage
 * views are graphs or follow the colour mode. It also covers the chart symbol picked from a node's
 * path and directory flag, and how errors of several kinds become one-sentence descriptions. Every
 * test calls these functions directly, with no widget or model involved.
 */
#include "controller/AppSection.hpp"
#include "controller/AppTheme.hpp"
#include "controller/ChartSymbol.hpp"
#include "controller/ColorMode.hpp"
#include "controller/ErrorText.hpp"
#include "controller/StorageView.hpp"

#include "base/AmbertroveError.hpp"
#include "support/Printers.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

namespace ambertrove {
namespace {

// Maps every case, in the order allCases yields them, to its raw text, so one vector comparison
// checks both the set of cases and their order.
template <typename E> std::vector<QString> texts() {
    std::vector<QString> result;
    for (E value : allCases<E>())
        result.push_back(rawValue(value));
    return result;
}

TEST(ControllerCompanionsTest, EnumerationsListTheirCasesInOrderWithTheirTexts) {
    EXPECT_EQ(texts<AppSection>(), (std::vector<QString>{"Explore", "Duplicates", "Applications", "Monitor",
                                                         "Snapshots", "Cleanup"}));
    EXPECT_EQ(texts<StorageView>(),
              (std::vector<QString>{"Treemap", "Folders", "Sunburst", "Flame", "Bubbles", "Mind Map",
                                    "Top Sizes", "Age Map", "Table"}));
    EXPECT_EQ(texts<ColorMode>(), (std::vector<QString>{"By folder", "By type", "By age"}));
    EXPECT_EQ(texts<AppTheme>(), (std::vector<QString>{"Paper", "Linen", "Sage", "Mist", "Slate"}));
}

TEST(ControllerCompanionsTest, AValueIsMadeFromItsExactTextOnly) {
    EXPECT_EQ(fromRawValue<StorageView>(QStringLiteral("Mind Map")), StorageView::mindMap);
    EXPECT_EQ(fromRawValue<ColorMode>(QStringLiteral("By age")), ColorMode::age);
    EXPECT_EQ(fromRawValue<AppSection>(QStringLiteral("Cleanup")), AppSection::cleanup);
    // Parsing is exact. Other letter case, a missing space, padding on either side or an empty
    // text all give no value.
    for (const char* text : {"mind map", "MindMap", " Mind Map", "Mind Map ", ""})
        EXPECT_EQ(fromRawValue<StorageView>(QString::fromUtf8(text)), std::nullopt) << text;
    EXPECT_EQ(fromRawValue<AppTheme>(QStringLiteral("slate")), std::nullopt);
}

TEST(ControllerCompanionsTest, GraphViewsAndViewsThatFollowTheColourMode) {
    struct Case {
        StorageView view;
        bool graph;
        bool color;
    };
    const std::vector<Case> cases{
        {StorageView::treemap, true, true},   {StorageView::folders, false, true},
        {StorageView::sunburst, true, true},  {StorageView::flame, true, true},
        {StorageView::bubbles, true, true},   {StorageView::mindMap, true, true},
        {StorageView::topSizes, false, true}, {StorageView::ageMap, false, false},
        {StorageView::table, false, false},
    };
    // The table must cover every view, so a new StorageView case fails here until a row is added
    // for it.
    ASSERT_EQ(cases.size(), allCases<StorageView>().size());
    for (const Case& c : cases) {
        EXPECT_EQ(isGraph(c.view), c.graph) << rawValue(c.view).toStdString();
        EXPECT_EQ(supportsColor(c.view), c.color) << rawValue(c.view).toStdString();
    }
}

TEST(ControllerCompanionsTest, ChartSymbolsByKindOfNode) {
    struct Case {
        const char* path;
        bool directory;
        const char* symbol;
    };
    const std::vector<Case> cases{
        {"/Applications/Editor.app", true, "shippingbox.fill"},
        {"/home/user/Projects", true, "folder.fill"},
        {"/home/user/notes.txt", false, "doc.text.fill"},
        {"/home/user/Movie.MKV", false, "film.fill"},
        {"/home/user/song.mp3", false, "music.note"},
        {"/home/user/photo.jpg", false, "photo.fill"},
        {"/home/user/main.cpp", false, "chevron.left.forwardslash.chevron.right"},
        {"/home/user/backup.tar.gz", false, "doc.zipper"},
        {"/home/user/data.bin", false, "doc.fill"},
        {"/home/user/Editor.app", false, "doc.fill"},
        {"/home/user/README", false, "doc.fill"},
    };
    // The symbol follows the directory flag and the name's extension. "Editor.app" is a package
    // only as a directory and a plain document as a file, and "Movie.MKV" shows the extension is
    // matched regardless of letter case. Only path and isDirectory are set; the other DiskNode
    // fields keep their defaults.
    for (const Case& c : cases) {
        DiskNode node;
        node.path = c.path;
        node.isDirectory = c.directory;
        EXPECT_EQ(chartSymbol(node).toStdString(), c.symbol) << c.path;
    }
}

TEST(ControllerCompanionsTest, ErrorDescriptionsAreSentences) {
    // The AmbertroveError's own sentence comes back unchanged. Other messages are made into
    // sentences, as "disk full" becomes "Disk full.", and a blank message gives the generic
    // sentence instead.
    EXPECT_EQ(errorDescription(AmbertroveError("The folder is gone.")),
              QStringLiteral("The folder is gone."));
    EXPECT_EQ(errorDescription(std::system_error(ENOENT, std::generic_category())),
              QStringLiteral("No such file or directory."));
    EXPECT_EQ(errorDescription(std::runtime_error("disk full")), QStringLiteral("Disk full."));
    EXPECT_EQ(errorDescription(std::runtime_error("  ")), QStringLiteral("An unknown error occurred."));
}

} // namespace
} // namespace ambertrove
