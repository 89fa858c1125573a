/*
 * Blocks until a writer opens the pipe the variable names; unset or empty returns at once.
 */
#include "testprobe/StartHold.hpp"

#include "testprobe/NamedPipe.hpp"

#include <cstdlib>

namespace ambertrove::StartHold {

void waitIfAsked() {
    const char* pipe = std::getenv(kVariable);
    if (pipe && *pipe)
        NamedPipe::waitForWriter(pipe);
}

} // namespace ambertrove::StartHold
