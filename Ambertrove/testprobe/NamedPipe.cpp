#include "testprobe/NamedPipe.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace ambertrove::NamedPipe {

void waitForWriter(const char* path) {
    // Opening a named pipe for reading returns once a writer opens it.
    int fd = -1;
    do
        fd = ::open(path, O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0)
        ::close(fd);
}

} // namespace ambertrove::NamedPipe
