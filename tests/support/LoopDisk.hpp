#pragma once

#include "support/MountNamespace.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/loop.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ambertrove::test {

// Makes a new image file of `megabytes` at `image` holding an empty ext4 file system, with a UUID of its
// own, as a disk formatted anew. Why it cannot (no mkfs.ext4 on this machine), or nothing when it did.
inline std::optional<std::string> makeExt4Image(const std::string& image, int megabytes = 8) {
    std::string tool;
    for (const char* candidate : {"/usr/sbin/mkfs.ext4", "/sbin/mkfs.ext4"})
        if (::access(candidate, X_OK) == 0) {
            tool = candidate;
            break;
        }
    if (tool.empty())
        return "mkfs.ext4 is not installed";
    const int file = ::open(image.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (file < 0)
        return std::string("the image cannot be made: ") + std::strerror(errno);
    const bool sized = ::ftruncate(file, off_t(megabytes) << 20) == 0;
    ::close(file);
    if (!sized)
        return std::string("the image cannot be sized: ") + std::strerror(errno);
    posix_spawn_file_actions_t quiet;
    ::posix_spawn_file_actions_init(&quiet);
    ::posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string quietFlag = "-q", force = "-F", path = image;
    char* const arguments[] = {tool.data(), quietFlag.data(), force.data(), path.data(), nullptr};
    char* const environment[] = {nullptr};
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, tool.c_str(), &quiet, nullptr, arguments, environment);
    ::posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0)
        return std::string("mkfs.ext4 cannot be started: ") + std::strerror(spawned);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "mkfs.ext4 failed";
    return std::nullopt;
}

// A disk image attached to the loop device of `number` (the first free one when none is given) and mounted
// at `target`, in a mount namespace of this process's own; unmounted and detached when it goes, so that the
// next image attached at that number is another disk with the same device number. Only root can attach
// one; `made()` says whether it was, and `why()` why not.
class LoopDisk {
public:
    LoopDisk(const std::string& image, const std::string& target, std::optional<int> number = std::nullopt)
        : m_target(target) {
        if (const std::optional<std::string> why = privateMountNamespace()) {
            m_why = *why;
            return;
        }
        if (!number) {
            const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
            if (control < 0) {
                m_why = std::string("no loop devices: ") + std::strerror(errno);
                return;
            }
            const int free = ::ioctl(control, LOOP_CTL_GET_FREE);
            ::close(control);
            if (free < 0) {
                m_why = std::string("no free loop device: ") + std::strerror(errno);
                return;
            }
            number = free;
        }
        m_number = *number;
        const std::string device = "/dev/loop" + std::to_string(m_number);
        m_loop = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
        if (m_loop < 0) {
            m_why = device + " cannot be opened: " + std::strerror(errno);
            return;
        }
        const int file = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
        const bool attached = file >= 0 && ::ioctl(m_loop, LOOP_SET_FD, file) == 0;
        const int attachError = errno;
        if (file >= 0)
            ::close(file);
        if (!attached) {
            m_why = device + " cannot take the image: " + std::strerror(attachError);
            release(false);
            return;
        }
        if (::mount(device.c_str(), target.c_str(), "ext4", 0, nullptr) != 0) {
            m_why = std::string("mounting the image failed: ") + std::strerror(errno);
            release(true);
            return;
        }
        m_mounted = true;
    }
    ~LoopDisk() {
        if (m_mounted && ::umount2(m_target.c_str(), 0) != 0)
            ::umount2(m_target.c_str(), MNT_DETACH);
        release(m_loop >= 0);
    }
    LoopDisk(const LoopDisk&) = delete;
    LoopDisk& operator=(const LoopDisk&) = delete;

    [[nodiscard]] bool made() const { return m_mounted; }
    [[nodiscard]] const std::string& why() const { return m_why; }
    [[nodiscard]] int number() const { return m_number; }

private:
    void release(bool attached) {
        if (m_loop < 0)
            return;
        if (attached)
            ::ioctl(m_loop, LOOP_CLR_FD, 0);
        ::close(m_loop);
        m_loop = -1;
    }

    std::string m_target;
    std::string m_why;
    int m_number = -1;
    int m_loop = -1;
    bool m_mounted = false;
};

} // namespace ambertrove::test
