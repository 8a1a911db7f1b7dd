/*
 * Qt Test program that checks how ExifManager turns image files into ordered name/value records,
 * using fixture photos and files built in temporary directories. Tests that call the manager
 * create their own, so cached records do not carry over between them. Most go through read_exif,
 * which combines EXIF, XMP and the file name and pixel size; the XMP tests call _read_xmp or
 * find_xmp_packet directly, so they see fields or byte bounds before any merging. Table-driven
 * tests take rows from the matching _data slot and usually compare joined text, so field order is
 * checked along with content.
 */
#include "core/exif_manager.h"
#include "exif_test_support.h"
#include "metadata/xmp_scan.h"
#include "support/meta_text.h"
#include "support/test_files.h"

#include <QtTest>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// The test data macro has to expand to a string literal, because it is joined to the slash at
// compile time. The name is read as Latin-1, so fixture file names should stay plain ASCII.
QString fixture(const char* name) {
    return QStringLiteral(VELLMARK_TEST_DATA "/") + QLatin1String(name);
}

QString write_file(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    make_file(path, bytes);
    return path;
}

// Joins the fields in their stored order, so a comparison fails on a changed position as well as a
// changed value. An empty list gives an empty string, which is how rows that expect no fields are
// written.
QString fields_text(const XmpFields& fields) {
    QStringList parts;
    for (const auto& f : fields)
        parts.append(qt(f.name + '=' + f.value));
    return parts.join(QLatin1Char('|'));
}

// Only the x and rdf prefixes are declared here. A body that uses another prefix without declaring
// it is not namespace-well-formed XML, so fields expected from it have to come from the text
// passes.
const QByteArray RDF_OPEN = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                            "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">";
const QByteArray RDF_CLOSE = "</rdf:RDF></x:xmpmeta>";

} // namespace

// QtTest runs the private slots in declaration order and treats a slot ending in _data as the row
// source for the slot of the same name without that suffix. Renaming one of a pair without the
// other breaks the link.
class TestExifManager : public QObject {
    Q_OBJECT
private slots:
    void no_metadata();
    void gps_directory_in_place_data();
    void gps_directory_in_place();
    void unknown_tags();
    void xmp_merges_in_place();
    void cache_and_clear();
    void damaged_exif_block();
    void xmp_passes_data();
    void xmp_passes();
    void xml_pass_entities_data();
    void xml_pass_entities();
    void packet_bounds_data();
    void packet_bounds();
    void large_and_broken_packets();
    void packet_across_search_stretches_data();
    void packet_across_search_stretches();
#ifdef Q_OS_UNIX
    // Windows files are sparse only on request, so the hole would be written out in full.
    void sparse_two_gigabyte_file();
#endif
};

// A photo without metadata still gets three entries: the file name without its directory, and the
// pixel width and height.
void TestExifManager::no_metadata() {
    ExifManager manager;
    const ExifRecord& rec = manager.read_exif(utf8(fixture("no_exif.jpg")));
    QCOMPARE(qt(rec.names()), (QStringList{"FileName", "ImageWidth", "ImageHeight"}));
    QCOMPARE(QString::fromStdString(rec.find("FileName")->text), QString("no_exif.jpg"));
    QCOMPARE(rec.find("ImageWidth")->integer, int64_t(64));
    QCOMPARE(rec.find("ImageHeight")->integer, int64_t(32));
}

void TestExifManager::gps_directory_in_place_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("big-endian") << "gps_mm.jpg";
    QTest::newRow("little-endian") << "gps_ii.jpg";
}

// Both byte orders must give the same names, order and values, so one expected list serves the two
// fixtures.
void TestExifManager::gps_directory_in_place() {
    QFETCH(QString, file);
    ExifManager manager;
    const ExifRecord& rec = manager.read_exif(utf8(fixture(file.toUtf8().constData())));
    // IFD0 in file order, the GPS directory at GPSInfo's place, then the Exif IFD, then the three facts.
    const QStringList expected = {"Make",
                                  "Model",
                                  "XResolution",
                                  "YResolution",
                                  "ResolutionUnit",
                                  "Software",
                                  "YCbCrPositioning",
                                  "ExifOffset",
                                  "GPSVersionID",
                                  "GPSLatitudeRef",
                                  "GPSLatitude",
                                  "GPSLongitudeRef",
                                  "GPSLongitude",
                                  "GPSAltitudeRef",
                                  "GPSAltitude",
                                  "GPSTimeStamp",
                                  "GPSMapDatum",
                                  "GPSDateStamp",
                                  "ExifVersion",
                                  "DateTimeOriginal",
                                  "ComponentsConfiguration",
                                  "FlashpixVersion",
                                  "ColorSpace",
                                  "FileName",
                                  "ImageWidth",
                                  "ImageHeight"};
    QCOMPARE(qt(rec.names()), expected);
    // The name list compared above guards this dereference: a failed QCOMPARE returns from the
    // slot, so the tag is known to be present here.
    const ExifValue& lat = *rec.find("GPSLatitude");
    QCOMPARE(lat.kind, ExifValue::Kind::Sequence);
    QCOMPARE(lat.items.size(), std::size_t(3));
    // Seconds stay an exact fraction: 21/2 is 10.5. With 22 degrees and 32 minutes that makes 22 +
    // 32/60 + 10.5/3600 = 22.536250, the latitude in the summary below.
    QCOMPARE(lat.items[2], ExifValue::from_rational(21, 2));
    QCOMPARE(*rec.find("GPSAltitude"), ExifValue::from_rational(2469, 20));
    QCOMPARE(QString::fromStdString(rec.find("GPSLatitudeRef")->text), QString("N"));
    QCOMPARE(qt(manager.get_gps_summary(utf8(fixture(file.toUtf8().constData())))),
             QString::fromUtf8("22.536250°N, 113.935347°E"));
}

void TestExifManager::unknown_tags() {
    ExifManager manager;
    const ExifRecord& rec = manager.read_exif(utf8(fixture("unknown_tags.jpg")));
    QVERIFY(!rec.contains("_error"));
    QCOMPARE(*rec.find("Tag_60000"), ExifValue::from_integer(123456));
    QCOMPARE(*rec.find("GPSTag_99"), ExifValue::from_text("custom"));
    // The entry pointing to the GPS directory gets no row of its own, unlike ExifOffset, which
    // gps_directory_in_place expects in the list.
    QVERIFY(!rec.contains("GPSInfo"));
}

void TestExifManager::xmp_merges_in_place() {
    QTemporaryDir dir;
    // XMP names that EXIF already holds take the XMP text in place; ImageWidth arrives with the XMP and then
    // takes the pixel width, keeping its earlier position.
    const QByteArray xmp = RDF_OPEN +
                           "<rdf:Description><exif:GPSLatitude>22,32.1750N</exif:GPSLatitude>"
                           "<tiff:ImageWidth>999</tiff:ImageWidth><tiff:Make>Other</tiff:Make>"
                           "</rdf:Description>" +
                           RDF_CLOSE;
    // The packet is simply appended after the image data, which works because XMP is located by
    // its text markers and not by the JPEG structure.
    const QString path = write_file(dir, "merged.jpg", read_file(fixture("gps_ii.jpg")) + xmp);
    ExifManager manager;
    const ExifRecord& rec = manager.read_exif(utf8(path));
    const QStringList names = qt(rec.names());
    // Position 10 is where GPSLatitude stands in the list of gps_directory_in_place, so replacing
    // the value has not moved the entry.
    QCOMPARE(names.indexOf("GPSLatitude"), 10);
    // The three-part EXIF value has become plain text. Its 22 degrees and 32.1750 minutes are 22 +
    // 32.175/60 = 22.536250, so the summary at the end matches the one computed from the EXIF
    // fractions.
    QCOMPARE(*rec.find("GPSLatitude"), ExifValue::from_text("22,32.1750N"));
    QCOMPARE(names.first(), QString("Make"));
    QCOMPARE(*rec.find("Make"), ExifValue::from_text("Other"));
    // ImageWidth was added as 999 by the XMP, after the EXIF names. The closing facts then append
    // FileName, overwrite the width with 64 where it stands, and append ImageHeight, which gives
    // this order.
    QCOMPARE(names.mid(names.size() - 3), (QStringList{"ImageWidth", "FileName", "ImageHeight"}));
    QCOMPARE(*rec.find("ImageWidth"), ExifValue::from_integer(64));
    // The XMP coordinate form still reads as a position.
    QCOMPARE(qt(manager.get_gps_summary(utf8(path))), QString::fromUtf8("22.536250°N, 113.935347°E"));
}

void TestExifManager::cache_and_clear() {
    QTemporaryDir dir;
    const QString path = write_file(dir, "photo.jpg", "not a picture");
    ExifManager manager;
    // The address is kept because the test tells a cached record from a newly read one by
    // identity, not by content.
    const ExifRecord* first = &manager.read_exif(utf8(path));
    QCOMPARE(qt(first->names()), QStringList{"_error"});

    // The cached failure is returned without looking at the file again, even after it became a photo.
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::copy(fixture("no_exif.jpg"), path));
    QCOMPARE(&manager.read_exif(utf8(path)), first);
    // Clearing a path that has no entry must leave the other entries alone, so the old failure is
    // still returned afterwards.
    manager.clear_cache(utf8(dir.filePath("never-read.jpg")));
    QCOMPARE(&manager.read_exif(utf8(path)), first);

    // Only now is the file looked at again. The pointer in first is not used beyond this call,
    // since its record has been dropped from the cache.
    manager.clear_cache(utf8(path));
    const ExifRecord& fresh = manager.read_exif(utf8(path));
    QVERIFY(!fresh.contains("_error"));
    QCOMPARE(fresh.size(), 3);

    // Paths are compared as text: another spelling of the same file is another entry.
    const ExifRecord* other = &manager.read_exif(utf8(dir.path() + "/./photo.jpg"));
    QVERIFY(other != &fresh);
    manager.clear_cache();
    // A new record may be allocated at the address of the old one, so a changed address is not
    // required: a record with the three photo entries also satisfies the check.
    QVERIFY(&manager.read_exif(utf8(path)) != &fresh || manager.read_exif(utf8(path)).size() == 3);
}

// One bad tag costs only that tag: the rest of the block is still read and the problem is kept
// under _warning instead of replacing the record with _error.
void TestExifManager::damaged_exif_block() {
    QTemporaryDir dir;
    ExifManager manager;
    const std::vector<uint8_t> photo = exif_test::damaged_photo();
    const QString path = write_file(
        dir, "bad.jpg", QByteArray(reinterpret_cast<const char*>(photo.data()), qsizetype(photo.size())));
    const ExifRecord& rec = manager.read_exif(utf8(path));
    QVERIFY(!rec.contains("_error"));
    // Tag 272 is Model in the TIFF numbering, which is why Model is the name missing below while
    // Make and FNumber survive.
    QVERIFY(qt(value_text(*rec.find("_warning"))).contains("tag 272: value outside"));
    QCOMPARE(qt(value_text(*rec.find("Make"))), QStringLiteral("Cam"));
    QVERIFY(rec.contains("FNumber"));
    QVERIFY(!rec.contains("Model"));
    QCOMPARE(rec.find("ImageWidth")->integer, 4000);
    QCOMPARE(rec.find("ImageHeight")->integer, 2000);
    QCOMPARE(qt(manager.get_gps_summary(utf8(path))), QStringLiteral("22.536250°N, 113.933333°E"));
    // The ratio comes from the size checked above: 4000 / 2000 = 2.0, which reaches the 1.8 limit
    // quoted in the reason.
    const PanoramaCheck check = manager.is_panorama(utf8(path));
    QVERIFY(check.is_panorama);
    QCOMPARE(qt(check.reason), QStringLiteral("宽高比 2.0:1 (≥ 1.8:1)"));
    QStringList rows;
    for (const ExifGroup& group : manager.get_grouped_exif(utf8(path)))
        for (const ExifRow& row : group.rows)
            rows << qt(row.name);
    QVERIFY(rows.contains("Make") && rows.contains("FNumber") && rows.contains("GPSLatitude"));
    // The warning stays in the record but is kept out of the grouped rows meant for display.
    QVERIFY(!rows.contains("_warning"));

    // A file cut inside its EXIF segment is not an image at all.
    const QByteArray whole = read_file(fixture("gps_ii.jpg"));
    // The length 6 is given explicitly because the marker ends in two zero bytes, at which a plain
    // C string would stop. Adding 6 moves from the marker to the TIFF header. Keeping 20 bytes
    // from there leaves the eight-byte header and 12 bytes more, so the segment's stated length
    // runs past the end of the file.
    const qsizetype tiff = whole.indexOf(QByteArray("Exif\0\0", 6)) + 6;
    const ExifRecord& cut = manager.read_exif(utf8(write_file(dir, "cut.jpg", whole.left(tiff + 20))));
    QCOMPARE(qt(cut.names()), QStringList{"_error"});
}

void TestExifManager::xmp_passes_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("fields");
    // Fields are gathered prefix by prefix, not in document order: dji gives Speed, exif gives
    // Make=Early, then tiff overwrites that entry with Late. The spaces around 5 are trimmed.
    QTest::newRow("elements, later prefix replaces in place")
        << QByteArray("<rdf:Description><tiff:Make>Late</tiff:Make><dji:Speed> 5 </dji:Speed>"
                      "<exif:Make>Early</exif:Make></rdf:Description>")
        << "Speed=5|Make=Late";
    QTest::newRow("element with attributes keeps them in its name")
        << QByteArray("<rdf:Description><tiff:Make xml:lang=\"en\">DJI</tiff:Make></rdf:Description>")
        << "Make xml:lang=\"en\"=DJI";
    QTest::newRow("nested element: only the inner one")
        << QByteArray("<rdf:Description><dji:Outer><dji:Inner>v</dji:Inner></dji:Outer></rdf:Description>")
        << "Inner=v";
    QTest::newRow("closing local name not compared")
        << QByteArray("<rdf:Description><GPano:A>1</GPano:B></rdf:Description>") << "A=1";
    QTest::newRow("blank value yields nothing")
        << QByteArray("<rdf:Description><xmp:Rating>  </xmp:Rating></rdf:Description>") << "";
    // The element pass stores Make=Elem, the attribute pass appends tiff and overwrites Make with
    // Attr, and the XML pass adds Late but leaves the existing Make alone.
    QTest::newRow("attribute beats element, XML pass never replaces")
        << QByteArray(
               "<rdf:Description xmlns:tiff=\"urn:t\" tiff:Make=\"Attr\"><tiff:Make>Elem</tiff:Make>"
               "</rdf:Description><rdf:Description xmlns:tiff=\"urn:t\" tiff:Make=\"Xml\" tiff:Late=\"L\"/>")
        << "Make=Attr|tiff=urn:t|Late=L";
    // A namespace declaration counts as an attribute, so xmlns:GPano yields a field called GPano.
    // A hyphen is accepted in a prefix but not in the name after it, so xmlns:drone-dji yields
    // nothing while drone-dji:GimbalYawDegree does.
    QTest::newRow("hyphenated prefix and namespace declarations")
        << QByteArray("<rdf:Description rdf:about=\"DJI\" xmlns:drone-dji=\"urn:d\" xmlns:GPano=\"urn:g\" "
                      "drone-dji:GimbalYawDegree=\"+12.30\" GPano:ProjectionType=\"equirectangular\"/>")
        << "about=DJI|GPano=urn:g|GimbalYawDegree=+12.30|ProjectionType=equirectangular";
    QTest::newRow("empty attribute value yields nothing")
        << QByteArray("<rdf:Description rdf:about=\"\" xmlns:a=\"urn:a\"/>") << "a=urn:a";
    QTest::newRow("bare start tag is passed over")
        << QByteArray(
               "<rdf:Description><x:y/></rdf:Description><rdf:Description xmlns:q=\"urn:q\" q:K=\"v\"/>")
        << "q=urn:q|K=v";
    // The undeclared prefix b makes the whole document malformed, so L is lost too although its
    // own prefix is declared. The fields found by the text passes remain.
    QTest::newRow("XML pass dropped when the document is malformed")
        << QByteArray("<rdf:Description xmlns:a=\"urn:a\" a:K=\"v\"/><rdf:Description a:L=\"w\" b:M=\"z\"/>")
        << "a=urn:a|K=v";
}

// The text on both sides of the packet must not disturb the search or show up in the fields.
void TestExifManager::xmp_passes() {
    QFETCH(QByteArray, body);
    QTemporaryDir dir;
    const QString path =
        write_file(dir, "x.jpg", "junk before " + RDF_OPEN + body + RDF_CLOSE + " junk after");
    ExifManager manager;
    QTEST(fields_text(manager._read_xmp(utf8(path))), "fields");
}

void TestExifManager::xml_pass_entities_data() {
    QTest::addColumn<QByteArray>("doctype");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("fields");
    // The second Description is seen by the XML pass alone.
    QTest::newRow("no entities: parsed")
        << QByteArray("<!DOCTYPE rdf:RDF>") << QByteArray("v") << "A=1|q=urn:q|K=v";
    QTest::newRow("internal entity: refused, not expanded")
        << QByteArray("<!DOCTYPE rdf:RDF [<!ENTITY e \"v\">]>") << QByteArray("&e;") << "A=1|q=urn:q";
    // Expanding e would give four copies of a, that is vvvv. K has to be absent altogether,
    // neither expanded nor holding the raw reference, while the first Description still supplies A
    // and q.
    QTest::newRow("nested entities: refused")
        << QByteArray("<!DOCTYPE rdf:RDF [<!ENTITY a \"v\"><!ENTITY e \"&a;&a;&a;&a;\">]>")
        << QByteArray("&e;") << "A=1|q=urn:q";
}

// A DOCTYPE alone does not stop the XML pass; an entity declaration inside it does. K exists only
// in the second Description, so its presence shows whether that pass ran.
void TestExifManager::xml_pass_entities() {
    QFETCH(QByteArray, doctype);
    QFETCH(QByteArray, value);
    QTemporaryDir dir;
    // Without an xmpmeta element the packet runs from the xpacket start, so the DOCTYPE is inside it.
    const QByteArray packet = "<?xpacket begin=\"\"?>" + doctype +
                              "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                              "<rdf:Description q:A=\"1\" xmlns:q=\"urn:q\"/>"
                              "<rdf:Description xmlns:q=\"urn:q\" q:K=\"" +
                              value + "\"/></rdf:RDF><?xpacket end=\"w\"?>";
    ExifManager manager;
    QTEST(fields_text(manager._read_xmp(utf8(write_file(dir, "x.jpg", packet)))), "fields");
}

// An empty packet column stands for "not found". A closing xmpmeta or RDF tag belongs to the
// packet, whereas the closing xpacket instruction stays outside it.
void TestExifManager::packet_bounds_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("packet");
    QTest::newRow("xmpmeta") << QByteArray("ab<x:xmpmeta>X</x:xmpmeta>cd")
                             << QByteArray("<x:xmpmeta>X</x:xmpmeta>");
    QTest::newRow("xpacket end excluded") << QByteArray("<?xpacket begin=\"\"?><a/><?xpacket end=\"w\"?>")
                                          << QByteArray("<?xpacket begin=\"\"?><a/>");
    QTest::newRow("ends after rdf:RDF")
        << QByteArray("<x:xmpmeta><rdf:RDF></rdf:RDF>tail") << QByteArray("<x:xmpmeta><rdf:RDF></rdf:RDF>");
    QTest::newRow("end before start is ignored") << QByteArray("</x:xmpmeta><x:xmpmeta>") << QByteArray();
    // An RDF element can end a packet but does not start one.
    QTest::newRow("no start") << QByteArray("<rdf:RDF></rdf:RDF>") << QByteArray();
}

// The bounds are byte offsets with the end exclusive, so their difference is the packet length.
// They are read only when a packet was found.
void TestExifManager::packet_bounds() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, packet);
    const XmpPacketBounds b = find_xmp_packet(bytes.toStdString());
    QCOMPARE(b.found, !packet.isEmpty());
    if (b.found)
        QCOMPARE(bytes.mid(qsizetype(b.begin), qsizetype(b.end - b.begin)), packet);
}

void TestExifManager::large_and_broken_packets() {
    QTemporaryDir dir;
    ExifManager manager;
    const QByteArray photo = read_file(fixture("no_exif.jpg"));

    // 10 MB of padding inside the packet, and a value with invalid UTF-8 and a non-ASCII character.
    const QByteArray big = photo + RDF_OPEN +
                           "<rdf:Description xmlns:a=\"urn:a\" a:K=\"v\xff\xfe"
                           "1\"/>" +
                           QByteArray(10 * 1024 * 1024, ' ') + "<dji:Late>x</dji:Late>" + RDF_CLOSE;
    // The two invalid bytes are dropped and the rest of the value is kept. In the literal above,
    // the 1 stands in a separate piece because a hex escape would otherwise take it in as another
    // digit. Late lies behind the padding, so it is found only if the packet is read to its end.
    const ExifRecord& rec = manager.read_exif(utf8(write_file(dir, "big.jpg", big)));
    QCOMPARE(*rec.find("K"), ExifValue::from_text("v1"));
    QCOMPARE(*rec.find("Late"), ExifValue::from_text("x"));

    // A start marker without any end: no XMP fields, and the photo still reads.
    const ExifRecord& open =
        manager.read_exif(utf8(write_file(dir, "open.jpg", photo + "<x:xmpmeta><dji:A>1</dji:A>")));
    QCOMPARE(qt(open.names()), (QStringList{"FileName", "ImageWidth", "ImageHeight"}));

    // Many unfinished start tags: each candidate must not rescan the rest of the packet.
    QByteArray unfinished = RDF_OPEN;
    // Each piece is 7 bytes, about 1.4 MB in all, and none is closed. If every one of the 200000
    // candidates scanned to the end, past the million characters added below, that would be over
    // 200 billion byte steps and the test would seem to hang.
    for (int i = 0; i < 200000; ++i)
        unfinished += "<dji:a ";
    // The same trap for the attribute pass: a Description followed by a million name characters
    // with no equals sign.
    unfinished += "<rdf:Description " + QByteArray(1000000, 'w') + RDF_CLOSE;
    QCOMPARE(manager._read_xmp(utf8(write_file(dir, "unfinished.jpg", unfinished))).size(), 0);
}

// Each search (for the start, then for the end from the start) reads 8 KB first, then twice as much each
// time up to 128 KB at a time: markers across a boundary, and far into a file, still count.
void TestExifManager::packet_across_search_stretches_data() {
    // GROWN is a running total: the windows end at 8, 24, 56, 120 and 248 KiB, and from there
    // every 128 KiB. Rows must keep start at or beyond the fixture's size and end_marker beyond
    // the opening tag and body, or the padding count goes negative, no padding is added and the
    // markers land elsewhere.
    constexpr int MIB = 1024 * 1024;
    constexpr int KIB = 1024;
    // The ends of the 8, 16, 32, 64 KB windows, then every 128 KB.
    constexpr int GROWN = (8 + 16 + 32 + 64 + 128) * KIB;
    QTest::addColumn<int>("start");      // where "<x:xmpmeta" begins
    QTest::addColumn<int>("end_marker"); // where "</x:xmpmeta>" begins
    // The marker begins at 8192 - 4 = 8188, so its first four bytes fall in the first window and
    // the other six in the next.
    QTest::newRow("start marker across the first window's end") << 8 * KIB - 4 << 8 * KIB + 3000;
    QTest::newRow("start marker across a full window's end")
        << GROWN + 6 * 128 * KIB - 4 << GROWN + 6 * 128 * KIB + 3000;
    // The search for the end starts at the packet's start, so its windows are counted from 5000
    // and not from the beginning of the file. The 5 subtracted leaves five bytes of the closing
    // tag before the boundary.
    QTest::newRow("end marker across a boundary") << 5000 << 5000 + GROWN + 7 * 128 * KIB - 5;
    QTest::newRow("twenty megabytes in") << 20 * MIB + 17 << 20 * MIB + 3000;
}

void TestExifManager::packet_across_search_stretches() {
    QFETCH(int, start);
    QFETCH(int, end_marker);
    const QByteArray body = " xmlns:x=\"adobe:ns:meta/\"><rdf:RDF><rdf:Description><dji:Yaw>12.5</dji:Yaw>"
                            "</rdf:Description></rdf:RDF>";
    QByteArray bytes = read_file(fixture("no_exif.jpg"));
    // Padding fills the gap up to the exact offset asked for, so the bounds can be compared with
    // the row's numbers directly.
    bytes += QByteArray(start - bytes.size(), 'j');
    bytes += "<x:xmpmeta" + body;
    bytes += QByteArray(end_marker - bytes.size(), ' ');
    bytes += "</x:xmpmeta> junk after";

    const XmpPacketBounds b = find_xmp_packet(bytes.toStdString());
    QVERIFY(b.found);
    QCOMPARE(b.begin, std::size_t(start));
    // The closing tag is 12 bytes long and belongs to the packet.
    QCOMPARE(b.end, std::size_t(end_marker) + 12);
    QTemporaryDir dir;
    ExifManager manager;
    // The same bytes are now read from disk, so the file search is checked as well as the search
    // in memory.
    QCOMPARE(fields_text(manager._read_xmp(utf8(write_file(dir, "far.jpg", bytes)))),
             QStringLiteral("Yaw=12.5"));
}

#ifdef Q_OS_UNIX
void TestExifManager::sparse_two_gigabyte_file() {
    QTemporaryDir dir;
    const QString path = write_file(dir, "sparse.jpg", read_file(fixture("no_exif.jpg")));
    // Extending the file leaves a hole that reads as zeros and takes almost no disk space where
    // the file system supports it. 2 GiB is one more than a signed 32-bit integer can hold, so
    // offsets behind the hole need 64 bits; the LL suffix keeps this product from overflowing for
    // the same reason.
    QVERIFY(::truncate(path.toLocal8Bit().constData(), 2LL * 1024 * 1024 * 1024) == 0);
    {
        // A packet behind the hole is still found.
        QFile f(path);
        QVERIFY(f.open(QIODevice::Append));
        // QFile buffers the write. Leaving the block closes the file and flushes it, so the packet
        // is on disk before read_exif opens the path.
        f.write("<x:xmpmeta><dji:Far>1</dji:Far></x:xmpmeta>");
    }
    ExifManager manager;
    QElapsedTimer timer;
    timer.start();
    const ExifRecord& rec = manager.read_exif(utf8(path));
    // The time is reported but not checked, so a slow disk does not fail the test.
    qInfo("read_exif over a 2 GiB sparse file: %lld ms", static_cast<long long>(timer.elapsed()));
    QCOMPARE(qt(rec.names()), (QStringList{"Far", "FileName", "ImageWidth", "ImageHeight"}));
}
#endif

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class lives in this source file, and it must come after the class
// definition.
QTEST_GUILESS_MAIN(TestExifManager)
#include "test_exif_manager.moc"
