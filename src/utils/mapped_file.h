// The platform's whole-file reader with Qt views of its bytes, for the metadata readers.
#pragma once

#include "platform/file_ops.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

// A stretch of the file, [begin, end) in bytes.
struct ByteRange {
    qsizetype begin = 0;
    qsizetype end = 0;
};

class MappedFile {
public:
    explicit MappedFile(const QString& path) : _path(path.toStdString()) {}
    // The path as the system's bytes, for names that are no UTF-8.
    explicit MappedFile(std::string path) : _path(std::move(path)) {}

    // False with a message naming the file when it cannot be opened or read, or is no regular file.
    bool open(QString& error);

    QByteArrayView view() const {
        return QByteArrayView(reinterpret_cast<const char*>(data()), qsizetype(size()));
    }
    // The stretches that may hold non-zero bytes (a sparse file's holes left out).
    QList<ByteRange> data_ranges() const;
    const uint8_t* data() const { return _file.data(); }
    std::size_t size() const { return _file.size(); }
    // The pages of `range` leave the resident set (see platform::MappedFile::evict).
    void evict(const ByteRange& range) const {
        _file.evict(std::size_t(range.begin), std::size_t(range.end - range.begin));
    }
    // The bytes without a copy; valid while this object lives.
    QByteArray bytes() const { return QByteArray::fromRawData(view().data(), view().size()); }

private:
    std::string _path;
    platform::MappedFile _file;
};
