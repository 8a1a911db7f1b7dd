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

#include "platform/shell.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <string>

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
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QDir::separator())) + 1;
}

// The last dot of the name and what follows, letter case kept.
QString kept_extension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

std::string native_absolute(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdString();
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
    if (RESERVED_DEVICE_NAMES.contains(trimmed.toUpper()))
        return {false, QStringLiteral("不能使用 Windows 系统保留名称")};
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
    const QString new_name = stem + kept_extension(filepath.mid(start));
    const QString new_path = QDir::toNativeSeparators(filepath.left(start) + new_name);
    if (something_at(new_path))
        return {false, QString(), QStringLiteral("文件已存在: ") + new_name};

    const platform::RenameResult renamed =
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
    const platform::RenameResult renamed =
        platform::rename_no_replace(new_path.toStdString(), old_path.toStdString());
    if (!renamed.ok)
        return {false, QStringLiteral("撤销失败: ") + QString::fromStdString(renamed.error)};
    return {true, QString()};
}

void open_in_explorer(const QString& filepath) {
    platform::reveal_in_file_manager(native_absolute(filepath));
}

bool move_to_trash(const QString& filepath) {
    if (!something_at(filepath))
        return false;
    return platform::move_to_trash(native_absolute(filepath));
}

void open_url_in_browser(const QString& url) {
    platform::open_url(url.toStdString());
}
