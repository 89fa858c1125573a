// The saved-scan records' reader (the ".meta" files read at start-up): its round trip, and that it reads
// every text as reading it whole as a document does (the same record, or a refusal in the same words),
// though it builds only what it looks at.
#include "FuzzRoundTrip.hpp"
#include "snapshots/SnapshotRecord.hpp"

#include <cstdint>

using namespace ambertrove;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzz::checkRoundTrip(
        text, [](std::string_view t) { return SnapshotRecord::decode(t); },
        [](const SnapshotRecord& record) { return record.encode(); }, true);
    const auto kept = fuzz::readingOf([&] { return SnapshotRecord::decode(text); });
    const auto whole = fuzz::readingOf([&] { return SnapshotRecord::read(parseJsonDocument(text)); });
    if (!(kept == whole))
        fuzz::failed("a record reads otherwise than as a whole document");
    return 0;
}
