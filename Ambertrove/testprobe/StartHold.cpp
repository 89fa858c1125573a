#include "testprobe/StartHold.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace ambertrove::StartHold {

void waitIfAsked() {
    const char* pipe = std::getenv(kVariable);
    if (!pipe || !*pipe)
        return;
    // Opening a named pipe for reading returns once a writer opens it.
    int fd = -1;
    do
        fd = ::open(pipe, O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0)
        ::close(fd);
}

} // namespace ambertrove::StartHold
