#include "utils/mapped_file.h"

#include <cerrno>
#include <unistd.h>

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
    if (_file.error() != QFileDevice::NoError) {
        error = QStringLiteral("cannot read %1: %2").arg(_file.fileName(), _file.errorString());
        return false;
    }
    _view = QByteArrayView(_copy);
    return true;
}

QList<ByteRange> MappedFile::data_ranges() const {
    const qsizetype size = _view.size();
    if (!_copy.isNull() || size == 0)
        return {ByteRange{0, size}};
#ifdef SEEK_DATA
    const int fd = _file.handle();
    QList<ByteRange> ranges;
    off_t pos = 0;
    while (pos < size) {
        const off_t data = ::lseek(fd, pos, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) // nothing but a hole up to the end
                return ranges;
            return {ByteRange{0, size}};
        }
        off_t hole = ::lseek(fd, data, SEEK_HOLE);
        if (hole < 0 || hole > size)
            hole = size;
        ranges.append(ByteRange{data, hole});
        pos = hole;
    }
    return ranges;
#else
    return {ByteRange{0, size}};
#endif
}
