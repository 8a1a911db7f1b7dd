// File helpers shared by the tests: write a file, read one back.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// Writes `content` to `path`; a file that cannot be written fails the calling test.
void make_file(const QString& path, const QByteArray& content);

// The file's bytes; a file that cannot be read fails the calling test and gives empty bytes.
QByteArray read_file(const QString& path);

// The file's bytes, or "<missing>" when it cannot be read: for comparing folders where a file may
// rightly be gone.
QByteArray content_of(const QString& path);

// Every file of the folder (hidden ones too) with its content.
QMap<QString, QByteArray> folder_state(const QString& folder);
