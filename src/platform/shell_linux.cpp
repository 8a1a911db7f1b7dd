/*
 * Carries out the shell calls through POSIX calls, the session bus and Qt. Renames report errno as
 * text plus a denied flag, and a no-replace rename tries the kernel's flag first and falls back to
 * a hard link where that flag is refused. Showing a file asks a file manager over D-Bus, then
 * falls back to opening its folder.
 */
#include "platform/rename_by_link.h"
#include "platform/shell.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
// For C library headers that don't define the flag; the value is the kernel's own.
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace platform {

namespace {

const QString FILE_MANAGER_SERVICE = QStringLiteral("org.freedesktop.FileManager1");
const QString FILE_MANAGER_PATH = QStringLiteral("/org/freedesktop/FileManager1");

RenameResult rename_failure(int code) {
    // EBUSY and ETXTBSY count as denied too: the file is in use, not missing or misnamed.
    const bool denied = code == EACCES || code == EPERM || code == EBUSY || code == ETXTBSY;
    return {false, denied, std::strerror(code)};
}

// A NUL would cut the path short at the system call, naming some other file.
bool has_nul(const std::string& path) {
    return path.find('\0') != std::string::npos;
}

bool file_manager_available(const QDBusConnection& bus) {
    QDBusConnectionInterface* bus_interface = bus.interface();
    if (bus_interface == nullptr)
        return false;
    if (bus_interface->isServiceRegistered(FILE_MANAGER_SERVICE).value())
        return true;
    // A file manager that isn't running still counts if the bus can start it when the message
    // arrives.
    return bus_interface->activatableServiceNames().value().contains(FILE_MANAGER_SERVICE);
}

} // namespace

ShellResult replace_file(const std::string& source, const std::string& target) {
    if (std::rename(source.c_str(), target.c_str()) != 0)
        return {false, std::strerror(errno)};
    return {true, {}};
}

RenameResult rename_by_link(const std::string& from, const std::string& to) {
    // link(2) fails with EEXIST on an existing name, so the check and the claim of `to` are one
    // step.
    if (::link(from.c_str(), to.c_str()) != 0)
        return rename_failure(errno);
    if (::unlink(from.c_str()) != 0) {
        // Saved first, because the unlink that undoes the link may overwrite errno.
        const int code = errno;
        ::unlink(to.c_str());
        return rename_failure(code);
    }
    return {true, false, {}};
}

RenameResult rename_no_replace(const std::string& from, const std::string& to) {
    if (has_nul(from) || has_nul(to))
        return rename_failure(EINVAL);
    if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return {true, false, {}};
    const int code = errno;
    // Only these two codes mean the flag itself may be unsupported. EEXIST, for example, is a real
    // answer and goes straight back to the caller.
    if (code != EINVAL && code != ENOSYS)
        return rename_failure(code);
    return rename_by_link(from, to);
}

bool move_to_trash(const std::string& path) {
    if (has_nul(path))
        return false;
    QFile file(QString::fromStdString(path));
    return file.moveToTrash();
}

void reveal_in_file_manager(const std::string& path) {
    const QFileInfo file(QString::fromStdString(path));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && file_manager_available(bus)) {
        QDBusMessage call = QDBusMessage::createMethodCall(FILE_MANAGER_SERVICE, FILE_MANAGER_PATH,
                                                           FILE_MANAGER_SERVICE, QStringLiteral("ShowItems"));
        // Absolute, since the file manager has its own working directory, and encoded, so that a
        // space travels as %20.
        const QString uri = QUrl::fromLocalFile(file.absoluteFilePath()).toString(QUrl::FullyEncoded);
        call << QStringList{uri} << QString();
        // True means only that the message was queued; no reply is awaited.
        if (bus.send(call))
            return;
    }
    QProcess::startDetached(QStringLiteral("xdg-open"), {file.absolutePath()});
}

void open_url(const std::string& url) {
    QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

} // namespace platform
