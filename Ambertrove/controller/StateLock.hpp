#pragma once

#include "platform/FileDescriptor.hpp"

#include <string_view>

namespace ambertrove::StateLock {

// The lock file that keeps a state folder to one process: an exclusive lock on it, held for as long as the
// process keeps it open (the kernel lets it go when the process ends, however it ends).

// Opens the lock file `name` in the open folder `folder`, making it (owner-only) when missing: a regular
// file, never a link, a pipe or a device. Throws std::system_error.
[[nodiscard]] FileDescriptor open(int folder, std::string_view name);

// Takes the lock of the open lock file `lockFile` without waiting: true once taken, false while another
// open of it holds the lock (another process, or another open in this one). Throws std::system_error for
// any other failure.
[[nodiscard]] bool tryTake(int lockFile);

} // namespace ambertrove::StateLock
