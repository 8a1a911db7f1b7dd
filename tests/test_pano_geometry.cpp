// The photo-sphere crop and pose fields: which values count, and how a tilt turns directions.
#include "core/exif_manager.h"
#include "geometry/pano_geometry.h"
#include "metadata/photo_pano.h"
#include "support/geo_photos.h"
#include "support/meta_text.h"

#include <QtTest>

#include <QTemporaryDir>

#include <cmath>
#include <limits>

// Lets QtTest store these structs in table columns and fetch them back. The macro has to stand at
// global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(GPanoFields)
Q_DECLARE_METATYPE(PanoCrop)

namespace {

// Sets all six crop fields, in the order full size, cropped size, offset; pitch and roll are left
// as they are by default.
GPanoFields crop_fields(double full_w, double full_h, double w, double h, double left, double top) {
    GPanoFields f;
    f.full_width = full_w;
    f.full_height = full_h;
    f.cropped_width = w;
    f.cropped_height = h;
    f.cropped_left = left;
    f.cropped_top = top;
    return f;
}

// Multiplies a matrix stored column by column with a vector: row r uses elements r, r + 3 and r +
// 6, so the second row is made of elements 1, 4 and 7.
std::array<double, 3> apply(const Mat3& m, const std::array<double, 3>& v) {
    std::array<double, 3> out{};
    for (int r = 0; r < 3; ++r)
        out[r] = m[r] * v[0] + m[r + 3] * v[1] + m[r + 6] * v[2];
    return out;
}

} // namespace

class TestPanoGeometry : public QObject {
    Q_OBJECT
private slots:
    void crop_data();
    void crop();
    void pose_limits();
    void tilt_turns_directions_data();
    void tilt_turns_directions();
    void fields_from_a_photo();
};

// The expected crop is left, top, width and height as fractions of the full panorama. Unusable
// fields must give the default PanoCrop: a single bad or missing value discards the whole crop
// rather than part of it.
void TestPanoGeometry::crop_data() {
    QTest::addColumn<GPanoFields>("fields");
    QTest::addColumn<PanoCrop>("expected");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("absent") << GPanoFields{} << PanoCrop{};
    // Top is 60 / 360 = 1/6 and height 240 / 360 = 2/3, while the width is complete.
    QTest::newRow("band 120 degrees")
        << crop_fields(720, 360, 720, 240, 0, 60) << PanoCrop{0, 1.0 / 6, 1, 2.0 / 3};
    QTest::newRow("half, left offset")
        << crop_fields(2048, 1024, 1024, 1024, 256, 0) << PanoCrop{0.125, 0, 0.5, 1};
    // 1024 + 1024 equals the full 2048 and 512 + 512 the full 1024, so ending exactly on an edge
    // still counts as inside.
    QTest::newRow("touching the right edge")
        << crop_fields(2048, 1024, 1024, 512, 1024, 512) << PanoCrop{0.5, 0.5, 0.5, 0.5};
    GPanoFields partial = crop_fields(2048, 1024, 1024, 1024, 256, 0);
    partial.cropped_top.reset();
    QTest::newRow("one field missing") << partial << PanoCrop{};
    QTest::newRow("zero width") << crop_fields(2048, 1024, 0, 1024, 0, 0) << PanoCrop{};
    QTest::newRow("negative full height") << crop_fields(2048, -1024, 1024, 512, 0, 0) << PanoCrop{};
    QTest::newRow("negative left") << crop_fields(2048, 1024, 1024, 1024, -1, 0) << PanoCrop{};
    // One pixel too far: 1025 + 1024 = 2049 against a full width of 2048. The next row ends at 500
    // + 600 = 1100 of 1024.
    QTest::newRow("past the right edge") << crop_fields(2048, 1024, 1024, 1024, 1025, 0) << PanoCrop{};
    QTest::newRow("past the bottom") << crop_fields(2048, 1024, 2048, 600, 0, 500) << PanoCrop{};
    // Every ordered comparison with NaN is false, so a check that only rejects widths of zero or
    // less would let it through.
    QTest::newRow("not a number") << crop_fields(2048, 1024, nan, 1024, 0, 0) << PanoCrop{};
}

void TestPanoGeometry::crop() {
    QFETCH(GPanoFields, fields);
    QFETCH(PanoCrop, expected);
    const PanoCrop got = pano_geometry(fields).crop;
    QCOMPARE(got.left, expected.left);
    QCOMPARE(got.top, expected.top);
    QCOMPARE(got.width, expected.width);
    QCOMPARE(got.height, expected.height);
}

// The limits themselves are accepted. A pose beyond them, or an infinite one, becomes 0 and is not
// clamped: 90.5 gives 0, not 90.
void TestPanoGeometry::pose_limits() {
    GPanoFields f;
    f.pitch = 90.0;
    f.roll = -180.0;
    QCOMPARE(pano_geometry(f).pitch, 90.0);
    QCOMPARE(pano_geometry(f).roll, -180.0);
    f.pitch = 90.5;
    f.roll = std::numeric_limits<double>::infinity();
    QCOMPARE(pano_geometry(f).pitch, 0.0);
    QCOMPARE(pano_geometry(f).roll, 0.0);
}

// World directions in the view's frame (x forward, y up, z left) and where the tilted photo has them.
void TestPanoGeometry::tilt_turns_directions_data() {
    QTest::addColumn<double>("pitch");
    QTest::addColumn<double>("roll");
    QTest::addColumn<QVector<double>>("world");
    QTest::addColumn<QVector<double>>("photo");
    // Both the sine and the cosine of 45°. In the 30° row below, sqrt(0.75) and 0.5 are the cosine
    // and the sine.
    const double h = std::sqrt(0.5);
    // Looking 45° up, the zenith is 45° above the photo's centre.
    QTest::newRow("pitch up: zenith") << 45.0 << 0.0 << QVector<double>{0, 1, 0} << QVector<double>{h, h, 0};
    // Looking 30° down, the level forward direction lies above the photo's centre.
    QTest::newRow("pitch down: forward")
        << -30.0 << 0.0 << QVector<double>{1, 0, 0} << QVector<double>{std::sqrt(0.75), 0.5, 0};
    // Right side down by 90°: the zenith is on the photo's left.
    QTest::newRow("roll: zenith") << 0.0 << 90.0 << QVector<double>{0, 1, 0} << QVector<double>{0, 0, 1};
    // Pitch first, then roll about the pitched forward axis: that axis itself stays put.
    QTest::newRow("pitch then roll: forward")
        << 45.0 << 60.0 << QVector<double>{h, h, 0} << QVector<double>{1, 0, 0};
}

void TestPanoGeometry::tilt_turns_directions() {
    QFETCH(double, pitch);
    QFETCH(double, roll);
    QFETCH(QVector<double>, world);
    QFETCH(QVector<double>, photo);
    const auto got = apply(photo_from_world(pitch, roll), {world[0], world[1], world[2]});
    // The tolerance is absolute because many expected components are 0, where a relative
    // comparison would fail on the tiny remainders that sines and cosines leave.
    for (int i = 0; i < 3; ++i)
        QVERIFY2(std::fabs(got[i] - photo[i]) < 1e-12, qPrintable(QString("%1: %2").arg(i).arg(got[i])));
}

// Follows the fields the whole way: attributes written into a JPEG, read back by ExifManager,
// turned into numbers by gpano_fields and judged by pano_geometry.
void TestPanoGeometry::fields_from_a_photo() {
    QTemporaryDir dir;
    const QString path = dir.filePath("crop.jpg");
    GeoPhotoFields fields;
    // The top offset is deliberately a word. It has to come back unset without disturbing the
    // numeric fields around it.
    fields.xmp_attributes = QStringLiteral(
        "GPano:FullPanoWidthPixels=\"2048\" GPano:FullPanoHeightPixels=\"1024\" "
        "GPano:CroppedAreaImageWidthPixels=\"1024\" GPano:CroppedAreaImageHeightPixels=\"1024\" "
        "GPano:CroppedAreaLeftPixels=\"256\" GPano:CroppedAreaTopPixels=\"wide\" "
        "GPano:PosePitchDegrees=\"-12.5\" GPano:PoseRollDegrees=\"3\"");
    QVERIFY(write_geo_photo(path, fields));
    ExifManager manager;
    const GPanoFields got = gpano_fields(manager.read_exif(utf8(path)));
    QCOMPARE(got.full_width, std::optional<double>(2048));
    QCOMPARE(got.cropped_left, std::optional<double>(256));
    QVERIFY(!got.cropped_top); // not a number
    QCOMPARE(got.pitch, std::optional<double>(-12.5));
    QCOMPARE(got.roll, std::optional<double>(3));
    // Five crop fields were readable, but without the top offset none of them is used and the
    // photo counts as a whole panorama.
    QVERIFY(pano_geometry(got).crop.is_whole());
}

// No application object is created, so tests added here can't rely on an event loop or open a
// window.
QTEST_APPLESS_MAIN(TestPanoGeometry)
#include "test_pano_geometry.moc"
