#include "support/test_files.h"

#include <QtTest>

namespace {

struct Run {
    int status = -1;
    QString out;
    QString err;
};

Run run_meta(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(VELLMARK_BUILD_DIR "/vellmark-meta"), args);
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

QString fixture(const char* name) {
    return QStringLiteral(VELLMARK_TEST_DATA "/") + QLatin1String(name);
}

} // namespace

class TestMetaCli : public QObject {
    Q_OBJECT
private slots:
    void escapes();
    void text_output();
    void folder_and_failure();
    void json_output();
    void usage_errors_data();
    void usage_errors();
};

void TestMetaCli::escapes() {
    QTemporaryDir dir;
    const QString photo = dir.filePath("esc.jpg");
    make_file(photo, read_file(fixture("no_exif.jpg")) +
                         "<x:xmpmeta><dji:Note>a\\b\tc\nd\re</dji:Note></x:xmpmeta>");
    const Run r = run_meta({"info", photo});
    QCOMPARE(r.status, 0);
    QVERIFY2(r.out.split('\n').contains("Other\tNote\tNote\ta\\\\b\\tc\\nd\\re"), qPrintable(r.out));
}

void TestMetaCli::text_output() {
    const Run r = run_meta({"info", fixture("drone_xmp_attr.jpg")});
    QCOMPARE(r.status, 0);
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.first(), "# " + fixture("drone_xmp_attr.jpg"));
    QCOMPARE(lines[1], QString::fromUtf8("Image\tFileName\t文件名称\tdrone_xmp_attr.jpg"));
    QVERIFY(lines.contains(QString::fromUtf8("GPS\tGPSLatitude\t纬度\t22°32'10.50\"N (22.53625000°)")));
    QVERIFY(lines.contains(QString::fromUtf8("XMP\tGimbalPitchDegree\t云台俯仰角\t-90.0°")));
    QCOMPARE(lines[lines.size() - 2], QString::fromUtf8("gps\t22.536250°N, 113.935347°E"));
    QCOMPARE(lines.last(), QString::fromUtf8("panorama\ttrue\tEXIF 标记: equirectangular"));
    for (const QString& line : lines) {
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
        QFile bad(dir.filePath("sub/c.jpg"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not a picture");
    }
    const Run r = run_meta({"info", dir.path()});
    QCOMPARE(r.status, 1);
    QStringList headers;
    for (const QString& line : r.out.split('\n')) {
        if (line.startsWith("# "))
            headers.append(line.mid(2));
    }
    QCOMPARE(headers,
             (QStringList{dir.filePath("sub/A.jpg"), dir.filePath("b.jpg"), dir.filePath("sub/c.jpg")}));
    QVERIFY(r.err.contains(dir.filePath("sub/c.jpg")));
    QCOMPARE(r.err.count('\n'), 1);
}

void TestMetaCli::json_output() {
    const Run r = run_meta({"info", "--json", fixture("gps_mm.jpg"), fixture("README.md")});
    QCOMPARE(r.status, 1);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonArray photos = doc.array();
    QCOMPARE(photos.size(), 2);
    const QJsonObject good = photos[0].toObject();
    QCOMPARE(good["path"].toString(), fixture("gps_mm.jpg"));
    QCOMPARE(good["gps"].toString(), QString::fromUtf8("22.536250°N, 113.935347°E"));
    QCOMPARE(good["panorama"].toBool(), true);
    QVERIFY(!good.contains("error"));
    const QJsonArray first_row = good["groups"].toObject()["Image"].toArray()[0].toArray();
    QCOMPARE(first_row, (QJsonArray{"FileName", QString::fromUtf8("文件名称"), "gps_mm.jpg"}));
    // Groups keep their order in the text, which a parsed object does not show.
    QVERIFY(r.out.indexOf("\"Image\"") < r.out.indexOf("\"Exif\""));
    QVERIFY(r.out.indexOf("\"Exif\"") < r.out.indexOf("\"GPS\""));
    const QJsonObject bad = photos[1].toObject();
    QVERIFY(!bad["error"].toString().isEmpty());
    QCOMPARE(bad["groups"].toObject().size(), 0);
    QCOMPARE(bad["reason"].toString(), QString::fromUtf8("无法获取图片尺寸"));
}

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
    if (status == 0)
        QVERIFY(r.out.contains("usage: vellmark-meta info"));
    else
        QVERIFY(r.err.contains("usage:"));
}

QTEST_GUILESS_MAIN(TestMetaCli)
#include "test_meta_cli.moc"
