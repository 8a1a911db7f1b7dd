#include "utils/json_value.h"

#include <cmath>

void JsonObject::set(const std::string& name, JsonValue value) {
    const auto found = _index.find(name);
    if (found != _index.end()) {
        _values[found->second] = std::move(value);
        return;
    }
    _index.emplace(name, _names.size());
    _names.push_back(name);
    _values.push_back(std::move(value));
}

const JsonValue* JsonObject::find(const std::string& name) const {
    const auto found = _index.find(name);
    return found == _index.end() ? nullptr : &_values[found->second];
}

JsonValue* JsonObject::find(const std::string& name) {
    const auto found = _index.find(name);
    return found == _index.end() ? nullptr : &_values[found->second];
}

const JsonValue& JsonObject::value_at(std::size_t i) const {
    return _values[i];
}

JsonValue JsonValue::boolean(bool b) {
    JsonValue v;
    v._kind = Kind::Bool;
    v._integer = b ? 1 : 0;
    return v;
}

JsonValue JsonValue::integer(std::int64_t i) {
    JsonValue v;
    v._kind = Kind::Integer;
    v._integer = i;
    return v;
}

JsonValue JsonValue::real(double d) {
    JsonValue v;
    v._kind = Kind::Real;
    v._real = d;
    return v;
}

JsonValue JsonValue::string(std::string s) {
    JsonValue v;
    v._kind = Kind::String;
    v._string = std::move(s);
    return v;
}

JsonValue JsonValue::array(std::vector<JsonValue> items) {
    JsonValue v;
    v._kind = Kind::Array;
    v._items = std::move(items);
    return v;
}

JsonValue JsonValue::object(JsonObject members) {
    JsonValue v;
    v._kind = Kind::Object;
    v._members = std::move(members);
    return v;
}

bool JsonValue::operator==(const JsonValue& other) const {
    if (_kind != other._kind)
        return false;
    switch (_kind) {
    case Kind::Null:
        return true;
    case Kind::Bool:
    case Kind::Integer:
        return _integer == other._integer;
    case Kind::Real:
        return _real == other._real || (std::isnan(_real) && std::isnan(other._real));
    case Kind::String:
        return _string == other._string;
    case Kind::Array:
        return _items == other._items;
    case Kind::Object:
        if (_members.size() != other._members.size())
            return false;
        for (std::size_t i = 0; i < _members.size(); ++i) {
            if (_members.name_at(i) != other._members.name_at(i) ||
                _members.value_at(i) != other._members.value_at(i))
                return false;
        }
        return true;
    }
    return false;
}
