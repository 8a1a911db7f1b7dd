// File rules and file operations: supported images, folder search, file facts, renaming, trash.
#pragma once

#include <QString>
#include <QStringList>

// Extensions of the photos the viewer opens, compared case-insensitively.
extern const QStringList SUPPORTED_EXTENSIONS;

// True when the last path component has a supported extension. Looks at the text only.
bool is_image_file(const QString& path);
