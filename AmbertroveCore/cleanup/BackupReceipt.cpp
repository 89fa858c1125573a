#include "cleanup/BackupReceipt.hpp"

#include "base/AmbertroveError.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace ambertrove {

namespace {

// The fewest bytes a backup is written in: its keys and identifier alone take more.
constexpr std::size_t kSmallestReceipt = 64;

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

// Whether a backup can have been made at `date`.
bool madeInRecordTime(Date date) {
    return date.sinceReferenceDate >= kEarliestRecordTime && date.sinceReferenceDate <= kLatestRecordTime;
}

BackupItem readItem(const rapidjson::Value& object) {
    if (!object.IsObject())
        throw DecodingError("a backup item is not an object");
    BackupItem item;
    item.originalPath = jsonPath(object, "originalPath");
    item.relativePath = jsonPath(object, "relativePath");
    if (!isInsideTheBackup(item.relativePath))
        throw DecodingError("\"relativePath\" leads out of the backup");
    item.bytes = jsonIntInRange(object, "bytes", 0, INT64_MAX);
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
    if (!madeInRecordTime(receipt.createdAt))
        throw DecodingError("\"createdAt\" is out of range");
    receipt.items = readJsonArray(jsonMember(object, "items"), "\"items\" is not an array", readItem);
    return receipt;
}

std::string BackupReceipt::encode() const {
    return jsonText([this](JsonWriter& w) { write(w); });
}

namespace {

// ---- backups read as a stream ----------------------------------------------------------------------------
//
// A backup can list a million items, so it is read straight from the reader's events: each item is judged
// and converted as it ends, and no document of the backup is built. What is read is judged exactly as
// read() judges a document: the same checks in the same order, with the same words (the first of several
// members of one name counts, and a null value counts as missing).

enum class Kind : unsigned char { missing, null, boolean, number, string, object, array };

// A member as read: its kind, and a number's value or a text's bytes.
struct Member {
    Kind kind = Kind::missing;
    JsonNumber number;
    std::string text;

    void clear() {
        kind = Kind::missing;
        text.clear();
    }
};

struct ItemRead {
    Kind kind = Kind::missing;
    Member originalPath;
    Member originalPathBytes;
    Member relativePath;
    Member relativePathBytes;
    Member bytes;

    void clear() {
        kind = Kind::missing;
        for (Member* m : {&originalPath, &originalPathBytes, &relativePath, &relativePathBytes, &bytes})
            m->clear();
    }
};

struct BackupRead {
    Kind kind = Kind::missing;
    Member id;
    Member directory;
    Member directoryBytes;
    Member createdAt;
    Kind itemsKind = Kind::missing;
    // The items judged as they came, up to the first refused.
    std::vector<BackupItem> items;
    std::string itemsRefusal;
    // The item being read.
    ItemRead item;

    void clear() {
        kind = Kind::missing;
        for (Member* m : {&id, &directory, &directoryBytes, &createdAt})
            m->clear();
        itemsKind = Kind::missing;
        items.clear();
        itemsRefusal.clear();
        item.clear();
    }
};

[[noreturn]] void refuse(std::string detail) {
    throw DecodingError(std::move(detail));
}

void require(const Member& v, const char* key) {
    if (v.kind == Kind::missing || v.kind == Kind::null)
        refuse(std::string("missing key \"") + key + "\"");
}

// A text written by writeJsonPath(), with its exact bytes when they are beside it.
std::string exactText(Member& v, const Member& bytes, const char* key, bool isPath) {
    require(v, key);
    if (v.kind != Kind::string)
        refuse(std::string("\"") + key + "\" is not a string");
    std::string_view hex;
    if (bytes.kind != Kind::missing) {
        if (bytes.kind != Kind::string)
            refuse(std::string("\"") + key + "Bytes\" is not a string");
        hex = bytes.text;
    }
    ExactText exact = exactJsonText(v.text, bytes.kind != Kind::missing ? &hex : nullptr, isPath);
    if (exact.error)
        refuse(std::string("\"") + key + "\": " + exact.error);
    return std::move(exact.text);
}

std::int64_t int64(const Member& v, const char* key) {
    require(v, key);
    const std::optional<std::int64_t> value =
        v.kind == Kind::number ? v.number.asInt64() : std::optional<std::int64_t>();
    if (!value)
        refuse(std::string("\"") + key + "\" is not a 64-bit integer");
    return *value;
}

Date date(const Member& v, const char* key) {
    require(v, key);
    if (v.kind != Kind::number)
        refuse(std::string("\"") + key + "\" is not a number");
    const double value = v.number.asDouble();
    if (!std::isfinite(value))
        refuse(std::string("\"") + key + "\" is out of range");
    return Date{value};
}

Uuid uuid(const Member& v, const char* key) {
    require(v, key);
    if (v.kind != Kind::string)
        refuse(std::string("\"") + key + "\" is not a string");
    const std::optional<Uuid> parsed = Uuid::parse(v.text);
    if (!parsed)
        refuse(std::string("\"") + key + "\" is not a UUID");
    return *parsed;
}

// As readItem() judges an item.
BackupItem item(ItemRead& v) {
    if (v.kind != Kind::object)
        refuse("a backup item is not an object");
    BackupItem item;
    item.originalPath = exactText(v.originalPath, v.originalPathBytes, "originalPath", true);
    item.relativePath = exactText(v.relativePath, v.relativePathBytes, "relativePath", true);
    if (!isInsideTheBackup(item.relativePath))
        refuse("\"relativePath\" leads out of the backup");
    item.bytes = int64(v.bytes, "bytes");
    if (item.bytes < 0)
        refuse("\"bytes\" is out of range");
    return item;
}

// As read() judges a backup.
void backup(BackupRead& v, BackupReceipt& receipt) {
    if (v.kind != Kind::object)
        refuse("a backup receipt is not an object");
    receipt.id = uuid(v.id, "id");
    receipt.directory = exactText(v.directory, v.directoryBytes, "directory", true);
    if (!receipt.directory.starts_with('/'))
        refuse("\"directory\" is not an absolute path");
    receipt.createdAt = date(v.createdAt, "createdAt");
    if (!madeInRecordTime(receipt.createdAt))
        refuse("\"createdAt\" is out of range");
    if (v.itemsKind == Kind::missing || v.itemsKind == Kind::null)
        refuse("missing key \"items\"");
    if (v.itemsKind != Kind::array)
        refuse("\"items\" is not an array");
    if (!v.itemsRefusal.empty())
        refuse(std::move(v.itemsRefusal));
    receipt.items = std::move(v.items);
}

// Takes the reader's events of one backup into a BackupRead, with the checks every reader here makes of
// every text, key and number (see the document readers); what belongs to no field is passed over.
class BackupHandler {
public:
    std::string error;

    // Starts a backup: the next value is the backup itself.
    void begin() {
        m_read.clear();
        m_levels.clear();
        m_next = {Slot::backup, nullptr};
    }
    // The backup read, judged and stored into `receipt`. Throws DecodingError.
    void finish(BackupReceipt& receipt) { backup(m_read, receipt); }

    bool Null() { return scalar(Kind::null); }
    bool Bool(bool) { return scalar(Kind::boolean); }
    // With numbers read as text, the reader hands every number over in RawNumber().
    bool Int(int) { return scalar(Kind::number); }
    bool Uint(unsigned) { return scalar(Kind::number); }
    bool Int64(std::int64_t) { return scalar(Kind::number); }
    bool Uint64(std::uint64_t) { return scalar(Kind::number); }
    bool Double(double) { return scalar(Kind::number); }
    bool RawNumber(const char* s, rapidjson::SizeType length, bool) {
        const char* why = nullptr;
        const std::optional<JsonNumber> n = keptJsonNumber(s, length, why);
        if (!n)
            return fail(why);
        if (m_next.slot == Slot::member)
            m_next.member->number = *n;
        return scalar(Kind::number);
    }
    bool String(const char* s, rapidjson::SizeType length, bool) {
        if (!isValidUtf8(std::string_view(s, length)))
            return fail(kJsonTextNotUtf8);
        if (m_next.slot == Slot::member)
            m_next.member->text.assign(s, length);
        return scalar(Kind::string);
    }
    bool StartObject() { return open(Kind::object); }
    bool StartArray() { return open(Kind::array); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool EndArray(rapidjson::SizeType) { return close(); }
    bool Key(const char* s, rapidjson::SizeType length, bool) {
        const std::string_view key(s, length);
        if (!isValidUtf8(key))
            return fail(kJsonKeyNotUtf8);
        m_next = {};
        if (m_levels.back() == What::backup) {
            BackupRead& b = m_read;
            if (key == "id")
                to(b.id);
            else if (key == "directory")
                to(b.directory);
            else if (key == "directoryBytes")
                to(b.directoryBytes);
            else if (key == "createdAt")
                to(b.createdAt);
            else if (key == "items" && b.itemsKind == Kind::missing)
                m_next = {Slot::items, nullptr};
        } else if (m_levels.back() == What::item) {
            ItemRead& i = m_read.item;
            if (key == "originalPath")
                to(i.originalPath);
            else if (key == "originalPathBytes")
                to(i.originalPathBytes);
            else if (key == "relativePath")
                to(i.relativePath);
            else if (key == "relativePathBytes")
                to(i.relativePathBytes);
            else if (key == "bytes")
                to(i.bytes);
        }
        return true;
    }

private:
    // What an open object or list is: the backup, its items, one of them, or anything else.
    enum class What : unsigned char { other, backup, items, item };
    // What the next value goes into.
    enum class Slot : unsigned char { none, member, backup, items, item };
    struct Next {
        Slot slot = Slot::none;
        Member* member = nullptr;
    };

    bool fail(const char* why) {
        error = why;
        return false;
    }

    // The next value goes into `member` unless one of that name came first.
    void to(Member& member) {
        if (member.kind == Kind::missing)
            m_next = {Slot::member, &member};
    }

    // Where the kind of the next value is kept; nothing when it is passed over.
    Kind* nextKind() {
        switch (m_next.slot) {
        case Slot::member:
            return &m_next.member->kind;
        case Slot::backup:
            return &m_read.kind;
        case Slot::items:
            return &m_read.itemsKind;
        case Slot::item:
            return &m_read.item.kind;
        case Slot::none:
            break;
        }
        return nullptr;
    }

    bool scalar(Kind kind) {
        if (Kind* at = nextKind())
            *at = kind;
        ended();
        return true;
    }

    bool open(Kind kind) {
        if (m_levels.size() >= kMaxJsonDepth)
            return fail(kJsonTooDeep);
        What what = What::other;
        if (Kind* at = nextKind()) {
            *at = kind;
            if (kind == Kind::object && m_next.slot == Slot::backup)
                what = What::backup;
            else if (kind == Kind::array && m_next.slot == Slot::items)
                what = What::items;
            else if (kind == Kind::object && m_next.slot == Slot::item)
                what = What::item;
        }
        m_levels.push_back(what);
        m_next = {};
        if (what == What::items)
            nextItem();
        return true;
    }

    bool close() {
        m_levels.pop_back();
        ended();
        return true;
    }

    // A value has ended: one that is an element of the items is judged at once, so that the items hold
    // only what is kept of them.
    void ended() {
        m_next = {};
        if (m_levels.empty() || m_levels.back() != What::items)
            return;
        if (m_read.itemsRefusal.empty()) {
            try {
                m_read.items.push_back(item(m_read.item));
            } catch (const DecodingError& refused) {
                m_read.itemsRefusal = refused.detail();
                m_read.items = std::vector<BackupItem>();
            }
        }
        nextItem();
    }

    // Inside the items every value is the next item, until one is refused: the rest are passed over.
    void nextItem() {
        if (!m_read.itemsRefusal.empty())
            return;
        m_read.item.clear();
        m_next = {Slot::item, nullptr};
    }

    BackupRead m_read;
    std::vector<What> m_levels;
    Next m_next;
};

template <class Source> std::vector<BackupReceipt> decodeListFrom(Source&& source) {
    return readJsonListHandled<BackupReceipt, BackupHandler>(std::forward<Source>(source),
                                                             "the backups are not an array", kSmallestReceipt,
                                                             [](const std::vector<BackupReceipt>&) {});
}

} // namespace

BackupReceipt BackupReceipt::decode(std::string_view whole) {
    // The whole text is one backup, checked as parseJsonDocument() checks a text.
    const std::string_view text = withoutByteOrderMark(whole);
    rapidjson::MemoryStream stream(text.data(), text.size());
    BackupHandler handler;
    rapidjson::Reader reader;
    handler.begin();
    parseJsonValue(reader, stream, handler);
    rapidjson::SkipWhitespace(stream);
    if (stream.Peek() != '\0')
        throwJsonError(rapidjson::ParseResult(rapidjson::kParseErrorDocumentRootNotSingular, stream.Tell()));
    // The reader takes a NUL byte for the end of the text.
    if (stream.Tell() != text.size())
        throw DecodingError(kTextAfterNul);
    BackupReceipt receipt;
    handler.finish(receipt);
    return receipt;
}

std::string BackupReceipt::encodeList(const std::vector<BackupReceipt>& receipts) {
    return jsonArrayText(receipts, [](JsonWriter& w, const BackupReceipt& receipt) { receipt.write(w); });
}

std::vector<BackupReceipt> BackupReceipt::decodeList(std::string_view text) {
    return decodeListFrom(text);
}

std::vector<BackupReceipt> BackupReceipt::decodeList(std::FILE* file) {
    return decodeListFrom(file);
}

} // namespace ambertrove
