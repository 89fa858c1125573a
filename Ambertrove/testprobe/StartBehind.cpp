/*
 * True only when the variable is exactly "1"; unset or any other value gives false.
 */
#include "testprobe/StartBehind.hpp"

#include <cstdlib>
#include <cstring>

namespace ambertrove::StartBehind {

bool asked() {
    const char* value = std::getenv(kVariable);
    return value && std::strcmp(value, "1") == 0;
}

} // namespace ambertrove::StartBehind
