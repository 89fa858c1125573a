#pragma once

namespace ambertrove {

class AppModel;

// For the tests that end the real program during a cleanup run (a kill, a logout's signal): when the
// environment variable kVariable is "queue", the program reviews its cleanup queue as it starts (once the
// scan it was started with has ended) and confirms the review without a backup, as a person pressing "Move
// to Trash" would. Nothing otherwise.
namespace CleanupRunHook {

inline constexpr const char* kVariable = "AmbertroveTestCleanupRun";

void startIfAsked(AppModel& model);

} // namespace CleanupRunHook

} // namespace ambertrove
