#pragma once

#include "cleanup/CleanupEntry.hpp"
#include "cleanup/TrashReceipt.hpp"

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace ambertrove {

// The original paths of a run's receipts, each once, for taking what moved off the queue: an entry goes
// when its path is a moved path or lies inside one (its path begins with that path and "/"; below "/"
// everything does). One look-up per level of an entry's path, whatever the number of moved paths.
class MovedPaths {
public:
    MovedPaths() = default;
    explicit MovedPaths(const std::vector<TrashReceipt>& receipts);

    // Adds the original paths of `receipts`.
    void add(std::span<const TrashReceipt> receipts);
    [[nodiscard]] bool empty() const { return m_paths.empty(); }
    [[nodiscard]] std::size_t size() const { return m_paths.size(); }
    // Whether `path` is a moved path or lies inside one, cut as text at its slashes.
    [[nodiscard]] bool covers(std::string_view path) const;
    // `queue` without the entries covered, the order of the rest kept.
    [[nodiscard]] std::vector<CleanupEntry> leftOf(const std::vector<CleanupEntry>& queue) const;

private:
    // Looked up by views of an entry's path, without copying its pieces.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view path) const { return std::hash<std::string_view>()(path); }
    };
    std::unordered_set<std::string, Hash, std::equal_to<>> m_paths;
};

// `queue` without the entries that moved with `moved`.
[[nodiscard]] std::vector<CleanupEntry> queueWithout(const std::vector<CleanupEntry>& queue,
                                                     const std::vector<TrashReceipt>& moved);

} // namespace ambertrove
