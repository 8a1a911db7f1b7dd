#include "cli/photo_paths.h"

#include "utils/file_utils.h"

#include <QFileInfo>

QStringList photos_of(const QStringList& paths) {
    QStringList photos;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isDir())
            photos.append(collect_images(path));
        else
            photos.append(info.absoluteFilePath());
    }
    return photos;
}
