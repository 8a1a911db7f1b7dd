// A whole file's bytes without copying: mapped into memory when the system allows, read otherwise.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>

class MappedFile {
public:
    explicit MappedFile(const QString& path) : _file(path) {}
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // False with a message naming the file when it cannot be opened or read.
    bool open(QString& error);

    QByteArrayView view() const { return _view; }
    const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(_view.data()); }
    std::size_t size() const { return static_cast<std::size_t>(_view.size()); }

private:
    QFile _file;
    QByteArray _copy;
    QByteArrayView _view;
};
