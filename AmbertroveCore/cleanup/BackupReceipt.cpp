#include "cleanup/BackupReceipt.hpp"

#include "base/AmbertroveError.hpp"

#include <algorithm>

namespace ambertrove {

namespace {

// The fewest bytes a backup is written in: its keys and identifier alone take more.
constexpr std::size_t kSmallestReceipt = 64;

// What the reader looks at: anything else in a backup is passed over unbuilt.
constexpr JsonKeptKey kKeptKeys[] = {
    {"id"},
    {"directory"},
    {"directoryBytes"},
    {"createdAt"},
    {"items", JsonKeptShape::objectList},
    {"originalPath", JsonKeptShape::value, true, true},
    {"originalPathBytes", JsonKeptShape::value, true},
    {"relativePath", JsonKeptShape::value, true, true},
    {"relativePathBytes", JsonKeptShape::value, true},
    {"bytes", JsonKeptShape::value, true, true},
};

void writeItem(JsonWriter& w, const BackupItem& item) {
    w.StartObject();
    writeJsonPath(w, "originalPath", item.originalPath);
    writeJsonPath(w, "relativePath", item.relativePath);
    writeJsonKey(w, "bytes");
    w.Int64(item.bytes);
    w.EndObject();
}

// Whether a copy's path, taken from inside the backup folder, stays inside it.
bool isInsideTheBackup(std::string_view path) {
    if (path.empty() || path.front() == '/')
        return false;
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (path.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

BackupItem readItem(const rapidjson::Value& object) {
    if (!object.IsObject())
        throw DecodingError("a backup item is not an object");
    BackupItem item;
    item.originalPath = jsonPath(object, "originalPath");
    item.relativePath = jsonPath(object, "relativePath");
    if (!isInsideTheBackup(item.relativePath))
        throw DecodingError("\"relativePath\" leads out of the backup");
    item.bytes = jsonInt64(object, "bytes");
    return item;
}

} // namespace

void BackupReceipt::write(JsonWriter& w) const {
    w.StartObject();
    writeJsonKey(w, "id");
    writeJsonUuid(w, id);
    writeJsonPath(w, "directory", directory);
    writeJsonKey(w, "createdAt");
    writeJsonDate(w, createdAt);
    writeJsonKey(w, "items");
    writeJsonArray(w, items, writeItem);
    w.EndObject();
}

BackupReceipt BackupReceipt::read(const rapidjson::Value& object) {
    if (!object.IsObject())
        throw DecodingError("a backup receipt is not an object");
    BackupReceipt receipt;
    receipt.id = jsonUuid(object, "id");
    receipt.directory = jsonPath(object, "directory");
    if (!receipt.directory.starts_with('/'))
        throw DecodingError("\"directory\" is not an absolute path");
    receipt.createdAt = jsonDate(object, "createdAt");
    receipt.items = readJsonArray(jsonMember(object, "items"), "\"items\" is not an array", readItem);
    return receipt;
}

std::string BackupReceipt::encode() const {
    return jsonText([this](JsonWriter& w) { write(w); });
}

BackupReceipt BackupReceipt::decode(std::string_view text) {
    return read(parseJsonDocument(text, kKeptKeys));
}

std::string BackupReceipt::encodeList(const std::vector<BackupReceipt>& receipts) {
    return jsonArrayText(receipts, [](JsonWriter& w, const BackupReceipt& receipt) { receipt.write(w); });
}

std::vector<BackupReceipt> BackupReceipt::decodeList(std::string_view text) {
    return readJsonList(text, "the backups are not an array", kSmallestReceipt, read, kKeptKeys);
}

std::vector<BackupReceipt> BackupReceipt::decodeList(std::FILE* file) {
    return readJsonList(file, "the backups are not an array", kSmallestReceipt, read, kKeptKeys);
}

} // namespace ambertrove
