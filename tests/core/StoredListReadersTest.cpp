// The receipts' and the backups' readers build only what they look at. They accept and refuse exactly
// what reading each element whole as a document does, with the same words.
#include "base/AmbertroveError.hpp"
#include "cleanup/BackupReceipt.hpp"
#include "cleanup/CleanupJson.hpp"
#include "support/JsonValueEnd.hpp"
#include "support/Printers.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ambertrove {
namespace {

using test::valueEnd;

// What a reader made of a text: what it read, written again, or the detail of its refusal.
template <class Read> std::string outcomeOf(Read&& read) {
    try {
        return read();
    } catch (const DecodingError& e) {
        return "refused: " + e.detail();
    }
}

struct Reader {
    const char* name;
    std::string text;
    std::function<std::string(const std::string&)> kept;
    std::function<std::string(const std::string&)> whole;
};

std::vector<Reader> readers() {
    TrashReceipt receipt;
    receipt.id = Uuid::random();
    receipt.originalPath = "/home/ann/caf\xE9";
    receipt.trashPath = "/home/ann/.local/share/Trash/files/caf\xE9";
    receipt.date = Date{12.5};
    receipt.bytes = 4096;
    receipt.identity = FileIdentity{-3, 7, 5000, 1700000000, 5, 1700000001, 6, 0100644, 1};
    BackupReceipt backup;
    backup.id = Uuid::random();
    backup.directory = "/home/ann/Backups/Ambertrove Backup \xE9";
    backup.createdAt = Date{12.5};
    backup.items = {{"/home/ann/a.txt", "Files/0001/a.txt", 5}, {"/home/ann/\xFF", "Files/0002/\xFF", 6}};
    return {
        {"receipts", CleanupJson::encodeReceipts({receipt, receipt}),
         [](const std::string& t) { return CleanupJson::encodeReceipts(CleanupJson::decodeReceipts(t)); },
         [](const std::string& t) {
             return CleanupJson::encodeReceipts(
                 readJsonList(t, "expected an array", 1, CleanupJson::readReceipt));
         }},
        {"backups", BackupReceipt::encodeList({backup, backup}),
         [](const std::string& t) { return BackupReceipt::encodeList(BackupReceipt::decodeList(t)); },
         [](const std::string& t) {
             return BackupReceipt::encodeList(
                 readJsonList(t, "the backups are not an array", 1, BackupReceipt::read));
         }},
        {"backup manifest", backup.encode(),
         [](const std::string& t) { return BackupReceipt::decode(t).encode(); },
         [](const std::string& t) {
             return BackupReceipt::read(parseJsonDocument(t)).encode();
         }},
    };
}

TEST(StoredListReaders, EveryChangeToAnyMemberOrElementReadsAsItDoesWhole) {
    const std::vector<std::string> values = {
        "null",
        "true",
        "0",
        "-1",
        "1.5",
        "\"x\"",
        "\"/a\"",
        "\"\\udc00\"",
        "1e400",
        "{}",
        "[]",
        "[{}]",
        "[0,{}]",
        "[{\"bytes\":1},0]",
        "{\"originalPath\":\"/a\",\"relativePath\":\"b\",\"bytes\":1}",
        "[{\"originalPath\":\"/a\",\"relativePath\":\"b\",\"bytes\":1},7]",
        "{\"device\":1,\"device\":\"x\"}",
        "[[[[\"\\udc00\"]]]]",
        "{\"x\":[1e400]}",
        std::string(600, '[') + std::string(600, ']')};
    for (const Reader& reader : readers()) {
        const std::string& text = reader.text;
        ASSERT_EQ(reader.kept(text), text) << reader.name;
        int compared = 0;
        // Every value that begins after a ':' or a '[' or a ',' inside a list: a member's or an element's.
        for (std::size_t at = 1; at < text.size(); ++at) {
            const char before = text[at - 1];
            if (before != ':' && before != '[' && before != ',')
                continue;
            if (text[at] == ']' ||
                (text[at] == '"' && before == ',' && text.find("\":", at) < valueEnd(text, at)))
                continue; // a key, not a value
            const std::size_t end = valueEnd(text, at);
            std::vector<std::string> changed;
            for (const std::string& v : values)
                changed.push_back(text.substr(0, at) + v + text.substr(end));
            // Twice, and beside a member of no field holding anything.
            changed.push_back(text.substr(0, end) + "," + text.substr(at, end - at) + text.substr(end));
            for (const std::string& t : changed) {
                ++compared;
                EXPECT_EQ(outcomeOf([&] { return reader.kept(t); }),
                          outcomeOf([&] { return reader.whole(t); }))
                    << reader.name << ": " << t;
            }
        }
        EXPECT_GT(compared, 300) << reader.name;
    }
}

} // namespace
} // namespace ambertrove
