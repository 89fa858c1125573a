/*
 * Scans from a value's start, counting bracket depth and skipping string contents, to find the
 * index just past that value, or of the comma or bracket that ends it.
 */
#pragma once

#include <cstddef>
#include <string>

namespace ambertrove::test {

// Where the JSON value that starts at `at` ends (no further than the text).
inline std::size_t valueEnd(const std::string& text, std::size_t at) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = at; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"' && (inString = false, depth == 0))
                return i + 1;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
            ++depth;
        else if (c == '}' || c == ']') {
            // At depth zero a closer belongs to the enclosing container, so the 12 in [12] ends at
            // the ].
            if (depth == 0)
                return i;
            if (--depth == 0)
                return i + 1;
        } else if (depth == 0 && c == ',')
            return i;
    }
    return text.size();
}

} // namespace ambertrove::test
