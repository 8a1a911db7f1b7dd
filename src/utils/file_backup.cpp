#include "utils/file_backup.h"

#include "platform/file_ops.h"
#include "utils/error_text.h"

#include <QFile>
#include <QSaveFile>

#include <filesystem>
#include <system_error>

namespace {

QString system_text(const std::error_code& error) {
    return chinese_error_text(QString::fromLocal8Bit(error.message().c_str()));
}

} // namespace

BackupResult make_backup(const QString& photo_path) {
    BackupResult result;
    result.backup_path = photo_path + QStringLiteral(".bak");

    // Times are taken before anything opens the photo: Windows may move its access time on an open.
    const platform::FileTimes times = platform::file_times(photo_path.toStdString());
    if (!times.ok) {
        result.message = chinese_error_text(QString::fromStdString(times.error));
        return result;
    }
    // A FIFO would block the open, a device would never end.
    const platform::FileResult regular = platform::check_regular_file(photo_path.toStdString());
    if (!regular.ok) {
        result.message = chinese_error_text(QString::fromStdString(regular.error));
        return result;
    }
    QFile source(photo_path);
    if (!source.open(QIODevice::ReadOnly)) {
        result.message = QStringLiteral("%1: %2").arg(chinese_error_text(source.errorString()), photo_path);
        return result;
    }
    // From UTF-8 explicitly: a plain string would go through the ANSI code page on Windows.
    const std::filesystem::path source_fs = std::filesystem::u8path(photo_path.toStdString());
    const std::filesystem::path backup_fs = std::filesystem::u8path(result.backup_path.toStdString());
    std::error_code error;
    const auto permissions = std::filesystem::status(source_fs, error).permissions();
    if (error) {
        result.message = QStringLiteral("%1: %2").arg(system_text(error), photo_path);
        return result;
    }

    QSaveFile backup(result.backup_path);
    if (!backup.open(QIODevice::WriteOnly)) {
        result.message =
            QStringLiteral("%1: %2").arg(chinese_error_text(backup.errorString()), result.backup_path);
        return result;
    }
    constexpr qint64 CHUNK = 1 << 20;
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(CHUNK);
        if (chunk.isEmpty() && source.error() != QFileDevice::NoError) {
            backup.cancelWriting();
            result.message =
                QStringLiteral("%1: %2").arg(chinese_error_text(source.errorString()), photo_path);
            return result;
        }
        if (backup.write(chunk) != chunk.size())
            break;
    }
    if (!backup.commit()) {
        result.message =
            QStringLiteral("%1: %2").arg(chinese_error_text(backup.errorString()), result.backup_path);
        return result;
    }

    // The times first: a read-only mode would keep Windows from setting them.
    if (const platform::FileResult set = platform::set_file_times(result.backup_path.toStdString(), times);
        !set.ok) {
        result.message = chinese_error_text(QString::fromStdString(set.error));
        return result;
    }
    std::filesystem::permissions(backup_fs, permissions, std::filesystem::perm_options::replace, error);
    if (error) {
        result.message = QStringLiteral("%1: %2").arg(system_text(error), result.backup_path);
        return result;
    }
    result.ok = true;
    return result;
}
