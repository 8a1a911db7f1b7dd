/*
 * Checks the texts, labels, groups and verdicts that ExifManager derives from photo metadata. One
 * set of tests passes hand-built values and records straight to the formatter. The others write
 * small image files into a temporary folder, some with an XMP packet appended, and run the
 * manager's public calls on them. Most tests are table-driven: a slot with the _data suffix fills
 * the rows and the slot of the same name runs once for each. Expected strings are compared
 * exactly, so a change in rounding, spacing or fallback text shows up here.
 */
#include "core/exif_manager.h"
#include "support/meta_text.h"
#include "support/test_files.h"

#include <QtTest>

#include <limits>

namespace {

using V = ExifValue;

// Takes the pair unreduced, zero denominators included: several rows expect exactly these two
// numbers back, as in "(5, 0)".
V r(int64_t num, int64_t den) {
    return V::from_rational(num, den);
}
V i(int64_t v) {
    return V::from_integer(v);
}
V d(double v) {
    return V::from_real(v);
}
V t(const char* s) {
    return V::from_text(s);
}
V seq(std::vector<V> items) {
    return V::from_sequence(std::move(items));
}
// The length is explicit because the data may hold NULs; a plain C string would lose the tail of
// "abc\0\0".
V bytes(const char* s, std::size_t n) {
    return V::from_bytes(std::vector<uint8_t>(s, s + n));
}

// Sets the fields in the order listed. It builds the sibling tags, such as GPSLatitudeRef, that a
// value's text can depend on.
ExifRecord record_of(std::initializer_list<std::pair<const char*, V>> fields) {
    ExifRecord rec;
    for (const auto& f : fields)
        rec.set(f.first, f.second);
    return rec;
}

// A copy of a fixture with an XMP packet appended after the image data; the scan searches the whole file.
QString photo_with_xmp(const QTemporaryDir& dir, const QString& name, const QByteArray& xmp,
                       const char* base = "no_exif.jpg") {
    // The file lives inside dir, so dir must outlive each use of the returned path. An empty xmp
    // gives a plain copy of the fixture.
    const QString path = dir.filePath(name);
    make_file(path, read_file(QStringLiteral(VELLMARK_TEST_DATA "/") + base) + xmp);
    return path;
}

// Declares just the x and rdf prefixes. A body brings declarations for its other prefixes itself,
// or does without, as the "projection tag" row does with GPano.
QByteArray packet(const QByteArray& body) {
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
           "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">" +
           body + "</rdf:RDF></x:xmpmeta>";
}

} // namespace

// QTest keeps the table cells as QVariants, so both types must be known to the meta-type system
// before addColumn and QFETCH use them.
Q_DECLARE_METATYPE(ExifValue)
Q_DECLARE_METATYPE(ExifRecord)

class TestPresentation : public QObject {
    Q_OBJECT
private slots:
    // QTest finds tests through the meta-object, so they must be private slots, and it pairs a
    // test with its table purely by the _data suffix. Renaming one of a pair means renaming the
    // other.
    void format_field_data();
    void format_field();
    void labels_and_groups();
    void grouping_order_and_limit();
    void gps_summary_data();
    void gps_summary();
    void panorama_data();
    void panorama();
    void panorama_ratio_data();
    void panorama_ratio();
    void failed_read();
};

// Each row holds a tag name, its value, the record around it and the expected text. The name
// matters as much as the value: r(45, 10) is a focal length only because the row says FocalLength.
// Where a value can't be read in its tag's form, the rows expect the raw value back, not an error
// or an empty string.
void TestPresentation::format_field_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<ExifValue>("value");
    QTest::addColumn<ExifRecord>("record");
    QTest::addColumn<QString>("text");
    const ExifRecord none;
    // 22 + 32/60 + 10.5/3600 = 22.53625, the decimal figure the latitude rows expect.
    const V lat = seq({r(22, 1), r(32, 1), r(1050, 100)});

    QTest::newRow("null") << "Make" << V() << none << "(无)";

    QTest::newRow("latitude N") << "GPSLatitude" << lat << record_of({{"GPSLatitudeRef", t("N")}})
                                << QString::fromUtf8("22°32'10.50\"N (22.53625000°)");
    // The ref changes the letter and the sign of the decimal figure; the degrees, minutes and
    // seconds stay unsigned.
    QTest::newRow("latitude S") << "GPSLatitude" << lat << record_of({{"GPSLatitudeRef", t("S")}})
                                << QString::fromUtf8("22°32'10.50\"S (-22.53625000°)");
    // With no ref in the record, latitude counts as N and, two rows on, longitude as E.
    QTest::newRow("latitude without ref")
        << "GPSLatitude" << lat << none << QString::fromUtf8("22°32'10.50\"N (22.53625000°)");
    QTest::newRow("longitude without ref") << "GPSLongitude" << seq({r(113, 1), r(56, 1), r(725, 100)})
                                           << none << QString::fromUtf8("113°56'7.25\"E (113.93534722°)");
    // 151 + 12/60 + 54.44/3600 = 151.21512222, negative for W.
    QTest::newRow("longitude W") << "GPSLongitude" << seq({r(151, 1), r(12, 1), r(5444, 100)})
                                 << record_of({{"GPSLongitudeRef", t("W")}})
                                 << QString::fromUtf8("151°12'54.44\"W (-151.21512222°)");
    // Degrees and decimal minutes: 0.1750 of a minute is 10.5 seconds, so this must match the
    // rational form above. The letter comes from the text, hence the empty record.
    QTest::newRow("latitude as XMP text")
        << "GPSLatitude" << t("22,32.1750N") << none << QString::fromUtf8("22°32'10.50\"N (22.53625000°)");
    QTest::newRow("longitude as XMP text with seconds")
        << "GPSLongitude" << t("149,7,54.76E") << none << QString::fromUtf8("149°7'54.76\"E (149.13187778°)");
    // Without a letter in the text the record's ref decides, and spaces after the commas are
    // accepted.
    QTest::newRow("XMP text without letter, signed by ref")
        << "GPSLatitude" << t("33, 51, 24.44") << record_of({{"GPSLatitudeRef", t("S")}})
        << QString::fromUtf8("33°51'24.44\"S (-33.85678889°)");
    QTest::newRow("latitude text of no coordinate form")
        << "GPSLatitude" << t("near the lake") << none << "near the lake";
    // One unusable part turns the whole triple into its raw form; no partial coordinate is shown.
    QTest::newRow("latitude zero denominator")
        << "GPSLatitude" << seq({r(22, 1), r(32, 0), r(1, 1)}) << none << "((22, 1), (32, 0), (1, 1))";
    // Text inside a sequence is printed in single quotes, numbers without.
    QTest::newRow("latitude infinite")
        << "GPSLatitude" << seq({t("inf"), i(0), i(0)}) << none << "('inf', 0, 0)";

    // 12345/100 = 123.45, shown with one decimal.
    QTest::newRow("altitude") << "GPSAltitude" << r(12345, 100) << none << "123.5m";
    QTest::newRow("altitude below sea")
        << "GPSAltitude" << r(12345, 100) << record_of({{"GPSAltitudeRef", i(1)}}) << "-123.5m";
    // A real ref of 1.7 works like the integer 1, whereas the text "1" in the next row leaves the
    // altitude positive: the type of the ref counts, not just its content.
    QTest::newRow("altitude real ref")
        << "GPSAltitude" << r(12345, 100) << record_of({{"GPSAltitudeRef", d(1.7)}}) << "-123.5m";
    QTest::newRow("altitude text ref")
        << "GPSAltitude" << r(12345, 100) << record_of({{"GPSAltitudeRef", t("1")}}) << "123.5m";
    QTest::newRow("altitude zero denominator") << "GPSAltitude" << r(5, 0) << none << "(5, 0)";

    QTest::newRow("date time") << "DateTimeOriginal" << t("2023:05:01 12:34:56") << none
                               << "2023-05-01 12:34:56";
    // The colon form is rewritten only when seconds are present; the ISO form further down is
    // accepted without them.
    QTest::newRow("date time short") << "DateTime" << t("2023:05:01 12:34") << none << "2023:05:01 12:34";
    QTest::newRow("ISO date UTC") << "DateTimeOriginal" << t("2007-06-30T14:02:24Z") << none
                                  << "2007-06-30 14:02:24 UTC";
    // The fraction keeps its digits as written, including the final zero, and the offset is set
    // off by a space.
    QTest::newRow("ISO date with fraction and offset")
        << "DateTimeOriginal" << t("2007-06-30T14:02:24.50+02:00") << none << "2007-06-30 14:02:24.50 +02:00";
    QTest::newRow("ISO date without seconds or zone")
        << "DateTimeDigitized" << t("2007-06-30T14:02") << none << "2007-06-30 14:02";

    QTest::newRow("exposure 1/1000") << "ExposureTime" << r(1, 1000) << none << "1/1000s";
    // Shown as one over the rounded reciprocal: 2000/10 = 200 here, and 1000/3 = 333.3 becomes 333
    // in the next row.
    QTest::newRow("exposure 10/2000") << "ExposureTime" << r(10, 2000) << none << "1/200s";
    QTest::newRow("exposure 3/1000") << "ExposureTime" << r(3, 1000) << none << "1/333s";
    // From one second up a rational gets three decimals, while integers and reals, a few rows on,
    // keep their own short form.
    QTest::newRow("exposure 2/1") << "ExposureTime" << r(2, 1) << none << "2.000s";
    QTest::newRow("exposure 1/1") << "ExposureTime" << r(1, 1) << none << "1.000s";
    // A pair of integers is read as numerator and denominator.
    QTest::newRow("exposure pair") << "ExposureTime" << seq({i(1), i(50)}) << none << "1/50s";
    QTest::newRow("exposure real") << "ExposureTime" << d(0.004) << none << "1/250s";
    QTest::newRow("exposure integer") << "ExposureTime" << i(2) << none << "2s";
    QTest::newRow("exposure real 2.5") << "ExposureTime" << d(2.5) << none << "2.5s";
    QTest::newRow("exposure real 1.0") << "ExposureTime" << d(1.0) << none << "1.0s";
    // Zero has no reciprocal, so the raw pair is shown without a unit; the integer 0 below
    // likewise stays a bare "0".
    QTest::newRow("exposure 0/1") << "ExposureTime" << r(0, 1) << none << "(0, 1)";
    QTest::newRow("exposure 1/0") << "ExposureTime" << r(1, 0) << none << "(1, 0)";
    QTest::newRow("exposure zero") << "ExposureTime" << i(0) << none << "0";
    QTest::newRow("exposure text") << "ExposureTime" << t("1/8") << none << "1/8";

    QTest::newRow("f-number") << "FNumber" << r(28, 10) << none << "f/2.8";
    QTest::newRow("f-number integer") << "FNumber" << i(4) << none << "f/4.0";
    QTest::newRow("f-number zero denominator") << "FNumber" << r(28, 0) << none << "(28, 0)";
    // Ties go to the even number: 4.5 gives 4 and 5.5 gives 6. Rounding halves up would give 5 and
    // 6, so this row is the one that tells the two apart.
    QTest::newRow("focal 4.5 to even") << "FocalLength" << r(45, 10) << none << "4mm";
    QTest::newRow("focal 5.5 to even") << "FocalLength" << r(55, 10) << none << "6mm";
    QTest::newRow("focal 35mm") << "FocalLengthIn35mmFilm" << i(24) << none << "24mm";
    QTest::newRow("focal zero denominator") << "FocalLength" << r(45, 0) << none << "(45, 0)";

    QTest::newRow("iso single") << "ISOSpeedRatings" << i(100) << none << "100";
    QTest::newRow("iso pair") << "ISOSpeedRatings" << seq({i(100), i(200)}) << none << "100, 200";

    // Text is parsed as a number and printed with one decimal, which also drops a leading plus
    // sign in the next row. Text that is no number passes through.
    QTest::newRow("degree negative") << "GimbalPitchDegree" << t("-90.00") << none
                                     << QString::fromUtf8("-90.0°");
    QTest::newRow("degree plus") << "GimbalYawDegree" << t("+12.30") << none << QString::fromUtf8("12.3°");
    QTest::newRow("degree text") << "FlightRollDegree" << t("abc") << none << "abc";
    QTest::newRow("degree zero denominator") << "SomeDegree" << r(1, 0) << none << "(1, 0)";

    QTest::newRow("width") << "ImageWidth" << i(8000) << none << "8000 px";
    QTest::newRow("bits sequence") << "BitsPerSample" << seq({i(8), i(8), i(8)}) << none
                                   << QString::fromUtf8("8 × 8 × 8");
    QTest::newRow("bits single") << "BitsPerSample" << i(8) << none << "8";

    QTest::newRow("rtk on") << "RtkFlag" << t("1") << none << QString::fromUtf8("已启用");
    QTest::newRow("rtk no position") << "RtkFlag" << t("0") << none << QString::fromUtf8("无定位");
    QTest::newRow("rtk single point") << "RtkFlag" << t("16") << none << QString::fromUtf8("单点定位");
    QTest::newRow("rtk float") << "RtkFlag" << t("34") << none << QString::fromUtf8("RTK 浮点解");
    QTest::newRow("rtk fixed") << "RtkFlag" << t("50") << none << QString::fromUtf8("RTK 固定解");
    QTest::newRow("rtk fixed as integer") << "RtkFlag" << i(50) << none << QString::fromUtf8("RTK 固定解");
    // An integer without a meaning of its own gets the same "not enabled" text, and so does -16,
    // which must not be taken for 16.
    QTest::newRow("rtk other") << "RtkFlag" << t("2") << none << QString::fromUtf8("未启用");
    QTest::newRow("rtk negative") << "RtkFlag" << t("-16") << none << QString::fromUtf8("未启用");
    // "1.0" doesn't count as an integer, so it is shown as it stands and not as flag 1.
    QTest::newRow("rtk not integer") << "RtkFlag" << t("1.0") << none << "1.0";
    QTest::newRow("projection") << "ProjectionType" << t("equirectangular") << none << "equirectangular";

    QTest::newRow("gps time stamp") << "GPSTimeStamp" << seq({r(12, 1), r(30, 1), r(1525, 100)}) << none
                                    << QString::fromUtf8("12.0°30.0'15.25\"");
    QTest::newRow("gps triple zero denominator")
        << "GPSTimeStamp" << seq({r(12, 1), r(30, 0), r(1, 1)}) << none << "((12, 1), (30, 0), (1, 1))";

    QTest::newRow("bytes") << "ExifVersion" << bytes("0230", 4) << none << "0230";
    QTest::newRow("bytes trailing NULs") << "UserComment" << bytes("abc\0\0", 5) << none << "abc";
    // The literal is split because "\xffb" would be read as one longer hex escape, swallowing the
    // b.
    QTest::newRow("bytes invalid UTF-8 dropped") << "UserComment"
                                                 << bytes("a\xff"
                                                          "b",
                                                          3)
                                                 << none << "ab";

    QTest::newRow("resolution") << "XResolution" << r(72, 1) << none << "72.0000";
    // For a tag without a format of its own, two integers are divided: 2000/1500 = 1.3333. Four
    // values stay a tuple, as the next row shows.
    QTest::newRow("subject area pair") << "SubjectArea" << seq({i(2000), i(1500)}) << none << "1.3333";
    QTest::newRow("subject area four")
        << "SubjectArea" << seq({i(2000), i(1500), i(400), i(300)}) << none << "(2000, 1500, 400, 300)";
    // 0/0 must not reach a division; the pair is printed instead.
    QTest::newRow("zoom 0/0") << "DigitalZoomRatio" << r(0, 0) << none << "(0, 0)";
    QTest::newRow("sequence with text") << "Other" << seq({t("a"), i(1)}) << none << "('a', 1)";
    // Small reals appear in exponent form with a two-digit exponent.
    QTest::newRow("real") << "ExposureBiasValue" << d(1e-05) << none << "1e-05";
    QTest::newRow("negative integer") << "Tag_60000" << i(-5) << none << "-5";
}

// Runs once per row. QTEST compares with the "text" column of the current row, so a failure names
// that row.
void TestPresentation::format_field() {
    QFETCH(QString, name);
    QFETCH(ExifValue, value);
    QFETCH(ExifRecord, record);
    QTEST(qt(ExifManager::_format_field(utf8(name), value, record)), "text");
}

// Holds the label map and the group list together: walking the groups in order must meet the
// labels in the same order. A tag added to one but not at the matching place in the other fails
// here, and a new label also changes the count of 80.
void TestPresentation::labels_and_groups() {
    QCOMPARE(exif_cn_map().size(), std::size_t(80));
    QStringList keys;
    // Position in the label map that the next member outside Thumbnail has to match.
    qsizetype labelled = 0;
    for (const ExifGroupDef& g : exif_groups()) {
        keys.append(qt(g.key));
        for (const std::string& member : g.members) {
            // Thumbnail tags have no label on purpose of this check, so they must not advance the
            // position.
            if (g.key == "Thumbnail") {
                QVERIFY(!exif_cn_map().contains(member));
            } else {
                QCOMPARE(exif_cn_map().at(labelled).name, member); // same names, same order
                ++labelled;
            }
        }
    }
    QCOMPARE(keys, (QStringList{"Image", "Exif", "GPS", "XMP", "Thumbnail"}));
    QCOMPARE(qt(*exif_cn_map().find("FocalLengthIn35mmFilm")), QString::fromUtf8("35mm等效焦距"));
    QCOMPARE(qt(*exif_cn_map().find("CalibratedOpticalCenterY")), QString::fromUtf8("标定光心Y"));
}

void TestPresentation::grouping_order_and_limit() {
    QTemporaryDir dir;
    // The two lengths sit on either side of the limit: 200 characters are kept, 201 are dropped.
    const QByteArray long200(200, 'x');
    const QByteArray long201(201, 'y');
    // Make has 201 characters: dropped from "Image" and not moved to "Other". Model has exactly 200.
    const QString path = photo_with_xmp(
        dir, "grouped.jpg",
        packet("<rdf:Description rdf:about=\"pano\" xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" "
               "xmlns:GPano=\"http://ns.google.com/photos/1.0/panorama/\">"
               "<tiff:Make>" +
               long201 + "</tiff:Make><tiff:Model>" + long200 +
               "</tiff:Model>"
               "<GPano:Zeta>1</GPano:Zeta><GPano:Alpha>2</GPano:Alpha>"
               "<GPano:ProjectionType>equirectangular</GPano:ProjectionType>"
               "<tiff:Note>" +
               long201 +
               "</tiff:Note>"
               "</rdf:Description>"),
        "unknown_tags.jpg");
    ExifManager manager;
    const GroupedExif grouped = manager.get_grouped_exif(utf8(path));
    QStringList keys;
    for (const ExifGroup& g : grouped)
        keys.append(qt(g.key));
    // Thumbnail is absent although exif_groups() lists it, and Other, which is not in that list,
    // comes last. This check also guards the indexing of grouped[0] below, since a failed QCOMPARE
    // leaves the test.
    QCOMPARE(keys, (QStringList{"Image", "Exif", "GPS", "XMP", "Other"}));

    QStringList image_names;
    for (const ExifRow& row : grouped[0].rows)
        image_names.append(qt(row.name));
    // Group order, not record order; the 201-character Make is gone.
    QCOMPARE(image_names, (QStringList{"FileName", "ImageWidth", "ImageHeight", "Model", "ExifOffset",
                                       "XResolution", "YResolution", "ResolutionUnit"}));
    // Row 3 is Model, as the name list above has just confirmed; its 200 characters arrive uncut.
    QCOMPARE(qt(grouped[0].rows[3].text), QString::fromLatin1(long200));
    QCOMPARE(qt(grouped[0].rows[0].label), QString::fromUtf8("文件名称"));

    QStringList other_names;
    // Fields that belong to no group land here with their own name as label. Note is missing from
    // the list below because its text has 201 characters, and Zeta stays ahead of Alpha, so
    // nothing is sorted.
    for (const ExifRow& row : grouped.back().rows) {
        other_names.append(qt(row.name));
        QCOMPARE(row.label, row.name);
    }
    // EXIF fields in record order, then the XMP fields: elements first, then the first tag's attributes.
    QCOMPARE(other_names, (QStringList{"GPSVersionID", "GPSTag_99", "Tag_60000", "ComponentsConfiguration",
                                       "FlashpixVersion", "Zeta", "Alpha", "about", "tiff", "GPano"}));
}

// Each row gives attributes for an XMP element that is added to the GPS fixture. Unlike the
// formatted fields, the summary shows six decimals and marks the direction by letter alone,
// without a minus sign.
void TestPresentation::gps_summary_data() {
    QTest::addColumn<QByteArray>("attributes");
    QTest::addColumn<QString>("summary");
    // XMP gives text only, so the coordinates come from the GPS fixture and the refs are overridden.
    QTest::newRow("fixture") << QByteArray() << QString::fromUtf8("22.536250°N, 113.935347°E");
    QTest::newRow("southern") << QByteArray("exif:GPSLatitudeRef=\"S\"")
                              << QString::fromUtf8("22.536250°S, 113.935347°E");
    QTest::newRow("latitude as XMP text")
        << QByteArray("exif:GPSLatitude=\"22,32.1750N\"") << QString::fromUtf8("22.536250°N, 113.935347°E");
    // 56.12082/60 = 0.935347, the same longitude as the fixture, but the W in the text decides the
    // direction.
    QTest::newRow("western longitude as XMP text") << QByteArray("exif:GPSLongitude=\"113,56.12082W\"")
                                                   << QString::fromUtf8("22.536250°N, 113.935347°W");
    // The unreadable XMP latitude replaces the fixture's good one, and a single missing coordinate
    // is enough for "No GPS".
    QTest::newRow("latitude text of no coordinate form")
        << QByteArray("exif:GPSLatitude=\"22.5 North\"") << "No GPS";
}

// With no attributes nothing is appended, so the "fixture" row tests the plain EXIF path.
void TestPresentation::gps_summary() {
    QFETCH(QByteArray, attributes);
    QTemporaryDir dir;
    const QString path = photo_with_xmp(
        dir, "gps.jpg",
        attributes.isEmpty()
            ? QByteArray()
            : packet("<rdf:Description xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" " + attributes + "/>"),
        "gps_ii.jpg");
    ExifManager manager;
    QTEST(qt(manager.get_gps_summary(utf8(path))), "summary");
}

// The tag row uses the 3:2 photo, which fails on its proportions in the last row, so its true
// result can come only from the tag. The capital E shows that case is ignored and that the reason
// prints the lower-case form.
void TestPresentation::panorama_data() {
    QTest::addColumn<QByteArray>("xmp");
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<QString>("reason");
    QTest::newRow("projection tag") << packet("<rdf:Description><GPano:ProjectionType>Equirectangular"
                                              "</GPano:ProjectionType></rdf:Description>")
                                    << "photo_3x2.jpg" << true
                                    << QString::fromUtf8("EXIF 标记: equirectangular");
    QTest::newRow("2:1") << QByteArray() << "no_exif.jpg" << true
                         << QString::fromUtf8("宽高比 2.0:1 (≥ 1.8:1)");
    QTest::newRow("3:2") << QByteArray() << "photo_3x2.jpg" << false
                         << QString::fromUtf8("宽高比 1.5:1 (非全景)");
}

void TestPresentation::panorama() {
    QFETCH(QByteArray, xmp);
    QFETCH(QString, fixture);
    QTemporaryDir dir;
    // The temporary from toUtf8() lives until the end of this full expression, so the pointer is
    // valid for the whole call but must not be kept in a variable.
    const QString path = photo_with_xmp(dir, "p.jpg", xmp, fixture.toUtf8().constData());
    ExifManager manager;
    const PanoramaCheck check = manager.is_panorama(utf8(path));
    QTEST(check.is_panorama, "flag");
    QTEST(qt(check.reason), "reason");
}

// Covers both sides of the 1.8 limit, which is itself included.
void TestPresentation::panorama_ratio_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<QString>("reason");
    QTest::newRow("8000x4000") << 8000 << 4000 << true << QString::fromUtf8("宽高比 2.0:1 (≥ 1.8:1)");
    QTest::newRow("5472x3648") << 5472 << 3648 << false << QString::fromUtf8("宽高比 1.5:1 (非全景)");
    // 1799/1000 = 1.799 prints as 1.8 yet is no panorama: the decision uses the unrounded ratio.
    QTest::newRow("1799x1000 below 1.8")
        << 1799 << 1000 << false << QString::fromUtf8("宽高比 1.8:1 (非全景)");
    QTest::newRow("1800x1000") << 1800 << 1000 << true << QString::fromUtf8("宽高比 1.8:1 (≥ 1.8:1)");
    // A height of zero has no ratio; it is reported as a size that can't be read.
    QTest::newRow("zero height") << 100 << 0 << false << QString::fromUtf8("无法获取图片尺寸");
}

void TestPresentation::panorama_ratio() {
    QFETCH(int, width);
    QFETCH(int, height);
    // A header-only JPEG: SOI, a baseline frame header with the size, EOI.
    QByteArray jpeg("\xFF\xD8\xFF\xC0\x00\x11\x08", 7);
    // The frame header stores height before width, each as two bytes with the high one first: 8000
    // is 0x1F40 and goes in as 1F 40.
    for (int v : {height, width}) {
        jpeg.append(char(v >> 8));
        jpeg.append(char(v & 0xFF));
    }
    // The segment length of 17 given above covers itself (2), the precision (1), the size (4), the
    // component count (1) and three components of 3 bytes. Changing the components means changing
    // that length. The byte count is explicit because the data contains a NUL.
    jpeg.append("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01\xFF\xD9", 12);
    QTemporaryDir dir;
    QFile f(dir.filePath("size.jpg"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(jpeg);
    // QFile buffers its writes, so the file must be closed before the manager opens it by name.
    f.close();
    ExifManager manager;
    const PanoramaCheck check = manager.is_panorama(utf8(f.fileName()));
    QTEST(check.is_panorama, "flag");
    QTEST(qt(check.reason), "reason");
}

// A file that is no image gives each call's own empty answer: no groups, "No GPS", and a negative
// check that still carries a reason.
void TestPresentation::failed_read() {
    ExifManager manager;
    const QString path = QStringLiteral(VELLMARK_TEST_DATA "/README.md");
    QVERIFY(manager.get_grouped_exif(utf8(path)).empty());
    QCOMPARE(qt(manager.get_gps_summary(utf8(path))), QString("No GPS"));
    const PanoramaCheck check = manager.is_panorama(utf8(path));
    QCOMPARE(check.is_panorama, false);
    QCOMPARE(qt(check.reason), QString::fromUtf8("无法获取图片尺寸"));
}

// Runs the slots under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestPresentation)
#include "test_presentation.moc"
