#include "utils/file_utils.h"

#include "utils/number_text.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <vector>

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

// --- Image discovery and file facts ---

namespace {

QString absolute_native(const QString& path) {
    return QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

// Appends the images of `root`'s tree, top-down, each folder's files in listing order before its subfolders.
void walk_folder(const QString& root, QStringList& out) {
    QStringList pending{root};
    while (!pending.isEmpty()) {
        const QString folder = pending.takeLast();
        QStringList subfolders;
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        while (it.hasNext()) {
            it.next();
            const QFileInfo entry = it.fileInfo();
            if (entry.isDir()) {
                if (!entry.isSymLink())
                    subfolders.append(entry.filePath());
                continue;
            }
            const QString joined = folder + QLatin1Char('/') + entry.fileName();
            if (is_image_file(joined))
                out.append(absolute_native(joined));
        }
        for (auto sub = subfolders.crbegin(); sub != subfolders.crend(); ++sub)
            pending.append(*sub);
    }
}

// Like pathlib: "a.tar.gz" has ".gz"; ".bashrc" and "a." have none.
qsizetype extension_start(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return (dot > 0 && dot < name.size() - 1) ? dot : -1;
}

} // namespace

QStringList collect_images(const QString& path) {
    QStringList found;
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return found;
    if (info.isFile()) {
        if (is_image_file(path))
            found.append(absolute_native(path));
        return found;
    }
    if (!info.isDir())
        return found;
    walk_folder(path, found);

    struct Keyed {
        QList<uint> key;
        QString path;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(static_cast<std::size_t>(found.size()));
    for (const QString& p : found)
        keyed.push_back({QFileInfo(p).fileName().toLower().toUcs4(), p});
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    QStringList sorted;
    sorted.reserve(found.size());
    for (const Keyed& k : keyed)
        sorted.append(k.path);
    return sorted;
}

FileInfo get_file_info(const QString& filepath) {
    FileInfo info;
    const QFileInfo file(filepath);
    info.filename = file.fileName();
    const qsizetype ext = extension_start(info.filename);
    info.stem = ext < 0 ? info.filename : info.filename.left(ext);
    info.extension = ext < 0 ? QString() : info.filename.mid(ext).toLower();
    info.directory = QDir::toNativeSeparators(file.path());
    if (file.exists()) {
        info.size_bytes = file.size();
        info.size_mb = round_to_decimals(static_cast<double>(info.size_bytes) / 1048576.0, 2);
    }
    return info;
}

QString format_file_size(qint64 size_bytes) {
    const double n = static_cast<double>(size_bytes);
    if (size_bytes < 1024)
        return QString::number(size_bytes) + QStringLiteral(" B");
    if (size_bytes < 1048576)
        return fixed_text(n / 1024.0, 1) + QStringLiteral(" KB");
    if (size_bytes < 1073741824)
        return fixed_text(n / 1048576.0, 1) + QStringLiteral(" MB");
    return fixed_text(n / 1073741824.0, 2) + QStringLiteral(" GB");
}
