#pragma once

#include "controller/Clock.hpp"
#include "controller/JobRunner.hpp"
#include "controller/PlatformServices.hpp"
#include "controller/Services.hpp"
#include "controller/StateFiles.hpp"
#include "controller/Timing.hpp"
#include "snapshots/SnapshotStore.hpp"
#include "storage/PreferenceStore.hpp"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>

namespace ambertrove {

// Everything AppModel is built from. The four values of the first constructor are the controller's own
// arguments; the rest are seams whose defaults are the real ones, replaced by tests.
struct AppEnvironment {
    AppEnvironment(SnapshotStore snapshotStore, std::string stateFolder, bool startMonitor,
                   std::shared_ptr<PreferenceStore> cleanupPreferences)
        : store(std::move(snapshotStore))
        , stateDirectory(std::move(stateFolder))
        , monitorEnabled(startMonitor)
        , preferences(std::move(cleanupPreferences)) {}

    // The saved scans.
    SnapshotStore store;
    // The folder of the cleanup state files.
    std::string stateDirectory;
    // Whether the constructor starts the monitor.
    bool monitorEnabled = true;
    // Holds the three cleanup settings.
    std::shared_ptr<PreferenceStore> preferences;
    // The standard settings (appearance, theme, recent folders); the same store as `preferences` when
    // left empty, as in the running program.
    std::shared_ptr<PreferenceStore> standard;

    // Set when another process keeps the state folder: the state is read but never written, the settings
    // are kept in memory too, saved scans are neither made nor removed, nothing is moved to the Trash or
    // restored, and this sentence is the notice for as long as the window runs.
    std::optional<QString> memoryOnlyNotice;
    // What was read before the controller and could not be (the settings file): lines the start-up alert
    // shows before those of the state files.
    QStringList loadMessages;
    // With it: another Ambertrove holds the folder (rather than the folder could not be locked at all).
    bool stateHeldElsewhere = false;
    // The lock file this process holds in the state folder: a save writes only while it is still the one
    // at the folder's path, and never makes the folder again.
    std::optional<StateFiles::HeldLock> stateLock;
    // Whether the state folder is watched while the window is open, so that state files removed or written
    // over under an idle window are written again at once (the program's; tests that change the folder at
    // moments of their own choosing leave it off).
    bool watchStateFolder = false;

    // Empty: a platform that answers every choice with nothing.
    std::shared_ptr<PlatformServices> platform;
    // Empty: the system clock.
    std::shared_ptr<const Clock> clock;
    Timing timing;
    Services services;
    // Empty: threads of its own (ThreadJobRunner). The controller owns the runner.
    std::unique_ptr<JobRunner> runner;
};

} // namespace ambertrove
