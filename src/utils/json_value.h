// An ordered JSON value for EXIF JSON documents: objects keep the order in which members were first
// inserted, and giving a member a new value keeps its position. Text is UTF-8.
//
// Every value takes 16 bytes: short texts sit inside it, longer ones and the elements of arrays and objects
// in one block each. A document read from text keeps all its blocks in one arena that its top value owns,
// so that a large document costs a small multiple of its text; a copy of any part of it owns its own blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class JsonValue;
class JsonArena;
class JsonItems;

// A string value or a member name, viewed where it is stored; it converts to std::string where one is
// needed and stays valid while its value lives unchanged.
class JsonString : public std::string_view {
public:
    JsonString() = default;
    JsonString(std::string_view text) : std::string_view(text) {}
    operator std::string() const { return std::string(data(), size()); }
};
std::string operator+(const char* a, const JsonString& b);
std::string operator+(const std::string& a, const JsonString& b);
std::string operator+(const JsonString& a, const char* b);

namespace json_detail {

enum class Kind : std::uint8_t { Null, Bool, Integer, Real, String, Array, Object };

// Where a value's block lives: its own (freed with it), an arena's (freed with the arena), or an arena's
// whose top value this is (the arena goes with it).
enum Storage : std::uint8_t { OWN = 0, ARENA = 1, ARENA_TOP = 2 };

constexpr std::size_t SHORT_TEXT = 13;
constexpr std::uint8_t LONG_TEXT = 0xFF;

// 16 bytes: the kind, where the block lives, then either a short text (its length, then up to SHORT_TEXT
// bytes over the rest) or a count and a payload.
struct Node {
    Kind kind = Kind::Null;
    Storage storage = OWN;
    std::uint8_t short_size = 0; // a text's length when it is stored inside the node, else 0xFF
    std::uint8_t unused = 0;
    std::uint32_t size = 0; // text length, element count or member count
    union {
        std::int64_t integer = 0;
        double real;
        char* text;          // a text longer than SHORT_TEXT
        JsonValue* elements; // arrays: `size` values; objects: `size` pairs of name and value
    };

    static constexpr std::size_t SHORT_OFFSET = 3;
    const char* short_text() const { return reinterpret_cast<const char*>(this) + SHORT_OFFSET; }
    char* short_text() { return reinterpret_cast<char*>(this) + SHORT_OFFSET; }
};

} // namespace json_detail

// The members of an object, or an object being built.
class JsonObject {
public:
    JsonObject();
    JsonObject(const JsonObject& other);
    JsonObject(JsonObject&& other) noexcept;
    JsonObject& operator=(JsonObject other) noexcept;
    ~JsonObject();

    // Adds the member, or replaces the value of an existing one in its place.
    void set(std::string_view name, JsonValue value);
    const JsonValue* find(std::string_view name) const;
    JsonValue* find(std::string_view name);

    // Adds a member whose name the caller knows to be new (a scan that keeps its own index).
    void append(std::string_view name, JsonValue value);

    std::size_t size() const { return _node.size; }
    bool empty() const { return _node.size == 0; }
    JsonString name_at(std::size_t i) const;
    const JsonValue& value_at(std::size_t i) const;
    JsonValue& value_at(std::size_t i);

private:
    // Makes the members this object's own, out of a read document's arena, before they change.
    void own();
    friend class JsonValue;
    friend class JsonTreeBuilder;
    json_detail::Node _node;
};

class JsonValue : private JsonObject {
public:
    using Kind = json_detail::Kind;

    JsonValue() { _node.kind = Kind::Null; }
    JsonValue(const JsonValue& other) = default;
    JsonValue(JsonValue&& other) noexcept = default;
    JsonValue& operator=(const JsonValue& other) = default;
    JsonValue& operator=(JsonValue&& other) noexcept = default;

    static JsonValue boolean(bool b);
    static JsonValue integer(std::int64_t i);
    static JsonValue real(double d);
    static JsonValue string(std::string_view s);
    static JsonValue array(const std::vector<JsonValue>& items);
    static JsonValue array(std::vector<JsonValue>&& items = {});
    static JsonValue object(JsonObject members = {});

    Kind kind() const { return _node.kind; }
    bool is_null() const { return kind() == Kind::Null; }
    bool is_string() const { return kind() == Kind::String; }
    bool is_array() const { return kind() == Kind::Array; }
    bool is_object() const { return kind() == Kind::Object; }
    // Integers and booleans (true is 1, false is 0).
    bool is_integral() const { return kind() == Kind::Integer || kind() == Kind::Bool; }
    bool is_number() const { return is_integral() || kind() == Kind::Real; }

    bool as_bool() const { return is_integral() && _node.integer != 0; }
    std::int64_t as_integer() const { return is_integral() ? _node.integer : 0; }
    double as_real() const;
    JsonString as_string() const;
    // Empty unless an array.
    JsonItems items() const;
    // Empty unless an object; the non-const form makes any other value an empty object first.
    const JsonObject& members() const;
    JsonObject& members();

    // Structural equality; member order counts, NaN equals NaN.
    bool operator==(const JsonValue& other) const;
    bool operator!=(const JsonValue& other) const { return !(*this == other); }

private:
    friend class JsonObject;
    friend class JsonTreeBuilder;
};

static_assert(sizeof(JsonValue) == 16, "a value is 16 bytes");

// The elements of an array, in order.
class JsonItems {
public:
    JsonItems(const JsonValue* begin, std::size_t size) : _begin(begin), _size(size) {}
    std::size_t size() const { return _size; }
    bool empty() const { return _size == 0; }
    const JsonValue& operator[](std::size_t i) const { return _begin[i]; }
    const JsonValue& front() const { return _begin[0]; }
    const JsonValue& back() const { return _begin[_size - 1]; }
    const JsonValue* begin() const { return _begin; }
    const JsonValue* end() const { return _begin + _size; }

private:
    const JsonValue* _begin;
    std::size_t _size;
};
