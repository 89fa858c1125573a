// The backups' readers: the list ("backups.json") and one backup's "Manifest.json". Besides their round
// trip, each reads every text as reading it whole as a document does (the same backups, or a refusal in
// the same words), though it builds only what it looks at; the list from a file as from a text.
#include "FuzzRoundTrip.hpp"
#include "cleanup/BackupReceipt.hpp"

#include <cstdint>

using namespace ambertrove;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzz::checkRoundTrip(
        text, [](std::string_view t) { return BackupReceipt::decodeList(t); },
        [](const std::vector<BackupReceipt>& receipts) { return BackupReceipt::encodeList(receipts); }, true);
    fuzz::checkRoundTrip(
        text, [](std::string_view t) { return BackupReceipt::decode(t); },
        [](const BackupReceipt& receipt) { return receipt.encode(); }, true);
    const auto keptList = fuzz::readingOf([&] { return BackupReceipt::decodeList(text); });
    const auto wholeList = fuzz::readingOf(
        [&] { return readJsonList(text, "the backups are not an array", 1, BackupReceipt::read); });
    if (!(keptList == wholeList))
        fuzz::failed("the backups read otherwise than as whole documents");
    if (size > 0 && !(fuzz::readingOfFile(
                          data, size, [](std::FILE* f) { return BackupReceipt::decodeList(f); }) == keptList))
        fuzz::failed("the backups read otherwise from a file");
    const auto kept = fuzz::readingOf([&] { return BackupReceipt::decode(text); });
    const auto whole = fuzz::readingOf([&] { return BackupReceipt::read(parseJsonDocument(text)); });
    if (!(kept == whole))
        fuzz::failed("a manifest reads otherwise than as a whole document");
    return 0;
}
