#include "base/Utf8.hpp"

#include <climits>
#include <cstdint>
#include <cstring>

#include <unicode/utf8.h>

namespace ambertrove {

bool isValidUtf8(std::string_view text) {
    if (text.size() > std::size_t(INT32_MAX))
        return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    // Paths are mostly ASCII: test eight bytes at a time for a high bit first.
    for (; i <= length - 8; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        if (word & 0x8080808080808080ull)
            break;
    }
    while (i < length) {
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

} // namespace ambertrove
