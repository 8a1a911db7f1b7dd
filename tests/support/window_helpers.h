// Helpers for the main-window tests: a generated photo, a load that waits for the view, the toasts.
#pragma once

#include <QString>
#include <QStringList>

// Texts of the toasts currently shown by a window's ToastManager, oldest first.
class ToastManager;
QStringList toast_texts(const ToastManager* manager);

class MainWindow;
class QTemporaryDir;

// Writes a small JPEG of the given size with four coloured quadrants.
QString make_photo(const QTemporaryDir& dir, const QString& name, int width = 64, int height = 32);

// Loads one photo into the window through its list and waits for the view's answer.
bool load_and_wait(MainWindow& window, const QStringList& paths, int timeout_ms = 10000);
