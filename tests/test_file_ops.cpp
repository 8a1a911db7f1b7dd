// The platform's file layer on what is not an ordinary photo: FIFOs and devices behind photo names are
// refused at once by every reader, and a replace is refused when another program changed the file
// since it was read.
#include "core/exif_manager.h"
#include "platform/file_ops.h"
#include "support/meta_text.h"
#include "support/test_files.h"
#include "utils/exif_json.h"
#include "view/texture_decoder.h"

#include <cstring>
#include <vector>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The file layer takes UTF-8 paths on every system.
std::string native(const QString& path) {
    return path.toStdString();
}

#ifdef Q_OS_LINUX
// A figure of the process's /proc/self/status, in KiB.
long status_kib(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Starts the peak resident figure afresh from what is resident now.
bool reset_peak_resident() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}
#endif

platform::ByteView view_of(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())};
}

} // namespace

class TestFileOps : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;

private slots:
    void initTestCase() {
        QVERIFY(_dir.isValid());
#ifdef Q_OS_UNIX
        QCOMPARE(::mkfifo(native(_dir.filePath("fifo.jpg")).c_str(), 0600), 0);
        QCOMPARE(::symlink("/dev/zero", native(_dir.filePath("zero.jpg")).c_str()), 0);
        QCOMPARE(::symlink("/dev/zero", native(_dir.filePath("zero.json")).c_str()), 0);
        QCOMPARE(::mkfifo(native(_dir.filePath("fifo.json")).c_str(), 0600), 0);
#endif
    }

    // Each reader gives up at once; one that blocked or read without end would never get here.
    void special_files_are_refused_data() {
        QTest::addColumn<QString>("name");
#ifdef Q_OS_UNIX
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("link to /dev/zero") << "zero";
#endif
        QTest::newRow("folder") << "folder";
    }

    void special_files_are_refused() {
        QFETCH(QString, name);
        QDir(_dir.path()).mkdir("folder.jpg");
        QDir(_dir.path()).mkdir("folder.json");
        const QString photo = _dir.filePath(name + ".jpg");
        const QString document = _dir.filePath(name + ".json");

        QVERIFY(!platform::check_regular_file(native(photo)).ok);
        QVERIFY(!platform::read_regular_file(native(photo)).ok);
        platform::InputFile input;
        QVERIFY(!input.open(native(photo)).ok);

        ExifManager manager;
        const ExifRecord& record = manager.read_exif(utf8(photo));
        QVERIFY(record.contains("_error"));
        QCOMPARE(qt(manager.is_panorama(utf8(photo)).reason), QStringLiteral("无法获取图片尺寸"));
        QVERIFY(manager._read_xmp(utf8(photo)).empty());

        const ExifJsonResult exported =
            export_exif_json(photo.toStdString(), _dir.filePath("out.json").toStdString());
        QVERIFY(!exported.ok);
        QVERIFY2(QString::fromStdString(exported.message).contains(photo), exported.message.c_str());
        QVERIFY(!QFile::exists(_dir.filePath("out.json")));

        const ParsedExifJson parsed = parse_json_for_writeback(document.toStdString());
        QVERIFY(!parsed.ok);
        QVERIFY2(QString::fromStdString(parsed.message).contains(document), parsed.message.c_str());

        const JsonValue doc = parse_json_bytes_for_writeback(R"({"exif": {}})").document;
        QVERIFY(!check_writeback(photo.toStdString(), doc).empty());
        QVERIFY(!write_exif_json(photo.toStdString(), doc).ok);
        QVERIFY(!write_exif_json_with_backup(photo.toStdString(), doc).ok);
        QVERIFY(!QFile::exists(photo + ".bak"));

        TextureDecoder decoder;
        QVERIFY(!decoder.prepare(photo, 8192, 8192));
        QVERIFY(!decoder.cause.isEmpty());
    }

    void regular_file_reads_whole_with_its_stamp() {
        const QString path = _dir.filePath("plain.jpg");
        make_file(path, "twelve bytes");
        const platform::ReadFileResult read = platform::read_regular_file(native(path));
        QVERIFY2(read.ok, read.error.c_str());
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(read.bytes.data()), qsizetype(read.bytes.size())),
                 QByteArray("twelve bytes"));
        QCOMPARE(read.stamp.size, std::uint64_t(12));
        QVERIFY(platform::check_regular_file(native(path)).ok);
        QCOMPARE(platform::read_regular_file(native(path)).stamp, read.stamp);
    }

    // Positional reads give the bytes at any offset, fewer at the end and none past it, and leave the
    // stretches a sparse file holds data in to be asked for.
    void positional_reads_and_data_ranges() {
        constexpr int MIB = 1024 * 1024;
        QByteArray content(3 * MIB, '\0');
        for (qsizetype i = 0; i < content.size(); ++i)
            content[i] = char(i * 7 + i / 4096);
        const QString path = _dir.filePath("large.jpg");
        make_file(path, content);
        platform::InputFile file;
        QVERIFY(file.open(native(path)).ok);
        QCOMPARE(file.size(), std::uint64_t(content.size()));
        std::vector<std::uint8_t> buffer(MIB);
        QCOMPARE(file.read_at(MIB + 5, buffer.data(), buffer.size()), std::int64_t(MIB));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(buffer.data()), MIB), content.mid(MIB + 5, MIB));
        QCOMPARE(file.read_at(3 * MIB - 10, buffer.data(), buffer.size()), std::int64_t(10));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(buffer.data()), 10), content.right(10));
        QCOMPARE(file.read_at(4 * MIB, buffer.data(), buffer.size()), std::int64_t(0));
        const std::vector<platform::DataRange> ranges = file.data_ranges();
        QVERIFY(!ranges.empty());
        QCOMPARE(ranges.front().begin, std::size_t(0));
        QCOMPARE(ranges.back().end, std::size_t(content.size()));
    }

#ifdef Q_OS_LINUX
    // A file read whole is held once: the peak grows by its size, not by the buffers a read grows through.
    void whole_read_peaks_at_the_file_size() {
        constexpr qsizetype SIZE = 128 * 1024 * 1024;
        const QString path = _dir.filePath("whole.bin");
        make_file(path, QByteArray(SIZE, 'x'));
        platform::release_free_heap();
        QVERIFY(reset_peak_resident());
        const long before = status_kib("VmHWM:");
        const platform::ReadFileResult read = platform::read_regular_file(native(path));
        const long grown = status_kib("VmHWM:") - before;
        QVERIFY2(read.ok, read.error.c_str());
        QCOMPARE(read.bytes.size(), std::size_t(SIZE));
#if defined(__SANITIZE_THREAD__)
        QSKIP("the thread sanitizer's shadow memory multiplies every page touched");
#endif
        QVERIFY2(grown < SIZE / 1024 * 5 / 4, qPrintable(QStringLiteral("peak grew by %1 KiB").arg(grown)));
    }
#endif

    // Another program rewrites or cuts the file between our read and our replace: its version stays.
    void replace_refused_when_changed_meanwhile_data() {
        QTest::addColumn<QByteArray>("theirs");
        QTest::addColumn<bool>("same_size");
        QTest::newRow("cut short") << QByteArray("orig") << false;
        QTest::newRow("rewritten, same size") << QByteArray("OTHER PHOTO!") << true;
    }

    void replace_refused_when_changed_meanwhile() {
        QFETCH(QByteArray, theirs);
        QFETCH(bool, same_size);
        const QString path = _dir.filePath("shared.jpg");
        make_file(path, "the original");
        const platform::ReadFileResult read = platform::read_regular_file(native(path));
        QVERIFY(read.ok);
        {
            QFile other(path);
            QVERIFY(other.open(QIODevice::ReadWrite));
            QVERIFY(other.resize(0));
            QCOMPARE(other.write(theirs), theirs.size());
            other.close();
            // A change within the clock's resolution still shows: the time is set apart on purpose.
            QVERIFY(other.open(QIODevice::ReadWrite));
            QVERIFY(other.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                      QFileDevice::FileModificationTime));
        }
        QCOMPARE(same_size, theirs.size() == qsizetype(read.stamp.size));
        const QByteArray ours = "our new version";
        const platform::FileResult written =
            platform::write_file_atomically(native(path), {view_of(ours)}, &read.stamp);
        QVERIFY(!written.ok);
        QVERIFY(written.changed_meanwhile);
        QCOMPARE(read_file(path), theirs);
        QCOMPARE(QDir(_dir.path()).entryList({"shared*", ".*"}, QDir::Hidden | QDir::Files),
                 QStringList{"shared.jpg"});

        const platform::ReadFileResult again = platform::read_regular_file(native(path));
        QVERIFY(platform::write_file_atomically(native(path), {view_of(ours)}, &again.stamp).ok);
        QCOMPARE(read_file(path), ours);
    }
};

QTEST_GUILESS_MAIN(TestFileOps)
#include "test_file_ops.moc"
