#pragma once

namespace ambertrove {

// For the tests that start the program again while the first start is still reading its state: when the
// environment variable kVariable names a named pipe, the program waits, once it holds its state folder and
// before it reads anything of its state, until something opens that pipe for writing. Nothing otherwise.
namespace StartHold {

inline constexpr const char* kVariable = "AmbertroveTestHoldStart";

void waitIfAsked();

} // namespace StartHold

} // namespace ambertrove
