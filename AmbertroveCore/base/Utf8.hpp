#pragma once

#include <string_view>

namespace ambertrove {

// Whether `text` is valid UTF-8 (no overlong forms, surrogates or code points past U+10FFFF). ICU indexes
// with 32 bits: a longer text is refused as not text.
bool isValidUtf8(std::string_view text);

} // namespace ambertrove
