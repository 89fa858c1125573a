#pragma once

namespace ambertrove {

class AppModel;
struct AppEnvironment;

// For the tests that end the real program during a cleanup run (a kill, a logout's signal). The
// environment variable kVariable says what the program does as it starts, once the scan it was started
// with has ended:
//   "queue"        reviews its cleanup queue and confirms the review without a backup, as a person pressing
//                  "Move to Trash" would;
//   "killed:PATH"  reviews the scanned item at PATH alone, as the inspector's "Move to Trash…" does,
//                  confirms it without a backup, and is killed (SIGKILL) as soon as the save before the move
//                  has written a queue that names the item: nothing has moved yet.
//   "moved:PATH"   reviews and confirms the item at PATH alone likewise, and is killed once the item has
//                  moved, as the first save that holds its receipt begins: the item is in the Trash with
//                  its record, and the queue on disk still names it.
//   "queue-moved:PATH"  reviews and confirms the cleanup queue as "queue" does, and is killed once the item
//                  at PATH has moved, likewise.
// Nothing otherwise.
namespace CleanupRunHook {

inline constexpr const char* kVariable = "AmbertroveTestCleanupRun";

// Before the controller is made: what the environment asks of its saves.
void prepare(AppEnvironment& environment);
void startIfAsked(AppModel& model);

} // namespace CleanupRunHook

} // namespace ambertrove
