// A map from field name to value that keeps the order in which names were first inserted.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

template <typename V> class OrderedFields {
public:
    struct Field {
        std::string name;
        V value;
    };

    // Replaces the value in place when the name is present, appends otherwise.
    void set(const std::string& name, V value) {
        const auto it = _index.find(name);
        if (it != _index.end()) {
            _fields[it->second].value = std::move(value);
            return;
        }
        _index.emplace(name, _fields.size());
        _fields.push_back(Field{name, std::move(value)});
    }

    bool contains(const std::string& name) const { return _index.count(name) != 0; }
    // Null when the name is absent.
    const V* find(const std::string& name) const {
        const auto it = _index.find(name);
        return it == _index.end() ? nullptr : &_fields[it->second].value;
    }

    std::size_t size() const { return _fields.size(); }
    bool empty() const { return _fields.empty(); }
    const Field& at(std::size_t i) const { return _fields[i]; }
    typename std::vector<Field>::const_iterator begin() const { return _fields.cbegin(); }
    typename std::vector<Field>::const_iterator end() const { return _fields.cend(); }

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        out.reserve(_fields.size());
        for (const Field& f : _fields)
            out.push_back(f.name);
        return out;
    }

private:
    std::vector<Field> _fields;
    std::unordered_map<std::string, std::size_t> _index;
};
