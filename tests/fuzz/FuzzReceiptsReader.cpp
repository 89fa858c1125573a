// The receipts' reader ("receipts.json"): its round trip, and that it reads every text as reading each
// receipt whole as a document does (the same receipts, or a refusal in the same words), though it builds
// only what it looks at, from a file as from a text.
#include "FuzzRoundTrip.hpp"
#include "cleanup/CleanupJson.hpp"

#include <cstdint>

using namespace ambertrove;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzz::checkRoundTrip(
        text, [](std::string_view t) { return CleanupJson::decodeReceipts(t); },
        [](const std::vector<TrashReceipt>& receipts) { return CleanupJson::encodeReceipts(receipts); },
        true);
    const auto kept = fuzz::readingOf([&] { return CleanupJson::decodeReceipts(text); });
    const auto whole =
        fuzz::readingOf([&] { return readJsonList(text, "expected an array", 1, CleanupJson::readReceipt); });
    if (!(kept == whole))
        fuzz::failed("the receipts read otherwise than as whole documents");
    if (size > 0 && !(fuzz::readingOfFile(
                          data, size, [](std::FILE* f) { return CleanupJson::decodeReceipts(f); }) == kept))
        fuzz::failed("the receipts read otherwise from a file");
    return 0;
}
