// Real failures of the file layer: each carries the system's error code and a Chinese reason made from
// that code, and no English text of the system reaches the message.
#include "platform/error_codes.h"
#include "platform/file_ops.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A tmpfs of its own at `path`, seen by this process only: the mount goes away with the process, also
// when a test fails half-way. Needs root.
bool private_tmpfs(const QString& path, const char* options) {
    // The static makes the switch to a private mount namespace happen once per process and keeps
    // its result. Marking the whole tree private stops later mounts from spreading back to the
    // namespace the process came from.
    static const bool unshared =
        ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return unshared && ::mount("tmpfs", path.toUtf8().constData(), "tmpfs", 0, options) == 0;
}

void write_file(const QString& path, const QByteArray& bytes, QFile::Permissions permissions = {}) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    // Permissions are set last, as a file without the owner's write bit could not be opened for
    // writing above. The empty default leaves the mode that creation gave.
    if (permissions)
        QVERIFY(file.setPermissions(permissions));
}

struct Failure {
    int code = 0;
    std::string error;
};

// Brings the different result types of the file layer, which share ok, code and error, to one
// shape. Success becomes code 0, so an operation that wrongly succeeds does not match an expected
// errno value.
template <typename Result> Failure failure_of(const Result& r) {
    return {r.ok ? 0 : r.code, r.error};
}

} // namespace

class TestErrorCodes : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;

private slots:
    // If this fails, Qt Test runs none of the other slots, which keep their files below this
    // folder.
    void initTestCase() { QVERIFY(_dir.isValid()); }

    void real_failures_data();
    void real_failures();
    void code_without_a_text();
};

void TestErrorCodes::real_failures_data() {
    // "kind" selects the branch in real_failures() that provokes the failure, so a new row needs a
    // branch there too.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing file") << "missing" << ENOENT << "文件或文件夹不存在";
    QTest::newRow("name too long") << "long name" << ENAMETOOLONG << "文件名过长";
    QTest::newRow("file used as a folder") << "not a folder" << ENOTDIR << "路径中有一项不是文件夹";
    QTest::newRow("link loop") << "loop" << ELOOP << "符号链接层数过多";
    QTest::newRow("FIFO") << "fifo" << platform::NOT_A_REGULAR_FILE << "不是普通文件";
    QTest::newRow("NUL in the name") << "nul" << platform::INVALID_FILE_NAME << "文件名无效";
    QTest::newRow("no write bits") << "read-only file" << EACCES << "没有权限";
    QTest::newRow("rename onto a file") << "rename" << EEXIST << "文件已存在";
    QTest::newRow("times of a missing file") << "times" << ENOENT << "文件或文件夹不存在";
    QTest::newRow("full disk") << "full" << ENOSPC << "磁盘空间不足";
    QTest::newRow("read-only file system") << "read-only mount" << EROFS << "文件系统为只读";
}

void TestErrorCodes::real_failures() {
    QFETCH(QString, kind);
    QFETCH(int, code);
    QFETCH(QString, reason);
    // Each row gets a fresh folder, so the shared name photo.jpg starts out absent every time.
    QTemporaryDir dir(_dir.filePath("XXXXXX"));
    QVERIFY(dir.isValid());
    const QString photo = dir.filePath("photo.jpg");
    const std::string path = photo.toStdString();
    // 256 KiB cannot fit into the 64 KiB tmpfs that the full-disk row mounts.
    const QByteArray bytes(256 * 1024, 'x');
    const std::vector<platform::ByteView> parts = {
        {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())}};

    Failure failure;
    QString named = photo; // the path the message must name
    if (kind == "missing") {
        failure = failure_of(platform::read_regular_file(path));
    } else if (kind == "long name") {
        named = dir.filePath(QString(300, 'a') + ".jpg");
        failure = failure_of(platform::read_regular_file(named.toStdString()));
    } else if (kind == "not a folder") {
        write_file(photo, "x");
        named = photo + "/inner.jpg";
        failure = failure_of(platform::read_regular_file(named.toStdString()));
    } else if (kind == "loop") {
        QCOMPARE(::symlink(path.c_str(), path.c_str()), 0);
        failure = failure_of(platform::read_regular_file(path));
    } else if (kind == "fifo") {
        // A plain blocking open of a FIFO for reading waits for a writer, and none comes here; the
        // call has to refuse it without hanging.
        QCOMPARE(::mkfifo(path.c_str(), 0600), 0);
        failure = failure_of(platform::read_regular_file(path));
    } else if (kind == "nul") {
        // A C string would end at the NUL and name the absent photo.jpg, giving ENOENT instead of
        // the expected code.
        failure = failure_of(platform::read_regular_file(path + std::string(1, '\0') + "x"));
    } else if (kind == "read-only file") {
        // The folder stays writable, so replacing the file by a rename would be allowed; the
        // refusal has to come from the file's own mode.
        write_file(photo, "old", QFile::ReadOwner | QFile::ReadGroup);
        failure = failure_of(platform::write_file_atomically(path, parts));
    } else if (kind == "rename") {
        write_file(photo, "a");
        write_file(dir.filePath("b.jpg"), "b");
        // An empty name turns off the check below that the message contains the path.
        named.clear();
        failure = failure_of(platform::rename_no_replace(path, dir.filePath("b.jpg").toStdString()));
    } else if (kind == "times") {
        failure = failure_of(platform::file_times(path));
    } else if (kind == "full" || kind == "read-only mount") {
        const QString mount = dir.filePath("mount");
        QVERIFY(QDir().mkpath(mount));
        if (!private_tmpfs(mount, "size=64k"))
            QSKIP("mounting a tmpfs needs root");
        named = mount + "/photo.jpg";
        // The old file must be in place before the remount, after which nothing can be created.
        write_file(named, "old");
        if (kind == "read-only mount")
            QCOMPARE(
                ::mount("tmpfs", mount.toUtf8().constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k"), 0);
        failure = failure_of(platform::write_file_atomically(named.toStdString(), parts));
        // Unmounted here because the temporary folder cannot be removed while something is mounted
        // inside it.
        QCOMPARE(::umount(mount.toUtf8().constData()), 0);
    }

    QCOMPARE(failure.code, code);
    const QString message = QString::fromStdString(failure.error);
    QVERIFY2(message.endsWith(reason), qPrintable(message));
    QVERIFY2(named.isEmpty() || message.contains(named.left(named.lastIndexOf('/'))), qPrintable(message));
    if (code > 0)
        QVERIFY2(!message.contains(QString::fromLocal8Bit(std::strerror(code)), Qt::CaseInsensitive),
                 qPrintable(message));
    // Apart from the paths, nothing in Latin letters: no word of the system's own text.
    QString words = message;
    // The full path goes before the folder: the other way round it would no longer match, and the
    // rest, "photo.jpg", would count as Latin text.
    words.remove(named);
    words.remove(dir.path());
    QVERIFY2(!words.contains(QRegularExpression("[A-Za-z]{2,}")), qPrintable(message));
}

// Any other code still tells the user which it was, by number and name.
void TestErrorCodes::code_without_a_text() {
    // The number is taken from the constant because errno values differ between architectures.
    QCOMPARE(QString::fromStdString(platform::error_code_text(ESTALE)),
             QStringLiteral("系统错误 %1（ESTALE）").arg(ESTALE));
    QCOMPARE(QString::fromStdString(platform::error_code_text(EHWPOISON)),
             QStringLiteral("系统错误 %1（EHWPOISON）").arg(EHWPOISON));
}

QTEST_GUILESS_MAIN(TestErrorCodes)
#include "test_error_codes_linux.moc"
