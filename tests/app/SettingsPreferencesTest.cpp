/*
 * Checks SettingsPreferences against real INI files through QSettings. Typed values must survive a
 * reopen, lists of any length must come back as lists, and only the lowercase texts "true" and
 * "false" read as booleans. SettingsPreferences::open must refuse a file over the size limit and
 * anything that is not a regular file. When it may set the file aside, it renames it with a suffix
 * built from the clock's time (adding "-2" if that name is taken), reports a failure, uses the
 * defaults and writes later settings to a fresh file. When it may not, the disk is left exactly as
 * it was.
 */
#include "controller/SettingsPreferences.hpp"

#include "controller/Clock.hpp"
#include "platform/AtomicFile.hpp"
#include "support/Printers.hpp"
#include "support/TempDir.hpp"

#include <QSettings>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace ambertrove {
namespace {

// Every call makes a new store over the file, so a second call behaves like the next start and
// reads only what an earlier store left on disk.
std::unique_ptr<SettingsPreferences> openSettings(const std::string& file) {
    return std::make_unique<SettingsPreferences>(
        std::make_unique<QSettings>(QString::fromStdString(file), QSettings::IniFormat));
}

TEST(SettingsPreferencesTest, ValuesReadBackAsTheTypesTheyWereWrittenWithThroughARealFile) {
    test::TempDir folder;
    const std::string file = folder / "Ambertrove.conf";
    struct Case {
        const char* key;
        PreferenceValue value;
    };
    const std::vector<Case> cases{
        {"darkAppearance", true},
        {"snapshotsEnabled", false},
        {"colorTheme", std::string("Slate")},
        {"lastBackupParent", std::string("/media/backup drive/Ambertrove, copies")},
        {"recentFolders", std::vector<std::string>{"/home/user/Projects"}},
        {"count", std::int64_t(42)},
    };
    {
        // This store lives only inside the braces, so it is destroyed before the file is opened
        // again.
        auto settings = openSettings(file);
        for (const Case& c : cases)
            settings->setValue(c.key, c.value);
    }
    // Another store over the same file, as at the next start.
    auto settings = openSettings(file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(settings->value(c.key), c.value);
    }
    // A key that was never written reads as std::nullopt, not as an empty value.
    EXPECT_EQ(settings->value("missing"), std::nullopt);
}

TEST(SettingsPreferencesTest, ListsOfAnyLengthReadBackAsLists) {
    test::TempDir folder;
    const std::string file = folder / "Ambertrove.conf";
    // The cases cover an empty list, a single element, an element holding a comma and nine
    // elements. Each must come back with the same length and elements.
    for (const std::vector<std::string>& list :
         {std::vector<std::string>{}, std::vector<std::string>{"/a"}, std::vector<std::string>{"/a", "/b, c"},
          std::vector<std::string>{"/a", "/b", "/c", "/d", "/e", "/f", "/g", "/h", "/i"}}) {
        // Writing and reading through separate stores makes the list pass through the file each
        // time rather than a cache.
        openSettings(file)->setValue("recentFolders", list);
        EXPECT_EQ(openSettings(file)->value("recentFolders"), PreferenceValue(list));
    }
}

// Writes raw strings through QSettings directly, with no typed store involved. Only the exact
// lowercase texts turn into booleans; "False" and "yes" stay strings.
TEST(SettingsPreferencesTest, TheTextsTrueAndFalseReadAsBooleans) {
    test::TempDir folder;
    const std::string file = folder / "Ambertrove.conf";
    {
        QSettings raw(QString::fromStdString(file), QSettings::IniFormat);
        raw.setValue("a", QStringLiteral("true"));
        raw.setValue("b", QStringLiteral("false"));
        raw.setValue("c", QStringLiteral("False"));
        raw.setValue("d", QStringLiteral("yes"));
    }
    auto settings = openSettings(file);
    EXPECT_EQ(settings->value("a"), PreferenceValue(true));
    EXPECT_EQ(settings->value("b"), PreferenceValue(false));
    EXPECT_EQ(settings->value("c"), PreferenceValue(std::string("False")));
    EXPECT_EQ(settings->value("d"), PreferenceValue(std::string("yes")));
}

// Settings that, read, would show; then empty groups up to `size` bytes.
std::string settingsText(std::size_t size) {
    // Starts with a colorTheme line a reader would pick up, then adds empty "[gN]" groups until
    // the text reaches `size`. The final resize cuts the last group, or pads it with newlines, so
    // the result is exactly `size` bytes.
    std::string text = "[General]\ncolorTheme=Slate\n";
    for (int group = 0; text.size() < size; ++group)
        text += "[g" + std::to_string(group) + "]\n";
    text.resize(size, '\n');
    return text;
}

// A 2 MiB file is over the 1 MiB limit the failure message names. It must be renamed, its
// colorTheme ignored and the defaults used.
TEST(SettingsFileTest, AFileLargerThanTheLimitIsSetAsideAndTheDefaultsUsed) {
    test::TempDir folder;
    const std::string text = settingsText(2 * 1024 * 1024);
    const std::string file = folder.makeFile("Ambertrove/Ambertrove.ini", text);
    const FixedClock clock(Date::fromUnixSeconds(1'700'000'000)); // 2023-11-14 22:13:20 UTC

    const SettingsPreferences::Opened opened = SettingsPreferences::open(file, true, clock);
    EXPECT_EQ(opened.preferences->value("colorTheme"), std::nullopt);
    // The kept file is named after the original with ".unreadable-" and a stamp from the fixed
    // clock's time, so the expected name is known in advance.
    const std::string aside = file + ".unreadable-20231114-221320";
    EXPECT_EQ(opened.failure,
              QStringLiteral("Settings: It is larger than 1 MiB, the most a settings file may hold. "
                             "The file was kept as “%1”, and the default settings are used.")
                  .arg(QString::fromStdString(aside)));
    EXPECT_EQ(readWholeFile(aside), text);
    // A new file takes its place with what is set from now on.
    opened.preferences->setValue("colorTheme", std::string("Mist"));
    // After one setValue the new file holds only that setting, well under 100 bytes, which shows
    // the old contents were not carried over.
    EXPECT_LT(std::filesystem::file_size(file), 100u);
    EXPECT_EQ(openSettings(file)->value("colorTheme"), PreferenceValue(std::string("Mist")));

    // A second one the same second goes beside the first, which stays.
    folder.makeFile("Ambertrove/Ambertrove.ini", text);
    (void)SettingsPreferences::open(file, true, clock);
    // The same clock gives the same stamp, so the second kept file takes "-2" and the first kept
    // file is left unchanged.
    EXPECT_EQ(readWholeFile(aside + "-2"), text);
    EXPECT_EQ(readWholeFile(aside), text);
}

// A file of exactly kFileLimit bytes is accepted, so the limit includes its last byte.
TEST(SettingsFileTest, AFileUpToTheLimitIsRead) {
    test::TempDir folder;
    const std::string file =
        folder.makeFile("Ambertrove.ini", settingsText(SettingsPreferences::kFileLimit));
    const SettingsPreferences::Opened opened = SettingsPreferences::open(file, true, SystemClock());
    EXPECT_EQ(opened.failure, std::nullopt);
    EXPECT_EQ(opened.preferences->value("colorTheme"), PreferenceValue(std::string("Slate")));
}

// With setting aside turned off, the message has no "kept as" part. New values live only in
// memory, the oversized file keeps its bytes, and the folder still holds that one entry.
TEST(SettingsFileTest, WithoutSettingAsideNothingIsReadMovedOrWritten) {
    test::TempDir folder;
    const std::string text = settingsText(2 * 1024 * 1024);
    const std::string file = folder.makeFile("Ambertrove.ini", text);
    const SettingsPreferences::Opened opened = SettingsPreferences::open(file, false, SystemClock());
    EXPECT_EQ(opened.failure,
              QStringLiteral("Settings: It is larger than 1 MiB, the most a settings file may "
                             "hold. The default settings are used."));
    opened.preferences->setValue("colorTheme", std::string("Mist"));
    EXPECT_EQ(opened.preferences->value("colorTheme"), PreferenceValue(std::string("Mist")));
    EXPECT_EQ(readWholeFile(file), text);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

// Opening a FIFO to read it would wait for a writer. Open must notice that it is not a regular
// file and move it away without waiting, so the test ends instead of hanging.
TEST(SettingsFileTest, ANamedPipeInTheFilesPlaceIsSetAsideNotWaitedOn) {
    test::TempDir folder;
    const std::string file = folder / "Ambertrove.ini";
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    const SettingsPreferences::Opened opened = SettingsPreferences::open(file, true, SystemClock());
    ASSERT_TRUE(opened.failure);
    EXPECT_TRUE(opened.failure->startsWith("Settings: It is not a file. The file was kept as “"))
        << opened.failure->toStdString();
    EXPECT_FALSE(std::filesystem::exists(file));
}

} // namespace
} // namespace ambertrove
