// A map from field name to value that keeps the order in which names were first inserted.
#pragma once

#include <QHash>
#include <QList>
#include <QString>

template <typename V> class OrderedFields {
public:
    struct Field {
        QString name;
        V value;
    };

    // Replaces the value in place when the name is present, appends otherwise.
    void set(const QString& name, V value) {
        const auto it = _index.constFind(name);
        if (it != _index.constEnd()) {
            _fields[*it].value = std::move(value);
            return;
        }
        _index.insert(name, _fields.size());
        _fields.append(Field{name, std::move(value)});
    }

    bool contains(const QString& name) const { return _index.contains(name); }
    // Null when the name is absent.
    const V* find(const QString& name) const {
        const auto it = _index.constFind(name);
        return it == _index.constEnd() ? nullptr : &_fields[*it].value;
    }

    qsizetype size() const { return _fields.size(); }
    bool isEmpty() const { return _fields.isEmpty(); }
    const Field& at(qsizetype i) const { return _fields[i]; }
    typename QList<Field>::const_iterator begin() const { return _fields.cbegin(); }
    typename QList<Field>::const_iterator end() const { return _fields.cend(); }

    QStringList names() const {
        QStringList out;
        out.reserve(_fields.size());
        for (const Field& f : _fields)
            out.append(f.name);
        return out;
    }

private:
    QList<Field> _fields;
    QHash<QString, qsizetype> _index;
};
