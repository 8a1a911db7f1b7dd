// The photos that command-line arguments name: files as given (made absolute), folders searched.
#pragma once

#include <QStringList>

// Folders are searched for .jpg/.jpeg files, subfolders included.
QStringList photos_of(const QStringList& paths);
