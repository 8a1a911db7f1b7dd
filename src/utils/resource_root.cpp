/*
 * Finds the data folder afresh on each call and builds resource paths on it. Without the override
 * a QCoreApplication must already exist, as the executable's folder is asked of it.
 */
#include "utils/resource_root.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString resource_root() {
    const QString overridden = qEnvironmentVariable("VELLMARK_RESOURCE_ROOT");
    if (!overridden.isEmpty())
        return QDir(overridden).absolutePath();
    const QString exe_dir = QCoreApplication::applicationDirPath();
    if (QFileInfo(exe_dir + QStringLiteral("/shaders")).isDir())
        return exe_dir;
    return QDir::cleanPath(exe_dir + QStringLiteral("/../share/vellmark"));
}

QString get_resource_path(const QString& name) {
    return resource_root() + QStringLiteral("/resources/") + name;
}
