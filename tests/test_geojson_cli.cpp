// vellmark-meta geojson: the FeatureCollection it writes, read back by GDAL's ogrinfo as a GIS tool would
// and turned into a Shapefile and KML by ogr2ogr.
#include "geometry/angles.h"
#include "support/geo_photos.h"
#include "support/test_files.h"

#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Metres of a degree on the sphere that haversine distances use, against the 111320 m the flight's
// photos are laid out with.
constexpr double SPHERE_SCALE = 111195.0797 / 111320.0;

// What one finished child process left behind. A status of -1 is never an exit code a test
// expects, so it stands for a program that did not start, ran too long or crashed, and comparing
// the status with 0, 1 or 2 then fails.
struct Run {
    int status = -1;
    QByteArray out;
    QString err;
};

// Runs a program to its end and collects both output streams separately. Standard output stays as
// bytes because the JSON parser takes bytes; standard error is decoded for comparing and printing
// messages.
Run run(const QString& program, const QStringList& args) {
    QProcess p;
    // The arguments go as a list and no shell sees them, so paths with spaces need no quoting. A
    // program that fails to start also ends in the branch below, since waitForFinished() returns
    // false for it as well as after two minutes.
    p.start(program, args);
    if (!p.waitForFinished(120000))
        return {};
    // exitCode() means something only after a normal exit, so a crash is mapped to -1 instead.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            QString::fromUtf8(p.readAllStandardError())};
}

// Runs the built program's geojson subcommand. Without -o in the arguments the collection arrives
// in Run::out; with it, in the named file.
Run meta(const QStringList& args) {
    return run(QStringLiteral(VELLMARK_BUILD_DIR "/vellmark-meta"), QStringList{"geojson"} + args);
}

// ogrinfo's summary of every layer: "Feature Count: 40", "Geometry: 3D Point", "Extent: (...) - (...)".
QString ogr_summary(const QString& file) {
    // A failure comes back as text in place of the summary. line_starting() then finds none of its
    // labels, and the tests that print the summary on failure show what ogrinfo said.
    const Run r = run(QStringLiteral("ogrinfo"), {"-ro", "-so", "-al", file});
    return r.status == 0 ? QString::fromUtf8(r.out) : QStringLiteral("ogrinfo failed: ") + r.err;
}

// ogr2ogr's conversion of `from` to `to` in `format`; empty when it worked, else what it said.
QString ogr2ogr(const QString& format, const QString& to, const QString& from,
                const QStringList& options = {}) {
    // The target goes before the source on ogr2ogr's command line. Returning the error text lets
    // callers compare with an empty QString, so a failing QCOMPARE prints the reason.
    const Run r = run(QStringLiteral("ogr2ogr"), QStringList{"-f", format} + options + QStringList{to, from});
    return r.status == 0 ? QString() : QStringLiteral("ogr2ogr failed: ") + r.err;
}

// The rest of the first line that has the prefix at its very start, trimmed, or an empty string if
// there is none. With several layers only the first one's value is seen, so the tests compare it
// on files meant to hold a single layer.
QString line_starting(const QString& text, const QString& prefix) {
    for (const QString& line : text.split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed();
    }
    return QString();
}

} // namespace

// QtTest runs initTestCase() first, then the other slots in the order declared here, and pairs
// each slot with the one of the same name ending in _data. The slots share only the flight that
// initTestCase() writes; each makes its own outputs, so one can be run alone.
class TestGeojsonCli : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void ogrinfo_reads_the_flight();
    void ogrinfo_reads_the_path();
    void shapefile_and_kml();
    void path_cut_at_the_antimeridian();
    void properties();
    void photos_without_gps_and_unreadable_ones();
    void photos_edited_by_photo_tools_data();
    void photos_edited_by_photo_tools();
    void usage_errors_data();
    void usage_errors();

private:
    // Everything the tests write goes in here and is removed with the object. Outputs lie beside
    // the photo folders, not in them, so a folder search over the flight does not meet them.
    QTemporaryDir _dir;
    // Paths of the 40 photos in the order write_flight() returned them, which the path test takes
    // as the order of time.
    QStringList _flight;
};

// GDAL's ogrinfo and ogr2ogr are Linux programs here: the Windows build checks the rest.
bool have_ogrinfo() {
    // Both programs are required, so that a test using either can rely on this one check.
    return !QStandardPaths::findExecutable("ogrinfo").isEmpty() &&
           !QStandardPaths::findExecutable("ogr2ogr").isEmpty();
}

void TestGeojsonCli::initTestCase() {
#ifndef Q_OS_WIN
    // A failure here stops the whole run, because QtTest runs no test function after a failed
    // initTestCase(). On Windows this check is left out and the GDAL tests skip themselves.
    if (!have_ogrinfo())
        QFAIL("ogrinfo and ogr2ogr (Debian gdal-bin) are needed: bash scripts/setup.sh installs them");
#endif
    QVERIFY(_dir.isValid());
    QDir(_dir.path()).mkdir("flight");
    _flight = write_flight(_dir.filePath("flight"), 40, 22.5362, 113.9353);
    QCOMPARE(_flight.size(), 40);
}

void TestGeojsonCli::ogrinfo_reads_the_flight() {
    if (!have_ogrinfo())
        QSKIP("ogrinfo is not installed");
    // shapefile_and_kml() writes its path to this same name later, so nothing after this test may
    // count on finding points in it.
    const QString out = _dir.filePath("flight.geojson");
    const Run r = meta({_dir.filePath("flight"), "-o", out});
    QCOMPARE(r.status, 0);
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    const QString summary = ogr_summary(out);
    QCOMPARE(line_starting(summary, "Feature Count:"), QString("40"));
    QCOMPARE(line_starting(summary, "Geometry:"), QString("3D Point"));
    // Five rows of eight, 40 m and 50 m apart: 280 m east (0.002723°) and 200 m north (0.001808°).
    const QString extent = line_starting(summary, "Extent:");
    // Captures west, south, east and north. The optional group lets the pattern match whether or
    // not the summary gives a lowest altitude; the highest needs no group, as the match ends after
    // north.
    const QRegularExpressionMatch m =
        QRegularExpression(R"(\(([-\d.]+), ([-\d.]+)(?:, [-\d.]+)?\) - \(([-\d.]+), ([-\d.]+))")
            .match(extent);
    QVERIFY2(m.hasMatch(), qPrintable(summary));
    // 2e-6° is about 0.2 m on the ground, well below the 40 m between photos, while leaving room
    // for the rounding of the printed numbers.
    QVERIFY(std::fabs(m.captured(1).toDouble() - 113.9353) < 2e-6);
    QVERIFY(std::fabs(m.captured(2).toDouble() - 22.5362) < 2e-6);
    // A degree of longitude shrinks with the cosine of the latitude: 111320 m × cos 22.5362° is
    // about 102820 m, so 280 m are 0.002723° and the eastern edge lies near 113.938023°.
    QVERIFY2(std::fabs(m.captured(3).toDouble() -
                       (113.9353 + 280.0 / (111320.0 * std::cos(22.5362 * DEGREE)))) < 2e-6,
             qPrintable(extent));
    QVERIFY(std::fabs(m.captured(4).toDouble() - (22.5362 + 200.0 / 111320.0)) < 2e-6);
    // The types are those ogrinfo derives from the JSON values: heading has to be written as a
    // number and time as a date it recognises, or they would show up as String.
    QVERIFY2(summary.contains(QRegularExpression(R"(heading: Real)")), qPrintable(summary));
    QVERIFY2(summary.contains(QRegularExpression(R"(time: DateTime)")), qPrintable(summary));
}

void TestGeojsonCli::ogrinfo_reads_the_path() {
    if (!have_ogrinfo())
        QSKIP("ogrinfo is not installed");
    // Handed in reversed: the line still follows the times.
    QStringList reversed = _flight;
    // Reversing the arguments makes the order of the command line and that of the times disagree,
    // so a line that merely kept the arguments' order would fail the first-point check below.
    std::reverse(reversed.begin(), reversed.end());
    const QString out = _dir.filePath("path.geojson");
    QCOMPARE(meta(QStringList{"--path", "-o", out} + reversed).status, 0);
    // The flight alone: one layer of one geometry type.
    const QString summary = ogr_summary(out);
    QCOMPARE(line_starting(summary, "Feature Count:"), QString("1"));
    QCOMPARE(line_starting(summary, "Geometry:"), QString("3D Line String"));
    QVERIFY2(summary.contains(QRegularExpression(R"(start: DateTime)")), qPrintable(summary));
    QVERIFY2(summary.contains(QRegularExpression(R"(length_m: Real)")), qPrintable(summary));

    const QJsonArray features = QJsonDocument::fromJson(read_file(out)).object()["features"].toArray();
    QCOMPARE(features.size(), 1);
    const QJsonObject line = features[0].toObject()["geometry"].toObject();
    QCOMPARE(line["type"].toString(), QString("LineString"));
    const QJsonArray coords = line["coordinates"].toArray();
    QCOMPARE(coords.size(), 40);
    // The first photo of the flight comes first, with its altitude.
    const QJsonArray photos =
        QJsonDocument::fromJson(meta({_flight.first()}).out).object()["features"].toArray();
    // The same photo exported alone, to standard output, gives the expected position. Comparing
    // whole arrays covers longitude, latitude and altitude at once.
    QCOMPARE(coords.first().toArray(), photos[0].toObject()["geometry"].toObject()["coordinates"].toArray());
    QCOMPARE(coords.first().toArray().size(), 3);

    const QJsonObject p = features[0].toObject()["properties"].toObject();
    QCOMPARE(p["photos"].toInt(), 40);
    // The 13 minutes are 780 s over the 39 gaps between 40 photos, 20 s a gap on average. With
    // reversed input, start and end would be swapped if they came from the first and last
    // argument.
    QCOMPARE(p["start"].toString(), QString("2024-05-01T10:00:00"));
    QCOMPARE(p["end"].toString(), QString("2024-05-01T10:13:00"));
    // Five rows of 7 × 40 m and four 50 m steps between them, laid out at 111320 m a degree and measured
    // on the mean sphere's 111195 m.
    const double length = p["length_m"].toDouble();
    // 5 × 280 m + 4 × 50 m = 1600 m, times 0.998878 is about 1598.2 m. The tolerance of 0.1 m is
    // far below the 1.8 m between the two scales, so a change of the radius used for distances is
    // noticed.
    QVERIFY2(std::fabs(length - 1600.0 * SPHERE_SCALE) < 0.1, qPrintable(QString::number(length)));
}

void TestGeojsonCli::shapefile_and_kml() {
    if (!have_ogrinfo())
        QSKIP("ogr2ogr is not installed");
    const QString photos = _dir.filePath("photos.geojson");
    // Replaces the point collection that ogrinfo_reads_the_flight() may have left under this name.
    const QString path = _dir.filePath("flight.geojson");
    QCOMPARE(meta({_dir.filePath("flight"), "-o", photos}).status, 0);
    QCOMPARE(meta({"--path", _dir.filePath("flight"), "-o", path}).status, 0);

    const QString shapes = _dir.filePath("shapes");
    QVERIFY(QDir().mkpath(shapes));
    // The attribute table of a Shapefile has no field type for a date with a time of day, so the
    // times are carried over as text.
    const QStringList keep_times = {"-mapFieldType", "DateTime=String"};
    QCOMPARE(ogr2ogr("ESRI Shapefile", shapes + "/photos.shp", photos, keep_times), QString());
    QCOMPARE(ogr2ogr("ESRI Shapefile", shapes + "/flight.shp", path, keep_times), QString());
    const QString photo_shapes = ogr_summary(shapes + "/photos.shp");
    QCOMPARE(line_starting(photo_shapes, "Feature Count:"), QString("40"));
    QCOMPARE(line_starting(photo_shapes, "Geometry:"), QString("3D Point"));
    const QString flight_shape = ogr_summary(shapes + "/flight.shp");
    QCOMPARE(line_starting(flight_shape, "Feature Count:"), QString("1"));
    QCOMPARE(line_starting(flight_shape, "Geometry:"), QString("3D Line String"));

    // Google Earth lays a line without an altitude mode on the ground.
    const QString kml = _dir.filePath("flight.kml");
    QCOMPARE(ogr2ogr("KML", kml, path, {"-dsco", "AltitudeMode=absolute"}), QString());
    const QString text = QString::fromUtf8(read_file(kml));
    QVERIFY2(text.contains("<LineString><altitudeMode>absolute</altitudeMode>"), qPrintable(text.left(2000)));
    const QRegularExpressionMatch m = QRegularExpression("<coordinates>([^<]*)</coordinates>").match(text);
    QVERIFY(m.hasMatch());
    // KML separates positions by white space and the numbers within one by commas. Skipping empty
    // parts keeps a leading, trailing or doubled space from counting as a position.
    const QStringList positions = m.captured(1).split(' ', Qt::SkipEmptyParts);
    QCOMPARE(positions.size(), 40);
    for (const QString& position : positions) {
        const QStringList parts = position.split(',');
        // A failed QCOMPARE returns from the test, so parts[2] below is read only when it exists.
        QCOMPARE(parts.size(), 3);
        // The third number is the altitude. One lost on the way and written as 0 would fail here.
        QVERIFY2(parts[2].toDouble() >= 100.0, qPrintable(position));
    }
}

void TestGeojsonCli::path_cut_at_the_antimeridian() {
    if (!have_ogrinfo())
        QSKIP("ogrinfo is not installed");
    // Two rows of eight off Fiji, 280 m long, starting 170 m west of 180°: east over it, then back.
    const QString dir = _dir.filePath("fiji");
    QDir().mkpath(dir);
    // 170 m at 111320 m × cos 16.8° a degree are about 0.001595°, so the row starts near
    // 179.998405° and runs 110 m past the antimeridian. The cosine is the same for north and
    // south, hence 16.8 without the sign.
    const double start_lon = 180.0 - 170.0 / (111320.0 * std::cos(16.8 * DEGREE));
    QCOMPARE(write_flight(dir, 16, -16.8, start_lon).size(), 16);
    const QString out = _dir.filePath("fiji.geojson");
    QCOMPARE(meta({"--path", dir, "-o", out}).status, 0);
    const QString summary = ogr_summary(out);
    QCOMPARE(line_starting(summary, "Feature Count:"), QString("1"));
    QCOMPARE(line_starting(summary, "Geometry:"), QString("3D Multi Line String"));

    const QJsonObject feature =
        QJsonDocument::fromJson(read_file(out)).object()["features"].toArray()[0].toObject();
    const QJsonObject geometry = feature["geometry"].toObject();
    QCOMPARE(geometry["type"].toString(), QString("MultiLineString"));
    const QJsonArray parts = geometry["coordinates"].toArray();
    // Each of the two rows crosses once, and two cuts make three parts.
    QCOMPARE(parts.size(), 3);
    int positions = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QJsonArray part = parts[i].toArray();
        positions += static_cast<int>(part.size());
        for (const QJsonValue& v : part) {
            const double lon = v.toArray()[0].toDouble();
            // Both limits are included, because the points at the cuts lie exactly on them.
            QVERIFY2(lon >= -180.0 && lon <= 180.0, qPrintable(QString::number(lon)));
        }
        // The first part has no part before it to join up with.
        if (i == 0)
            continue;
        // Each cut ends one part on one side of the antimeridian and starts the next at the same spot
        // on the other.
        const QJsonArray end = parts[i - 1].toArray().last().toArray();
        const QJsonArray begin = part.first().toArray();
        QCOMPARE(std::fabs(end[0].toDouble()), 180.0);
        // Going east the part ends at 180 and the next starts at -180; on the way back the signs
        // are the other way round.
        QCOMPARE(begin[0].toDouble(), -end[0].toDouble());
        QCOMPARE(begin[1].toDouble(), end[1].toDouble());
        QCOMPARE(begin[2].toDouble(), end[2].toDouble());
    }
    // Each cut adds two positions, the end of one part and the start of the next. Photos stand
    // every 40 m, five before the crossing at 170 m and three after it, so the parts hold 5 + 1, 1
    // + 3 + 3 + 1 and 1 + 5 positions: 20 in all.
    QCOMPARE(positions, 16 + 2 * 2);
    // Measured the short way over ±180°: two rows and the step between them.
    const double length = feature["properties"].toObject()["length_m"].toDouble();
    // 610 m × 0.998878 is about 609.3 m. The points added at the cuts lie on the line and must not
    // lengthen it, and a longitude difference taken without wrapping would add most of a turn
    // round the globe.
    QVERIFY2(std::fabs(length - (2 * 280.0 + 50.0) * SPHERE_SCALE) < 0.1,
             qPrintable(QString::number(length)));
}

void TestGeojsonCli::properties() {
    const QString photo = _dir.filePath("props.jpg");
    // South latitude, negative altitude and three different directions (271.25, 12.3 and 15.6) are
    // chosen so that a lost sign or a mixed-up field changes a value checked below.
    GeoPhotoFields fields;
    fields.lat = -33.8568;
    fields.lon = 151.2153;
    fields.altitude = -12.5;
    fields.gps_direction = 271.25;
    fields.direction_ref = "M";
    fields.time = "2024:05:01 10:20:30";
    fields.xmp_attributes = "drone-dji:GimbalYawDegree=\"+12.30\" drone-dji:GimbalPitchDegree=\"-90.00\" "
                            "drone-dji:GimbalRollDegree=\"+0.00\" drone-dji:FlightYawDegree=\"+15.60\" "
                            "drone-dji:FlightPitchDegree=\"+2.10\" drone-dji:FlightRollDegree=\"-1.40\" "
                            "drone-dji:RelativeAltitude=\"+100.20\" drone-dji:RtkFlag=\"50\"";
    QVERIFY(write_geo_photo(photo, fields));
    const Run r = meta({photo});
    QCOMPARE(r.status, 0);
    const QJsonObject doc = QJsonDocument::fromJson(r.out).object();
    QCOMPARE(doc["type"].toString(), QString("FeatureCollection"));
    const QJsonObject feature = doc["features"].toArray().first().toObject();
    QCOMPARE(feature["type"].toString(), QString("Feature"));
    const QJsonObject geometry = feature["geometry"].toObject();
    QCOMPARE(geometry["type"].toString(), QString("Point"));
    const QJsonArray c = geometry["coordinates"].toArray();
    QCOMPARE(c.size(), 3);
    // GeoJSON puts longitude before latitude. 1e-7° is about a centimetre, which leaves room for
    // the way the photo stores its coordinates.
    QVERIFY(std::fabs(c[0].toDouble() - 151.2153) < 1e-7);
    QVERIFY(std::fabs(c[1].toDouble() - -33.8568) < 1e-7);
    QCOMPARE(c[2].toDouble(), -12.5);
    const QJsonObject p = feature["properties"].toObject();
    QCOMPARE(p["file"].toString(), QDir::toNativeSeparators(photo));
    QCOMPARE(p["name"].toString(), QString("props.jpg"));
    QCOMPARE(p["time"].toString(), QString("2024-05-01T10:20:30"));
    QCOMPARE(p["width"].toInt(), 64);
    QCOMPARE(p["height"].toInt(), 32);
    QCOMPARE(p["panorama"].toBool(), true);
    // The heading is the GPS direction and not a yaw of the gimbal or the aircraft, and
    // heading_ref passes on its reference letter unchanged.
    QCOMPARE(p["heading"].toDouble(), 271.25);
    QCOMPARE(p["heading_ref"].toString(), QString("M"));
    QCOMPARE(p["gimbal_yaw"].toDouble(), 12.3);
    QCOMPARE(p["gimbal_pitch"].toDouble(), -90.0);
    QCOMPARE(p["gimbal_roll"].toDouble(), 0.0);
    QCOMPARE(p["flight_yaw"].toDouble(), 15.6);
    QCOMPARE(p["flight_pitch"].toDouble(), 2.1);
    QCOMPARE(p["flight_roll"].toDouble(), -1.4);
    QCOMPARE(p["relative_altitude"].toDouble(), 100.2);
    QCOMPARE(p["rtk_flag"].toInt(), 50);

    // Without time, heading, altitude and drone fields: time is null and the rest absent.
    GeoPhotoFields bare;
    bare.lat = 10.0;
    bare.lon = 20.0;
    QVERIFY(write_geo_photo(_dir.filePath("bare.jpg"), bare));
    const QJsonObject bare_feature = QJsonDocument::fromJson(meta({_dir.filePath("bare.jpg")}).out)
                                         .object()["features"]
                                         .toArray()[0]
                                         .toObject();
    // Without an altitude the position has two numbers, not a third one of 0 that would claim sea
    // level.
    QCOMPARE(bare_feature["geometry"].toObject()["coordinates"].toArray(), QJsonArray({20.0, 10.0}));
    const QJsonObject bare_props = bare_feature["properties"].toObject();
    // isNull() is false for a missing key, so this also proves that time is present.
    QVERIFY(bare_props["time"].isNull());
    // keys() returns the names sorted, so a property added for every photo has to be entered here
    // in alphabetical order.
    QCOMPARE(bare_props.keys(), QStringList({"file", "height", "name", "panorama", "time", "width"}));
}

void TestGeojsonCli::photos_without_gps_and_unreadable_ones() {
    const QString dir = _dir.filePath("mixed");
    QDir().mkpath(dir);
    GeoPhotoFields located;
    located.lat = 22.0;
    located.lon = 113.0;
    QVERIFY(write_geo_photo(dir + "/a.jpg", located));
    // Default fields give a readable photo without a position.
    QVERIFY(write_geo_photo(dir + "/b.jpg", GeoPhotoFields{}));
    const Run no_gps = meta({dir});
    // A photo without GPS is reported and left out but is no error; the exit status stays 0.
    QCOMPARE(no_gps.status, 0);
    // The folder search gives native paths.
    QCOMPARE(no_gps.err, "vellmark-meta: " + QDir::toNativeSeparators(dir + "/b.jpg") + ": no GPS\n");
    QCOMPARE(QJsonDocument::fromJson(no_gps.out).object()["features"].toArray().size(), 1);

    // The folder now holds one located photo, one without GPS and one file that cannot be read.
    // The last turns the status to 1, yet the located photo is still written.
    make_file(dir + "/c.jpg", "not a picture");
    const Run failed = meta({dir});
    QCOMPARE(failed.status, 1);
    QVERIFY2(failed.err.contains(QDir::toNativeSeparators(dir + "/c.jpg") + ": "), qPrintable(failed.err));
    QCOMPARE(QJsonDocument::fromJson(failed.out).object()["features"].toArray().size(), 1);

    // With nothing to place, the result is still a valid collection, only with no features.
    const Run empty = meta({dir + "/b.jpg"});
    QCOMPARE(empty.status, 0);
    QCOMPARE(QJsonDocument::fromJson(empty.out).object()["features"].toArray().size(), 0);

    // One photo makes no line.
    const Run one = meta({"--path", dir + "/a.jpg"});
    QCOMPARE(one.status, 0);
    QCOMPARE(QJsonDocument::fromJson(one.out).object()["features"].toArray().size(), 0);
    // This message carries the subcommand's name in its prefix, while those about a single photo
    // start with plain "vellmark-meta: ".
    QCOMPARE(one.err, QString("vellmark-meta geojson: no flight: fewer than two photos with GPS\n"));
}

void TestGeojsonCli::photos_edited_by_photo_tools_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("lat");
    // The EXIF directory's position, not the rounded copy the editor wrote into XMP.
    QTest::newRow("EXIF directory and XMP copy") << "edited_xmp_gps.jpg" << -113.935347 << -22.53625;
    QTest::newRow("XMP coordinate text only") << "xmp_only_gps.jpg" << 149.13187778 << 42.27674443;
}

void TestGeojsonCli::photos_edited_by_photo_tools() {
    QFETCH(QString, fixture);
    QFETCH(double, lon);
    QFETCH(double, lat);
    const Run r = meta({QStringLiteral(VELLMARK_TEST_DATA "/") + fixture});
    QCOMPARE(r.status, 0);
    const QJsonArray features = QJsonDocument::fromJson(r.out).object()["features"].toArray();
    QCOMPARE(features.size(), 1);
    const QJsonArray c = features[0].toObject()["geometry"].toObject()["coordinates"].toArray();
    // QCOMPARE on doubles allows only a tiny relative difference, so a copy of the position
    // rounded to fewer digits does not pass for the expected one.
    QCOMPARE(c[0].toDouble(), lon);
    QCOMPARE(c[1].toDouble(), lat);
}

void TestGeojsonCli::usage_errors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing") << QStringList{} << "no photo or folder given";
    // These file names need not exist: the arguments are expected to be refused before a photo is
    // opened.
    QTest::newRow("unknown option") << QStringList{"--kml", "a.jpg"} << "unknown option --kml";
    QTest::newRow("-o without name") << QStringList{"a.jpg", "-o"} << "-o needs a file name";
    QTest::newRow("-o twice") << QStringList{"-o", "x", "-o", "y", "a.jpg"} << "-o given twice";
}

void TestGeojsonCli::usage_errors() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const Run r = meta(args);
    // 2 is kept for a wrong command line, apart from the 1 for photos that could not be read.
    QCOMPARE(r.status, 2);
    // The line break after the message makes it the whole first line, while more text may follow
    // it.
    QVERIFY2(r.err.startsWith("vellmark-meta geojson: " + message + "\n"), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
}

// Builds a main() around QCoreApplication, so the tests run without a display. The moc output is
// included below because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(TestGeojsonCli)
#include "test_geojson_cli.moc"
