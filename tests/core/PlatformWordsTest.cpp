/*
 * Checks the texts of PlatformWords. At compile time, static_asserts confirm that joinText
 * concatenates literals and PlatformWords constants into a value that reads as a view, a size and
 * a C string. At run time, one test reads joined texts whole through each accessor, and another
 * pins the Linux wording of single words.
 */
#include "base/PlatformWords.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace ambertrove {
namespace {

// Texts joined at compile time read whole, as a view, a C string and a byte range.
static_assert(joinText("a", "bc", "").view() == "abc");
static_assert(joinText("Scan ", PlatformWords::kEntireComputer).view() == "Scan Entire Computer");
// The size counts characters only: the 20 of Scan Entire Computer plus the exclamation mark make
// 21, with no terminating NUL counted.
static_assert(joinText(PlatformWords::kScanEntireComputer, "!").size() == 21);
static_assert(PlatformWords::kFileManagerRestore.view() == "your file manager's Restore command");

TEST(PlatformWords, JoinedTextsReadWholeEveryWay) {
    struct Case {
        std::string_view joined;
        const char* cString;
        std::string expected;
    };
    constexpr auto empty = joinText("");
    constexpr auto sentence = joinText("Restore it using ", PlatformWords::kFileManager, ".");
    const Case cases[] = {
        {empty.view(), empty.c_str(), ""},
        {sentence.view(), sentence.c_str(), "Restore it using your file manager."},
        {PlatformWords::kTimeMachineManaged.view(), PlatformWords::kTimeMachineManaged.c_str(),
         "The system manages these separately from your files."},
        {PlatformWords::kScanEntireComputer, PlatformWords::kScanEntireComputer.c_str(),
         "Scan Entire Computer"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::string(c.joined), c.expected);
        EXPECT_EQ(std::string(c.cString), c.expected) << "NUL-terminated";
    }
    EXPECT_EQ(std::string(sentence.begin(), sentence.end()), "Restore it using your file manager.");
}

TEST(PlatformWords, TheWordsAreLinuxsAndTheCloudPieceIsEmpty) {
    EXPECT_STREQ(PlatformWords::kComputer, "Computer");
    EXPECT_STREQ(PlatformWords::kShowInFileManager, "Show in File Manager");
    EXPECT_STREQ(PlatformWords::kPlatformName, "Linux");
    // EXPECT_STREQ tells an empty string from a null pointer, so the cloud piece is an empty C
    // string and not null.
    EXPECT_STREQ(PlatformWords::kOrStoredInCloud, "");
    EXPECT_STREQ(PlatformWords::kWiredMemory, "Unevictable");
    EXPECT_STREQ(PlatformWords::kCompressedMemory, "Zswap");
}

} // namespace
} // namespace ambertrove
