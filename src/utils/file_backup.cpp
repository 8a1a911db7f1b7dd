#include "utils/file_backup.h"

#include "platform/error_codes.h"
#include "platform/file_ops.h"
#include "platform/output_file.h"
#include "platform/path_text.h"

#include <filesystem>
#include <system_error>

namespace {

// The standard library's codes are the system's own (errno; GetLastError on Windows).
QString system_text(const std::error_code& error) {
    return QString::fromStdString(platform::error_code_text(error.value()));
}

QString shown(const std::string& path) {
    return QString::fromStdString(platform::shown_path(path));
}

} // namespace

BackupResult make_backup(const QString& photo_path) {
    return make_backup(photo_path.toStdString());
}

BackupResult make_backup(const std::string& photo_path) {
    BackupResult result;
    const std::string backup_path = photo_path + ".bak";
    result.backup_path = shown(backup_path);

    // Times are taken before anything opens the photo: Windows may move its access time on an open.
    const platform::FileTimes times = platform::file_times(photo_path);
    if (!times.ok) {
        result.message = QString::fromStdString(times.error);
        return result;
    }
    // Read without blocking on a FIFO or reading a device without end.
    const platform::ReadFileResult source = platform::read_regular_file(photo_path);
    if (!source.ok) {
        result.message = QString::fromStdString(source.error);
        return result;
    }
    // From UTF-8 explicitly: a plain string would go through the ANSI code page on Windows.
    const std::filesystem::path source_fs = std::filesystem::u8path(photo_path);
    const std::filesystem::path backup_fs = std::filesystem::u8path(backup_path);
    std::error_code error;
    const auto permissions = std::filesystem::status(source_fs, error).permissions();
    if (error) {
        result.message = QStringLiteral("%1: %2").arg(system_text(error), shown(photo_path));
        return result;
    }

    const platform::FileResult written =
        platform::write_output_file(backup_path, {{source.bytes.data(), source.bytes.size()}});
    if (!written.ok) {
        result.message = QString::fromStdString(written.error);
        return result;
    }

    // The times first: a read-only mode would keep Windows from setting them.
    if (const platform::FileResult set = platform::set_file_times(backup_path, times); !set.ok) {
        result.message = QString::fromStdString(set.error);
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
