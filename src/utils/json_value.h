// An ordered JSON value for EXIF JSON documents: objects keep the order in which members were first
// inserted, and giving a member a new value keeps its position. Text is UTF-8 in std::string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class JsonValue;

class JsonObject {
public:
    // Adds the member, or replaces the value of an existing one in its place.
    void set(const std::string& name, JsonValue value);
    const JsonValue* find(const std::string& name) const;
    JsonValue* find(const std::string& name);

    std::size_t size() const { return _names.size(); }
    bool empty() const { return _names.empty(); }
    const std::string& name_at(std::size_t i) const { return _names[i]; }
    const JsonValue& value_at(std::size_t i) const;

private:
    std::vector<std::string> _names;
    std::vector<JsonValue> _values;
    std::unordered_map<std::string, std::size_t> _index;
};

class JsonValue {
public:
    enum class Kind { Null, Bool, Integer, Real, String, Array, Object };

    JsonValue() = default;
    static JsonValue boolean(bool b);
    static JsonValue integer(std::int64_t i);
    static JsonValue real(double d);
    static JsonValue string(std::string s);
    static JsonValue array(std::vector<JsonValue> items = {});
    static JsonValue object(JsonObject members = {});

    Kind kind() const { return _kind; }
    bool is_null() const { return _kind == Kind::Null; }
    bool is_string() const { return _kind == Kind::String; }
    bool is_array() const { return _kind == Kind::Array; }
    bool is_object() const { return _kind == Kind::Object; }
    // Integers and booleans (true is 1, false is 0).
    bool is_integral() const { return _kind == Kind::Integer || _kind == Kind::Bool; }
    bool is_number() const { return is_integral() || _kind == Kind::Real; }

    bool as_bool() const { return _integer != 0; }
    std::int64_t as_integer() const { return _integer; }
    double as_real() const { return _kind == Kind::Real ? _real : static_cast<double>(_integer); }
    const std::string& as_string() const { return _string; }
    const std::vector<JsonValue>& items() const { return _items; }
    std::vector<JsonValue>& items() { return _items; }
    const JsonObject& members() const { return _members; }
    JsonObject& members() { return _members; }

    // Structural equality; member order counts, NaN equals NaN.
    bool operator==(const JsonValue& other) const;
    bool operator!=(const JsonValue& other) const { return !(*this == other); }

private:
    Kind _kind = Kind::Null;
    std::int64_t _integer = 0;
    double _real = 0.0;
    std::string _string;
    std::vector<JsonValue> _items;
    JsonObject _members;
};
