#include "utils/mapped_file.h"

MappedFile::MappedFile(const QString& path) : _file(path) {
    if (!_file.open(QIODevice::ReadOnly)) {
        _error = QStringLiteral("%1: %2").arg(_file.errorString(), path);
        return;
    }
    const qint64 size = _file.size();
    if (size > 0) {
        if (uchar* mapped = _file.map(0, size)) {
            _data = mapped;
            _size = static_cast<std::size_t>(size);
            _ok = true;
            return;
        }
    }
    _read = _file.readAll();
    if (_file.error() != QFileDevice::NoError) {
        _error = QStringLiteral("%1: %2").arg(_file.errorString(), path);
        return;
    }
    _data = reinterpret_cast<const std::uint8_t*>(_read.constData());
    _size = static_cast<std::size_t>(_read.size());
    _ok = true;
}

QByteArray MappedFile::bytes() const {
    return QByteArray::fromRawData(reinterpret_cast<const char*>(_data), static_cast<qsizetype>(_size));
}
