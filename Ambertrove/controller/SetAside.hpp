#pragma once

#include "base/Date.hpp"

#include <string>
#include <string_view>

namespace ambertrove::SetAside {

// A stored file that cannot be read is moved aside under a new name beside it rather than written over, so
// that what it held stays for the user, and the program starts afresh under the old name.

// What the name of a file set aside adds: this, then the time it was set aside.
inline constexpr std::string_view kSuffix = ".unreadable-";

// The name `name` failing at `now` is set aside under (before any clash with an existing name).
[[nodiscard]] std::string asideName(std::string_view name, Date now);

// Moves `name` within the open folder `folder` to a free name beside it, never replacing an existing
// entry, and returns that name. Throws std::system_error.
std::string moveAside(int folder, std::string_view name, Date now);

} // namespace ambertrove::SetAside
