// The companion's write-back against what the file system and other programs do to the photo: a rewrite
// racing it, a planted link at the backup's name, refusals that must leave every file alone, long names
// and paths, a photo far larger than memory, and documents that must change nothing.
#include "exif_test_support.h"
#include "support/test_files.h"

#include <QtTest>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sched.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

struct Run {
    int status = -1;
    QString out;
    QString err;
};

Run run_meta(const QStringList& args, const QString& folder = QString(), const QString& limit = QString()) {
    QProcess p;
    if (!folder.isEmpty())
        p.setWorkingDirectory(folder);
    if (limit.isEmpty()) {
        p.start(QStringLiteral(VELLMARK_BUILD_DIR "/vellmark-meta"), args);
    } else {
        p.start(QStringLiteral("/bin/sh"), QStringList{"-c", limit + "; exec \"$0\" \"$@\"",
                                                       QStringLiteral(VELLMARK_BUILD_DIR "/vellmark-meta")} +
                                               args);
    }
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

QByteArray bytes_of(const std::vector<uint8_t>& v) {
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

std::vector<uint8_t> xmp_payload(const QByteArray& packet) {
    std::vector<uint8_t> p;
    const QByteArray all = QByteArray("http://ns.adobe.com/xap/1.0/", 29) + packet;
    p.assign(all.begin(), all.end());
    return p;
}

// IFD0 with Make twice and an Exif directory with six UserComment entries, as some cameras write them.
QByteArray repeated_tags_photo() {
    using namespace exif_test;
    std::vector<uint8_t> t = mm_block(140);
    put_ifd(t, 8, {{271, 2, 4, 0x43616D00}, {271, 2, 4, 0x446A6900}, {34665, 4, 1, 50}});
    std::vector<RawEntry> comments;
    for (uint32_t i = 0; i < 6; ++i)
        comments.push_back({37510, 7, 4, 0x63310000 + (i << 16)});
    put_ifd(t, 50, comments);
    return bytes_of(jpeg_with_frame(exif_payload(t), 64, 32));
}

QByteArray xmp_only_photo() {
    const QByteArray packet =
        R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
        R"(<rdf:Description xmlns:tiff="http://ns.adobe.com/tiff/1.0/" tiff:Software="10.0"/>)"
        R"(</rdf:RDF></x:xmpmeta>)";
    return bytes_of(exif_test::jpeg_with_frame(xmp_payload(packet), 64, 32));
}

// A small photo made larger by bytes after its end, so that a read of it takes a while.
QByteArray padded_photo() {
    QByteArray photo = read_file(exif_test::fixture("gps_ii.jpg"));
    for (int i = 0; i < 4096; ++i)
        photo += QByteArray::number(i).rightJustified(64, '.');
    return photo;
}

// On tmpfs where there is one: flushing to a disk would make each write-back take far longer.
QString memory_folder() {
    const QString shared_memory = QStringLiteral("/dev/shm");
    return (QFileInfo(shared_memory).isWritable() ? shared_memory : QDir::tempPath()) + "/vellmark-wb-XXXXXX";
}

QString write_bytes(const QString& folder, const QString& name, const QByteArray& bytes) {
    const QString path = folder + '/' + name;
    make_file(path, bytes);
    return path;
}

QByteArray base64_document(const char* member, qsizetype bytes) {
    return QByteArray(R"({"exif": {"Image": {"Artist": "A"}}, "_binary_fields": {")") + member +
           R"(": "base64:)" + QByteArray(bytes, 'x').toBase64() + "\"}}";
}

// A write-back's time, roughly: a gap of up to this between rewrites lets some write-backs fall in one.
#if defined(__SANITIZE_THREAD__)
constexpr unsigned WRITE_BACK_US = 200000;
#else
constexpr unsigned WRITE_BACK_US = 20000;
#endif

// Longer than a write-back waits for a photo changed just before it to hold still.
constexpr unsigned SETTLED_US = 250000;

// Another program rewriting the photo in place, over and over: truncated, then written again, its
// modification time put back or not. Paused on request, after a whole rewrite.
class Rewriter {
public:
    Rewriter(const QString& path, const QByteArray& content, bool keep_time)
        : _path(QFile::encodeName(path)), _content(content), _keep_time(keep_time) {
        struct stat st {};
        ::stat(_path.constData(), &st);
        _time = st.st_mtim;
        _thread = std::thread([this] { loop(); });
    }
    ~Rewriter() {
        _stop = true;
        _thread.join();
    }
    void run() { _paused = false; }
    // True once the rewriter has stopped between two rewrites; bounded wait.
    bool pause() {
        const int round = ++_round;
        _paused = true;
        for (int i = 0; i < 5000 && _idle_round.load() != round; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return _idle_round.load() == round;
    }

private:
    void loop() {
        while (!_stop) {
            if (_paused) {
                _idle_round = _round.load();
                std::this_thread::sleep_for(std::chrono::microseconds(100));
                continue;
            }
            const int fd = ::open(_path.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (fd < 0)
                continue;
            // Empty for a while, then whole again in one write: a reader that takes what it finds at
            // either moment gets a torn copy, one that checks its read never does.
            std::this_thread::sleep_for(std::chrono::microseconds(_random() % 300));
            if (::write(fd, _content.constData(), size_t(_content.size())) != _content.size())
                qWarning("rewriter: short write");
            if (_keep_time) {
                const timespec times[2] = {{0, UTIME_OMIT}, _time};
                ::futimens(fd, times);
            }
            ::close(fd);
            // A pause between rewrites of up to a few write-backs' time, so that some fall in one; now
            // and then a longer one, in which a write-back sees the photo hold still long enough.
            const unsigned pause = _random() % WRITE_BACK_US;
            _rest(std::chrono::microseconds(_random() % 4 == 0 ? pause + SETTLED_US : pause));
        }
    }

    // Sleeps, cut short by a pause request.
    void _rest(std::chrono::microseconds time) {
        const auto end = std::chrono::steady_clock::now() + time;
        while (!_paused && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::microseconds(500));
    }

    const QByteArray _path;
    const QByteArray _content;
    const bool _keep_time;
    timespec _time{};
    std::atomic<bool> _stop{false};
    std::atomic<bool> _paused{true};
    std::atomic<int> _round{0};
    std::atomic<int> _idle_round{0};
    std::minstd_rand _random{20261221};
    std::thread _thread;
};

} // namespace

class TestWritebackCommand : public QObject {
    Q_OBJECT
private slots:
    void concurrent_rewrite_never_reports_a_torn_photo_data();
    void concurrent_rewrite_never_reports_a_torn_photo();
    void link_at_backup_name_is_replaced_data();
    void link_at_backup_name_is_replaced();
    void refusal_leaves_every_file_data();
    void refusal_leaves_every_file();
    void long_names_and_paths_data();
    void long_names_and_paths();
    void image_data_is_streamed();
    void own_export_changes_nothing_data();
    void own_export_changes_nothing();
    void xmp_numbers_go_back_as_text();
};

void TestWritebackCommand::concurrent_rewrite_never_reports_a_torn_photo_data() {
    QTest::addColumn<bool>("keep_time");
    QTest::newRow("modification time moves") << false;
    QTest::newRow("modification time put back") << true;
}

// Whatever the timing, a write-back that reports success has written a whole photo and a whole backup,
// and one that fails has left the backup as it was.
void TestWritebackCommand::concurrent_rewrite_never_reports_a_torn_photo() {
    QFETCH(bool, keep_time);
    QTemporaryDir dir(memory_folder());
    const QByteArray original = padded_photo();
    const QString doc = write_bytes(dir.path(), "doc.json", R"({"exif": {"Image": {"Artist": "Race"}}})");
    const QString reference = write_bytes(dir.path(), "reference.jpg", original);
    QCOMPARE(run_meta({"writeback", reference, doc}).status, 0);
    const QByteArray written = read_file(reference);
    QVERIFY(written != original);
    const QList<QByteArray> whole = {original, written};

    const QString photo = write_bytes(dir.path(), "race.jpg", original);
    const QString backup = photo + ".bak";
    int succeeded = 0;
    int refused = 0;
    Rewriter rewriter(photo, original, keep_time);
    for (int i = 0; i < 150; ++i) {
        const QByteArray backup_before = content_of(backup);
        rewriter.run();
        const Run r = run_meta({"writeback", photo, doc});
        QVERIFY(rewriter.pause());
        const QByteArray photo_now = read_file(photo);
        QVERIFY2(whole.contains(photo_now),
                 qPrintable(QStringLiteral("run %1: photo of %2 bytes").arg(i).arg(photo_now.size())));
        if (r.status == 0) {
            ++succeeded;
            QVERIFY2(whole.contains(content_of(backup)),
                     qPrintable(
                         QStringLiteral("run %1: backup of %2 bytes").arg(i).arg(content_of(backup).size())));
        } else {
            ++refused;
            QCOMPARE(r.status, 1);
            QCOMPARE(content_of(backup), backup_before);
        }
    }
    QVERIFY(succeeded > 0);
    qInfo("%d written, %d refused", succeeded, refused);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Hidden | QDir::Files).filter(".vellmark-"), QStringList());
}

void TestWritebackCommand::link_at_backup_name_is_replaced_data() {
    QTest::addColumn<bool>("dangling");
    QTest::newRow("link to another file") << false;
    QTest::newRow("dangling link") << true;
}

void TestWritebackCommand::link_at_backup_name_is_replaced() {
    QFETCH(bool, dangling);
    QTemporaryDir dir;
    const QByteArray original = read_file(exif_test::fixture("gps_ii.jpg"));
    const QString photo = write_bytes(dir.path(), "p.jpg", original);
    const QString doc = write_bytes(dir.path(), "doc.json", R"({"exif": {"Image": {"Artist": "A"}}})");
    const QString victim = dir.filePath("victim.txt");
    if (!dangling)
        make_file(victim, "not yours");
    QCOMPARE(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(photo + ".bak").constData()),
             0);

    const Run r = run_meta({"writeback", photo, doc});
    QCOMPARE(r.status, 0);
    QVERIFY(!QFileInfo(photo + ".bak").isSymLink());
    QCOMPARE(read_file(photo + ".bak"), original);
    if (dangling)
        QVERIFY(!QFile::exists(victim));
    else
        QCOMPARE(read_file(victim), QByteArray("not yours"));
}

void TestWritebackCommand::refusal_leaves_every_file_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("message");
    const QString photo = "p.jpg";
    const auto image = [](const QByteArray& fields) { return R"({"exif": {"Image": {)" + fields + "}}}"; };
    QTest::newRow("SHORT out of range") << photo << image(R"("Orientation": 70000)") << "写入 JPEG 失败: ";
    QTest::newRow("negative for unsigned")
        << photo << QByteArray(R"({"exif": {"EXIF": {"ISOSpeedRatings": -1}}})") << "写入 JPEG 失败: ";
    QTest::newRow("NaN for SHORT") << photo << image(R"("Orientation": NaN)") << "写入 JPEG 失败: ";
    QTest::newRow("-1/0 for RATIONAL") << photo << image(R"("XResolution": [[-1, 0]])") << "写入 JPEG 失败: ";
    QTest::newRow("text for SHORT") << photo << image(R"("Orientation": "up")") << "写入 JPEG 失败: ";
    QTest::newRow("object for ASCII") << photo << image(R"("Make": {"a": 1})") << "写入 JPEG 失败: ";
    QTest::newRow("block over one APP1")
        << photo << image(R"("Make": ")" + QByteArray(70000, 'M') + "\"") << "写入 JPEG 失败: ";
    QTest::newRow("10 MB thumbnail") << photo << base64_document("ThumbnailImage", 10 << 20)
                                     << "写入 JPEG 失败: ";
    QTest::newRow("read-only photo") << "read-only.jpg" << image(R"("Artist": "A")") << "写入 JPEG 失败: ";
    QTest::newRow("backup's name past 255 bytes")
        << QString(248, 'n') + ".jpg" << image(R"("Artist": "A")") << "备份失败: ";
}

void TestWritebackCommand::refusal_leaves_every_file() {
    QFETCH(QString, name);
    QFETCH(QByteArray, document);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString photo = write_bytes(dir.path(), name, read_file(exif_test::fixture("gps_ii.jpg")));
    const QString doc = write_bytes(dir.path(), "doc.json", document);
    if (name.startsWith("read-only")) {
        QVERIFY(QFile::setPermissions(photo, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        make_file(photo + ".bak", "an older backup");
    } else if (name.size() < 200) {
        make_file(photo + ".bak", "an older backup");
    }
    const QMap<QString, QByteArray> before = folder_state(dir.path());

    const Run r = run_meta({"writeback", photo, doc});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.startsWith(message), qPrintable(r.err));
    QCOMPARE(folder_state(dir.path()), before);
}

void TestWritebackCommand::long_names_and_paths_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("245-byte name") << "name";
    QTest::newRow("relative path, absolute form past 4096 bytes") << "path";
}

void TestWritebackCommand::long_names_and_paths() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QByteArray original = read_file(exif_test::fixture("gps_ii.jpg"));
    const QString doc = write_bytes(dir.path(), "doc.json", R"({"exif": {"Image": {"Artist": "Long"}}})");
    QByteArray relative;
    if (kind == "name") {
        relative = QByteArray(241, 'n') + ".jpg";
        make_file(dir.filePath(QString::fromLatin1(relative)), original);
    } else {
        // Folders made one inside the other through their descriptors: no call ever sees the whole path.
        const QByteArray base = QFile::encodeName(dir.path());
        const qsizetype total = 4090; // the relative path with ".bak" still below PATH_MAX
        QVERIFY(base.size() + 1 + total > 4096);
        int folder = ::open(base.constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(folder >= 0);
        while (relative.size() + 200 + 1 + 10 < total) {
            const QByteArray step(200, 'd');
            QCOMPARE(::mkdirat(folder, step.constData(), 0700), 0);
            const int inner = ::openat(folder, step.constData(), O_RDONLY | O_DIRECTORY);
            ::close(folder);
            folder = inner;
            QVERIFY(folder >= 0);
            relative += step + '/';
        }
        const QByteArray name = QByteArray(total - relative.size() - 4 - 4, 'p') + ".jpg";
        relative += name;
        const int fd = ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, original.constData(), size_t(original.size())), ssize_t(original.size()));
        ::close(fd);
        ::close(folder);
        QCOMPARE(relative.size() + 4, total);
    }

    const Run r = run_meta({"writeback", QString::fromLatin1(relative), "doc.json"}, dir.path());
    QVERIFY2(r.status == 0, qPrintable(r.err));
    // Read back through the same relative names.
    QProcess cat;
    cat.setWorkingDirectory(dir.path());
    cat.start("cat", {QString::fromLatin1(relative + ".bak")});
    QVERIFY(cat.waitForFinished(10000));
    QCOMPARE(cat.readAllStandardOutput(), original);
    cat.start("cat", {QString::fromLatin1(relative)});
    QVERIFY(cat.waitForFinished(10000));
    const QByteArray rewritten = cat.readAllStandardOutput();
    QVERIFY(rewritten.contains("Long"));
    QVERIFY(rewritten.endsWith(original.right(original.size() - original.indexOf("\xFF\xDA"))));
    // rm walks the folders by descriptor; QTemporaryDir would stop at the first path it cannot name.
    if (kind == "path") {
        QProcess rm;
        rm.setWorkingDirectory(dir.path());
        rm.start("rm", {"-rf", QString::fromLatin1(relative.left(200))});
        QVERIFY(rm.waitForFinished(10000));
    }
}

// A photo of 1 GB, nearly all of it image data (a hole here), written back by a companion held to
// 300 MB of address space: only the segments before the image data are in memory.
void TestWritebackCommand::image_data_is_streamed() {
    QTemporaryDir dir(memory_folder());
    const QByteArray original = read_file(exif_test::fixture("gps_ii.jpg"));
    const QString photo = write_bytes(dir.path(), "big.jpg", original);
    constexpr qint64 SIZE = qint64(1) << 30;
    {
        QFile file(photo);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(SIZE - 2));
        QVERIFY(file.seek(SIZE - 2));
        QCOMPARE(file.write("\xFF\xD9", 2), qint64(2));
    }
    const QString doc = write_bytes(dir.path(), "doc.json", R"({"exif": {"Image": {"Artist": "Big"}}})");
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers reserve terabytes of address space: no limit there, the result is still checked.
    const QString limit = "true";
#else
    const QString limit = "ulimit -v 307200";
#endif
    const Run r = run_meta({"writeback", photo, doc}, QString(), limit);
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(QFileInfo(photo + ".bak").size(), SIZE);
    QFile rewritten(photo);
    QVERIFY(rewritten.open(QIODevice::ReadOnly));
    QVERIFY(rewritten.read(4096).contains("Big"));
    QVERIFY(qAbs(rewritten.size() - SIZE) < 4096);
    QVERIFY(rewritten.seek(rewritten.size() - 2));
    QCOMPARE(rewritten.read(2), QByteArray("\xFF\xD9"));
}

void TestWritebackCommand::own_export_changes_nothing_data() {
    QTest::addColumn<QByteArray>("photo");
    QTest::newRow("Make twice, six UserComment") << repeated_tags_photo();
    QTest::newRow("XMP only, Software 10.0") << xmp_only_photo();
    QTest::newRow("maker note and thumbnail") << read_file(exif_test::fixture("maker_note_thumb.jpg"));
}

// The export of a photo, written back into it, is taken and changes no byte of it.
void TestWritebackCommand::own_export_changes_nothing() {
    QFETCH(QByteArray, photo);
    QTemporaryDir dir;
    const QString path = write_bytes(dir.path(), "p.jpg", photo);
    const QString doc = dir.filePath("p.json");
    QCOMPARE(run_meta({"export", path, "-o", doc}).status, 0);
    const Run r = run_meta({"writeback", path, doc});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(read_file(path), photo);
    QCOMPARE(read_file(path + ".bak"), photo);
}

// Another photo takes the XMP-only photo's export: the number the export made of the text goes back as text.
void TestWritebackCommand::xmp_numbers_go_back_as_text() {
    QTemporaryDir dir;
    const QString source = write_bytes(dir.path(), "xmp.jpg", xmp_only_photo());
    const QString doc = dir.filePath("xmp.json");
    QCOMPARE(run_meta({"export", source, "-o", doc}).status, 0);
    QVERIFY(read_file(doc).contains(R"("Software": 10.0)"));
    const QString target =
        write_bytes(dir.path(), "target.jpg", read_file(exif_test::fixture("no_exif.jpg")));
    const Run r = run_meta({"writeback", target, doc});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    SKIP_WITHOUT_EXIFTOOL("the oracle of what changed");
    const QByteArray tags = exiftool({"-s3", "-IFD0:Software", target});
    QCOMPARE(tags.trimmed(), QByteArray("10.0"));
}

QTEST_GUILESS_MAIN(TestWritebackCommand)
#include "test_writeback_command_linux.moc"
