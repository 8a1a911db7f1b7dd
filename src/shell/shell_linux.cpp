#include "platform/file_ops.h"
#include "shell/shell.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

const QString FILE_MANAGER_SERVICE = QStringLiteral("org.freedesktop.FileManager1");
const QString FILE_MANAGER_PATH = QStringLiteral("/org/freedesktop/FileManager1");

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
    return bus_interface->activatableServiceNames().value().contains(FILE_MANAGER_SERVICE);
}

// The trash, laid out as the freedesktop.org Trash standard describes (home trash, per-mount trashes).

std::optional<dev_t> device_of(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return info.st_dev;
}

// The device of the folder, or of its nearest existing ancestor when it has not been made yet.
std::optional<dev_t> device_of_folder(QString folder) {
    while (true) {
        if (const auto device = device_of(folder))
            return device;
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            return std::nullopt;
        folder = parent;
    }
}

// The highest folder above `folder` (canonical) that is still on its file system: the mount point.
QString mount_point_of(const QString& folder, dev_t device) {
    QString top = folder;
    while (top != QLatin1String("/")) {
        const QString parent = QFileInfo(top).path();
        if (device_of(parent) != device)
            break;
        top = parent;
    }
    return top;
}

bool make_private_folder(const QString& path) {
    if (::mkdir(QFile::encodeName(path).constData(), 0700) == 0)
        return true;
    struct stat info {};
    return errno == EEXIST && ::lstat(QFile::encodeName(path).constData(), &info) == 0 &&
           S_ISDIR(info.st_mode);
}

bool make_trash_folders(const QString& trash) {
    return make_private_folder(trash) && make_private_folder(trash + QLatin1String("/files")) &&
           make_private_folder(trash + QLatin1String("/info"));
}

// The trash of another mount: its shared ".Trash/$uid" when the administrator set that up safely
// (a real folder with the sticky bit), otherwise the user's own ".Trash-$uid".
QString mount_trash(const QString& top) {
    const QString uid = QString::number(::getuid());
    const QString shared = top + QLatin1String("/.Trash");
    struct stat info {};
    if (::lstat(QFile::encodeName(shared).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
        (info.st_mode & S_ISVTX) != 0) {
        const QString own = shared + QLatin1Char('/') + uid;
        if (make_trash_folders(own))
            return own;
    }
    const QString own = top + QLatin1String("/.Trash-") + uid;
    return make_trash_folders(own) ? own : QString();
}

struct TrashPlace {
    QString trash;         // holds files/ and info/
    QString recorded_path; // the original location as the info file gives it
};

std::optional<TrashPlace> trash_place(const QString& file) {
    const QFileInfo info(file);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    const auto device = device_of(folder);
    if (folder.isEmpty() || !device)
        return std::nullopt;
    const QString original = folder + QLatin1Char('/') + info.fileName();

    QString data_home = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    if (!QDir::isAbsolutePath(data_home))
        data_home = QDir::homePath() + QLatin1String("/.local/share");
    if (device_of_folder(data_home) == device) {
        const QString trash = data_home + QLatin1String("/Trash");
        if (!QDir().mkpath(data_home) || !make_trash_folders(trash))
            return std::nullopt;
        return TrashPlace{trash, original};
    }
    const QString top = mount_point_of(folder, *device);
    const QString trash = mount_trash(top);
    if (trash.isEmpty())
        return std::nullopt;
    const QString relative = top == QLatin1String("/") ? original.mid(1) : original.mid(top.size() + 1);
    return TrashPlace{trash, relative};
}

bool exists_no_follow(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Moves `path` into the trash under the first name free in both files/ and info/: an info file is
// claimed exclusively, then the file renamed without replacing. A name taken in files/ alone (an
// orphan left by another program) is passed over, also one taken between the look and the rename.
bool trash_under_free_name(const std::string& path, const QString& trash, const QString& name,
                           const QByteArray& info_text) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    for (int attempt = 1; attempt < 10000; ++attempt) {
        const QString candidate =
            attempt == 1 ? name : base + QLatin1Char('.') + QString::number(attempt) + extension;
        const QString trashed = trash + QLatin1String("/files/") + candidate;
        if (exists_no_follow(trashed))
            continue;
        const QByteArray info_path =
            QFile::encodeName(trash + QLatin1String("/info/") + candidate + QLatin1String(".trashinfo"));
        const int fd = ::open(info_path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        const bool written = ::write(fd, info_text.constData(), size_t(info_text.size())) == info_text.size();
        if (::close(fd) != 0 || !written) {
            ::unlink(info_path.constData());
            return false;
        }
        if (rename_no_replace(path, trashed.toStdString()).ok)
            return true;
        ::unlink(info_path.constData());
        if (!exists_no_follow(trashed))
            return false;
    }
    return false;
}

} // namespace

bool send_to_trash(const std::string& path) {
    if (has_nul(path))
        return false;
    const QString file = QString::fromStdString(path);
    const auto place = trash_place(file);
    if (!place)
        return false;
    const QByteArray info_text =
        "[Trash Info]\nPath=" + QUrl::toPercentEncoding(place->recorded_path, "/") + "\nDeletionDate=" +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + '\n';
    return trash_under_free_name(path, place->trash, QFileInfo(file).fileName(), info_text);
}

bool reveal_in_file_manager(const std::string& path) {
    const QFileInfo file(QString::fromStdString(path));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && file_manager_available(bus)) {
        QDBusMessage call = QDBusMessage::createMethodCall(FILE_MANAGER_SERVICE, FILE_MANAGER_PATH,
                                                           FILE_MANAGER_SERVICE, QStringLiteral("ShowItems"));
        const QString uri = QUrl::fromLocalFile(file.absoluteFilePath()).toString(QUrl::FullyEncoded);
        call << QStringList{uri} << QString();
        if (bus.send(call))
            return true;
    }
    return QProcess::startDetached(QStringLiteral("xdg-open"), {file.absolutePath()});
}

void open_url(const std::string& url) {
    QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

} // namespace platform
