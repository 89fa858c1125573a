// The program's entry: the "--scan" option, the state folder, the former product's settings, and the
// enabling of the menu commands.
#include "WindowTestSupport.hpp"

#include "controller/SettingsPreferences.hpp"
#include "shell/AppEntry.hpp"
#include "shell/MenuCommands.hpp"
#include "storage/AppStorage.hpp"
#include "support/CaseName.hpp"
#include "support/ScopedVariable.hpp"

#include <QAction>
#include <QMenu>
#include <QSettings>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <vector>

namespace ambertrove::test {
namespace {

// A row of the scanArgument table: a name that caseName turns into the test's name, the arguments
// as the program receives them, and the path expected back, or nullopt when none should be found.
struct ScanArgumentCase {
    const char* name;
    QStringList arguments;
    std::optional<QString> expected;
};

class ScanArgumentTable : public ::testing::TestWithParam<ScanArgumentCase> {};

// The rows below pin the rule down. Only an exact, case-sensitive "--scan" counts, so "--SCAN" and
// "--scan=/data" are ignored. The next argument is taken as it is, even when it is empty or is
// another "--scan". The first match wins, so "twice" gives "/first". A "--scan" with nothing after
// it gives nothing.
TEST_P(ScanArgumentTable, FindsThePathAfterTheFirstExactOption) {
    EXPECT_EQ(AppEntry::scanArgument(GetParam().arguments), GetParam().expected);
}

// The program path put first in most rows; it matters only in not being "--scan".
const QString kProgram = QStringLiteral("/usr/bin/ambertrove");

// "programPathCounts" shows that index 0 is examined like any other, so a list without a program
// path still yields "/data".
INSTANTIATE_TEST_SUITE_P(
    Arguments, ScanArgumentTable,
    ::testing::Values(
        ScanArgumentCase{"none", {kProgram}, std::nullopt},
        ScanArgumentCase{"path", {kProgram, "--scan", "/data"}, QString("/data")},
        ScanArgumentCase{"trailing", {kProgram, "--scan"}, std::nullopt},
        ScanArgumentCase{"attached", {kProgram, "--scan=/data"}, std::nullopt},
        ScanArgumentCase{"attachedThenTrailing", {kProgram, "--scan=/data", "--scan"}, std::nullopt},
        ScanArgumentCase{"twice", {kProgram, "--scan", "/first", "--scan", "/second"}, QString("/first")},
        ScanArgumentCase{"optionAsPath", {kProgram, "--scan", "--scan"}, QString("--scan")},
        ScanArgumentCase{"otherCase", {kProgram, "--SCAN", "/data"}, std::nullopt},
        ScanArgumentCase{"relative", {kProgram, "-v", "--scan", "some/folder"}, QString("some/folder")},
        ScanArgumentCase{"empty", {kProgram, "--scan", ""}, QString("")},
        ScanArgumentCase{"programPathCounts", {"--scan", "/data"}, QString("/data")}),
    caseName<ScanArgumentCase>);

// A row of the stateDirectory table: the environment value, or nullopt when it is unset, and
// whether stateDirectory should return that value itself instead of AppStorage::directory().
struct StateDirectoryCase {
    const char* name;
    std::optional<std::string> variable;
    bool usesVariable;
};

class StateDirectoryTable : public ::testing::TestWithParam<StateDirectoryCase> {};

// Only absolute values are taken. Empty, relative and "~/state" fall back to the data folder,
// since the tilde is not expanded. An absolute folder that does not exist is still returned
// unchanged, trailing slash included.
TEST_P(StateDirectoryTable, TakesAnAbsoluteVariableUnchangedElseTheDataFolder) {
    const auto& c = GetParam();
    EXPECT_EQ(AppEntry::stateDirectory(c.variable), c.usesVariable ? *c.variable : AppStorage::directory());
}

INSTANTIATE_TEST_SUITE_P(Variables, StateDirectoryTable,
                         ::testing::Values(StateDirectoryCase{"absent", std::nullopt, false},
                                           StateDirectoryCase{"empty", std::string(), false},
                                           StateDirectoryCase{"relative", std::string("state/here"), false},
                                           StateDirectoryCase{"tilde", std::string("~/state"), false},
                                           StateDirectoryCase{"absolute", std::string("/tmp/x/state"), true},
                                           StateDirectoryCase{"notThere", std::string("/no/such/folder/"),
                                                              true}),
                         caseName<StateDirectoryCase>);

// The legacy name changes both organization and application. A name whose organization is not the
// current one ("Other") has no legacy name, even when its application matches.
TEST(AppEntryTest, TheFormerSettingsNameReplacesTheProductWord) {
    const auto legacy = AppEntry::legacySettingsName(AppEntry::settingsName());
    ASSERT_TRUE(legacy);
    EXPECT_EQ(legacy->organization, QStringLiteral("Tessavale"));
    EXPECT_EQ(legacy->application, QStringLiteral("Tessavale"));
    EXPECT_FALSE(AppEntry::legacySettingsName({QStringLiteral("Other"), QStringLiteral("Ambertrove")}));
}

// Two checks on settingsFile: it is byte for byte the path QSettings reports for that name in
// IniFormat and UserScope, after QFile::encodeName. It also follows the XDG layout
// organization/application.ini under the config folder. The final setPath clears the redirect so
// later tests do not write into the deleted temporary folder.
TEST(AppEntryTest, TheSettingsFileIsTheOneQSettingsKeepsTheSettingsOfThatNameIn) {
    TempDir folder;
    const ScopedVariable config("XDG_CONFIG_HOME", folder.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(folder.path()));
    const AppEntry::SettingsName name = AppEntry::settingsName();
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, name.organization, name.application);
    EXPECT_EQ(AppEntry::settingsFile(name), QFile::encodeName(settings.fileName()).toStdString());
    EXPECT_EQ(AppEntry::settingsFile(name), folder / "Ambertrove/Ambertrove.ini");
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString());
}

// The settings files live in a temporary folder for these tests.
class LegacySettingsTest : public ::testing::Test {
protected:
    // Points user-scope ini files into the temporary folder. The members are constructed before
    // SetUp runs, so folder.path() is valid here.
    void SetUp() override {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(folder.path()));
    }
    // Clears the path set in SetUp, because the folder it names is removed along with the fixture.
    void TearDown() override { QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString()); }

    // Returns an owning raw pointer. Callers wrap it in a unique_ptr or hand it to
    // SettingsPreferences. Destroying a QSettings writes out its unsaved changes, which the scoped
    // blocks in the tests rely on.
    static QSettings* settings(const AppEntry::SettingsName& name) {
        return new QSettings(QSettings::IniFormat, QSettings::UserScope, name.organization, name.application);
    }

    // folder is declared before config, so the folder exists when XDG_CONFIG_HOME is set to it,
    // and the variable is restored before the folder goes away.
    TempDir folder;
    // The program finds the former file where the user's settings folder says, as QSettings does.
    ScopedVariable config{"XDG_CONFIG_HOME", folder.path()};
};

// The legacy file holds colorTheme, darkAppearance, snapshotsEnabled, recentFolders and
// "unrelated". The target already holds darkAppearance=false. Expected result: each key the target
// lacks is copied with its type (string, bool, string list as vector), the existing false stays,
// and "unrelated" is not copied. backupBeforeCleanup stays absent because the legacy file never
// had it.
TEST_F(LegacySettingsTest, CopiesOnlyTheMissingKeysAndReadsThemAsTheirTypes) {
    const AppEntry::SettingsName current = AppEntry::settingsName();
    {
        // A scoped block, so the QSettings is destroyed and its file is complete before migration
        // reads it.
        std::unique_ptr<QSettings> legacy(settings(*AppEntry::legacySettingsName(current)));
        legacy->setValue(QStringLiteral("colorTheme"), QStringLiteral("Sage"));
        legacy->setValue(QStringLiteral("darkAppearance"), true);
        legacy->setValue(QStringLiteral("snapshotsEnabled"), true);
        legacy->setValue(QStringLiteral("recentFolders"), QStringList{QStringLiteral("/only/one")});
        legacy->setValue(QStringLiteral("unrelated"), QStringLiteral("kept out"));
        legacy->sync();
    }
    SettingsPreferences target(std::unique_ptr<QSettings>(settings(current)));
    target.setValue("darkAppearance", false);

    // An empty optional means there is nothing to tell the user. A successful copy also returns
    // empty.
    EXPECT_FALSE(AppEntry::migrateLegacySettings(target, current));

    EXPECT_EQ(target.value("colorTheme"), PreferenceValue(std::string("Sage")));
    EXPECT_EQ(target.value("darkAppearance"), PreferenceValue(false)) << "an existing setting stays";
    EXPECT_EQ(target.value("snapshotsEnabled"), PreferenceValue(true));
    EXPECT_EQ(target.value("recentFolders"), PreferenceValue(std::vector<std::string>{"/only/one"}));
    EXPECT_FALSE(target.value("unrelated"));
    EXPECT_FALSE(target.value("backupBeforeCleanup"));

    // A second start copies nothing over what is there now.
    {
        // The legacy theme is changed to "Mist" to show that a second migration leaves a key alone
        // once the target holds it. The block's end writes the change out.
        std::unique_ptr<QSettings> legacy(settings(*AppEntry::legacySettingsName(current)));
        legacy->setValue(QStringLiteral("colorTheme"), QStringLiteral("Mist"));
    }
    EXPECT_FALSE(AppEntry::migrateLegacySettings(target, current));
    EXPECT_EQ(target.value("colorTheme"), PreferenceValue(std::string("Sage")));
}

// With no legacy file, migration reports nothing, sets none of AppStorage::kMigratedKeys, and must
// not leave a file behind.
TEST_F(LegacySettingsTest, WithoutFormerSettingsNothingIsCopiedOrCreated) {
    const AppEntry::SettingsName current = AppEntry::settingsName();
    MemoryPreferenceStore target;
    EXPECT_FALSE(AppEntry::migrateLegacySettings(target, current));
    for (const std::string_view key : AppStorage::kMigratedKeys)
        EXPECT_FALSE(target.value(key)) << key;
    std::unique_ptr<QSettings> legacy(settings(*AppEntry::legacySettingsName(current)));
    // Constructing this QSettings only names the file, so the check shows that nothing earlier
    // created it.
    EXPECT_FALSE(QFileInfo::exists(legacy->fileName()));
}

TEST_F(LegacySettingsTest, AFormerSettingsFileThatMayNotBeReadIsLeftUnreadAndUntouched) {
    const AppEntry::SettingsName current = AppEntry::settingsName();
    // The legacy ini path, built the same way as the current one, so each case can place a bad
    // entry exactly where migration looks.
    const std::string file = AppEntry::settingsFile(*AppEntry::legacySettingsName(current));
    struct Case {
        const char* name;
        std::function<void()> make;
        QString reason;
    };
    const std::vector<Case> cases{
        // Parsed whole, two MiB of empty groups cost many times their size.
        {"too large",
         [&] {
             // Writes a General group with colorTheme, then "[g0]", "[g1]" and so on until the
             // stream position reaches 2 << 20 = 2,097,152 bytes. That is twice the 1 MiB limit
             // the expected reason names.
             std::ofstream out(file);
             out << "[General]\ncolorTheme=Sage\n";
             for (int group = 0; out.tellp() < std::streamoff(2 << 20); ++group)
                 out << "[g" << group << "]\n";
         },
         QStringLiteral("It is larger than 1 MiB, the most a settings file may hold.")},
        // Read, a pipe nobody writes to would hold the start for ever.
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, QStringLiteral("It is not a file.")},
    };
    // Each case first recreates the parent folder and removes what the previous case left, since
    // mkfifo fails on an existing path.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        std::filesystem::remove(file);
        c.make();
        // The type and size are recorded so the test can show that migration did not replace,
        // remove or truncate the entry. The size is taken only for a regular file, since a pipe
        // has none.
        const auto before = std::filesystem::status(file).type();
        const auto size = std::filesystem::is_regular_file(file) ? std::filesystem::file_size(file) : 0;
        MemoryPreferenceStore target;

        // A refused file yields "Former settings: " + reason + " They were not carried over.".
        // Nothing is copied, not even the colorTheme the oversized file does hold.
        const std::optional<QString> line = AppEntry::migrateLegacySettings(target, current);

        ASSERT_TRUE(line);
        EXPECT_EQ(*line, QStringLiteral("Former settings: ") + c.reason + QStringLiteral(" They were not carried over."));
        EXPECT_FALSE(target.value("colorTheme"));
        EXPECT_EQ(std::filesystem::status(file).type(), before);
        if (std::filesystem::is_regular_file(file)) {
            EXPECT_EQ(std::filesystem::file_size(file), size);
        }
    }
}

// After the theme is copied into the settings-backed store, an AppModel built on that store starts
// in the sage theme. The last line puts the process-wide current theme back to paper for the tests
// that follow.
TEST_F(LegacySettingsTest, TheFormerThemeShowsAtTheFirstStart) {
    const AppEntry::SettingsName current = AppEntry::settingsName();
    {
        std::unique_ptr<QSettings> legacy(settings(*AppEntry::legacySettingsName(current)));
        legacy->setValue(QStringLiteral("colorTheme"), QStringLiteral("Sage"));
    }
    auto target = std::make_shared<SettingsPreferences>(std::unique_ptr<QSettings>(settings(current)));
    EXPECT_FALSE(AppEntry::migrateLegacySettings(*target, current));
    // The snapshot store and the state folder both sit under folder/"state", inside the temporary
    // folder.
    AppEnvironment environment(SnapshotStore::inStateFolder(folder / "state"), folder / "state", false,
                               target);
    environment.runner = std::make_unique<ManualJobRunner>();
    const AppModel model(std::move(environment));
    EXPECT_EQ(model.theme(), AppTheme::sage);
    setCurrentTheme(AppTheme::paper);
}

// ---- menu enabling -----------------------------------------------------------------------------------

struct EnablingCase {
    const char* name;
    // The state field, in the order given above the table: {hasScan, scanning, snapshotBusy,
    // snapshotsEnabled}. The flags after it are the expected enablings, and onlyLiveViews means
    // only the folders and graph views stay on.
    MenuCommands::State state;
    bool rescan;
    bool cancel;
    bool onlyLiveViews;
    bool save;
    bool exportScan;
};

class MenuEnablingTable : public ::testing::TestWithParam<EnablingCase> {};

// From the rows: rescan needs a scan and no scan running, and cancel only needs a running scan.
// Save needs a scan with snapshots on, not busy and not scanning. Export needs a scan even during
// a rescan. Storage views narrow to folders and graphs only while scanning; with no scan at all
// every view is enabled.
TEST_P(MenuEnablingTable, FollowsTheScanAndTheSavedScanSlot) {
    const auto& c = GetParam();
    const MenuCommands::Enabling enabled = MenuCommands::enabling(c.state);
    EXPECT_EQ(enabled.rescan, c.rescan);
    EXPECT_EQ(enabled.cancelScan, c.cancel);
    EXPECT_EQ(enabled.saveSnapshot, c.save);
    EXPECT_EQ(enabled.exportScan, c.exportScan);
    // enabled.views is in the same order as allCases<StorageView>(), so entry i belongs to
    // views[i].
    const auto& views = allCases<StorageView>();
    for (std::size_t i = 0; i < views.size(); ++i) {
        const bool live = views[i] == StorageView::folders || isGraph(views[i]);
        EXPECT_EQ(enabled.views[i], !c.onlyLiveViews || live) << rawValue(views[i]).toStdString();
    }
}

// state: {hasScan, scanning, snapshotBusy, snapshotsEnabled}
INSTANTIATE_TEST_SUITE_P(
    States, MenuEnablingTable,
    ::testing::Values(
        EnablingCase{"nothing", {false, false, false, false}, false, false, false, false, false},
        EnablingCase{"nothingSnapshotsOn", {false, false, false, true}, false, false, false, false, false},
        EnablingCase{"scan", {true, false, false, false}, true, false, false, false, true},
        EnablingCase{"scanSnapshotsOn", {true, false, false, true}, true, false, false, true, true},
        EnablingCase{"scanSnapshotBusy", {true, false, true, true}, true, false, false, false, true},
        EnablingCase{"firstScanRunning", {false, true, false, true}, false, true, true, false, false},
        EnablingCase{"rescanRunning", {true, true, false, true}, false, true, true, false, true},
        EnablingCase{"rescanRunningBusy", {true, true, true, true}, false, true, true, false, true}),
    caseName<EnablingCase>);

// Uses WindowTest's window, model, runner, platform and makeTree.
class MenuCommandsTest : public WindowTest {};

// Menu entries are compared in order, with separators shown as "-". Shortcuts are then looked up
// by title. "Settings…" is found through commands.action although neither listed menu holds it.
// The two scan commands must have no shortcut at all.
TEST_F(MenuCommandsTest, TheMenusHoldTheirCommandsInOrderWithTheirShortcuts) {
    makeWindow();
    MenuCommands& commands = *window->commands();
    const auto titles = [](QMenu* menu) {
        QStringList list;
        for (QAction* action : menu->actions())
            list.push_back(action->isSeparator() ? QStringLiteral("-") : action->text());
        return list;
    };
    EXPECT_EQ(titles(commands.fileMenu()),
              (QStringList{"Open Folder…", "Scan Folder…", "Scan Entire Computer", "Home",
                           "Rescan Current Scan", "Cancel Scan"}));
    EXPECT_EQ(
        titles(commands.storageMenu()),
        (QStringList{"Treemap", "Folders", "Sunburst", "Flame", "Bubbles", "Mind Map", "Top Sizes", "Age Map",
                     "Table", "-", "Save Current Scan Snapshot", "Export Scan…", "Review Cleanup"}));
    // "Storage", with its Alt letter.
    EXPECT_EQ(commands.storageMenu()->title(), QStringLiteral("&Storage"));
    const std::pair<const char*, QKeySequence> shortcuts[] = {
        {"Open Folder…", QKeySequence(QStringLiteral("Ctrl+O"))},
        {"Home", QKeySequence(QStringLiteral("Ctrl+Shift+H"))},
        {"Rescan Current Scan", QKeySequence(QStringLiteral("Ctrl+R"))},
        {"Cancel Scan", QKeySequence(QStringLiteral("Ctrl+."))},
        {"Save Current Scan Snapshot", QKeySequence(QStringLiteral("Ctrl+S"))},
        {"Export Scan…", QKeySequence(QStringLiteral("Ctrl+Shift+E"))},
        {"Review Cleanup", QKeySequence(QStringLiteral("Ctrl+K"))},
        {"Settings…", QKeySequence(QStringLiteral("Ctrl+,"))},
        {"Scan Folder…", QKeySequence()},
        {"Scan Entire Computer", QKeySequence()},
    };
    for (const auto& [title, shortcut] : shortcuts) {
        QAction* action = commands.action(QString::fromUtf8(title));
        ASSERT_NE(action, nullptr) << title;
        EXPECT_EQ(action->shortcut(), shortcut) << title;
    }
}

// Enabling is updated by model changes alone, with no call on MenuCommands: before any scan, while
// the scan waits in the runner, after runAll finishes it, and as the snapshot flags change.
TEST_F(MenuCommandsTest, EnablingFollowsTheControllerAsItChanges) {
    makeWindow();
    MenuCommands& commands = *window->commands();
    const auto enabled = [&](const char* title) {
        return commands.action(QString::fromUtf8(title))->isEnabled();
    };
    EXPECT_FALSE(enabled("Rescan Current Scan"));
    EXPECT_FALSE(enabled("Cancel Scan"));
    EXPECT_FALSE(enabled("Export Scan…"));
    EXPECT_TRUE(enabled("Open Folder…"));
    EXPECT_TRUE(enabled("Review Cleanup"));

    const std::string root = makeTree();
    // The scan stays running until runner->runAll() executes the queued work, so the running-scan
    // enabling can be observed in between.
    model->startScan(root, false);
    EXPECT_TRUE(enabled("Cancel Scan"));
    EXPECT_FALSE(enabled("Table"));
    EXPECT_TRUE(enabled("Mind Map"));
    runner->runAll();
    EXPECT_FALSE(enabled("Cancel Scan"));
    EXPECT_TRUE(enabled("Rescan Current Scan"));
    EXPECT_TRUE(enabled("Table"));
    EXPECT_TRUE(enabled("Export Scan…"));
    EXPECT_FALSE(enabled("Save Current Scan Snapshot")) << "snapshots are off";
    model->setSnapshotsEnabled(true);
    EXPECT_TRUE(enabled("Save Current Scan Snapshot"));
    model->setSnapshotBusy(true);
    EXPECT_FALSE(enabled("Save Current Scan Snapshot"));
}

// A storage view chosen from the duplicates section sets the view and also switches to explore.
// Review Cleanup switches to the cleanup section.
TEST_F(MenuCommandsTest, AStorageViewOpensExploreWithThatView) {
    makeWindow();
    model->setSection(AppSection::duplicates);
    window->commands()->action(QStringLiteral("Age Map"))->trigger();
    EXPECT_EQ(model->storageView(), StorageView::ageMap);
    EXPECT_EQ(model->section(), AppSection::explore);
    window->commands()->action(QStringLiteral("Review Cleanup"))->trigger();
    EXPECT_EQ(model->section(), AppSection::cleanup);
}

// platform->answer is the folder the Scan Folder command receives, as scanRootPath shows. The scan
// is already running when trigger returns. Cancelling it leaves the notice checked below.
TEST_F(MenuCommandsTest, ScanFolderScansTheChosenFolderAndCancelStopsIt) {
    makeWindow();
    platform->answer = makeTree();
    window->commands()->action(QStringLiteral("Scan Folder…"))->trigger();
    EXPECT_TRUE(model->scanning());
    EXPECT_EQ(model->scanRootPath(), *platform->answer);
    window->commands()->action(QStringLiteral("Cancel Scan"))->trigger();
    EXPECT_FALSE(model->scanning());
    ASSERT_TRUE(model->notice());
    EXPECT_EQ(*model->notice(), QStringLiteral("Scan cancelled. Choose a location to start again."));
}

} // namespace
} // namespace ambertrove::test
