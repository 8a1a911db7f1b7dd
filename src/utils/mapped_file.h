// A whole file's bytes for reading, mapped into memory when the system allows and read otherwise,
// so that a large photo is not copied before it is scanned.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>

class MappedFile {
public:
    explicit MappedFile(const QString& path);
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool ok() const { return _ok; }
    QString error() const { return _error; }
    const std::uint8_t* data() const { return _data; }
    std::size_t size() const { return _size; }
    // The bytes without a copy; valid while this object lives.
    QByteArray bytes() const;

private:
    QFile _file;
    QByteArray _read; // used when the file cannot be mapped
    const std::uint8_t* _data = nullptr;
    std::size_t _size = 0;
    bool _ok = false;
    QString _error;
};
