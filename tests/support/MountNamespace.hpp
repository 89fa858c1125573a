#pragma once

#include <cerrno>
#include <cstring>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace ambertrove::test {

// Moves this process into a mount namespace of its own, once, so that what a test mounts is seen by no
// one else and goes with the process. Why it cannot, or nothing when it did.
inline std::optional<std::string> privateMountNamespace() {
    static const std::optional<std::string> why = []() -> std::optional<std::string> {
        if (::geteuid() != 0)
            return "mounting needs root";
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("no private mount namespace: ") + std::strerror(errno);
        return std::nullopt;
    }();
    return why;
}

} // namespace ambertrove::test
