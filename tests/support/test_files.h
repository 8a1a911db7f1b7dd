// Small file helpers for tests that compare folders before and after an operation.
#pragma once

#include <QByteArray>
#include <QString>

// Writes `content` to `path`; a failure to open it fails the calling test.
void make_file(const QString& path, const QByteArray& content);

// The file's bytes, or "<missing>" when it cannot be read.
QByteArray content_of(const QString& path);
