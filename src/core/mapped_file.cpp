/*
 * Points _view at either a mapping held by _file or the bytes in _copy, so the view is usable only
 * while this object lives.
 */
#include "core/mapped_file.h"

bool MappedFile::open(QString& error) {
    if (!_file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot open %1: %2").arg(_file.fileName(), _file.errorString());
        return false;
    }
    const qint64 size = _file.size();
    if (size > 0) {
        if (const uchar* mapped = _file.map(0, size)) {
            _view = QByteArrayView(reinterpret_cast<const char*>(mapped), size);
            return true;
        }
    }
    // Empty files and special ones that cannot be mapped.
    _copy = _file.readAll();
    // readAll returns an empty array on failure as well as for an empty file; the error state
    // tells them apart.
    if (_file.error() != QFileDevice::NoError) {
        error = QStringLiteral("cannot read %1: %2").arg(_file.fileName(), _file.errorString());
        return false;
    }
    _view = QByteArrayView(_copy);
    return true;
}
