#include "AppScreens.hpp"
#include "controller/AppModel.hpp"
#include "controller/Clock.hpp"
#include "controller/QuitSignals.hpp"
#include "controller/SettingsPreferences.hpp"
#include "platform/QtPlatformServices.hpp"
#include "shell/AppEntry.hpp"
#include "shell/MainWindow.hpp"
#include "shell/SingleInstance.hpp"
#ifdef AMBERTROVE_TEST_HOOKS
#include "testprobe/CleanupRunHook.hpp"
#include "testprobe/FirstPaintReport.hpp"
#include "testprobe/ScanHold.hpp"
#include "testprobe/StartBehind.hpp"
#include "testprobe/StartHold.hpp"
#include "testprobe/WindowProbe.hpp"
#endif

#include <QApplication>
#include <QDir>
#include <QIcon>

#include <memory>
#include <optional>

using namespace ambertrove;

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    const AppEntry::SettingsName name = AppEntry::settingsName();
    QApplication::setOrganizationName(name.organization);
    QApplication::setApplicationName(name.application);
    // The icon's renders are built in, so the window has it wherever the program runs from; the desktop
    // file name ties the window to the installed menu entry (and its icon) on Wayland.
    QIcon icon;
    for (const QFileInfo& render : QDir(QStringLiteral(":/icons")).entryInfoList(QDir::Files))
        icon.addFile(render.filePath());
    QApplication::setWindowIcon(icon);
    QApplication::setDesktopFileName(QStringLiteral("ambertrove"));

    const std::string stateDirectory = AppEntry::stateDirectory();
    // One process per state folder: a later start hands its folder to scan over to the window that
    // holds it, and ends.
    SingleInstance instance(stateDirectory, AppEntry::scanArgument(QApplication::arguments()));
    if (const std::optional<int> exitCode = instance.exitCode())
        return *exitCode;
#ifdef AMBERTROVE_TEST_HOOKS
    StartHold::waitIfAsked();
#endif

    // The settings: the former product's carried over first, so that the controller reads them. A start
    // that keeps its state in memory moves and writes nothing.
    const bool owner = instance.role() == SingleInstance::Role::owner;
    const SettingsPreferences::Opened settings =
        SettingsPreferences::open(AppEntry::settingsFile(name), owner, SystemClock());
    std::optional<QString> migrationFailure;
    if (owner)
        migrationFailure = AppEntry::migrateLegacySettings(*settings.preferences, name);

    auto platform = std::make_shared<QtPlatformServices>();
    AppEnvironment environment(SnapshotStore::inStateFolder(stateDirectory), stateDirectory, true,
                               settings.preferences);
    environment.platform = platform;
    environment.memoryOnlyNotice = instance.memoryOnlyNotice();
    if (settings.failure)
        environment.loadMessages.push_back(*settings.failure);
    if (migrationFailure)
        environment.loadMessages.push_back(*migrationFailure);
    environment.stateHeldElsewhere = instance.heldElsewhere();
    environment.stateLock = instance.heldLock();
    environment.watchStateFolder = true;
#ifdef AMBERTROVE_TEST_HOOKS
    CleanupRunHook::prepare(environment);
    ScanHold::prepare(environment);
#endif
    AppModel model(std::move(environment));

    MainWindow window(model, appScreens(), QApplication::arguments());
    platform->setWindow(&window);
    instance.serve(model, window);
#ifdef AMBERTROVE_TEST_HOOKS
    // Only in a build for the tests, and nothing unless their variables ask.
    WindowProbe::startIfAsked(model, window);
    CleanupRunHook::startIfAsked(model);
#endif
    // A logout, Ctrl+C or a closed terminal ends the program in order: what a run moved keeps its receipts.
    QuitSignals::install(model);
#ifdef AMBERTROVE_TEST_HOOKS
    // The benchmark of the start reads when the window was first painted.
    FirstPaintReport::installFromEnvironment(window);
    // A test may leave the window behind, as a window manager that keeps a new window back would.
    const bool toTheFront = !StartBehind::asked();
#else
    const bool toTheFront = true;
#endif
    window.show();
    // Started from a terminal or another program, the window comes to the front.
    if (toTheFront) {
        window.raise();
        window.activateWindow();
    }
    return QApplication::exec();
}
