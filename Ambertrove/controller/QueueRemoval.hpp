#pragma once

#include "cleanup/CleanupEntry.hpp"
#include "cleanup/TrashReceipt.hpp"

#include <vector>

namespace ambertrove {

// `queue` without the entries that moved with `moved`: an entry whose path is a receipt's original path or
// lies inside one (its path begins with that path and "/"; below "/" everything does). Linear in the two
// lists and the depth of the paths; the order of the rest is kept.
[[nodiscard]] std::vector<CleanupEntry> queueWithout(const std::vector<CleanupEntry>& queue,
                                                     const std::vector<TrashReceipt>& moved);

} // namespace ambertrove
