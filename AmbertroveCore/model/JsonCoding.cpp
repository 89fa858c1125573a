/*
 * Writes the model's records as JSON and reads them back exactly. Output goes through a JsonWriter
 * into a JsonOutput buffer that is drained into a string or a FILE. Text that is not valid UTF-8
 * is written in a readable form with U+FFFD substitutions plus its exact bytes in hexadecimal.
 * Those bytes go in a sibling "Bytes" member or, for keys and array values, after a NUL in the
 * same string. Input is parsed one value at a time through ExactDocumentHandler, which checks
 * UTF-8, converts numbers from their text and, given kept names, builds only those members; typed
 * accessors then take members out and throw DecodingError on anything missing, mistyped or out of
 * range.
 */
#include "model/JsonCoding.hpp"

#include "base/AmbertroveError.hpp"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <cerrno>
#include <cmath>
#include <stdexcept>
#include <sys/stat.h>
#include <vector>

namespace ambertrove {

// Hands the buffered bytes to the string or the file and empties the buffer. The count is cleared
// before a failed write throws, so a later drain does not write the same bytes again.
void JsonOutput::drain() {
    if (m_used == 0)
        return;
    if (m_string) {
        m_string->append(m_buffer, m_used);
    } else if (std::fwrite(m_buffer, 1, m_used, m_file) != m_used) {
        m_used = 0;
        throwSystemError(errno, EIO);
    }
    m_used = 0;
}

// Flush runs before returning so that bytes still held in the output's buffer reach text.
std::string jsonText(const std::function<void(JsonWriter&)>& write) {
    std::string text;
    JsonOutput out(text);
    JsonWriter writer(out);
    write(writer);
    out.Flush();
    return text;
}

// Returns text itself when it is valid UTF-8; otherwise each invalid sequence becomes U+FFFD and
// the result lives in scratch, which must outlive the returned view. Each ICU conversion runs
// twice: first with no buffer to learn the length, then into a buffer one unit larger for the
// terminator.
std::string_view validUtf8(std::string_view text, std::string& scratch) {
    const auto length = static_cast<std::int32_t>(text.size());
    if (isValidUtf8(text))
        return text;
    // Decode with substitution and encode again; ICU does the replacement.
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t units = 0;
    u_strFromUTF8WithSub(nullptr, 0, &units, text.data(), length, 0xFFFD, nullptr, &status);
    // The sizing call reports a buffer overflow in status, and ICU calls do nothing when handed a
    // failure status, so status is reset before each call.
    status = U_ZERO_ERROR;
    std::vector<UChar> utf16(static_cast<std::size_t>(units) + 1);
    u_strFromUTF8WithSub(utf16.data(), units + 1, &units, text.data(), length, 0xFFFD, nullptr, &status);
    status = U_ZERO_ERROR;
    std::int32_t outLength = 0;
    u_strToUTF8(nullptr, 0, &outLength, utf16.data(), units, &status);
    status = U_ZERO_ERROR;
    scratch.assign(static_cast<std::size_t>(outLength) + 1, '\0');
    u_strToUTF8(scratch.data(), outLength + 1, &outLength, utf16.data(), units, &status);
    scratch.resize(static_cast<std::size_t>(outLength));
    return scratch;
}

// The writer takes the text during the call, so the local scratch may end with it.
void writeJsonString(JsonWriter& writer, std::string_view text) {
    std::string scratch;
    const std::string_view valid = validUtf8(text, scratch);
    writer.String(valid.data(), static_cast<rapidjson::SizeType>(valid.size()));
}

void writeJsonKey(JsonWriter& writer, std::string_view key) {
    std::string scratch;
    const std::string_view valid = validUtf8(key, scratch);
    writer.Key(valid.data(), static_cast<rapidjson::SizeType>(valid.size()));
}

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Gives two lowercase digits per byte, high half first: the byte 0xC3 gives "c3".
std::string hexOf(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out.push_back(kHexDigits[b >> 4]);
        out.push_back(kHexDigits[b & 15]);
    }
    return out;
}

// Only lowercase digits are accepted, matching hexOf; "C3" fails.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The inverse of hexOf. An odd length or any other character gives nothing rather than partial
// bytes.
std::optional<std::string> bytesOfHex(std::string_view hex) {
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::string out(hex.size() / 2, '\0');
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int high = hexValue(hex[2 * i]);
        const int low = hexValue(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out[i] = static_cast<char>(high << 4 | low);
    }
    return out;
}

// A path that could not be read back is never written.
void refuseNoPath(std::string_view path) {
    if (const char* why = jsonPathRefusal(path))
        throw EncodingError(why);
}

// The text that stands for `path` where nothing can stand beside it; `path` itself when it is UTF-8.
std::string_view pathKeyText(std::string_view path, std::string& scratch) {
    refuseNoPath(path);
    if (isValidUtf8(path))
        return path;
    std::string readable;
    scratch = std::string(validUtf8(path, readable));
    scratch.push_back('\0');
    scratch += hexOf(path);
    return scratch;
}

// Valid UTF-8 goes out under key as it is. Otherwise the readable substitution goes under key and
// the hex of the exact bytes under key plus "Bytes", as in "path" and "pathBytes"; exactMember
// looks for that same suffix.
void writeExact(JsonWriter& w, std::string_view key, std::string_view text) {
    w.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
    if (isValidUtf8(text)) {
        w.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
        return;
    }
    std::string scratch;
    const std::string_view readable = validUtf8(text, scratch);
    w.String(readable.data(), static_cast<rapidjson::SizeType>(readable.size()));
    const std::string bytesKey = std::string(key) + "Bytes";
    w.Key(bytesKey.data(), static_cast<rapidjson::SizeType>(bytesKey.size()));
    const std::string hex = hexOf(text);
    w.String(hex.data(), static_cast<rapidjson::SizeType>(hex.size()));
}

} // namespace

void writeJsonExactText(JsonWriter& w, std::string_view key, std::string_view text) {
    writeExact(w, key, text);
}

// The refusal comes before the key is written, so a refused path leaves no dangling key in the
// output.
void writeJsonPath(JsonWriter& w, std::string_view key, std::string_view path) {
    refuseNoPath(path);
    writeExact(w, key, path);
}

void writeJsonPathKey(JsonWriter& w, std::string_view path) {
    std::string scratch;
    const std::string_view text = pathKeyText(path, scratch);
    w.Key(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

void writeJsonPathValue(JsonWriter& w, std::string_view path) {
    std::string scratch;
    const std::string_view text = pathKeyText(path, scratch);
    w.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

// Without hex, the readable text is the value. With hex, the bytes are decoded and paths holding a
// NUL are refused. The readable form is then derived again from the bytes and must equal the
// stored one, so the two members cannot disagree.
ExactText exactJsonText(std::string_view readable, const std::string_view* hex, bool isPath) {
    // Only empty bytes have an empty readable form.
    if (const char* why = isPath ? jsonPathRefusal(readable) : nullptr)
        return {{}, why};
    if (!hex)
        return {std::string(readable), nullptr};
    std::optional<std::string> bytes = bytesOfHex(*hex);
    if (!bytes)
        return {{}, "the exact bytes of a text are not hexadecimal"};
    if (isPath && holdsNul(*bytes))
        return {{}, kJsonPathHoldsNul};
    std::string scratch;
    if (validUtf8(*bytes, scratch) != readable)
        return {{}, "the exact bytes of a text do not match the text"};
    return {std::move(*bytes), nullptr};
}

ExactText pathOfJsonKey(std::string_view keyText) {
    // The readable form before a NUL is checked as any path is: a NUL alone stands for no path at all.
    const std::size_t nul = keyText.find('\0');
    if (nul == std::string_view::npos)
        return exactJsonText(keyText, nullptr, true);
    const std::string_view hex = keyText.substr(nul + 1);
    return exactJsonText(keyText.substr(0, nul), &hex, true);
}

void writeJsonDouble(JsonWriter& writer, double value, const char* what) {
    // The writer would leave the value out and the text could not be read at all.
    if (!std::isfinite(value) || !writer.Double(value))
        throw EncodingError(std::string(what) + " is not a finite number");
}

void writeJsonDate(JsonWriter& writer, Date date) {
    writeJsonDouble(writer, date.sinceReferenceDate, "a date");
}

void writeJsonUuid(JsonWriter& writer, const Uuid& uuid) {
    const std::string text = uuid.text();
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

// readFileIdentity finds these members by name, not by order, and range-checks device, mode and
// linkCount against the widths written here.
void writeFileIdentity(JsonWriter& w, const FileIdentity& id) {
    w.StartObject();
    w.Key("device");
    w.Int(id.device);
    w.Key("inode");
    w.Uint64(id.inode);
    w.Key("size");
    w.Int64(id.size);
    w.Key("modifiedSeconds");
    w.Int64(id.modifiedSeconds);
    w.Key("modifiedNanos");
    w.Int64(id.modifiedNanos);
    w.Key("changedSeconds");
    w.Int64(id.changedSeconds);
    w.Key("changedNanos");
    w.Int64(id.changedNanos);
    w.Key("mode");
    w.Uint(id.mode);
    w.Key("linkCount");
    w.Uint(id.linkCount);
    w.EndObject();
}

// parent is left out when absent, and optionalJsonPath reads that back as none. children are
// written in the NUL-joined path form that jsonPathOfKey reads.
void writeDiskNode(JsonWriter& w, const DiskNode& n) {
    w.StartObject();
    writeJsonPath(w, "path", n.path);
    if (n.parent)
        writeJsonPath(w, "parent", *n.parent);
    w.Key("isDirectory");
    w.Bool(n.isDirectory);
    w.Key("isSymbolicLink");
    w.Bool(n.isSymbolicLink);
    w.Key("isCloudPlaceholder");
    w.Bool(n.isCloudPlaceholder);
    w.Key("logicalSize");
    w.Int64(n.logicalSize);
    w.Key("allocatedSize");
    w.Int64(n.allocatedSize);
    w.Key("ownLogicalSize");
    w.Int64(n.ownLogicalSize);
    w.Key("ownAllocatedSize");
    w.Int64(n.ownAllocatedSize);
    w.Key("compressedSavings");
    w.Int64(n.compressedSavings);
    w.Key("fileCount");
    w.Int64(n.fileCount);
    w.Key("folderCount");
    w.Int64(n.folderCount);
    w.Key("children");
    writeJsonArray(w, n.children, writeJsonPathValue);
    w.Key("created");
    writeJsonDate(w, n.created);
    w.Key("modified");
    writeJsonDate(w, n.modified);
    w.Key("accessed");
    writeJsonDate(w, n.accessed);
    w.Key("identity");
    writeFileIdentity(w, n.identity);
    w.EndObject();
}

// ---- reading -----------------------------------------------------------------------------------

namespace {

// Builds a document from the reader's events, with every number converted exactly from its text and every
// text checked for UTF-8 (the reader lets escapes of lone surrogates through). With kept names, only what
// they keep is built (see JsonKeptKeys); the rest is checked alike and passed over.
class ExactDocumentHandler {
public:
    // Each kept name at index k owns bit k of a 64-bit word, and the required ones form
    // m_required: a required name at index 2 sets the bit of value 4.
    ExactDocumentHandler(rapidjson::Document& document, JsonKeptKeys kept)
        : m_document(document)
        , m_kept(kept) {
        // The names met in an object are bits of one word.
        if (kept.size() > 64)
            throw std::logic_error("more than 64 kept names");
        for (std::size_t k = 0; k < kept.size(); ++k)
            if (kept[k].required)
                m_required |= std::uint64_t(1) << k;
    }

    // The handler's own reason for stopping; parseOneValue throws it in preference to the reader's
    // result.
    std::string error;

    // Scalars are built only when value() says so. A dropped scalar still returns true, so parsing
    // goes on and the rest is still checked.
    bool Null() { return value() ? m_document.Null() : true; }
    bool Bool(bool b) { return value() ? m_document.Bool(b) : true; }
    bool Int(int v) { return value() ? m_document.Int(v) : true; }
    bool Uint(unsigned v) { return value() ? m_document.Uint(v) : true; }
    bool Int64(std::int64_t v) { return value() ? m_document.Int64(v) : true; }
    bool Uint64(std::uint64_t v) { return value() ? m_document.Uint64(v) : true; }
    bool Double(double v) { return value() ? m_document.Double(v) : true; }
    // The text is converted and checked before value() is asked, so a bad number stops the parse
    // even inside a value that is passed over.
    bool RawNumber(const char* s, rapidjson::SizeType length, bool) {
        const char* why = nullptr;
        const std::optional<JsonNumber> n = keptJsonNumber(s, length, why);
        if (!n)
            return fail(why);
        if (!value())
            return true;
        // A whole number is kept as one, so that the integer fields take it exactly.
        switch (n->kind) {
        case JsonNumber::Signed:
            return m_document.Int64(n->i);
        case JsonNumber::Unsigned:
            return m_document.Uint64(n->u);
        case JsonNumber::Floating:
            break;
        }
        return m_document.Double(n->d);
    }
    // UTF-8 is checked before value(), so strings in values that are passed over are checked too.
    bool String(const char* s, rapidjson::SizeType length, bool copy) {
        if (!isValidUtf8(std::string_view(s, length)))
            return fail(kJsonTextNotUtf8);
        return value() ? m_document.String(s, length, copy) : true;
    }
    // Without kept names, every key is built. With them, a key is matched by name and by level,
    // and inner is false only directly in the root object. An unknown key, or a kept name met a
    // second time, is not built and marks its value to be dropped, so the first member of a name
    // wins. A kept key records the shape its value must have.
    bool Key(const char* s, rapidjson::SizeType length, bool copy) {
        if (!isValidUtf8(std::string_view(s, length)))
            return fail(kJsonKeyNotUtf8);
        if (m_skipDepth > 0)
            return true;
        Level& level = m_levels.back();
        if (!m_kept.empty()) {
            const std::string_view key(s, length);
            const bool inner = m_levels.size() > 1;
            std::size_t k = 0;
            while (k < m_kept.size() && (m_kept[k].inner != inner || m_kept[k].name != key))
                ++k;
            // Another name, or a second member of a name: its reader never looks at it.
            if (k == m_kept.size() || (level.seen >> k & 1)) {
                m_skipNext = true;
                return true;
            }
            level.seen |= std::uint64_t(1) << k;
            m_nextShape = m_kept[k].shape;
        }
        // count is the number of built members, handed to EndObject.
        ++level.count;
        return m_document.Key(s, length, copy);
    }
    bool StartObject() { return start(false); }
    bool StartArray() { return start(true); }
    bool EndObject(rapidjson::SizeType) { return end(false); }
    bool EndArray(rapidjson::SizeType) { return end(true); }

private:
    // Bookkeeping for one object or array that is being built.
    struct Level {
        bool array = false;
        // A list of objects that ended at an element that is not one: the rest is passed over.
        bool closed = false;
        rapidjson::SizeType count = 0;
        // The kept names already met in an object.
        std::uint64_t seen = 0;
    };

    bool fail(const char* message) {
        error = message;
        return false;
    }

    // Built and passed-over levels both count, so kMaxJsonDepth bounds nesting inside dropped
    // values as well.
    std::size_t depth() const { return m_levels.size() + m_skipDepth; }

    // Whether the scalar that has come is built; it ends what was expected next.
    bool value() {
        if (m_skipDepth > 0)
            return false;
        if (m_skipNext) {
            m_skipNext = false;
            return false;
        }
        if (!m_levels.empty() && m_levels.back().array) {
            Level& list = m_levels.back();
            if (list.closed)
                return false;
            // Only kept lists are lists of objects here.
            if (!m_kept.empty())
                list.closed = true;
            ++list.count;
        }
        m_nextShape = JsonKeptShape::value;
        return true;
    }

    // Opens an object or array, or starts passing one over. A value is passed over without being
    // built when Key marked it or when its list is closed, and m_skipDepth then counts its
    // nesting.
    bool start(bool array) {
        if (depth() >= kMaxJsonDepth)
            return fail(kJsonTooDeep);
        if (m_skipDepth > 0) {
            ++m_skipDepth;
            return true;
        }
        bool pass = m_skipNext;
        m_skipNext = false;
        const bool root = m_levels.empty();
        if (!pass && !root && m_levels.back().array) {
            Level& list = m_levels.back();
            pass = list.closed;
            if (!pass) {
                // An element of a kept list is expected to be an object. An array there closes the
                // list and, by the shape check below, is built as an empty array.
                ++list.count;
                if (!m_kept.empty())
                    m_nextShape = JsonKeptShape::object;
                if (!m_kept.empty() && array)
                    list.closed = true;
            }
        }
        if (pass) {
            m_skipDepth = 1;
            m_keptEmpty = false;
            return true;
        }
        // With kept names, a value of another shape than expected is kept empty; the record's own root
        // is an object.
        const JsonKeptShape shape = root ? JsonKeptShape::object : m_nextShape;
        m_nextShape = JsonKeptShape::value;
        if (!m_kept.empty() &&
            (array ? shape != JsonKeptShape::objectList : shape != JsonKeptShape::object)) {
            // The mismatched value is built as an empty container of its own kind and its contents
            // are dropped; m_keptEmpty tells end() to close it. An object where a list of objects
            // is kept becomes {}.
            m_skipDepth = 1;
            m_keptEmpty = true;
            return array ? m_document.StartArray() : m_document.StartObject();
        }
        m_levels.push_back(Level{array, false, 0, 0});
        return array ? m_document.StartArray() : m_document.StartObject();
    }

    // Inside a dropped value only the depth changes, until the outermost one ends; if that value
    // was kept empty, its close is emitted with no members.
    bool end(bool array) {
        if (m_skipDepth > 0) {
            if (--m_skipDepth > 0 || !m_keptEmpty)
                return true;
            m_keptEmpty = false;
            return array ? m_document.EndArray(0) : m_document.EndObject(0);
        }
        // These are read before pop_back, which destroys the level.
        const rapidjson::SizeType count = m_levels.back().count;
        const std::uint64_t seen = m_levels.back().seen;
        m_levels.pop_back();
        // An element without a required member ends what is built of its list.
        if (!array && !m_levels.empty() && m_levels.back().array && (seen & m_required) != m_required)
            m_levels.back().closed = true;
        // The ended element itself is still closed into the document with its count; only the
        // elements after it are passed over.
        return array ? m_document.EndArray(count) : m_document.EndObject(count);
    }

    rapidjson::Document& m_document;
    JsonKeptKeys m_kept;
    std::uint64_t m_required = 0;
    std::vector<Level> m_levels;
    // Inside a value passed over: how deep.
    std::size_t m_skipDepth = 0;
    // The value passed over is built as an empty one of its kind.
    bool m_keptEmpty = false;
    // The next value is passed over.
    bool m_skipNext = false;
    JsonKeptShape m_nextShape = JsonKeptShape::value;
};

} // namespace

// Removes at most one leading mark.
std::string_view withoutByteOrderMark(std::string_view text) {
    if (text.starts_with(kByteOrderMark))
        text.remove_prefix(kByteOrderMark.size());
    return text;
}

// The offset is the reader's position in the text it was given; for parseJsonDocument, that text
// no longer has its byte order mark.
[[noreturn]] void throwJsonError(const rapidjson::ParseResult& result) {
    throw DecodingError(std::string("JSON error at offset ") + std::to_string(result.Offset()) + ": " +
                        rapidjson::GetParseError_En(result.Code()));
}

namespace {

// Parses the one value that begins at the stream's position into `document`, and no further.
template <class Stream> void parseOneValue(Stream& stream, rapidjson::Document& document, JsonKeptKeys kept) {
    rapidjson::ParseResult result;
    std::string handlerError;
    const auto generate = [&](rapidjson::Document& target) {
        ExactDocumentHandler handler(target, kept);
        rapidjson::Reader reader;
        // kParseStopWhenDoneFlag stops after the first complete value and leaves the stream just
        // past it, so the caller can read on or check what follows.
        result = reader.Parse<kJsonReaderFlags | rapidjson::kParseStopWhenDoneFlag>(stream, handler);
        handlerError = std::move(handler.error);
        return !result.IsError();
    };
    // Populate hands generate the document to fill and makes the built value its root only when
    // generate returns true.
    document.Populate(generate);
    // The handler's message is checked first, because when the handler stops the parse, the
    // reader's own result only says that it was stopped.
    if (!handlerError.empty())
        throw DecodingError(handlerError);
    if (result.IsError())
        throwJsonError(result);
}

// Each element's document lives in a pool on a buffer of its own, cleared between elements, so that most
// elements cost no allocation at all.
template <class Source>
void forEachElement(Source&& source, const char* notAnArray,
                    const std::function<void(const rapidjson::Value&)>& each, JsonKeptKeys kept) {
    // Values beyond this buffer go to further chunks that the pool allocates.
    constexpr std::size_t kPoolBytes = 1 << 16;
    std::vector<char> buffer(kPoolBytes);
    rapidjson::MemoryPoolAllocator<> pool(buffer.data(), buffer.size());
    rapidjson::Document document(&pool);
    parseJsonArrayElements(
        source, notAnArray, [&](auto& stream) { parseOneValue(stream, document, kept); },
        [&] {
            // each may use the document only during its call. SetNull drops the root before Clear
            // releases the memory it lived in, and the buffer is then reused for the next element.
            each(document);
            document.SetNull();
            pool.Clear();
        });
}

} // namespace

void forEachJsonArrayElement(std::string_view text, const char* notAnArray,
                             const std::function<void(const rapidjson::Value&)>& each, JsonKeptKeys kept) {
    forEachElement(text, notAnArray, each, kept);
}

std::size_t jsonTextSize(std::string_view text) {
    return text.size();
}

// Returns the bytes left from the current position. It is 0 when the file cannot be measured, is
// not a regular file, or is already past its end.
std::size_t jsonTextSize(std::FILE* file) {
    struct stat status {};
    const long at = std::ftell(file);
    if (::fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode) || at < 0 || status.st_size < at)
        return 0;
    // A stored file is never read past the size it was measured at, whatever it holds by now.
    std::uint64_t size = static_cast<std::uint64_t>(status.st_size);
    // With a budget, the end is capped at the measured size but never below the position, so the
    // subtraction cannot wrap. A file now 5000 bytes long, with a budget of 3000 and position
    // 1000, gives 2000; position 4000 gives 0.
    if (const StoredFileBudget* budget = storedFileBudget(file))
        size = std::min(size, std::max(budget->size, static_cast<std::uint64_t>(at)));
    return static_cast<std::size_t>(size - static_cast<std::uint64_t>(at));
}

void forEachJsonArrayElement(std::FILE* file, const char* notAnArray,
                             const std::function<void(const rapidjson::Value&)>& each, JsonKeptKeys kept) {
    forEachElement(file, notAnArray, each, kept);
}

rapidjson::Document parseJsonDocument(std::string_view whole, JsonKeptKeys kept) {
    const std::string_view text = withoutByteOrderMark(whole);
    rapidjson::Document document;
    rapidjson::MemoryStream stream(text.data(), text.size());
    parseOneValue(stream, document, kept);
    // Only whitespace may follow the value. Peek gives '\0' both at the end of the stream and at a
    // NUL byte, and the Tell check below tells them apart: "{}", NUL, "x" stops at offset 2 of 4
    // and is refused.
    rapidjson::SkipWhitespace(stream);
    if (stream.Peek() != '\0')
        throwJsonError(rapidjson::ParseResult(rapidjson::kParseErrorDocumentRootNotSingular, stream.Tell()));
    // The reader takes a NUL byte for the end of the text.
    if (stream.Tell() != text.size())
        throw DecodingError(kTextAfterNul);
    return document;
}

// A missing member and a null one both count as absent; a holder that is not an object is an error
// rather than absent.
const rapidjson::Value* optionalJsonMember(const rapidjson::Value& object, const char* key) {
    if (!object.IsObject())
        throw DecodingError(std::string("expected an object holding \"") + key + "\"");
    const auto it = object.FindMember(key);
    if (it == object.MemberEnd() || it->value.IsNull())
        return nullptr;
    return &it->value;
}

const rapidjson::Value& jsonMember(const rapidjson::Value& object, const char* key) {
    const rapidjson::Value* value = optionalJsonMember(object, key);
    if (!value)
        throw DecodingError(std::string("missing key \"") + key + "\"");
    return *value;
}

namespace {

// Whether the "Bytes" sibling exists, not what it holds, decides if hex is passed, so even an
// empty one is checked against the readable text.
std::string exactMember(const rapidjson::Value& object, const char* key, const rapidjson::Value& v,
                        bool isPath) {
    if (!v.IsString())
        throw DecodingError(std::string("\"") + key + "\" is not a string");
    const std::string bytesKey = std::string(key) + "Bytes";
    const auto it = object.FindMember(bytesKey.c_str());
    std::string_view hex;
    if (it != object.MemberEnd()) {
        if (!it->value.IsString())
            throw DecodingError("\"" + bytesKey + "\" is not a string");
        hex = std::string_view(it->value.GetString(), it->value.GetStringLength());
    }
    ExactText exact = exactJsonText(std::string_view(v.GetString(), v.GetStringLength()),
                                    it != object.MemberEnd() ? &hex : nullptr, isPath);
    if (exact.error)
        throw DecodingError(std::string("\"") + key + "\": " + exact.error);
    return std::move(exact.text);
}

} // namespace

// Any text: unlike jsonPath, it has no path refusal, and NUL bytes in the exact bytes are allowed.
std::string jsonExactText(const rapidjson::Value& object, const char* key) {
    return exactMember(object, key, jsonMember(object, key), false);
}

std::string jsonPath(const rapidjson::Value& object, const char* key) {
    return exactMember(object, key, jsonMember(object, key), true);
}

// A "Bytes" member whose main member is missing or null is an error rather than ignored.
std::optional<std::string> optionalJsonPath(const rapidjson::Value& object, const char* key) {
    if (const rapidjson::Value* v = optionalJsonMember(object, key))
        return exactMember(object, key, *v, true);
    if (object.HasMember((std::string(key) + "Bytes").c_str()))
        throw DecodingError(std::string("\"") + key + "Bytes\" without \"" + key + "\"");
    return std::nullopt;
}

// Reads one element of a children array written by writeJsonPathValue.
std::string jsonPathOfKey(const rapidjson::Value& text) {
    if (!text.IsString())
        throw DecodingError("a path is not a string");
    ExactText exact = pathOfJsonKey(std::string_view(text.GetString(), text.GetStringLength()));
    if (exact.error)
        throw DecodingError(exact.error);
    return std::move(exact.text);
}

// Taken as stored: no "Bytes" sibling is consulted.
std::string jsonString(const rapidjson::Value& object, const char* key) {
    const rapidjson::Value& v = jsonMember(object, key);
    if (!v.IsString())
        throw DecodingError(std::string("\"") + key + "\" is not a string");
    return std::string(v.GetString(), v.GetStringLength());
}

std::optional<std::string> optionalJsonString(const rapidjson::Value& object, const char* key) {
    const rapidjson::Value* v = optionalJsonMember(object, key);
    if (!v)
        return std::nullopt;
    if (!v->IsString())
        throw DecodingError(std::string("\"") + key + "\" is not a string");
    return std::string(v->GetString(), v->GetStringLength());
}

bool jsonBool(const rapidjson::Value& object, const char* key) {
    const rapidjson::Value& v = jsonMember(object, key);
    if (!v.IsBool())
        throw DecodingError(std::string("\"") + key + "\" is not a Boolean");
    return v.GetBool();
}

// Only values stored as integers qualify, including unsigned ones up to INT64_MAX; rapidjson
// reports a value stored as a double as not Int64 even when it is whole.
std::optional<std::int64_t> jsonNumberAsInt64(const rapidjson::Value& v) {
    if (v.IsInt64())
        return v.GetInt64();
    return std::nullopt;
}

std::optional<std::uint64_t> jsonNumberAsUInt64(const rapidjson::Value& v) {
    if (v.IsUint64())
        return v.GetUint64();
    return std::nullopt;
}

// Reads decimal number text as a sign and an exact 64-bit magnitude, or gives nothing when the
// value is not whole or does not fit. Each digit after the point lowers the exponent by one,
// trailing zeros raise it, and the remaining digits times ten to the exponent give the magnitude.
// "1.50e1" has exponent 1 - 2 + 1 = 0 and digits 15, giving 15; "2500" gives 25 with exponent 2;
// "1.5" ends with exponent -1 and is refused.
std::optional<JsonWholeNumber> jsonWholeNumber(std::string_view text) {
    // The syntax is the reader's: -?digits(.digits)?([eE][+-]?digits)?
    std::size_t pos = 0;
    JsonWholeNumber out;
    if (pos < text.size() && text[pos] == '-') {
        out.negative = true;
        ++pos;
    }
    const std::size_t mantissaStart = pos;
    std::size_t fractionDigits = 0;
    bool inFraction = false;
    for (; pos < text.size() && text[pos] != 'e' && text[pos] != 'E'; ++pos) {
        if (text[pos] == '.')
            inFraction = true;
        else if (text[pos] < '0' || text[pos] > '9')
            return std::nullopt;
        else if (inFraction)
            ++fractionDigits;
    }
    const std::string_view mantissa = text.substr(mantissaStart, pos - mantissaStart);
    if (mantissa.empty())
        return std::nullopt;
    // The exponent, held within a bound far beyond any 64-bit value's so that it cannot overflow.
    constexpr long long kBound = 1'000'000;
    long long exponent = 0;
    if (pos < text.size()) {
        ++pos;
        bool negativeExponent = false;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
            negativeExponent = text[pos++] == '-';
        if (pos == text.size())
            return std::nullopt;
        for (; pos < text.size(); ++pos) {
            if (text[pos] < '0' || text[pos] > '9')
                return std::nullopt;
            exponent = std::min(exponent * 10 + (text[pos] - '0'), kBound);
        }
        if (negativeExponent)
            exponent = -exponent;
    }
    exponent -= static_cast<long long>(fractionDigits);

    // The significant digits: leading zeros dropped, trailing zeros moved into the exponent.
    std::size_t first = 0;
    while (first < mantissa.size() && (mantissa[first] == '0' || mantissa[first] == '.'))
        ++first;
    // Only zeros: the result as built so far, sign included.
    if (first == mantissa.size())
        return out; // zero, whatever its exponent
    std::size_t last = mantissa.size();
    while (mantissa[last - 1] == '0' || mantissa[last - 1] == '.') {
        if (mantissa[last - 1] == '0')
            ++exponent;
        --last;
    }
    std::size_t digits = 0;
    for (std::size_t k = first; k < last; ++k)
        digits += mantissa[k] != '.';
    // 20 digits are enough for UINT64_MAX, so longer results cannot fit; the overflow checks below
    // catch the 20-digit ones that do not fit.
    if (exponent < 0 || static_cast<long long>(digits) + exponent > 20)
        return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t k = first; k < last; ++k) {
        if (mantissa[k] == '.')
            continue;
        if (__builtin_mul_overflow(value, 10u, &value) ||
            __builtin_add_overflow(value, static_cast<unsigned>(mantissa[k] - '0'), &value))
            return std::nullopt;
    }
    for (long long k = 0; k < exponent; ++k)
        if (__builtin_mul_overflow(value, 10u, &value))
            return std::nullopt;
    out.magnitude = value;
    return out;
}

std::int64_t jsonInt64(const rapidjson::Value& object, const char* key) {
    const auto value = jsonNumberAsInt64(jsonMember(object, key));
    if (!value)
        throw DecodingError(std::string("\"") + key + "\" is not a 64-bit integer");
    return *value;
}

std::uint64_t jsonUInt64(const rapidjson::Value& object, const char* key) {
    const auto value = jsonNumberAsUInt64(jsonMember(object, key));
    if (!value)
        throw DecodingError(std::string("\"") + key + "\" is not an unsigned 64-bit integer");
    return *value;
}

// Both bounds are inclusive.
std::int64_t jsonIntInRange(const rapidjson::Value& object, const char* key, std::int64_t min,
                            std::int64_t max) {
    const std::int64_t value = jsonInt64(object, key);
    if (value < min || value > max)
        throw DecodingError(std::string("\"") + key + "\" is out of range");
    return value;
}

// Integers are accepted and converted. A result that is not finite is refused, just as
// writeJsonDouble refuses to write one.
double jsonDouble(const rapidjson::Value& object, const char* key) {
    const rapidjson::Value& v = jsonMember(object, key);
    if (!v.IsNumber())
        throw DecodingError(std::string("\"") + key + "\" is not a number");
    const double value = v.GetDouble();
    if (!std::isfinite(value))
        throw DecodingError(std::string("\"") + key + "\" is out of range");
    return value;
}

Date jsonDate(const rapidjson::Value& object, const char* key) {
    return Date{jsonDouble(object, key)};
}

Uuid jsonUuid(const rapidjson::Value& object, const char* key) {
    const auto uuid = Uuid::parse(jsonString(object, key));
    if (!uuid)
        throw DecodingError(std::string("\"") + key + "\" is not a UUID");
    return *uuid;
}

// Ranges are checked before the narrowing casts, so out-of-range numbers are refused instead of
// wrapping.
FileIdentity readFileIdentity(const rapidjson::Value& o) {
    if (!o.IsObject())
        throw DecodingError("identity is not an object");
    FileIdentity id;
    id.device = static_cast<std::int32_t>(jsonIntInRange(o, "device", INT32_MIN, INT32_MAX));
    id.inode = jsonUInt64(o, "inode");
    id.size = jsonInt64(o, "size");
    id.modifiedSeconds = jsonInt64(o, "modifiedSeconds");
    id.modifiedNanos = jsonInt64(o, "modifiedNanos");
    id.changedSeconds = jsonInt64(o, "changedSeconds");
    id.changedNanos = jsonInt64(o, "changedNanos");
    id.mode = static_cast<std::uint16_t>(jsonIntInRange(o, "mode", 0, 65535));
    id.linkCount = static_cast<std::uint16_t>(jsonIntInRange(o, "linkCount", 0, 65535));
    return id;
}

// Members are found by name, so their order in the text does not matter, and the first missing or
// mistyped one throws. children is reserved to the array's size and trimmed afterwards.
DiskNode readDiskNode(const rapidjson::Value& o) {
    if (!o.IsObject())
        throw DecodingError("node is not an object");
    DiskNode n;
    n.path = jsonPath(o, "path");
    n.parent = optionalJsonPath(o, "parent");
    n.isDirectory = jsonBool(o, "isDirectory");
    n.isSymbolicLink = jsonBool(o, "isSymbolicLink");
    n.isCloudPlaceholder = jsonBool(o, "isCloudPlaceholder");
    n.logicalSize = jsonInt64(o, "logicalSize");
    n.allocatedSize = jsonInt64(o, "allocatedSize");
    n.ownLogicalSize = jsonInt64(o, "ownLogicalSize");
    n.ownAllocatedSize = jsonInt64(o, "ownAllocatedSize");
    n.compressedSavings = jsonInt64(o, "compressedSavings");
    n.fileCount = jsonInt64(o, "fileCount");
    n.folderCount = jsonInt64(o, "folderCount");
    const rapidjson::Value& children = jsonMember(o, "children");
    if (!children.IsArray())
        throw DecodingError("\"children\" is not an array");
    n.children.reserve(children.Size());
    for (const rapidjson::Value& child : children.GetArray())
        n.children.push_back(jsonPathOfKey(child));
    n.children.shrink_to_fit();
    n.created = jsonDate(o, "created");
    n.modified = jsonDate(o, "modified");
    n.accessed = jsonDate(o, "accessed");
    n.identity = readFileIdentity(jsonMember(o, "identity"));
    return n;
}

} // namespace ambertrove
