// The view drawn on the CPU against the GL view: each scene is shown by two processes of view_frame, one
// with OpenGL 3.3 and one with Mesa held to OpenGL 2.1, and their frames (overlays included) must agree
// within two levels per channel. The photos are smooth and fade to the clear colour at a crop's edges, so
// that both renderers' sub-texel differences stay below a level.
#include "geometry/angles.h"
#include "support/geo_photos.h"
#include "support/pano_xmp.h"

#include <QtTest>

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace {

constexpr int CLEAR = 13; // the view's clear grey
constexpr int FADE = 160; // texels over which a crop's edge fades to it
const QString VIEW_FRAME = QStringLiteral(VELLMARK_BUILD_DIR "/view_frame");

struct Photo {
    int full_width = 1440;
    int full_height = 720;
    int width = 1440;
    int height = 720;
    int left = 0;
    int top = 0;
    double pitch = 0.0;
    double roll = 0.0;

    bool cropped() const { return width != full_width || height != full_height; }
};

} // namespace

Q_DECLARE_METATYPE(Photo)

namespace {

// Colours that change slowly everywhere, wrap smoothly around the sphere and are the same along the
// rows at the poles; a crop fades to the clear colour towards its edges.
QByteArray smooth_jpeg(const Photo& p) {
    QImage image(p.width, p.height, QImage::Format_RGB888);
    for (int y = 0; y < p.height; ++y) {
        const double polar = std::sin(PI * (p.top + y + 0.5) / p.full_height);
        for (int x = 0; x < p.width; ++x) {
            const double turn = 2.0 * PI * (p.left + x + 0.5) / p.full_width;
            double rgb[3] = {128 + 90 * std::sin(turn) * polar, 128 + 90 * std::cos(2 * turn) * polar,
                             128 + 90 * std::cos(PI * (p.top + y + 0.5) / p.full_height)};
            if (p.cropped()) {
                const int edge = std::min({x, p.width - 1 - x, y, p.height - 1 - y});
                const double t = std::clamp(edge / double(FADE), 0.0, 1.0);
                const double keep = t * t * (3 - 2 * t);
                for (double& c : rgb)
                    c = CLEAR + (c - CLEAR) * keep;
            }
            image.setPixelColor(
                x, y, QColor(int(std::lround(rgb[0])), int(std::lround(rgb[1])), int(std::lround(rgb[2]))));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 95);
    return bytes;
}

QString xmp_of(const Photo& p) {
    const PanoPlacement placement{p.full_width, p.full_height, p.width, p.height, p.left, p.top};
    return gpano_attributes(p.pitch, p.roll, p.cropped() ? &placement : nullptr);
}

struct Shown {
    bool ok = false;
    QImage frame;
    bool software = false;
    int notices = -1;
    QString output;
};

// One view_frame process; `denied` holds Mesa to OpenGL 2.1.
Shown show(const QString& out, const QStringList& camera, const QStringList& photos, bool denied) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("MESA_GL_VERSION_OVERRIDE"));
    if (denied)
        env.insert(QStringLiteral("MESA_GL_VERSION_OVERRIDE"), QStringLiteral("2.1"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(VIEW_FRAME, QStringList{out} + camera + photos);
    Shown shown;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished(5000);
        shown.output = QStringLiteral("view_frame did not end");
        return shown;
    }
    shown.output = QString::fromLocal8Bit(process.readAll());
    const QRegularExpressionMatch software =
        QRegularExpression(QStringLiteral("^software (\\d)$"), QRegularExpression::MultilineOption)
            .match(shown.output);
    const QRegularExpressionMatch notices =
        QRegularExpression(QStringLiteral("^notices (\\d+)$"), QRegularExpression::MultilineOption)
            .match(shown.output);
    shown.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
               software.hasMatch() && notices.hasMatch();
    if (!shown.ok)
        return shown;
    shown.software = software.captured(1) == QLatin1String("1");
    shown.notices = notices.captured(1).toInt();
    shown.frame = QImage(out).convertToFormat(QImage::Format_RGB32);
    shown.ok = !shown.frame.isNull();
    return shown;
}

struct Difference {
    int largest = 0;
    QPoint where;
    int over = 0; // pixels beyond the tolerance
};

Difference compare(const QImage& a, const QImage& b, int tolerance) {
    Difference d;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int diff =
                std::max({std::abs(qRed(pa[x]) - qRed(pb[x])), std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                          std::abs(qBlue(pa[x]) - qBlue(pb[x]))});
            d.over += diff > tolerance;
            if (diff > d.largest) {
                d.largest = diff;
                d.where = QPoint(x, y);
            }
        }
    }
    return d;
}

// Pixels of the clear colour: a scene meant to show a crop's edge shows some.
int clear_pixels(const QImage& frame) {
    int count = 0;
    for (int y = 0; y < frame.height(); ++y) {
        const QRgb* p = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        for (int x = 0; x < frame.width(); ++x)
            count += std::abs(qRed(p[x]) - CLEAR) <= 1 && std::abs(qGreen(p[x]) - CLEAR) <= 1 &&
                     std::abs(qBlue(p[x]) - CLEAR) <= 1;
    }
    return count;
}

} // namespace

class TestSoftwareView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void frames_match_the_gl_view_data();
    void frames_match_the_gl_view();
    void notice_shown_once();

private:
    QString write_photo(const QString& name, const Photo& photo);

    QTemporaryDir _dir;
};

void TestSoftwareView::initTestCase() {
    QVERIFY(_dir.isValid());
    QVERIFY2(QFileInfo(VIEW_FRAME).isExecutable(), qPrintable(VIEW_FRAME));
}

QString TestSoftwareView::write_photo(const QString& name, const Photo& photo) {
    GeoPhotoFields fields;
    // A heading, so that the compass is drawn over both frames.
    fields.pose_heading = 30.0;
    fields.xmp_attributes = xmp_of(photo);
    const QString path = _dir.filePath(name);
    return write_geo_photo(path, fields, smooth_jpeg(photo)) ? path : QString();
}

void TestSoftwareView::frames_match_the_gl_view_data() {
    QTest::addColumn<Photo>("photo");
    QTest::addColumn<QStringList>("camera"); // lon, lat, fov, planet
    QTest::addColumn<bool>("shows_clear");
    Photo level;
    Photo tilted;
    tilted.pitch = 14.0;
    tilted.roll = -9.0;
    Photo band;
    band.full_width = 2880;
    band.full_height = 1440;
    band.width = 1600;
    band.height = 700;
    band.left = 400;
    band.top = 300;
    Photo tilted_band = band;
    tilted_band.pitch = -11.0;
    tilted_band.roll = 16.0;
    QTest::newRow("level") << level << QStringList{"40", "15", "75", "0"} << false;
    QTest::newRow("across the wrap") << level << QStringList{"178", "-20", "90", "0"} << false;
    QTest::newRow("tilted") << tilted << QStringList{"200", "-10", "60", "0"} << false;
    QTest::newRow("band") << band << QStringList{"60", "25", "110", "0"} << true;
    QTest::newRow("tilted band") << tilted_band << QStringList{"-50", "-20", "100", "0"} << true;
    QTest::newRow("little planet") << level << QStringList{"70", "0", "200", "1"} << false;
    QTest::newRow("tilted little planet") << tilted << QStringList{"10", "0", "250", "1"} << false;
    QTest::newRow("little planet of a band") << tilted_band << QStringList{"120", "0", "280", "1"} << true;
}

void TestSoftwareView::frames_match_the_gl_view() {
    QFETCH(Photo, photo);
    QFETCH(QStringList, camera);
    QFETCH(bool, shows_clear);
    const QString path = write_photo(QStringLiteral("scene.jpg"), photo);
    QVERIFY(!path.isEmpty());

    const Shown gl = show(_dir.filePath(QStringLiteral("gl.png")), camera, {path}, false);
    QVERIFY2(gl.ok, qPrintable(gl.output));
    QVERIFY2(!gl.software, "the GL view is the default");
    const Shown cpu = show(_dir.filePath(QStringLiteral("cpu.png")), camera, {path}, true);
    QVERIFY2(cpu.ok, qPrintable(cpu.output));
    QVERIFY2(cpu.software, qPrintable(cpu.output));

    QCOMPARE(cpu.frame.size(), gl.frame.size());
    const int whole = gl.frame.width() * gl.frame.height();
    // The scene shows what it is meant to: a crop's edge, or the photo everywhere.
    const int clear = clear_pixels(gl.frame);
    QVERIFY2(shows_clear ? clear > whole / 50 && clear < whole * 9 / 10 : clear < whole / 1000,
             qPrintable(QString::number(clear)));
    const Difference d = compare(cpu.frame, gl.frame, 2);
    QVERIFY2(d.over == 0,
             qPrintable(QStringLiteral("%1 pixels differ by more than 2 levels, at most %2 at (%3, %4)")
                            .arg(d.over)
                            .arg(d.largest)
                            .arg(d.where.x())
                            .arg(d.where.y())));
}

// The window says once that it draws on the CPU, however many photos follow.
void TestSoftwareView::notice_shown_once() {
    Photo level;
    const QString first = write_photo(QStringLiteral("first.jpg"), level);
    const QString second = write_photo(QStringLiteral("second.jpg"), level);
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    const QStringList camera{"0", "0", "75", "0"};
    const Shown gl = show(_dir.filePath(QStringLiteral("gl.png")), camera, {first, second}, false);
    QVERIFY2(gl.ok, qPrintable(gl.output));
    QCOMPARE(gl.notices, 0);
    const Shown cpu = show(_dir.filePath(QStringLiteral("cpu.png")), camera, {first, second, first}, true);
    QVERIFY2(cpu.ok, qPrintable(cpu.output));
    QVERIFY(cpu.software);
    QCOMPARE(cpu.notices, 1);
}

QTEST_MAIN(TestSoftwareView)
#include "test_software_view.moc"
