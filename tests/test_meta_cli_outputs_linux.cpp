// Where the companion's documents go: a device, a FIFO or a link to one is written into and stays what it
// was; a regular file is replaced; "-" and /dev/stdout are standard output.
#include "support/test_files.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct Run {
    int status = -1;
    QByteArray out;
    QString err;
    QByteArray carried; // what a FIFO output carried to its reader
};

QString fixture(const char* name) {
    return QStringLiteral(VELLMARK_TEST_DATA "/") + QLatin1String(name);
}

QStringList command_args(const QString& command, const QString& output) {
    if (command == "export")
        return {"export", fixture("gps_ii.jpg"), "-o", output};
    return {"geojson", "-o", output, fixture("gps_ii.jpg")};
}

// Runs the companion. With `fifo`, this process reads the FIFO meanwhile, so that a document larger than
// the pipe's buffer cannot stall the writer; every wait is bounded.
Run run_meta(const QStringList& args, const QString& fifo = QString(), const QString& folder = QString()) {
    Run run;
    const int reader =
        fifo.isEmpty() ? -1 : ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(QStringLiteral(VELLMARK_BUILD_DIR "/vellmark-meta"), args);
    const QDeadlineTimer deadline(60000);
    while (!p.waitForFinished(reader < 0 ? 60000 : 20) && !deadline.hasExpired()) {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(reader, buffer, sizeof buffer)) > 0)
            run.carried.append(buffer, qsizetype(n));
    }
    if (p.state() != QProcess::NotRunning)
        p.kill();
    if (reader >= 0) {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(reader, buffer, sizeof buffer)) > 0)
            run.carried.append(buffer, qsizetype(n));
        ::close(reader);
    }
    run.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = p.readAllStandardOutput();
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

// The document of each command, as its first member tells.
bool is_document(const QString& command, const QByteArray& bytes) {
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    return command == "export" ? object.value("version") == "1.1"
                               : object.value("type") == "FeatureCollection";
}

// Devices, FIFOs and hidden temporary files included.
QStringList names_in(const QTemporaryDir& dir) {
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

mode_t permissions_of(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

mode_t kind_of(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

} // namespace

void add_commands() {
    QTest::addColumn<QString>("command");
    QTest::newRow("export") << "export";
    QTest::newRow("geojson") << "geojson";
}

class TestMetaCliOutputs : public QObject {
    Q_OBJECT
private slots:
    void device_is_written_into_not_replaced_data() { add_commands(); }
    void device_is_written_into_not_replaced();
    void fifo_with_a_reader_gets_the_document_data() { add_commands(); }
    void fifo_with_a_reader_gets_the_document();
    void terminal_is_written_into_data() { add_commands(); }
    void terminal_is_written_into();
    void fifo_without_a_reader_is_refused_at_once_data() { add_commands(); }
    void fifo_without_a_reader_is_refused_at_once();
    void standard_output_data();
    void standard_output();
    void regular_file_is_replaced_data() { add_commands(); }
    void regular_file_is_replaced();
    void full_device_reports_a_full_disk_data() { add_commands(); }
    void full_device_reports_a_full_disk();
};

// The null device of a folder of its own, and a link to it: as root, the old write renamed a regular
// file over the name, which on /dev/null broke every program of the machine.
void TestMetaCliOutputs::device_is_written_into_not_replaced() {
    QFETCH(QString, command);
    QTemporaryDir dir;
    const QString device = dir.filePath("null");
    const QString link = dir.filePath("link");
    if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        QSKIP("making a device node needs root");
    QCOMPARE(::symlink("null", QFile::encodeName(link).constData()), 0);
    for (const QString& output : {device, link}) {
        const Run r = run_meta(command_args(command, output));
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QCOMPARE(kind_of(device), mode_t(S_IFCHR));
        QCOMPARE(kind_of(link), mode_t(S_IFLNK));
    }
    QCOMPARE(names_in(dir), (QStringList{"link", "null"}));
}

void TestMetaCliOutputs::fifo_with_a_reader_gets_the_document() {
    QFETCH(QString, command);
    QTemporaryDir dir;
    const QString fifo = dir.filePath("out.fifo");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const Run r = run_meta(command_args(command, fifo), fifo);
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QVERIFY2(is_document(command, r.carried), r.carried.constData());
    QCOMPARE(kind_of(fifo), mode_t(S_IFIFO));
}

// A terminal of this test's own (a pseudo-terminal) shows the document; nothing is created beside it.
void TestMetaCliOutputs::terminal_is_written_into() {
    QFETCH(QString, command);
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0);
    QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
    const QString terminal = QString::fromLocal8Bit(::ptsname(master));
    // Raw, so that the terminal passes the bytes on as they are.
    const int slave = ::open(QFile::encodeName(terminal).constData(), O_RDWR | O_NOCTTY);
    QVERIFY(slave >= 0);
    termios mode{};
    QCOMPARE(::tcgetattr(slave, &mode), 0);
    ::cfmakeraw(&mode);
    QCOMPARE(::tcsetattr(slave, TCSANOW, &mode), 0);
    QCOMPARE(::fcntl(master, F_SETFL, O_NONBLOCK), 0);

    QProcess p;
    p.start(QStringLiteral(VELLMARK_BUILD_DIR "/vellmark-meta"), command_args(command, terminal));
    QByteArray shown;
    const QDeadlineTimer deadline(60000);
    const auto drain = [&] {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(master, buffer, sizeof buffer)) > 0)
            shown.append(buffer, qsizetype(n));
    };
    while (!p.waitForFinished(20) && !deadline.hasExpired())
        drain();
    drain();
    const mode_t kind = kind_of(terminal); // the node goes with the terminal's last close
    ::close(slave);
    ::close(master);
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    QVERIFY2(is_document(command, shown), shown.constData());
    QCOMPARE(kind, mode_t(S_IFCHR));
}

// Waiting for a reader that never comes would hang the command.
void TestMetaCliOutputs::fifo_without_a_reader_is_refused_at_once() {
    QFETCH(QString, command);
    QTemporaryDir dir;
    const QString fifo = dir.filePath("out.fifo");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const Run r = run_meta(command_args(command, fifo));
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(fifo) && r.err.contains("没有程序在读取"), qPrintable(r.err));
    QCOMPARE(kind_of(fifo), mode_t(S_IFIFO));
}

void TestMetaCliOutputs::standard_output_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("output");
    QTest::newRow("export -o -") << "export"
                                 << "-";
    QTest::newRow("geojson -o -") << "geojson"
                                  << "-";
    QTest::newRow("export -o /dev/stdout") << "export"
                                           << "/dev/stdout";
    QTest::newRow("geojson -o /dev/stdout") << "geojson"
                                            << "/dev/stdout";
}

void TestMetaCliOutputs::standard_output() {
    QFETCH(QString, command);
    QFETCH(QString, output);
    QTemporaryDir dir;
    const Run r = run_meta(command_args(command, output), QString(), dir.path());
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QVERIFY2(is_document(command, r.out), r.out.constData());
    QCOMPARE(names_in(dir), QStringList());
}

void TestMetaCliOutputs::regular_file_is_replaced() {
    QFETCH(QString, command);
    QTemporaryDir dir;
    const QString target = dir.filePath("out.json");
    make_file(target, QByteArray(100000, 'x'));
    QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0604), 0);
    const Run r = run_meta(command_args(command, target));
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QVERIFY(is_document(command, read_file(target)));
    QCOMPARE(permissions_of(target), mode_t(0604));
    QCOMPARE(names_in(dir), (QStringList{"out.json"}));
}

// A write that fails for want of space says so in Chinese and names the output.
void TestMetaCliOutputs::full_device_reports_a_full_disk() {
    QFETCH(QString, command);
    QTemporaryDir dir;
    const QString device = dir.filePath("full");
    if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        QSKIP("making a device node needs root");
    const Run r = run_meta(command_args(command, device));
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(device + ": 磁盘空间不足"), qPrintable(r.err));
    QVERIFY2(!r.err.contains("No space", Qt::CaseInsensitive), qPrintable(r.err));
    QCOMPARE(kind_of(device), mode_t(S_IFCHR));
}

QTEST_GUILESS_MAIN(TestMetaCliOutputs)
#include "test_meta_cli_outputs_linux.moc"
