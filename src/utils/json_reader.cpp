#include "utils/json_reader.h"

#include "utils/json_arena.h"
#include "utils/number_parse.h"
#include "utils/utf8_text.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Far deeper than any EXIF JSON document; keeps hostile nesting from exhausting the stack when
// the value tree is later copied or destroyed.
constexpr std::size_t MAX_DEPTH = 256;

// The text as a RapidJSON input stream; a NUL stands for its end.
struct TextStream {
    using Ch = char;
    const char* head;
    const char* cursor;
    const char* end;

    Ch Peek() const { return cursor < end ? *cursor : '\0'; }
    Ch Take() { return cursor < end ? *cursor++ : '\0'; }
    std::size_t Tell() const { return static_cast<std::size_t>(cursor - head); }
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    std::size_t PutEnd(Ch*) { return 0; }
};

// A container's block this large is handed over as it grew instead of copied into the arena.
constexpr std::size_t ADOPT_BYTES = 64 * 1024;
constexpr std::size_t LARGE_BLOCK = std::size_t(32) << 20;

} // namespace

// Builds the value tree in one pass. The nodes of each open container gather in a growing block of their
// depth; when the container closes they are copied into the arena, or, for a large container, the block
// itself becomes its storage, so that no large run of nodes is ever held twice.
class JsonTreeBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, JsonTreeBuilder> {
public:
    JsonTreeBuilder() : _arena(new JsonArena) {}
    JsonTreeBuilder(const JsonTreeBuilder&) = delete;
    JsonTreeBuilder& operator=(const JsonTreeBuilder&) = delete;
    // Every node built so far lives in the arena or in the levels' blocks.
    ~JsonTreeBuilder() {
        for (Level& level : _levels)
            std::free(level.nodes);
        delete _arena;
    }

    bool Null() { return add(Node()); }
    bool Bool(bool b) {
        Node n;
        n.kind = Kind::Bool;
        n.integer = b ? 1 : 0;
        return add(n);
    }
    bool RawNumber(const char* s, rapidjson::SizeType length, bool) {
        return add(number(std::string_view(s, length)));
    }
    bool String(const char* s, rapidjson::SizeType length, bool) {
        return add_text(std::string_view(s, length));
    }
    bool Key(const char* s, rapidjson::SizeType length, bool) {
        return add_text(std::string_view(s, length));
    }
    bool StartObject() { return open(Kind::Object); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return open(Kind::Array); }
    bool EndArray(rapidjson::SizeType) { return close(); }

    bool too_deep() const { return _too_deep; }
    bool lone_surrogate() const { return _lone_surrogate; }

    // The top value, owning the arena when it is a container with members or elements.
    JsonValue take_root() {
        JsonValue root;
        if (_root.storage == json_detail::ARENA_TOP) {
            json_detail::node_of(root) = _root;
            _arena = nullptr;
        } else {
            json_detail::node_of(root) = json_detail::copy_of(_root);
        }
        _root = Node();
        return root;
    }

private:
    using Kind = json_detail::Kind;
    using Node = json_detail::Node;

    struct Level {
        Kind kind = Kind::Array;
        Node* nodes = nullptr;
        std::size_t size = 0;
        std::size_t capacity = 0;
    };

    // The reader lets an escaped low surrogate without a high one through as the three bytes of a surrogate
    // code point (ED B0..BF xx), which is no UTF-8; raw text cannot hold them, since it was checked before.
    bool add_text(std::string_view s) {
        for (std::size_t i = s.find('\xED'); i != std::string_view::npos; i = s.find('\xED', i + 1)) {
            if (i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0xA0) {
                _lone_surrogate = true;
                return false;
            }
        }
        return add(text(s));
    }

    Node text(std::string_view s) {
        Node n;
        n.kind = Kind::String;
        n.size = std::uint32_t(s.size());
        if (s.size() <= json_detail::SHORT_TEXT) {
            n.short_size = std::uint8_t(s.size());
            if (!s.empty())
                std::memcpy(n.short_text(), s.data(), s.size());
            return n;
        }
        n.short_size = json_detail::LONG_TEXT;
        n.storage = json_detail::ARENA;
        n.text = static_cast<char*>(_arena->allocate(s.size()));
        std::memcpy(n.text, s.data(), s.size());
        return n;
    }

    // Integers that fit 64 bits stay integers; every other number is read correctly rounded from its text.
    static Node number(std::string_view s) {
        Node n;
        const bool integral = s.find_first_of(".eEIN") == std::string_view::npos;
        if (integral) {
            std::int64_t value = 0;
            const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
            if (error == std::errc() && end == s.data() + s.size()) {
                n.kind = Kind::Integer;
                n.integer = value;
                return n;
            }
        }
        n.kind = Kind::Real;
        if (s == "NaN" || s == "-NaN")
            n.real = std::numeric_limits<double>::quiet_NaN();
        else if (s.substr(s.front() == '-' ? 1 : 0, 3) == "Inf")
            n.real = s.front() == '-' ? -std::numeric_limits<double>::infinity()
                                      : std::numeric_limits<double>::infinity();
        else
            n.real = parse_real(s, NumberSyntax{false, false}).value_or(0.0);
        return n;
    }

    bool add(const Node& n) {
        if (_depth == 0) {
            _root = n;
            return true;
        }
        Level& level = _levels[_depth - 1];
        if (level.size == level.capacity) {
            std::size_t grown = level.capacity == 0 ? 8 : level.capacity * 2;
            // Past a megabyte the block takes 32 MB of address space at once, which the C library maps on
            // its own: pages are taken only as nodes are written, and later growth moves no bytes and leaves
            // no freed copies behind in the heap.
            if (grown * sizeof(Node) > (std::size_t(1) << 20))
                grown = std::max(grown, LARGE_BLOCK / sizeof(Node));
            void* block = std::realloc(level.nodes, grown * sizeof(Node));
            if (!block)
                throw std::bad_alloc();
            level.nodes = static_cast<Node*>(block);
            level.capacity = grown;
        }
        level.nodes[level.size++] = n;
        return true;
    }

    bool open(Kind kind) {
        if (_depth >= MAX_DEPTH) {
            _too_deep = true;
            return false;
        }
        if (_levels.size() == _depth)
            _levels.emplace_back();
        _levels[_depth].kind = kind;
        _levels[_depth].size = 0;
        ++_depth;
        return true;
    }

    // A repeated name keeps its first position and takes its last value.
    static std::size_t drop_repeated_names(Node* pairs, std::size_t count) {
        if (count < 2)
            return count;
        const auto name = [pairs](std::size_t i) {
            const Node& n = pairs[2 * i];
            return n.short_size == json_detail::LONG_TEXT ? std::string_view(n.text, n.size)
                                                          : std::string_view(n.short_text(), n.short_size);
        };
        std::vector<std::uint32_t> order(count);
        for (std::size_t i = 0; i < count; ++i)
            order[i] = std::uint32_t(i);
        std::stable_sort(order.begin(), order.end(),
                         [&name](std::uint32_t a, std::uint32_t b) { return name(a) < name(b); });
        std::vector<bool> dropped(count, false);
        bool any = false;
        for (std::size_t g = 0; g < count;) {
            std::size_t last = g;
            while (last + 1 < count && name(order[last + 1]) == name(order[g]))
                ++last;
            if (last > g) {
                any = true;
                // Nodes of the read document own nothing outside the arena, so they are dropped by
                // forgetting.
                pairs[2 * order[g] + 1] = pairs[2 * order[last] + 1];
                for (std::size_t k = g + 1; k <= last; ++k)
                    dropped[order[k]] = true;
            }
            g = last + 1;
        }
        if (!any)
            return count;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (dropped[i])
                continue;
            pairs[2 * kept] = pairs[2 * i];
            pairs[2 * kept + 1] = pairs[2 * i + 1];
            ++kept;
        }
        return kept;
    }

    bool close() {
        Level& level = _levels[--_depth];
        Node container;
        container.kind = level.kind;
        std::size_t count = level.size;
        if (level.kind == Kind::Object)
            count = drop_repeated_names(level.nodes, count / 2) * 2;
        container.size = std::uint32_t(level.kind == Kind::Object ? count / 2 : count);
        level.size = 0;
        if (count == 0)
            return add(container);
        const bool top = _depth == 0;
        // The top block carries the arena's address just before its nodes.
        const std::size_t prefix = top ? sizeof(Node) : 0;
        const std::size_t bytes = count * sizeof(Node);
        char* block = nullptr;
        if (bytes >= ADOPT_BYTES) {
            void* grown = std::realloc(level.nodes, bytes + prefix);
            if (!grown)
                throw std::bad_alloc();
            level.nodes = nullptr;
            level.capacity = 0;
            _arena->adopt(grown);
            block = static_cast<char*>(grown);
            if (prefix > 0)
                std::memmove(block + prefix, block, bytes);
        } else {
            block = static_cast<char*>(_arena->allocate(bytes + prefix));
            std::memcpy(block + prefix, level.nodes, bytes);
        }
        container.elements = reinterpret_cast<JsonValue*>(block + prefix);
        container.storage = top ? json_detail::ARENA_TOP : json_detail::ARENA;
        if (top)
            reinterpret_cast<JsonArena**>(container.elements)[-1] = _arena;
        return add(container);
    }

    JsonArena* _arena;
    std::vector<Level> _levels;
    std::size_t _depth = 0;
    Node _root;
    bool _too_deep = false;
    bool _lone_surrogate = false;
};

namespace {

std::string position_text(std::string_view text, std::size_t offset) {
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

JsonReadResult read_json_text(std::string_view text) {
    JsonReadResult result;
    // Notepad starts its UTF-8 files with a byte-order mark; it says nothing a reader needs.
    const std::size_t start = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    const std::size_t invalid = first_invalid_utf8(text);
    if (invalid != std::string::npos) {
        static const char HEX[] = "0123456789abcdef";
        const auto byte = static_cast<unsigned char>(text[invalid]);
        result.message = std::string("Not valid UTF-8: byte 0x") + HEX[byte >> 4] + HEX[byte & 0xF] + " at " +
                         position_text(text, invalid);
        return result;
    }

    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos) {
        result.message = "Invalid NUL byte at " + position_text(text, nul);
        return result;
    }
    TextStream stream{text.data(), text.data() + start, text.data() + text.size()};
    rapidjson::Reader reader;
    JsonTreeBuilder builder;
    constexpr unsigned FLAGS = rapidjson::kParseIterativeFlag | rapidjson::kParseNanAndInfFlag |
                               rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag;
    const rapidjson::ParseResult parsed = reader.Parse<FLAGS>(stream, builder);
    if (parsed.IsError()) {
        const std::string where = position_text(text, parsed.Offset());
        std::string reason = builder.too_deep()
                                 ? "Nesting deeper than " + std::to_string(MAX_DEPTH) + " levels"
                             : builder.lone_surrogate() ? "Invalid low surrogate without a high one in string"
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
