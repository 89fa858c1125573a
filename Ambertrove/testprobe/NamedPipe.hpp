#pragma once

namespace ambertrove::NamedPipe {

// Returns once something opens the named pipe at path for writing (at once when path cannot be opened).
void waitForWriter(const char* path);

} // namespace ambertrove::NamedPipe
