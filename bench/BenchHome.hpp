#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ambertrove::bench {

// The count of `--files N` (or `fallback` without it); nothing when the arguments say anything else.
std::optional<std::size_t> filesArgument(const std::vector<std::string>& args, std::size_t fallback);

// A temporary home holding N small fresh files in docs/, with an empty .local/share for its Trash. It goes,
// with whatever was moved into it, when the object goes.
class BenchHome {
public:
    BenchHome(const std::string& name, std::size_t files);
    ~BenchHome();
    BenchHome(const BenchHome&) = delete;
    BenchHome& operator=(const BenchHome&) = delete;

    std::string root;
    std::string home;
    std::string data;
    std::string docs;
    std::vector<std::string> files;
};

} // namespace ambertrove::bench
