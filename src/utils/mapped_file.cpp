/*
 * Opens a file through the platform reader and passes on its error text and data ranges as Qt
 * types, leaving `error` untouched on success.
 */
#include "utils/mapped_file.h"

bool MappedFile::open(QString& error) {
    const platform::FileResult opened = _file.open(_path);
    if (!opened.ok)
        error = QString::fromStdString(opened.error);
    return opened.ok;
}

QList<ByteRange> MappedFile::data_ranges() const {
    QList<ByteRange> ranges;
    for (const platform::DataRange& range : _file.data_ranges())
        ranges.append(ByteRange{qsizetype(range.begin), qsizetype(range.end)});
    return ranges;
}
