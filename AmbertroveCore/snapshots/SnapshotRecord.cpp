/*
 * Converts a SnapshotRecord to compact JSON and back. On the way in, it checks the same rules that
 * encode keeps on the way out: a title with no NUL, a creation time within the record limits, an
 * absolute root path, and figures that are not negative. decode parses only the keys in kKeptKeys
 * and passes the document to read, which can also take a document that is already parsed.
 */
#include "snapshots/SnapshotRecord.hpp"

#include "base/AmbertroveError.hpp"
#include "model/JsonCoding.hpp"

namespace ambertrove {

// This names the scan file, while the store gives the record file the same UUID text with the
// ".meta" extension.
std::string SnapshotRecord::filename() const {
    return id.text() + ".json";
}

std::string SnapshotRecord::encode() const {
    return jsonText([this](JsonWriter& w) {
        w.StartObject();
        w.Key("id");
        writeJsonUuid(w, id);
        // The reader refuses a title holding NUL: such a record is never written.
        if (holdsNul(title))
            throw EncodingError("a title holds a NUL character");
        writeJsonExactText(w, "title", title);
        w.Key("createdAt");
        writeJsonDate(w, createdAt);
        writeJsonPath(w, "rootPath", rootPath);
        w.Key("bytes");
        w.Int64(bytes);
        w.Key("fileCount");
        w.Int64(fileCount);
        w.EndObject();
    });
}

namespace {

// What the reader looks at: anything else in a record is passed over unbuilt.
constexpr JsonKeptKey kKeptKeys[] = {{"id"},       {"title"},         {"titleBytes"}, {"createdAt"},
                                     {"rootPath"}, {"rootPathBytes"}, {"bytes"},      {"fileCount"}};

// More files than any tree holds.
constexpr std::int64_t kMostFiles = 1'000'000'000'000'000;

} // namespace

SnapshotRecord SnapshotRecord::decode(std::string_view text) {
    return read(parseJsonDocument(text, kKeptKeys));
}

SnapshotRecord SnapshotRecord::read(const rapidjson::Value& document) {
    if (!document.IsObject())
        throw DecodingError("a snapshot record is not an object");
    SnapshotRecord record;
    record.id = jsonUuid(document, "id");
    record.title = jsonExactText(document, "title");
    if (holdsNul(record.title))
        throw DecodingError("\"title\" holds a NUL character");
    record.createdAt = jsonDate(document, "createdAt");
    // Both bounds are inclusive, and a time outside them is refused rather than clamped.
    if (!(record.createdAt.sinceReferenceDate >= kEarliestRecordTime &&
          record.createdAt.sinceReferenceDate <= kLatestRecordTime))
        throw DecodingError("\"createdAt\" is out of range");
    record.rootPath = jsonPath(document, "rootPath");
    // An empty path fails this test too.
    if (!record.rootPath.starts_with('/'))
        throw DecodingError("\"rootPath\" is not an absolute path");
    record.bytes = jsonIntInRange(document, "bytes", 0, INT64_MAX);
    // A negative value is refused here as well as for bytes, and the upper bound is 10^18 files.
    record.fileCount = jsonIntInRange(document, "fileCount", 0, kMostFiles);
    return record;
}

} // namespace ambertrove
