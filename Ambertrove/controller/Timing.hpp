#pragma once

#include <chrono>

namespace ambertrove {

// The controller's waits. Tests shorten them; they never change behaviour, only when things happen.
struct Timing {
    // The pause before a view query starts, so that a burst of changes starts one query.
    std::chrono::milliseconds queryPause{70};
    // Between a monitor reading being shown and the next reading starting.
    std::chrono::milliseconds monitorInterval{2000};
    // How long a self-dismissing notification stays.
    std::chrono::milliseconds toastDuration{8000};
    // After a save during a cleanup run, how many times its length passes before the next one begins, and
    // at most how long that is: the saves take a twentieth of the run's time and of its disk (each one
    // holds back the moves' own flushes while it is written), what lands meanwhile waits for the next, and
    // no batch waits long for its receipts to be saved.
    int runSavePause = 19;
    std::chrono::milliseconds runLongestSavePause{2000};
};

} // namespace ambertrove
