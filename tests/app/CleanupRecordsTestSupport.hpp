#pragma once

#include "cleanup/CleanupEntry.hpp"
#include "cleanup/TrashReceipt.hpp"
#include "support/Printers.hpp"

#include <cstdint>
#include <string>

namespace ambertrove::test {

// Records made by hand for the controller's cleanup tests: only their paths matter to the doubles of the
// review, the run and the restore.

inline CleanupEntry entryAt(const std::string& path, std::int64_t bytes = 1000) {
    CleanupEntry entry;
    entry.node.path = path;
    entry.node.allocatedSize = bytes;
    entry.reason = "test";
    return entry;
}

inline TrashReceipt receiptFor(const std::string& path) {
    TrashReceipt receipt;
    receipt.originalPath = path;
    receipt.trashPath = "files/" + path.substr(path.rfind('/') + 1);
    receipt.bytes = 1000;
    return receipt;
}

} // namespace ambertrove::test
