// The file commands that hand a file to the desktop shell; built into the shell library, which only the
// viewer links.
#include "utils/file_utils.h"

#include "shell/shell.h"

#include <QDir>
#include <QFileInfo>

#include <string>

namespace {

std::string native_absolute(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdString();
}

} // namespace

bool open_in_explorer(const QString& filepath) {
    return platform::reveal_in_file_manager(native_absolute(filepath));
}

bool move_to_trash(const QString& filepath) {
    const QFileInfo info(filepath);
    if (!info.exists() && !info.isSymLink())
        return false;
    return platform::send_to_trash(native_absolute(filepath));
}

void open_url_in_browser(const QString& url) {
    platform::open_url(url.toStdString());
}
