#include "utils/json_reader.h"

#include "utils/number_parse.h"
#include "utils/utf8_text.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <cstdint>
#include <limits>

namespace {

// Far deeper than any EXIF JSON document; keeps hostile nesting from exhausting the stack when
// the value tree is later copied or destroyed.
constexpr std::size_t MAX_DEPTH = 256;

// The text as a RapidJSON input stream. It has no copy optimisation, so the reader works on this very
// object and a value's handler sees the position just past the value.
struct TextStream {
    using Ch = char;
    const char* head;
    const char* cursor;

    Ch Peek() const { return *cursor; }
    Ch Take() { return *cursor++; }
    std::size_t Tell() const { return static_cast<std::size_t>(cursor - head); }
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    std::size_t PutEnd(Ch*) { return 0; }
};

bool is_number_char(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

class TreeBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TreeBuilder> {
public:
    bool Null() { return add(JsonValue()); }
    bool Bool(bool b) { return add(JsonValue::boolean(b)); }
    bool Int(int i) { return add(JsonValue::integer(i)); }
    bool Uint(unsigned u) { return add(JsonValue::integer(u)); }
    bool Int64(std::int64_t i) { return add(JsonValue::integer(i)); }
    bool Uint64(std::uint64_t u) {
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return add(JsonValue::real(static_cast<double>(u)));
        return add(JsonValue::integer(static_cast<std::int64_t>(u)));
    }
    // RapidJSON 1.1's full-precision conversion turns a zero with a large exponent ("0e70") into garbage,
    // so the reader runs in its plain mode and every real is read again from its own text, correctly
    // rounded. NaN and the infinities have no digits to read and keep the reader's value.
    bool Double(double d) {
        const char* const end = _stream.cursor;
        const char* begin = end;
        while (begin > _stream.head && is_number_char(begin[-1]))
            --begin;
        if (const std::optional<double> exact =
                parse_real(std::string_view(begin, std::size_t(end - begin)), NumberSyntax{false, false}))
            d = *exact;
        return add(JsonValue::real(d));
    }
    bool String(const char* s, rapidjson::SizeType length, bool) {
        return add(JsonValue::string(std::string(s, length)));
    }
    bool Key(const char* s, rapidjson::SizeType length, bool) {
        _frames.back().key.assign(s, length);
        return true;
    }
    bool StartObject() { return open(JsonValue::object()); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return open(JsonValue::array()); }
    bool EndArray(rapidjson::SizeType) { return close(); }

    explicit TreeBuilder(const TextStream& stream) : _stream(stream) {}

    bool too_deep() const { return _too_deep; }
    JsonValue take_root() { return std::move(_root); }

private:
    struct Frame {
        JsonValue container;
        std::string key;
    };

    bool add(JsonValue value) {
        if (_frames.empty()) {
            _root = std::move(value);
            return true;
        }
        Frame& top = _frames.back();
        if (top.container.is_object())
            top.container.members().set(top.key, std::move(value));
        else
            top.container.items().push_back(std::move(value));
        return true;
    }

    bool open(JsonValue container) {
        if (_frames.size() >= MAX_DEPTH) {
            _too_deep = true;
            return false;
        }
        _frames.push_back({std::move(container), {}});
        return true;
    }

    bool close() {
        JsonValue done = std::move(_frames.back().container);
        _frames.pop_back();
        return add(std::move(done));
    }

    const TextStream& _stream;
    std::vector<Frame> _frames;
    JsonValue _root;
    bool _too_deep = false;
};

std::string position_text(const std::string& text, std::size_t offset) {
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + " column " + std::to_string(column) + " (char " +
           std::to_string(offset) + ")";
}

} // namespace

JsonReadResult read_json_text(const std::string& text) {
    JsonReadResult result;
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        result.message = "Unexpected UTF-8 byte-order mark at the start of the document";
        return result;
    }
    const std::size_t invalid = first_invalid_utf8(text);
    if (invalid != std::string::npos) {
        static const char HEX[] = "0123456789abcdef";
        const auto byte = static_cast<unsigned char>(text[invalid]);
        result.message = std::string("Not valid UTF-8: byte 0x") + HEX[byte >> 4] + HEX[byte & 0xF] + " at " +
                         position_text(text, invalid);
        return result;
    }

    // The stream ends at a NUL byte, which JSON never allows anyway.
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos) {
        result.message = "Invalid NUL byte at " + position_text(text, nul);
        return result;
    }
    TextStream stream{text.c_str(), text.c_str()};
    rapidjson::Reader reader;
    TreeBuilder builder(stream);
    constexpr unsigned FLAGS = rapidjson::kParseIterativeFlag | rapidjson::kParseNanAndInfFlag |
                               rapidjson::kParseValidateEncodingFlag;
    const rapidjson::ParseResult parsed = reader.Parse<FLAGS>(stream, builder);
    if (parsed.IsError()) {
        const std::string where = position_text(text, parsed.Offset());
        std::string reason = builder.too_deep()
                                 ? "Nesting deeper than " + std::to_string(MAX_DEPTH) + " levels"
                                 : rapidjson::GetParseError_En(parsed.Code());
        if (!reason.empty() && reason.back() == '.')
            reason.pop_back();
        result.message = reason + " at " + where;
        return result;
    }
    result.ok = true;
    result.value = builder.take_root();
    return result;
}
