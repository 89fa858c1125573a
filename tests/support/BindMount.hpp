#pragma once

#include "support/MountNamespace.hpp"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <sys/mount.h>

namespace ambertrove::test {

// A bind mount of `source` at `target`, made in a mount namespace of this process's own (so nothing
// outside the test sees it) and undone when it goes. Only root can make one; `made()` says whether it
// was made and `why()` why not.
class BindMount {
public:
    BindMount(const std::string& source, const std::string& target)
        : m_target(target) {
        if (const std::optional<std::string> why = privateMountNamespace()) {
            m_why = *why;
            return;
        }
        if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            m_why = std::string("mount --bind failed: ") + std::strerror(errno);
            return;
        }
        m_made = true;
    }
    ~BindMount() {
        if (m_made)
            ::umount2(m_target.c_str(), MNT_DETACH);
    }
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;

    [[nodiscard]] bool made() const { return m_made; }
    [[nodiscard]] const std::string& why() const { return m_why; }

private:
    std::string m_target;
    std::string m_why;
    bool m_made = false;
};

} // namespace ambertrove::test
