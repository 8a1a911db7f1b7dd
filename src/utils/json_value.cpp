/*
 * Builds, copies, changes, compares and frees the 16-byte JSON nodes, with each node's storage
 * mark deciding who frees its block. Longer texts and element arrays are malloc blocks, or lie in
 * the arena of a read document. No capacity is stored: it is worked out from the count, so code
 * that allocates an owned element block must size it with capacity_for. The calls set, append and
 * the non-const value_at go through own() first, which copies arena members out, and release()
 * takes a tree apart at the end.
 */
#include "utils/json_value.h"

#include "utils/json_arena.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

using json_detail::Kind;
using json_detail::Node;
using json_detail::Storage;

std::string operator+(const char* a, const JsonString& b) {
    return std::string(a) + std::string(b);
}

std::string operator+(const std::string& a, const JsonString& b) {
    return a + std::string(b);
}

std::string operator+(const JsonString& a, const char* b) {
    return std::string(a) + b;
}

namespace {

// Smallest power of two that holds `size`, and 0 for 0: 5 gives 8, 8 gives 8. append() takes a
// block to be full when the count equals this result, so a smaller block would be overrun.
std::size_t capacity_for(std::size_t size) {
    std::size_t capacity = 1;
    while (capacity < size)
        capacity *= 2;
    return size == 0 ? 0 : capacity;
}

// An object's count is in pairs, so its block holds twice as many values. Meaningful for
// containers only, since a short text overwrites `size`.
std::size_t slots(const Node& n) {
    return n.kind == Kind::Object ? std::size_t(n.size) * 2 : std::size_t(n.size);
}

bool is_container(const Node& n) {
    return n.kind == Kind::Array || n.kind == Kind::Object;
}

// Raw memory with no constructors run. It comes from malloc because append() grows it with realloc
// and release() frees it.
JsonValue* allocate_values(std::size_t count) {
    if (count == 0)
        return nullptr;
    void* block = std::malloc(count * sizeof(JsonValue));
    if (!block)
        throw std::bad_alloc();
    return static_cast<JsonValue*>(block);
}

Node text_node(std::string_view text) {
    Node n;
    n.kind = Kind::String;
    n.size = std::uint32_t(text.size());
    // The 13 bytes start at offset 3 and run over `size` and the payload, so a short text's length
    // is kept in short_size alone.
    if (text.size() <= json_detail::SHORT_TEXT) {
        n.short_size = std::uint8_t(text.size());
        if (!text.empty())
            std::memcpy(n.short_text(), text.data(), text.size());
        return n;
    }
    n.short_size = json_detail::LONG_TEXT;
    n.size = std::uint32_t(text.size());
    n.text = static_cast<char*>(std::malloc(text.size()));
    if (!n.text)
        throw std::bad_alloc();
    std::memcpy(n.text, text.data(), text.size());
    return n;
}

// For a short text the view points into the node itself, so it ends when that node is moved,
// overwritten or destroyed.
JsonString text_of(const Node& n) {
    if (n.short_size != json_detail::LONG_TEXT)
        return JsonString(std::string_view(n.short_text(), n.short_size));
    return JsonString(std::string_view(n.text, n.size));
}

} // namespace

namespace json_detail {

Node& node_of(JsonValue& v) {
    return *reinterpret_cast<Node*>(&v);
}
const Node& node_of(const JsonValue& v) {
    return *reinterpret_cast<const Node*>(&v);
}

void release(Node& n) {
    if (n.storage == OWN) {
        if (n.kind == Kind::String && n.short_size == LONG_TEXT)
            std::free(n.text);
        if (is_container(n)) {
            for (std::size_t i = 0; i < slots(n); ++i)
                release(node_of(n.elements[i]));
            std::free(n.elements);
        }
    } else if (is_container(n)) {
        // The block belongs to the arena, but a slot may have been given an owned value since, or
        // hold a container with one deeper down; those blocks would leak if the arena simply went.
        for (std::size_t i = 0; i < slots(n); ++i) {
            Node& child = node_of(n.elements[i]);
            if (child.storage == OWN || is_container(child))
                release(child);
        }
        if (n.storage == ARENA_TOP) {
            // The arena's pointer sits in the word just before the top value's elements. The arena
            // goes only after the children, which are read from its memory.
            JsonArena* const arena = reinterpret_cast<JsonArena* const*>(n.elements)[-1];
            delete arena;
        }
    }
    n = Node();
}

Node copy_of(const Node& n) {
    if (n.kind == Kind::String && n.short_size == LONG_TEXT)
        return text_node(text_of(n));
    Node c = n;
    c.storage = OWN;
    if (!is_container(n))
        return c;
    const std::size_t count = slots(n);
    const std::size_t capacity = n.kind == Kind::Object ? capacity_for(n.size) * 2 : capacity_for(n.size);
    c.elements = allocate_values(capacity);
    std::size_t done = 0;
    try {
        for (; done < count; ++done)
            node_of(c.elements[done]) = copy_of(node_of(n.elements[done]));
    } catch (...) {
        // Only finished slots may be released. If an object fails with 3 slots done, its count
        // becomes 1 pair and the name in slot 2 is freed separately.
        c.size = std::uint32_t(n.kind == Kind::Object ? done / 2 : done);
        if (n.kind == Kind::Object && done % 2 == 1)
            release(node_of(c.elements[done - 1]));
        release(c);
        throw;
    }
    return c;
}

} // namespace json_detail

using json_detail::copy_of;
using json_detail::node_of;
using json_detail::release;

JsonObject::JsonObject() {
    _node.kind = Kind::Object;
}

JsonObject::JsonObject(const JsonObject& other) : _node(copy_of(other._node)) {}

JsonObject::JsonObject(JsonObject&& other) noexcept {
    // A value of a read document is copied out rather than taken, since its blocks go with the arena.
    if (other._node.storage == Storage::ARENA) {
        try {
            _node = copy_of(other._node);
            return;
        } catch (...) {
            std::terminate();
        }
    }
    // Taking the bits hands over the blocks, and for a top value the arena too; the source is then
    // reset so that nothing is freed twice.
    _node = other._node;
    const Kind kind = other._node.kind == Kind::Object ? Kind::Object : Kind::Null;
    other._node = Node();
    other._node.kind = kind;
}

JsonObject& JsonObject::operator=(JsonObject other) noexcept {
    std::swap(_node, other._node);
    return *this;
}

JsonObject::~JsonObject() {
    release(_node);
}

void JsonObject::own() {
    if (_node.storage != Storage::OWN) {
        // The temporary leaves with the old node. If that was the arena's top value, the arena
        // goes too, and with it every view or pointer into the document.
        JsonObject owned(*this);
        std::swap(_node, owned._node);
    }
}

const JsonValue* JsonObject::find(std::string_view name) const {
    for (std::size_t i = 0; i < _node.size; ++i) {
        if (name_at(i) == name)
            return &_node.elements[2 * i + 1];
    }
    return nullptr;
}

JsonValue* JsonObject::find(std::string_view name) {
    return const_cast<JsonValue*>(static_cast<const JsonObject*>(this)->find(name));
}

void JsonObject::set(std::string_view name, JsonValue value) {
    if (find(name) != nullptr) {
        // own() may move the members to a new block, so the member is looked up again afterwards.
        own();
        *find(name) = std::move(value);
        return;
    }
    append(name, std::move(value));
}

void JsonObject::append(std::string_view name, JsonValue value) {
    own();
    const std::size_t size = _node.size;
    if (size == capacity_for(size)) {
        const std::size_t grown = size == 0 ? 1 : size * 2;
        // At 4 members the block grows from 8 to 16 values. Realloc may shift them byte for byte
        // because a node never points into itself.
        void* block = std::realloc(static_cast<void*>(_node.elements), grown * 2 * sizeof(JsonValue));
        if (!block)
            throw std::bad_alloc();
        _node.elements = static_cast<JsonValue*>(block);
    }
    // Slots past the count are raw, so nothing is destroyed before writing. The count rises last,
    // so a failed name copy adds no member.
    node_of(_node.elements[2 * size]) = text_node(name);
    new (&_node.elements[2 * size + 1]) JsonValue(std::move(value));
    ++_node.size;
}

JsonString JsonObject::name_at(std::size_t i) const {
    return text_of(node_of(_node.elements[2 * i]));
}

const JsonValue& JsonObject::value_at(std::size_t i) const {
    return _node.elements[2 * i + 1];
}

JsonValue& JsonObject::value_at(std::size_t i) {
    own();
    return _node.elements[2 * i + 1];
}

JsonValue JsonValue::boolean(bool b) {
    JsonValue v;
    v._node.kind = Kind::Bool;
    v._node.integer = b ? 1 : 0;
    return v;
}

JsonValue JsonValue::integer(std::int64_t i) {
    JsonValue v;
    v._node.kind = Kind::Integer;
    v._node.integer = i;
    return v;
}

JsonValue JsonValue::real(double d) {
    JsonValue v;
    v._node.kind = Kind::Real;
    v._node.real = d;
    return v;
}

JsonValue JsonValue::string(std::string_view s) {
    JsonValue v;
    v._node = text_node(s);
    return v;
}

JsonValue JsonValue::array(const std::vector<JsonValue>& items) {
    return array(std::vector<JsonValue>(items));
}

JsonValue JsonValue::array(std::vector<JsonValue>&& items) {
    JsonValue v;
    v._node.kind = Kind::Array;
    v._node.elements = allocate_values(capacity_for(items.size()));
    for (JsonValue& item : items) {
        new (&v._node.elements[v._node.size]) JsonValue(std::move(item));
        ++v._node.size;
    }
    return v;
}

JsonValue JsonValue::object(JsonObject members) {
    JsonValue v;
    std::swap(v._node, members._node);
    return v;
}

double JsonValue::as_real() const {
    if (kind() == Kind::Real)
        return _node.real;
    return is_integral() ? static_cast<double>(_node.integer) : 0.0;
}

JsonString JsonValue::as_string() const {
    return is_string() ? text_of(_node) : JsonString();
}

JsonItems JsonValue::items() const {
    return is_array() ? JsonItems(_node.elements, _node.size) : JsonItems(nullptr, 0);
}

const JsonObject& JsonValue::members() const {
    static const JsonObject EMPTY;
    return is_object() ? static_cast<const JsonObject&>(*this) : EMPTY;
}

JsonObject& JsonValue::members() {
    if (!is_object())
        *this = object();
    return *this;
}

bool JsonValue::operator==(const JsonValue& other) const {
    // Kinds must match first, so integer 1 differs from real 1.0 and from true.
    if (kind() != other.kind())
        return false;
    switch (kind()) {
    case Kind::Null:
        return true;
    case Kind::Bool:
    case Kind::Integer:
        return _node.integer == other._node.integer;
    case Kind::Real:
        return _node.real == other._node.real || (std::isnan(_node.real) && std::isnan(other._node.real));
    case Kind::String:
        return as_string() == other.as_string();
    case Kind::Array:
    case Kind::Object:
        if (_node.size != other._node.size)
            return false;
        for (std::size_t i = 0; i < slots(_node); ++i) {
            if (_node.elements[i] != other._node.elements[i])
                return false;
        }
        return true;
    }
    return false;
}
