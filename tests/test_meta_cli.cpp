/*
 * Starts the built vellmark-meta program as a child process and checks what it gives back: exit
 * status, standard output and standard error. A test prepares photos in a temporary folder or
 * takes them from the test data folder, passes their paths through run_meta, and compares the Run
 * that comes back. Slots ending in _data fill the rows that QFETCH reads in the slot of the same
 * name, so column names and types must agree in both. The tests share no fields, and those that
 * write files do so in a QTemporaryDir of their own.
 */
#include "exif_test_support.h"
#include "support/test_files.h"

#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The status starts at -1, so a Run that was never filled in cannot pass for success.
struct Run {
    int status = -1;
    QString out;
    QString err;
};

// A command that did not start, crashed or hung has no exit status: -1, and the reason in place of its
// standard error (QProcess would say 0).
Run finished_run(QProcess& p) {
    // Both conditions are needed: waitForFinished is false when the start failed or the minute ran
    // out, but true after a crash, which only exitStatus reveals. A child still running is killed
    // when the caller's QProcess goes out of scope.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return {-1, QString(), QStringLiteral("the command did not end normally: %1").arg(p.errorString())};
    // QProcess collects both streams while it waits, so a long report cannot fill a pipe and stall
    // the child.
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

Run run_meta(const QStringList& args) {
    QProcess p;
    // The arguments go to the program as a list, with no shell between: spaces need no quoting,
    // and a pattern such as *.jpg arrives unexpanded.
    p.start(QStringLiteral(VELLMARK_BUILD_DIR "/vellmark-meta"), args);
    return finished_run(p);
}

QString fixture(const char* name) {
    return QStringLiteral(VELLMARK_TEST_DATA "/") + QLatin1String(name);
}

QString write_bytes(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    make_file(path, bytes);
    return path;
}

QByteArray bytes_of(const std::vector<uint8_t>& v) {
    // The length is passed explicitly, so zero bytes inside the EXIF data do not end the copy. The
    // result owns its bytes and may outlive v.
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

// The command with its address space held to `megabytes`, where the sanitizers leave room for that.
Run run_meta_within(int megabytes, const QStringList& args) {
#if defined(__SANITIZE_ADDRESS__) || defined(Q_OS_WIN)
    // No address-space limit under the sanitizer, which reserves terabytes, nor on Windows (no ulimit).
    Q_UNUSED(megabytes);
    return run_meta(args);
#else
    QProcess p;
    // After -c and the script, sh takes the next argument as $0 and the rest as "$@", so the
    // program path must come first. ulimit -v counts in KiB: 1024 megabytes become 1048576. exec
    // puts the program in the shell's place, so the status and output are its own.
    p.start(QStringLiteral("/bin/sh"),
            QStringList{"-c", QStringLiteral("ulimit -v %1; exec \"$0\" \"$@\"").arg(megabytes * 1024),
                        QStringLiteral(VELLMARK_BUILD_DIR "/vellmark-meta")} +
                args);
    return finished_run(p);
#endif
}

} // namespace

// Qt Test runs the private slots in the order declared. The platform guards here pair with those
// round the definitions below; changing one alone leaves a slot without a body or a body without a
// declaration.
class TestMetaCli : public QObject {
    Q_OBJECT
private slots:
    void escapes();
    void text_output();
    void folder_and_failure();
    void json_output();
    void usage_errors_data();
    void usage_errors();
    void control_bytes_are_escaped();
    void shared_values_are_bounded();
    void refused_write_back_makes_no_backup_data();
    void refused_write_back_makes_no_backup();
#ifdef Q_OS_WIN
    // Windows shells pass patterns through; the companion expands them itself.
    void wildcards_are_expanded();
#endif
#ifdef Q_OS_UNIX
    // FIFOs and links to devices are POSIX things.
    void special_files_are_refused_data();
    void special_files_are_refused();
#endif
};

void TestMetaCli::escapes() {
    QTemporaryDir dir;
    const QString photo = dir.filePath("esc.jpg");
    // The XMP text is simply appended after the JPEG's own bytes. Its value holds a real
    // backslash, tab, line feed and carriage return, the characters that would break a format of
    // tabs and lines.
    make_file(photo, read_file(fixture("no_exif.jpg")) +
                         "<x:xmpmeta><dji:Note>a\\b\tc\nd\re</dji:Note></x:xmpmeta>");
    const Run r = run_meta({"info", photo});
    QCOMPARE(r.status, 0);
    // In the output each of them is two visible characters: the tab after b becomes a backslash
    // and a t. Finding the whole row as one element of the split shows that no raw line feed cut
    // it.
    QVERIFY2(r.out.split('\n').contains("Other\tNote\tNote\ta\\\\b\\tc\\nd\\re"), qPrintable(r.out));
}

void TestMetaCli::text_output() {
    const Run r = run_meta({"info", fixture("drone_xmp_attr.jpg")});
    QCOMPARE(r.status, 0);
    // The text ends in a newline; without SkipEmptyParts the last element would be empty and the
    // checks counted from the end would miss.
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.first(),
             "# " + QDir::toNativeSeparators(QFileInfo(fixture("drone_xmp_attr.jpg")).absoluteFilePath()));
    QCOMPARE(lines[1], QString::fromUtf8("Image\tFileName\t文件名称\tdrone_xmp_attr.jpg"));
    // The two notations must agree: 22 + 32/60 + 10.5/3600 = 22.53625.
    QVERIFY(lines.contains(QString::fromUtf8("GPS\tGPSLatitude\t纬度\t22°32'10.50\"N (22.53625000°)")));
    QVERIFY(lines.contains(QString::fromUtf8("XMP\tGimbalPitchDegree\t云台俯仰角\t-90.0°")));
    QCOMPARE(lines[lines.size() - 2], QString::fromUtf8("gps\t22.536250°N, 113.935347°E"));
    QCOMPARE(lines.last(), QString::fromUtf8("panorama\ttrue\tEXIF 标记: equirectangular"));
    for (const QString& line : lines) {
        // A gps line has one tab, a panorama line two and a metadata row three. A raw tab in a
        // row's value would make four and fail here.
        if (!line.startsWith('#'))
            QVERIFY2(line.count('\t') >= 1 && line.count('\t') <= 3, qPrintable(line));
    }
}

void TestMetaCli::folder_and_failure() {
    QTemporaryDir dir;
    QVERIFY(QFile::copy(fixture("no_exif.jpg"), dir.filePath("b.jpg")));
    QDir().mkpath(dir.filePath("sub"));
    QVERIFY(QFile::copy(fixture("photo_3x2.jpg"), dir.filePath("sub/A.jpg")));
    {
        // The inner block closes the file, so its bytes are on disk before the command reads it.
        QFile bad(dir.filePath("sub/c.jpg"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not a picture");
    }
    const Run r = run_meta({"info", dir.path()});
    // One unreadable photo makes the status 1, yet the other two are still reported, and the bad
    // one gets a header too.
    QVERIFY2(r.status == 1,
             qPrintable(QStringLiteral("status %1, out:\n%2\nerr:\n%3").arg(r.status).arg(r.out, r.err)));
    QStringList headers;
    for (const QString& line : r.out.split('\n')) {
        if (line.startsWith("# "))
            headers.append(line.mid(2));
    }
    // The folder search gives native paths, and a header shows them as they are: the backslash that
    // separates Windows folders is no character of a name, so it needs no escape.
    const auto found = [&dir](const char* name) { return QDir::toNativeSeparators(dir.filePath(name)); };
    // The order is by file name across folders: A, b, c. Sorting by whole path would put b.jpg
    // ahead of everything in sub.
    QCOMPARE(headers, (QStringList{found("sub/A.jpg"), found("b.jpg"), found("sub/c.jpg")}));
    QVERIFY(r.err.contains(found("sub/c.jpg")));
    // One newline means one message: the good photos add nothing to standard error.
    QCOMPARE(r.err.count('\n'), 1);
}

#ifdef Q_OS_WIN
void TestMetaCli::wildcards_are_expanded() {
    QTemporaryDir dir;
    for (const char* name : {"航拍 全景.jpg", "DJI_0001.JPG", "b.jpeg"})
        QVERIFY(QFile::copy(fixture("drone_xmp_attr.jpg"), dir.filePath(QString::fromUtf8(name))));
    // The first pattern matches .JPG as well as .jpg, but not .jpeg. The second matches nothing,
    // which costs one message and status 1 without holding back the photos found by the first.
    const Run r = run_meta({"info", dir.filePath("*.jpg"), dir.filePath("航拍*.png")});
    QCOMPARE(r.status, 1);
    QStringList headers;
    for (const QString& line : r.out.split('\n')) {
        if (line.startsWith("# "))
            headers.append(line.mid(2));
    }
    const auto native = [&dir](const char* name) {
        return QDir::toNativeSeparators(dir.filePath(QString::fromUtf8(name)));
    };
    QCOMPARE(headers, (QStringList{native("DJI_0001.JPG"), native("航拍 全景.jpg")}));
    QCOMPARE(r.err, "vellmark-meta: " + native("航拍*.png") + ": no file matches\n");
}
#endif

void TestMetaCli::json_output() {
    // The second path is no picture. It must still yield an element of the array, so that a
    // failure leaves the JSON complete and parseable.
    const Run r = run_meta({"info", "--json", fixture("gps_mm.jpg"), fixture("README.md")});
    QCOMPARE(r.status, 1);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonArray photos = doc.array();
    QCOMPARE(photos.size(), 2);
    const QJsonObject good = photos[0].toObject();
    QCOMPARE(good["path"].toString(),
             QDir::toNativeSeparators(QFileInfo(fixture("gps_mm.jpg")).absoluteFilePath()));
    QCOMPARE(good["gps"].toString(), QString::fromUtf8("22.536250°N, 113.935347°E"));
    QCOMPARE(good["panorama"].toBool(), true);
    QVERIFY(!good.contains("error"));
    // A row is an array of tag, label and value, the same three that follow the group in the text
    // output.
    const QJsonArray first_row = good["groups"].toObject()["Image"].toArray()[0].toArray();
    QCOMPARE(first_row, (QJsonArray{"FileName", QString::fromUtf8("文件名称"), "gps_mm.jpg"}));
    // Groups keep their order in the text, which a parsed object does not show.
    QVERIFY(r.out.indexOf("\"Image\"") < r.out.indexOf("\"Exif\""));
    QVERIFY(r.out.indexOf("\"Exif\"") < r.out.indexOf("\"GPS\""));
    const QJsonObject bad = photos[1].toObject();
    QVERIFY(!bad["error"].toString().isEmpty());
    // toObject gives an empty object for an absent key too, so this holds whether groups is empty
    // or left out.
    QCOMPARE(bad["groups"].toObject().size(), 0);
    QCOMPARE(bad["reason"].toString(), QString::fromUtf8("无法获取图片尺寸"));
}

// Status 2 is for a command line that cannot be understood, as against 1 for a file that failed;
// asking for help is a success.
void TestMetaCli::usage_errors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::newRow("nothing") << QStringList() << 2;
    QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2;
    QTest::newRow("info without paths") << QStringList{"info"} << 2;
    QTest::newRow("unknown option") << QStringList{"info", "--colour", fixture("no_exif.jpg")} << 2;
    QTest::newRow("help") << QStringList{"--help"} << 0;
    QTest::newRow("info help") << QStringList{"info", "--help"} << 0;
}

void TestMetaCli::usage_errors() {
    QFETCH(QStringList, args);
    QFETCH(int, status);
    const Run r = run_meta(args);
    QCOMPARE(r.status, status);
    // Help that was asked for goes to standard output, while the usage shown after a mistake goes
    // to standard error.
    if (status == 0)
        QVERIFY(r.out.contains("usage: vellmark-meta info"));
    else
        QVERIFY(r.err.contains("usage:"));
}

void TestMetaCli::control_bytes_are_escaped() {
    QTemporaryDir dir;
    // The offsets are worked out by hand. A directory takes 2 + 12 per entry + 4 bytes: the first,
    // at 8 with one entry, ends at 26, where the Exif directory starts; that one has two entries
    // and ends at 56, where the comment's 16 bytes go. They end at 72, within the 80. Adding an
    // entry moves everything after it.
    std::vector<uint8_t> t = exif_test::mm_block(80);
    exif_test::put_ifd(t, 8, {{34665, 4, 1, 26}});
    // Four bytes fit in the entry itself, so the first value is stored in place as 01 02 03 00;
    // the second entry holds the offset 56 instead. The expected row below shows no escape for the
    // final zero.
    exif_test::put_ifd(t, 26, {{37121, 7, 4, 0x01020300}, {37510, 7, 16, 56}});
    // The count is given because the text contains zeros: 8 bytes of character code, then hi, the
    // escape byte, [31m and 7F make 16.
    std::copy_n("ASCII\0\0\0hi\x1b[31m\x7f", 16, t.begin() + 56);
    const QString photo =
        write_bytes(dir, "ctrl.jpg", bytes_of(exif_test::jpeg_with_frame(exif_test::exif_payload(t), 8, 8)));
    const Run r = run_meta({"info", photo});
    QCOMPARE(r.status, 0);
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    QVERIFY2(lines.contains("Other\tComponentsConfiguration\tComponentsConfiguration\t\\x01\\x02\\x03"),
             qPrintable(r.out));
    QVERIFY2(lines.contains("Other\tUserComment\tUserComment\tASCII\\x00\\x00\\x00hi\\x1b[31m\\x7f"),
             qPrintable(r.out));
    for (const QString& line : lines) {
        for (const QString& field : line.split('\t')) {
            for (const QChar c : field)
                QVERIFY2(c.unicode() >= 0x20 && c.unicode() != 0x7F, qPrintable(line));
        }
    }
}

// 120 entries on one 60000-byte value: a warning and bounded work, no abort, within 1 GB.
void TestMetaCli::shared_values_are_bounded() {
    QTemporaryDir dir;
    const QString photo = write_bytes(dir, "shared.jpg", bytes_of(exif_test::shared_value_photo()));
    const Run info = run_meta_within(1024, {"info", photo});
    QCOMPARE(info.status, 0);
    QVERIFY2(info.err.contains("warning") && info.err.contains("exceed"), qPrintable(info.err));
    // The dimensions still decide the panorama result, although the metadata set off a warning.
    QVERIFY(info.out.contains(QString::fromUtf8("panorama\ttrue\t宽高比 2.0:1 (≥ 1.8:1)")));
    const Run exported = run_meta_within(1024, {"export", photo, "-o", dir.filePath("shared.json")});
    QCOMPARE(exported.status, 0);
    // Writing the value out for every entry would take at least 120 × 60000 = 7200000 bytes, well
    // over this limit of 4194304.
    QVERIFY(QFileInfo(dir.filePath("shared.json")).size() < 4 * 1024 * 1024);
}

void TestMetaCli::refused_write_back_makes_no_backup_data() {
    QTest::addColumn<QByteArray>("photo");
    QTest::addColumn<QByteArray>("document"); // empty: no document file at all
    QTest::addColumn<QString>("message");
    const QByteArray jpeg = read_file(fixture("gps_ii.jpg"));
    // The documents are wrapped in QByteArray because a bare literal would be stored as a QString,
    // which does not match the column's type. The message is only a fragment to look for in
    // standard error.
    QTest::newRow("exif is a number") << jpeg << QByteArray(R"({"exif": 5})") << "'exif' 字段不是对象";
    QTest::newRow("group is a list") << jpeg << QByteArray(R"({"exif": {"Image": []}})")
                                     << "分组 'Image' 不是对象";
    QTest::newRow("photo is no JPEG")
        << QByteArray("just text") << QByteArray(R"({"exif": {}})") << "photo.jpg";
    QTest::newRow("damaged EXIF") << bytes_of(exif_test::damaged_photo()) << QByteArray(R"({"exif": {}})")
                                  << "已损坏";
    QTest::newRow("no document") << jpeg << QByteArray() << "doc.json";
}

void TestMetaCli::refused_write_back_makes_no_backup() {
    QFETCH(QByteArray, photo);
    QFETCH(QByteArray, document);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString photo_path = write_bytes(dir, "photo.jpg", photo);
    const QString doc_path = dir.filePath("doc.json");
    if (!document.isEmpty())
        make_file(doc_path, document);
    const Run r = run_meta({"writeback", photo_path, doc_path});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // The refusal has to come before the backup step, and the photo must keep its bytes exactly.
    QVERIFY(!QFile::exists(photo_path + ".bak"));
    QCOMPARE(read_file(photo_path), photo);
}

#ifdef Q_OS_UNIX
void TestMetaCli::special_files_are_refused_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to /dev/zero") << "zero";
}

// Each command answers at once; one that waited for a writer or read without end would time out here.
void TestMetaCli::special_files_are_refused() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString photo = dir.filePath("x.jpg");
    const QString doc = dir.filePath("x.json");
    for (const QString& path : {photo, doc}) {
        const QByteArray name = QFile::encodeName(path);
        // The system calls take the name as bytes, hence encodeName. The photo and the document
        // are both made special, and the commands below use them in turn.
        QCOMPARE(kind == "fifo" ? ::mkfifo(name.constData(), 0600) : ::symlink("/dev/zero", name.constData()),
                 0);
    }
    // A valid document, so that the last write-back can be refused only on account of the photo.
    const QString good = write_bytes(dir, "good.json", R"({"exif": {}})");
    const Run info = run_meta({"info", photo});
    // A command that hung would come back from finished_run as -1, so asking for exactly 1 tells a
    // refusal from a timeout.
    QCOMPARE(info.status, 1);
    QVERIFY2(info.err.contains("不是普通文件"), qPrintable(info.err));
    QCOMPARE(run_meta({"export", photo, "-o", dir.filePath("out.json")}).status, 1);
    QVERIFY(!QFile::exists(dir.filePath("out.json")));
    // Here the photo is an ordinary one and only the document is special; the message has to name
    // the document.
    const Run bad_doc = run_meta({"writeback", fixture("gps_ii.jpg"), doc});
    QCOMPARE(bad_doc.status, 1);
    QVERIFY2(bad_doc.err.contains(doc), qPrintable(bad_doc.err));
    QCOMPARE(run_meta({"writeback", photo, good}).status, 1);
    QVERIFY(!QFile::exists(photo + ".bak"));
}
#endif

// Guiless gives a QCoreApplication, so no display is needed. The moc file is included because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestMetaCli)
#include "test_meta_cli.moc"
