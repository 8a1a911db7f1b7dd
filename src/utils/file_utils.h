// File rules and file operations: supported images, folder search, file facts, renaming, trash.
#pragma once

#include <QString>
#include <QStringList>

// Extensions of the photos the viewer opens, compared case-insensitively.
extern const QStringList SUPPORTED_EXTENSIONS;

// True when the last path component has a supported extension. Looks at the text only.
bool is_image_file(const QString& path);

// --- Image discovery and file facts ---

// Every supported image at or under `path` (a file, or a folder walked depth-first without following folder
// links), as absolute native paths sorted stably by lower-cased file name. Missing paths give an empty list.
QStringList collect_images(const QString& path);

struct FileInfo {
    QString filename;  // last path component
    QString stem;      // filename without its last extension
    QString extension; // last extension, dot included, lower-cased; empty when none
    QString directory; // the path without its last component, native form
    qint64 size_bytes = 0;
    double size_mb = 0.0; // size_bytes / 1048576 rounded to two decimals
};

// Name fields from the text; sizes 0 when the path does not exist or cannot be examined.
FileInfo get_file_info(const QString& filepath);

// "1023 B", "1.5 KB", "2.5 MB", "1.00 GB".
QString format_file_size(qint64 size_bytes);
