#pragma once

#include "support/MountNamespace.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace ambertrove::test {

// A small tmpfs of `size` ("1m", "24m") mounted at `target` in a mount namespace of this process's own,
// unmounted when it goes from wherever its folder has been moved meanwhile. Only root can make one;
// `made()` says whether it was made and `why()` why not.
class TmpfsMount {
public:
    explicit TmpfsMount(const std::string& target, const std::string& size = "1m") {
        if (const std::optional<std::string> why = privateMountNamespace()) {
            m_why = *why;
            return;
        }
        if (::mount("ambertrove-test", target.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) {
            m_why = std::string("mounting a tmpfs failed: ") + std::strerror(errno);
            return;
        }
        // Its root, held open: the mount is found again through it wherever it went.
        m_root = ::open(target.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (m_root < 0) {
            m_why = std::string("the tmpfs cannot be opened: ") + std::strerror(errno);
            ::umount2(target.c_str(), MNT_DETACH);
        }
    }
    ~TmpfsMount() {
        if (m_root < 0)
            return;
        ::umount2(("/proc/self/fd/" + std::to_string(m_root)).c_str(), MNT_DETACH);
        ::close(m_root);
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    [[nodiscard]] bool made() const { return m_root >= 0; }
    [[nodiscard]] const std::string& why() const { return m_why; }

private:
    int m_root = -1;
    std::string m_why;
};

} // namespace ambertrove::test
