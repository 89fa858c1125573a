// What every reader's fuzz target checks: a text the reader accepts is written back, and that text reads
// back as an equal value. Any other exception, a writer's refusal included, ends the run as a crash.
#pragma once

#include "base/AmbertroveError.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace ambertrove::fuzz {

[[noreturn]] inline void failed(const char* what) {
    std::fprintf(stderr, "round trip failed: %s\n", what);
    std::abort();
}

// `decode(text)` when it accepts the text; nothing when it refuses it with DecodingError.
template <class Decode> auto accepted(Decode&& decode, std::string_view text) {
    using Value = decltype(decode(text));
    try {
        return std::optional<Value>(decode(text));
    } catch (const DecodingError&) {
        return std::optional<Value>();
    }
}

// What a reader made of an input: what it read, or the detail of its refusal.
template <class Value> struct Reading {
    std::optional<Value> value;
    std::string refusal;
    bool operator==(const Reading&) const = default;
};
template <class Read> auto readingOf(Read&& read) {
    Reading<std::decay_t<decltype(read())>> reading;
    try {
        reading.value = read();
    } catch (const DecodingError& e) {
        reading.refusal = e.detail();
    }
    return reading;
}

// What `read(file)` makes of an input that is not empty (fmemopen takes none), read from a file through the
// readers' file stream with its byte-order mark, NUL and end handling, as readingOf() tells it.
template <class Read> auto readingOfFile(const std::uint8_t* data, std::size_t size, Read&& read) {
    std::FILE* file = ::fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (!file)
        failed("fmemopen");
    auto reading = readingOf([&] { return read(file); });
    std::fclose(file);
    return reading;
}

// Checks the round trip of one input. `sameText`: whether writing the read-back value must give the very
// same text (records, whose keys are ordered) or only one of the same length (scans, whose members may
// come in another order).
template <class Decode, class Encode>
void checkRoundTrip(std::string_view text, Decode&& decode, Encode&& encode, bool sameText) {
    const auto value = accepted(decode, text);
    if (!value)
        return;
    const std::string written = encode(*value);
    const auto back = accepted(decode, written);
    if (!back)
        failed("the written text is refused");
    if (!(*back == *value))
        failed("the written text reads as another value");
    const std::string again = encode(*back);
    if (sameText ? again != written : again.size() != written.size())
        failed("writing the value again gives another text");
}

} // namespace ambertrove::fuzz
