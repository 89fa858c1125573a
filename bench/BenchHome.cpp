/*
 * Makes a throwaway home under TMPDIR (or /tmp) with docs/ full of small files and an empty
 * .local/share, and deletes the whole tree again. The constructor makes every folder and file up
 * front, and the destructor or a failed constructor removes it all.
 */
#include "BenchHome.hpp"

#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace ambertrove::bench {

namespace {

void makeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0)
        throw std::runtime_error("cannot make " + path);
}

void makeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    // A short write counts as failure, and O_EXCL makes an existing file fail too.
    const bool written = fd >= 0 && ::write(fd, "small file\n", 11) == 11;
    if (fd >= 0)
        ::close(fd);
    if (!written)
        throw std::runtime_error("cannot write " + path);
}

// Returning 0 keeps the walk going past entries that cannot be removed.
int removeEntry(const char* path, const struct stat*, int, FTW*) {
    ::remove(path);
    return 0;
}

} // namespace

std::optional<std::size_t> filesArgument(const std::vector<std::string>& args, std::size_t fallback) {
    std::size_t count = fallback;
    for (std::size_t k = 0; k < args.size(); ++k) {
        // "--files 500" gives 500 and no arguments give the fallback; anything else gives nothing.
        if (args[k] == "--files" && k + 1 < args.size())
            count = std::stoul(args[++k]);
        else
            return std::nullopt;
    }
    if (count == 0)
        return std::nullopt;
    return count;
}

BenchHome::BenchHome(const std::string& name, std::size_t count) {
    const char* base = std::getenv("TMPDIR");
    root = std::string(base && *base ? base : "/tmp") + "/ambertrove-bench-" + name + "-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so root then names the real folder.
    if (!::mkdtemp(root.data()))
        throw std::runtime_error("cannot make a temporary folder");
    home = root + "/home";
    data = home + "/.local/share";
    docs = home + "/docs";
    try {
        // Each parent comes before its child, or mkdir fails.
        for (const std::string& folder : {home, home + "/.local", data, docs})
            makeFolder(folder);
        files.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            files.push_back(docs + "/file-" + std::to_string(i) + ".txt");
            makeFile(files.back());
        }
    } catch (...) {
        ::nftw(root.c_str(), removeEntry, 32, FTW_PHYS | FTW_DEPTH);
        throw;
    }
}

BenchHome::~BenchHome() {
    ::nftw(root.c_str(), removeEntry, 32, FTW_PHYS | FTW_DEPTH);
}

} // namespace ambertrove::bench
