// The viewer's file rules and file operations: supported images and folder search as its text (the rules
// themselves are utils/photo_files), file facts, renaming, trash.
#pragma once

#include "utils/photo_files.h"

#include <QString>
#include <QStringList>

QString path_file_name(const QString& path);
bool is_image_file(const QString& path);
QStringList collect_images(const QString& path);

// --- File facts ---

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

// Renaming within the folder, the trash and hand-off to the desktop shell. Failures come back as
// messages for the user, shown unchanged. The three hand-off calls at the end are in the shell library
// (file_utils_shell.cpp), which only the viewer links.

struct FilenameCheck {
    bool valid = false;
    QString message; // empty when valid
};

struct RenameResult {
    bool success = false;
    QString new_path; // native form; empty on failure
    QString message;  // empty on success
};

struct UndoResult {
    bool success = false;
    QString message; // empty on success
};

// Checks a new name without its extension against the rules of Windows file names.
FilenameCheck validate_filename(const QString& name);

// Gives the file the trimmed `new_stem` with its old extension, in the same folder. Never replaces a file.
RenameResult rename_file(const QString& filepath, const QString& new_stem);

// Renames the file at `new_path` back to `old_path`, unless something has taken that name meanwhile.
UndoResult undo_rename(const QString& old_path, const QString& new_path);

// Shows the file selected in the file manager. Does not wait. False when no file manager could be asked
// (Linux only; on Windows Explorer is started without looking back).
bool open_in_explorer(const QString& filepath);

// Moves the file to the trash. False, with the file left in place, when it is missing or the trash refused
// it.
bool move_to_trash(const QString& filepath);

// Opens the address in the default browser. Reports nothing.
void open_url_in_browser(const QString& url);
