#pragma once

#include "controller/AppModel.hpp"

namespace ambertrove {

// Reaches the controller's private operations that tests exercise directly.
class AppModelTestPeer {
public:
    static void readSnapshotCatalog(AppModel& model) { model.readSnapshotCatalog(); }
    // Waits until every state write and catalog read asked for so far has run.
    static void waitForStateThread(AppModel& model) { model.m_state->writer().waitUntilIdle(); }
    static const Timing& timing(const AppModel& model) { return model.m_timing; }
    // Makes the scan shown one from before a cleanup, as the end of a run that moved files does.
    static void markScanBeforeCleanup(AppModel& model) {
        model.m_scanBeforeCleanup = true;
        model.setIsHistorical(true);
    }
};

} // namespace ambertrove
