// A photo's heading, position, altitude, time and drone fields as read from its metadata record.
#include "geo/photo_geo.h"
#include "support/meta_text.h"

#include <QtTest>

namespace {

// Pins down which metadata field wins, what counts as unknown, and how signs and offsets come out
// when a record is turned into a photo's geo data. Most tests build an ExifRecord in memory, by
// hand or from short strings that record_of parses, and pass it to photo_heading or photo_geo. The
// _data slots supply fields and expected results, and the slot of the same name runs once per row.
// Only the last test starts from image files, which ExifManager reads into a record first.
ExifValue text(const char* s) {
    return ExifValue::from_text(s);
}

// Seconds come in hundredths so that they stay an exact rational: 2444 is stored as 2444/100, that
// is 24.44 seconds.
ExifValue dms(int64_t d, int64_t m, int64_t s_hundredths) {
    return ExifValue::from_sequence({ExifValue::from_rational(d, 1), ExifValue::from_rational(m, 1),
                                     ExifValue::from_rational(s_hundredths, 100)});
}

// "Name=kind:value" pairs: t text, r rational num/den, s degrees/minutes/hundredths of seconds, i integer.
ExifRecord record_of(const QStringList& fields) {
    ExifRecord r;
    for (const QString& field : fields) {
        const QString name = field.section('=', 0, 0);
        // With no end index, section returns everything after the first separator, further
        // separators included. That keeps the colons of a time: "DateTimeOriginal=t:2024:05:01
        // 10:20:30" gives kind "t" and body "2024:05:01 10:20:30".
        const QString value = field.section('=', 1);
        const QString kind = value.section(':', 0, 0);
        const QString body = value.section(':', 1);
        // A kind other than t, s or r is taken as an integer, and toLongLong gives 0 for a body
        // that is no number, so a mistyped kind changes the record without stopping the test.
        if (kind == "t")
            r.set(utf8(name), ExifValue::from_text(body.toStdString()));
        else if (kind == "s")
            r.set(utf8(name), dms(body.section('/', 0, 0).toLongLong(), body.section('/', 1, 1).toLongLong(),
                                  body.section('/', 2, 2).toLongLong()));
        else if (kind == "r")
            r.set(utf8(name), ExifValue::from_rational(body.section('/', 0, 0).toLongLong(),
                                                       body.section('/', 1, 1).toLongLong()));
        else
            r.set(utf8(name), ExifValue::from_integer(body.toLongLong()));
    }
    return r;
}

} // namespace

// Qt Test finds the private slots through the meta-object. A slot with a _data partner runs once
// for each row of it, so the two names must match; one without a partner runs once.
class TestPhotoGeo : public QObject {
    Q_OBJECT
private slots:
    void heading_data();
    void heading();
    void position_and_altitude();
    void position_fallbacks_data();
    void position_fallbacks();
    void altitude_reference_data();
    void altitude_reference();
    void time_data();
    void time();
    void drone_fields();
    void edited_photos_data();
    void edited_photos();
};

void TestPhotoGeo::heading_data() {
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<bool>("known");
    QTest::addColumn<double>("degrees");
    QTest::addColumn<bool>("magnetic");
    // The magnetic reference belongs to the EXIF direction alone, so it must not carry over to the
    // pose heading that replaces it.
    QTest::newRow("XMP pose wins over EXIF")
        << QStringList{"PoseHeadingDegrees=t:123.5", "GPSImgDirectionRef=t:M", "GPSImgDirection=r:200/1"}
        << true << 123.5 << false;
    QTest::newRow("EXIF true north") << QStringList{"GPSImgDirectionRef=t:T", "GPSImgDirection=r:4505/100"}
                                     << true << 45.05 << false;
    QTest::newRow("EXIF magnetic") << QStringList{"GPSImgDirectionRef=t:M", "GPSImgDirection=r:270/1"} << true
                                   << 270.0 << true;
    QTest::newRow("EXIF without reference") << QStringList{"GPSImgDirection=r:10/1"} << true << 10.0 << false;
    QTest::newRow("unreadable pose falls back")
        << QStringList{"PoseHeadingDegrees=t:abc", "GPSImgDirection=r:20/1"} << true << 20.0 << false;
    // Headings are wrapped into one turn: 370 - 360 = 10 here, and -90 + 360 = 270 in the next
    // row.
    QTest::newRow("pose beyond a turn") << QStringList{"PoseHeadingDegrees=t:370"} << true << 10.0 << false;
    QTest::newRow("negative pose") << QStringList{"PoseHeadingDegrees=t:-90"} << true << 270.0 << false;
    // A rational with no value leaves the heading unknown; it must not come out as 0, which would
    // read as north.
    QTest::newRow("zero denominator") << QStringList{"GPSImgDirection=r:5/0"} << false << 0.0 << false;
    QTest::newRow("none") << QStringList{"Make=t:DJI"} << false << 0.0 << false;
}

void TestPhotoGeo::heading() {
    QFETCH(QStringList, fields);
    QFETCH(bool, known);
    QFETCH(double, degrees);
    QFETCH(bool, magnetic);
    const std::optional<PhotoHeading> h = photo_heading(record_of(fields));
    QCOMPARE(h.has_value(), known);
    // In rows without a heading the degrees and magnetic columns are fillers, and there is nothing
    // in the optional to compare them with.
    if (known) {
        QCOMPARE(h->degrees, degrees);
        QCOMPARE(h->magnetic, magnetic);
    }
}

// EXIF stores latitude and longitude without a sign, so the S and W references alone make both
// results negative. The name is the last component of the path.
void TestPhotoGeo::position_and_altitude() {
    ExifRecord r;
    r.set("GPSLatitudeRef", text("S"));
    r.set("GPSLatitude", dms(33, 51, 2444));
    r.set("GPSLongitudeRef", text("W"));
    r.set("GPSLongitude", dms(151, 12, 5444));
    r.set("GPSAltitudeRef", ExifValue::from_integer(0));
    r.set("GPSAltitude", ExifValue::from_rational(12345, 100));
    r.set("ImageWidth", ExifValue::from_integer(8000));
    r.set("ImageHeight", ExifValue::from_integer(4000));
    const PhotoGeo g = photo_geo("/photos/DJI_0001.JPG", r);
    QCOMPARE(g.name, std::string("DJI_0001.JPG"));
    QVERIFY(g.position);
    // 33 + 51/60 + 24.44/3600 is 33.856788888..., while QCOMPARE on doubles tolerates only about
    // one part in 10^12. The row therefore passes only if the result is rounded to eight decimals;
    // the longitude below works the same way.
    QCOMPARE(g.position->lat, -33.85678889);
    QCOMPARE(g.position->lon, -151.21512222);
    QCOMPARE(*g.altitude, 123.45);
    QCOMPARE(g.width, 8000);
    QCOMPARE(g.height, 4000);
}

void TestPhotoGeo::position_fallbacks_data() {
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<bool>("found");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::newRow("drone XMP") << QStringList{"GpsLatitude=t:+22.5362", "GpsLongitude=t:+113.9353"} << true
                               << 22.5362 << 113.9353;
    // The longitude must also be found under the key GpsLongtitude, so that spelling is deliberate
    // here and must not be corrected.
    QTest::newRow("drone XMP, firmware spelling")
        << QStringList{"GpsLatitude=t:22.5", "GpsLongtitude=t:-113.25"} << true << 22.5 << -113.25;
    // The XMP text form that photo tools write in place of the EXIF coordinate.
    QTest::newRow("coordinate as XMP text")
        << QStringList{"GPSLatitude=t:22,32.1750N", "GPSLongitude=t:113,56.12E"} << true << 22.53625
        << 113.93533333;
    // This text has degrees, minutes and seconds but no hemisphere letter, so the sign has to come
    // from the separate reference fields.
    QTest::newRow("XMP text signed by the EXIF refs")
        << QStringList{"GPSLatitudeRef=t:S", "GPSLatitude=t:33, 51, 24.44", "GPSLongitudeRef=t:W",
                       "GPSLongitude=t:151,12,54.44"}
        << true << -33.85678889 << -151.21512222;
    // The longitude could be read on its own, but a position needs both halves, so one unreadable
    // coordinate discards the pair.
    QTest::newRow("coordinate text of no known form")
        << QStringList{"GPSLatitude=t:north", "GPSLongitude=t:113,56.12E"} << false << 0.0 << 0.0;
    // Zero for both coordinates means that no position was recorded, not a point on the equator.
    QTest::newRow("no fix") << QStringList{"GpsLatitude=t:0", "GpsLongitude=t:0"} << false << 0.0 << 0.0;
    // The _exif_ keys are looked at first, but their 0, 0 counts as no fix and must not block the
    // usable text: 22 + 32.175/60 = 22.53625.
    QTest::newRow("EXIF without a fix, XMP text with one")
        << QStringList{"_exif_GPSLatitude=s:0/0/0", "_exif_GPSLongitude=s:0/0/0", "GPSLatitude=t:22,32.1750N",
                       "GPSLongitude=t:113,56.12E"}
        << true << 22.53625 << 113.93533333;
    // Latitude ends at 90 degrees, so 91 makes the whole position unknown instead of being
    // clamped.
    QTest::newRow("off the globe") << QStringList{"GpsLatitude=t:91", "GpsLongitude=t:10"} << false << 0.0
                                   << 0.0;
    QTest::newRow("latitude only") << QStringList{"GpsLatitude=t:10"} << false << 0.0 << 0.0;
}

void TestPhotoGeo::position_fallbacks() {
    QFETCH(QStringList, fields);
    QFETCH(bool, found);
    QFETCH(double, lat);
    QFETCH(double, lon);
    const PhotoGeo g = photo_geo("a.jpg", record_of(fields));
    QCOMPARE(g.position.has_value(), found);
    if (found) {
        QCOMPARE(g.position->lat, lat);
        QCOMPARE(g.position->lon, lon);
    }
}

void TestPhotoGeo::altitude_reference_data() {
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<bool>("known");
    QTest::addColumn<double>("altitude");
    QTest::newRow("above") << QStringList{"GPSAltitudeRef=i:0", "GPSAltitude=r:505/10"} << true << 50.5;
    // The stored altitude is a magnitude, 505/10 = 50.5, and the reference of 1 turns it into
    // -50.5.
    QTest::newRow("below") << QStringList{"GPSAltitudeRef=i:1", "GPSAltitude=r:505/10"} << true << -50.5;
    // As in the panel: only a numeric reference of 1 means below.
    QTest::newRow("text reference") << QStringList{"GPSAltitudeRef=t:1", "GPSAltitude=r:505/10"} << true
                                    << 50.5;
    QTest::newRow("drone XMP") << QStringList{"AbsoluteAltitude=t:+123.45"} << true << 123.45;
    QTest::newRow("EXIF first") << QStringList{"GPSAltitude=r:10/1", "AbsoluteAltitude=t:99"} << true << 10.0;
    // RelativeAltitude is kept apart as a drone field and must not stand in for the missing
    // altitude.
    QTest::newRow("none") << QStringList{"RelativeAltitude=t:+100"} << false << 0.0;
}

void TestPhotoGeo::altitude_reference() {
    QFETCH(QStringList, fields);
    QFETCH(bool, known);
    QFETCH(double, altitude);
    const PhotoGeo g = photo_geo("a.jpg", record_of(fields));
    QCOMPARE(g.altitude.has_value(), known);
    if (known)
        QCOMPARE(*g.altitude, altitude);
}

// The text column is the local time as recorded, with an offset only if one is known. The utc
// column is the instant derived from it; without an offset the local time is taken as UTC.
void TestPhotoGeo::time_data() {
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("utc");
    QTest::newRow("plain") << QStringList{"DateTimeOriginal=t:2024:05:01 10:20:30"} << "2024-05-01T10:20:30"
                           << "2024-05-01T10:20:30Z";
    // The offset is subtracted to reach UTC: 10:20:30 at +08:00 is 02:20:30Z.
    QTest::newRow("with offset") << QStringList{"DateTimeOriginal=t:2024:05:01 10:20:30",
                                                "OffsetTimeOriginal=t:+08:00"}
                                 << "2024-05-01T10:20:30+08:00"
                                 << "2024-05-01T02:20:30Z";
    // Subtracting a negative offset adds it, here across midnight: 23:00 + 5:30 is 04:30 on the
    // next day.
    QTest::newRow("west offset") << QStringList{"DateTimeOriginal=t:2024:05:01 23:00:00",
                                                "OffsetTimeOriginal=t:-05:30"}
                                 << "2024-05-01T23:00:00-05:30"
                                 << "2024-05-02T04:30:00Z";
    QTest::newRow("bad offset ignored")
        << QStringList{"DateTimeOriginal=t:2024:05:01 10:20:30", "OffsetTimeOriginal=t:CET"}
        << "2024-05-01T10:20:30"
        << "2024-05-01T10:20:30Z";
    QTest::newRow("XMP ISO form, UTC")
        << QStringList{"DateTimeOriginal=t:2007-06-30T14:02:24Z"} << "2007-06-30T14:02:24+00:00"
        << "2007-06-30T14:02:24Z";
    // The offset inside the text beats OffsetTimeOriginal, and the half second is dropped from the
    // shown text. 08:15 less 11 hours is 21:15 on the day before.
    QTest::newRow("XMP ISO form, fraction and offset")
        << QStringList{"DateTimeOriginal=t:2019-11-02T08:15:00.5+11:00", "OffsetTimeOriginal=t:+01:00"}
        << "2019-11-02T08:15:00+11:00"
        << "2019-11-01T21:15:00Z";
    QTest::newRow("XMP ISO form, no zone")
        << QStringList{"DateTimeOriginal=t:2019-11-02T08:15:00"} << "2019-11-02T08:15:00"
        << "2019-11-02T08:15:00Z";
    // An unknown zone inside the time text voids the whole time, whereas a bad OffsetTimeOriginal
    // is merely ignored.
    QTest::newRow("XMP ISO form, unknown zone")
        << QStringList{"DateTimeOriginal=t:2019-11-02T08:15:00 CET"} << ""
        << "";
    QTest::newRow("blank") << QStringList{"DateTimeOriginal=t:    :  :     :  :  "} << ""
                           << "";
    QTest::newRow("no such day") << QStringList{"DateTimeOriginal=t:2023:02:29 10:20:30"} << ""
                                 << "";
    // One hour past 23:59:59 on 29 February has to land on 1 March, which checks the leap day in
    // the conversion too.
    QTest::newRow("leap day") << QStringList{"DateTimeOriginal=t:2024:02:29 23:59:59",
                                             "OffsetTimeOriginal=t:-01:00"}
                              << "2024-02-29T23:59:59-01:00"
                              << "2024-03-01T00:59:59Z";
    QTest::newRow("no such hour") << QStringList{"DateTimeOriginal=t:2024:05:01 24:00:00"} << ""
                                  << "";
    // The instant lies before the epoch, so its count of seconds is negative and must still
    // convert correctly.
    QTest::newRow("before 1970") << QStringList{"DateTimeOriginal=t:1969-12-31T23:00:00+02:00"}
                                 << "1969-12-31T23:00:00+02:00"
                                 << "1969-12-31T21:00:00Z";
    // DateTime is no substitute for DateTimeOriginal: with it alone the time stays unknown.
    QTest::newRow("only DateTime") << QStringList{"DateTime=t:2024:05:01 10:20:30"} << ""
                                   << "";
}

void TestPhotoGeo::time() {
    QFETCH(QStringList, fields);
    QFETCH(QString, text);
    QFETCH(QString, utc);
    const PhotoGeo g = photo_geo("a.jpg", record_of(fields));
    QCOMPARE(qt(g.time_text), text);
    // The cast drops anything below a second, so the row with a .5 fraction passes whether or not
    // the time point keeps it.
    const auto seconds = [](std::chrono::system_clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
    };
    // An unknown time turns into a null QString, which compares equal to the blank expected in
    // those rows, so the optional is never dereferenced while empty.
    QCOMPARE(g.time ? QDateTime::fromSecsSinceEpoch(seconds(*g.time), Qt::UTC).toString(Qt::ISODate)
                    : QString(),
             utc);
}

void TestPhotoGeo::drone_fields() {
    const PhotoGeo g = photo_geo(
        "a.jpg", record_of({"GimbalYawDegree=t:+12.30", "GimbalPitchDegree=t:-90.00",
                            "GimbalRollDegree=t:+0.00", "FlightYawDegree=t:+15.60", "FlightPitchDegree=t:abc",
                            "RelativeAltitude=t:+100.20", "RtkFlag=t:50"}));
    QCOMPARE(*g.drone.gimbal_yaw, 12.3);
    QCOMPARE(*g.drone.gimbal_pitch, -90.0);
    // The tolerance of QCOMPARE is relative and shrinks to nothing at zero, so only an exact zero
    // passes.
    QCOMPARE(*g.drone.gimbal_roll, 0.0);
    QCOMPARE(*g.drone.flight_yaw, 15.6);
    // Pitch was present but unreadable and roll was not set at all; both must end as unknown, not
    // as 0.
    QVERIFY(!g.drone.flight_pitch);
    QVERIFY(!g.drone.flight_roll);
    QCOMPARE(*g.drone.relative_altitude, 100.2);
    QCOMPARE(*g.drone.rtk_flag, 50);
}

void TestPhotoGeo::edited_photos_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("summary");
    // The XMP copy rounds the longitude to 113.9353 W; the map goes by the EXIF directory's 113.935347 W, the
    // summary by the field as XMP left it.
    QTest::newRow("EXIF directory and XMP copy")
        << "edited_xmp_gps.jpg" << -22.53625 << -113.935347 << "2007-06-30T14:02:24+00:00"
        << QString::fromUtf8("22.536250°S, 113.935300°W");
    QTest::newRow("XMP only") << "xmp_only_gps.jpg" << 42.27674443 << 149.13187778
                              << "2019-11-02T08:15:00+11:00"
                              << QString::fromUtf8("42.276744°N, 149.131878°E");
}

void TestPhotoGeo::edited_photos() {
    QFETCH(QString, fixture);
    QFETCH(double, lat);
    QFETCH(double, lon);
    const QString path = QStringLiteral(VELLMARK_TEST_DATA "/") + fixture;
    ExifManager manager;
    // Here the record comes from a real file, so the field names that read_exif produces are
    // tested together with the order in which photo_geo looks them up.
    const PhotoGeo g = photo_geo(utf8(path), manager.read_exif(utf8(path)));
    QVERIFY(g.position.has_value());
    QCOMPARE(g.position->lat, lat);
    QCOMPARE(g.position->lon, lon);
    // QTEST fetches the named column itself, which is why time and summary have no QFETCH above.
    QTEST(qt(g.time_text), "time");
    // The summary is asked for by path, not from the record read above, and shows six decimals
    // with hemisphere letters in place of signs.
    QTEST(qt(manager.get_gps_summary(utf8(path))), "summary");
}

// No QCoreApplication is created, so nothing tested here may depend on one or on an event loop.
QTEST_APPLESS_MAIN(TestPhotoGeo)
#include "test_photo_geo.moc"
