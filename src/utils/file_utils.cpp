/*
 * Finds JPEG photos under a path, describes them for display, and renames them with a way back.
 * Discovery walks the tree, keeps files by name suffix alone, and sorts the absolute paths by
 * lower-cased file name. Paths stay byte strings until the list is handed out as Qt text, so only
 * that last form can lose bytes that are no UTF-8. Renaming keeps the folder and the extension and
 * replaces only the stem; undoing it is the same no-replace rename with the two paths swapped. No
 * state is shared between calls.
 */
#include "utils/file_utils.h"

#include "platform/file_ops.h"
#include "platform/folder_listing.h"
#include "utils/number_text.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <string>
#include <vector>

// The entries carry their dot because extension_of returns the suffix with it.
const QStringList SUPPORTED_EXTENSIONS = {QStringLiteral(".jpg"), QStringLiteral(".jpeg")};

namespace {

// The text from the last dot to the end, when something other than a dot stands before it.
QString extension_of(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Covers both no dot at all (-1) and a name whose only dot comes first (0), so ".jpg" is no
    // image.
    if (dot <= 0)
        return QString();
    // Looks for a character other than a dot before the suffix: "a..jpg" gives ".jpg", while
    // "..jpg" gives nothing.
    for (qsizetype i = 0; i < dot; ++i) {
        if (name[i] != QLatin1Char('.'))
            return name.mid(dot);
    }
    return QString();
}

} // namespace

QString path_file_name(const QString& path) {
    // With no separator both searches give -1, so the cut lands at 0 and the whole text is the
    // name. A path ending in a separator gives an empty name.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

bool is_image_file(const QString& path) {
    const QString ext = extension_of(path_file_name(path));
    for (const QString& supported : SUPPORTED_EXTENSIONS) {
        if (ext.compare(supported, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// --- Image discovery and file facts ---

namespace {

// Appends the images of `root`'s tree, top-down, each folder's files in listing order before its subfolders.
void walk_folder(const std::string& root, std::vector<std::string>& out) {
    // An explicit stack instead of recursion, so a deep tree costs heap memory and not call stack.
    std::vector<std::string> pending{root};
    while (!pending.empty()) {
        const std::string folder = pending.back();
        pending.pop_back();
        std::vector<std::string> subfolders;
        for (const platform::FolderEntry& entry : platform::list_folder(folder)) {
            const std::string joined = folder + "/" + entry.name;
            if (entry.kind == platform::FolderEntry::Kind::Folder)
                subfolders.push_back(joined);
            else if (entry.kind == platform::FolderEntry::Kind::Other &&
                     is_image_file(QString::fromStdString(joined)))
                out.push_back(platform::absolute_path(joined));
        }
        // Pushed in reverse because the stack is popped from its end: for subfolders a and b, b
        // goes in first, then a, so a and everything below it are listed before b.
        pending.insert(pending.end(), subfolders.rbegin(), subfolders.rend());
    }
}

// Like pathlib: "a.tar.gz" has ".gz"; ".bashrc" and "a." have none.
qsizetype extension_start(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return (dot > 0 && dot < name.size() - 1) ? dot : -1;
}

} // namespace

std::vector<std::string> collect_image_paths(const std::string& path) {
    std::vector<std::string> found;
    if (path.empty())
        return found;
    switch (platform::path_kind(path)) {
    case platform::PathKind::RegularFile:
        // A single file goes through the same suffix test as files in a folder, so naming another
        // type directly gives an empty list.
        if (is_image_file(QString::fromStdString(path)))
            found.push_back(platform::absolute_path(path));
        return found;
    case platform::PathKind::Folder:
        walk_folder(path, found);
        break;
    default:
        return found;
    }

    // The key alone goes through text, so a name that is no UTF-8 only sorts by its replacement characters.
    struct Keyed {
        // Code points, not UTF-16 units: as units, a character above U+FFFF starts with a
        // surrogate (D800 to DBFF) and would sort before U+FF01.
        QList<uint> key;
        std::string path;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(found.size());
    // The key must be built before the path is moved out; the braces guarantee it, as their items
    // are evaluated left to right.
    for (std::string& p : found)
        keyed.push_back({path_file_name(QString::fromStdString(p)).toLower().toUcs4(), std::move(p)});
    // Stable, so equal names from different folders keep the order of the walk.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    std::vector<std::string> sorted;
    sorted.reserve(keyed.size());
    for (Keyed& k : keyed)
        sorted.push_back(std::move(k.path));
    return sorted;
}

QStringList collect_images(const QString& path) {
    QStringList found;
    for (const std::string& p : collect_image_paths(path.toStdString()))
        found.append(QString::fromStdString(p));
    return found;
}

FileInfo get_file_info(const QString& filepath) {
    FileInfo info;
    const QFileInfo file(filepath);
    info.filename = file.fileName();
    const qsizetype ext = extension_start(info.filename);
    info.stem = ext < 0 ? info.filename : info.filename.left(ext);
    info.extension = ext < 0 ? QString() : info.filename.mid(ext).toLower();
    info.directory = QDir::toNativeSeparators(file.path());
    // The name parts come from the path text and are filled in even for a missing file; only the
    // sizes need one on disk.
    if (file.exists()) {
        info.size_bytes = file.size();
        // Mebibytes: 5000000 bytes / 1048576 = 4.768..., stored as 4.77.
        info.size_mb = round_to_decimals(static_cast<double>(info.size_bytes) / 1048576.0, 2);
    }
    return info;
}

QString format_file_size(qint64 size_bytes) {
    const double n = static_cast<double>(size_bytes);
    // The unit is chosen on the exact byte count, before any rounding: 1023 stays in bytes, 1536
    // becomes 1.5 KB.
    if (size_bytes < 1024)
        return QString::number(size_bytes) + QStringLiteral(" B");
    if (size_bytes < 1048576)
        return fixed_text(n / 1024.0, 1) + QStringLiteral(" KB");
    if (size_bytes < 1073741824)
        return fixed_text(n / 1048576.0, 1) + QStringLiteral(" MB");
    return fixed_text(n / 1073741824.0, 2) + QStringLiteral(" GB");
}

namespace {

// Windows device names, refused as whole names whatever the letter case.
const QStringList RESERVED_DEVICE_NAMES = {
    QStringLiteral("CON"),  QStringLiteral("PRN"),  QStringLiteral("AUX"),  QStringLiteral("NUL"),
    QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"), QStringLiteral("COM4"),
    QStringLiteral("COM5"), QStringLiteral("COM6"), QStringLiteral("COM7"), QStringLiteral("COM8"),
    QStringLiteral("COM9"), QStringLiteral("LPT1"), QStringLiteral("LPT2"), QStringLiteral("LPT3"),
    QStringLiteral("LPT4"), QStringLiteral("LPT5"), QStringLiteral("LPT6"), QStringLiteral("LPT7"),
    QStringLiteral("LPT8"), QStringLiteral("LPT9")};

// In the order they are checked: the first of these found in a name is the one reported.
const QString FORBIDDEN_CHARACTERS = QStringLiteral("<>:\"/\\|?*");

constexpr qsizetype MAX_NAME_LENGTH = 200;

const QString DENIED_MESSAGE = QStringLiteral("文件被占用或没有权限，请关闭其他程序后重试");

// Also true for a symbolic link whose target is gone: its name is still taken.
bool something_at(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

qsizetype name_start(const QString& path) {
    // Counts the backslash only where it is the system's separator, unlike path_file_name;
    // elsewhere it can be part of a file name. Without a separator the result is 0.
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QDir::separator())) + 1;
}

// The last dot of the name and what follows, letter case kept.
QString kept_extension(const QString& name) {
    // A leading dot counts here, unlike in extension_start: ".bashrc" is returned whole, and "a."
    // gives ".".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

} // namespace

FilenameCheck validate_filename(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return {false, QStringLiteral("文件名不能为空")};
    for (const QChar c : FORBIDDEN_CHARACTERS) {
        if (name.contains(c))
            return {false, QStringLiteral("文件名不能包含字符: ") + c};
    }
    // Compared after trimming and upper-casing, so " con " is refused while "console" passes.
    if (RESERVED_DEVICE_NAMES.contains(trimmed.toUpper()))
        return {false, QStringLiteral("不能使用 Windows 系统保留名称")};
    // Counted in code points, so an emoji stored as two UTF-16 units uses one of the 200.
    if (trimmed.toUcs4().size() > MAX_NAME_LENGTH)
        return {false, QStringLiteral("文件名过长（最多 200 个字符）")};
    return {true, QString()};
}

RenameResult rename_file(const QString& filepath, const QString& new_stem) {
    if (!something_at(filepath))
        return {false, QString(), QStringLiteral("文件不存在")};
    const QString stem = new_stem.trimmed();
    // A separator would move the file out of its folder.
    for (const QChar separator : {QLatin1Char('/'), QLatin1Char('\\')}) {
        if (stem.contains(separator))
            return {false, QString(), QStringLiteral("文件名不能包含字符: ") + separator};
    }
    const qsizetype start = name_start(filepath);
    // For "/p/IMG_1.JPG" and the stem "beach", start is 3 and the new name is "beach.JPG".
    const QString new_name = stem + kept_extension(filepath.mid(start));
    const QString new_path = QDir::toNativeSeparators(filepath.left(start) + new_name);
    if (something_at(new_path))
        return {false, QString(), QStringLiteral("文件已存在: ") + new_name};

    // The check above gives the clearer message, but a file may still appear at the new path after
    // it, so the rename itself must also refuse to replace.
    const platform::RenameNoReplaceResult renamed =
        platform::rename_no_replace(filepath.toStdString(), new_path.toStdString());
    if (renamed.ok)
        return {true, new_path, QString()};
    if (renamed.access_denied)
        return {false, QString(), DENIED_MESSAGE};
    return {false, QString(), QStringLiteral("重命名失败: ") + QString::fromStdString(renamed.error)};
}

UndoResult undo_rename(const QString& old_path, const QString& new_path) {
    if (!something_at(new_path))
        return {false, QStringLiteral("文件已被移动或删除，无法撤销")};
    // No separate check of the old path: if it has been taken again, the rename fails and its
    // error text is reported.
    const platform::RenameNoReplaceResult renamed =
        platform::rename_no_replace(new_path.toStdString(), old_path.toStdString());
    if (!renamed.ok)
        return {false, QStringLiteral("撤销失败: ") + QString::fromStdString(renamed.error)};
    return {true, QString()};
}
