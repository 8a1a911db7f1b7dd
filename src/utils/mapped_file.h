// A whole file's bytes without copying: mapped into memory when the system allows, read otherwise.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

// A stretch of the file, [begin, end) in bytes.
struct ByteRange {
    qsizetype begin = 0;
    qsizetype end = 0;
};

class MappedFile {
public:
    explicit MappedFile(const QString& path) : _file(path) {}
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // False with a message naming the file when it cannot be opened or read.
    bool open(QString& error);

    QByteArrayView view() const { return _view; }
    // The stretches that may hold non-zero bytes: a sparse file's holes read as zeros and are left out, so a
    // search for text need not make the system fill them in. The whole file where holes cannot be found.
    QList<ByteRange> data_ranges() const;
    const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(_view.data()); }
    std::size_t size() const { return static_cast<std::size_t>(_view.size()); }
    // The bytes without a copy; valid while this object lives.
    QByteArray bytes() const { return QByteArray::fromRawData(_view.data(), _view.size()); }

private:
    QFile _file;
    QByteArray _copy;
    QByteArrayView _view;
};
