#pragma once

namespace ambertrove {

struct AppEnvironment;

// For the tests of what a window shows and where its keyboard is while a scan is still running: when the
// environment variable kVariable names a named pipe, the program's first scan, once it has walked its folder
// and sent its last report (the live screen then shows all of it), waits until something opens that pipe for
// writing before it ends. Nothing otherwise.
namespace ScanHold {

inline constexpr const char* kVariable = "AmbertroveTestHoldScan";

// Before the controller is made: the scan it is given waits as above.
void prepare(AppEnvironment& environment);

} // namespace ScanHold

} // namespace ambertrove
