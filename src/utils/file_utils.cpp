#include "utils/file_utils.h"

const QStringList SUPPORTED_EXTENSIONS = {QStringLiteral(".jpg"), QStringLiteral(".jpeg")};

namespace {

QString last_component(const QString& path) {
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

// The text from the last dot to the end, when something other than a dot stands before it.
QString extension_of(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return QString();
    for (qsizetype i = 0; i < dot; ++i) {
        if (name[i] != QLatin1Char('.'))
            return name.mid(dot);
    }
    return QString();
}

} // namespace

bool is_image_file(const QString& path) {
    const QString ext = extension_of(last_component(path));
    for (const QString& supported : SUPPORTED_EXTENSIONS) {
        if (ext.compare(supported, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
