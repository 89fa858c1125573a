/*
 * Wraps the environment's scan service so that, when the variable names a pipe, the first scan to
 * finish waits until something opens that pipe for writing; later scans return at once.
 */
#include "testprobe/ScanHold.hpp"

#include "controller/AppEnvironment.hpp"

#include "testprobe/NamedPipe.hpp"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

namespace ambertrove::ScanHold {

void prepare(AppEnvironment& environment) {
    const char* variable = std::getenv(kVariable);
    if (!variable || !*variable)
        return;
    // Every copy of the wrapper shares this one flag, so at most one scan ever waits.
    auto held = std::make_shared<std::atomic<bool>>(false);
    environment.services.scan = [scan = std::move(environment.services.scan), pipe = std::string(variable),
                                 held](const std::string& root, const CancellationFlag& cancellation,
                                       const ScanNavigation* navigation,
                                       const DiskScanner::ProgressCallback& progress,
                                       const DiskScanner::WalkedCallback& walked) {
        ScanResult result = scan(root, cancellation, navigation, progress, walked);
        // exchange lets only the first scan to finish see false and wait, even if scans end at the
        // same time.
        if (!held->exchange(true))
            NamedPipe::waitForWriter(pipe.c_str());
        return result;
    };
}

} // namespace ambertrove::ScanHold
