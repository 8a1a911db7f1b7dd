// The ".bak" copy made before a photo is rewritten: same folder, the photo's name plus ".bak",
// content, permission bits and access and modification times of the photo.
#pragma once

#include <QString>

#include <string>

struct BackupResult {
    bool ok = false;
    QString backup_path; // as messages show it
    QString message;     // the system's error text when ok is false
};

// Copies `photo_path` to `photo_path + ".bak"`, replacing an earlier backup in one step.
BackupResult make_backup(const QString& photo_path);
// The path as the system's bytes, for names that are no UTF-8.
BackupResult make_backup(const std::string& photo_path);
