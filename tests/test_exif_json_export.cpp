// Export of EXIF JSON documents: the exact text, the byte-string rule, the XMP scan, the number
// test and the failures.
#include "exif/exif_reader.h"
#include "support/test_files.h"
#include "utils/exif_json.h"
#include "utils/export_xmp_scan.h"
#include "utils/json_emitter.h"
#include "utils/json_reader.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <fstream>
#include <limits>

#ifdef Q_OS_LINUX
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

namespace {

// The build must define VELLMARK_TEST_DATA as a string literal, since QStringLiteral takes nothing
// else. Tests append paths that begin with "/".
const QString DATA = QStringLiteral(VELLMARK_TEST_DATA);

// Replaces the one value that changes from run to run, so that whole documents can be compared
// byte by byte. The pattern expects one space after the colon, as the emitter writes it; a change
// of that spacing would leave the time unmasked and make the comparisons fail.
QByteArray mask_export_time(QByteArray text) {
    static const QRegularExpression time(QStringLiteral("\"export_time\": \"[^\"]*\""));
    return QString::fromUtf8(text).replace(time, QStringLiteral("\"export_time\": \"MASKED\"")).toUtf8();
}

// Sets count to the number of raw bytes, not to the number of values. An entry built without raw
// bytes, such as the integer 6 below, therefore has count 0 although it holds a value.
exif::Entry entry(std::uint16_t tag, std::uint16_t type, exif::Value value,
                  std::vector<std::uint8_t> raw = {}) {
    exif::Entry e;
    e.tag = tag;
    e.type = type;
    e.value = std::move(value);
    e.raw = std::move(raw);
    e.count = static_cast<std::uint32_t>(e.raw.size());
    return e;
}

// The text value ends at the first NUL, while raw keeps every byte. For "A\0\0B\0\0" the text is
// "A" and raw has six bytes, so a test that expects "A\0\0B" passes only if the export works from
// raw.
exif::Entry ascii_entry(std::uint16_t tag, const QByteArray& raw) {
    const std::vector<std::uint8_t> bytes(raw.begin(), raw.end());
    return entry(tag, exif::TYPE_ASCII, exif::Value::from_text(raw.left(raw.indexOf('\0')).toStdString()),
                 bytes);
}

// Drops the milliseconds. QDateTime counts seconds from the Unix epoch, which is also where
// system_clock starts, so the number carries over unchanged.
std::chrono::system_clock::time_point moment_of(const QDateTime& time) {
    return std::chrono::system_clock::time_point(std::chrono::seconds(time.toSecsSinceEpoch()));
}

// Builds a document with a fixed name and a fixed time, which makes the full text predictable. The
// input holds just a pointer to data, so data has to live until build_export_document returns.
// Qt::UTC matters: without it the expected "2024-01-02T03:04:05Z" would shift with the time zone
// of the machine.
JsonValue document_of(const exif::ExifData& data, JsonObject xmp = {}) {
    exif_json::ExportInput input;
    input.exif = &data;
    input.xmp = std::move(xmp);
    input.source_file = "p.jpg";
    input.export_time = moment_of(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC));
    return exif_json::build_export_document(input);
}

// Returns a reference into object, or a shared null value when the name is missing, so a test can
// check for absence with is_null(). Callers keep the document in a named variable first, because a
// reference into a temporary would dangle.
const JsonValue& member(const JsonValue& object, const char* name) {
    static const JsonValue missing;
    const JsonValue* found = object.members().find(name);
    return found ? *found : missing;
}

} // namespace

// QtTest runs a slot once for each row that the slot of the same name plus "_data" adds, so both
// names have to change together. Tests that write files make their own QTemporaryDir and so do not
// depend on the order in which they run.
class TestExifJsonExport : public QObject {
    Q_OBJECT

private slots:
    void emitter_writes_exact_text_data();
    void emitter_writes_exact_text();
    void synthetic_document_matches_hand_written_text();
    void fixture_documents_match_golden_files_data();
    void fixture_documents_match_golden_files();
    void byte_strings_go_to_group_or_binary_fields_data();
    void byte_strings_go_to_group_or_binary_fields();
    void binary_fields_keep_first_position_and_last_value();
    void value_encodings();
    void empty_groups_are_left_out();
    void number_test_data();
    void number_test();
    void xmp_scan_data();
    void xmp_scan();
    void xmp_scan_of_a_file();
    void large_sparse_photo_is_read_by_what_it_holds();
    void export_time_and_source_file();
    void two_exports_differ_only_in_export_time();
    void default_path_data();
    void default_path();
    void export_without_output_path_uses_default_name();
    void unreadable_photo_writes_nothing_data();
    void unreadable_photo_writes_nothing();
    void unwritable_output_fails();
#ifdef Q_OS_LINUX
    // Declared under the same condition as its definition: moc generates a call for every private
    // slot, and a slot without a body would not link.
    void device_output_is_written_into();
#endif
};

void TestExifJsonExport::emitter_writes_exact_text_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QByteArray>("expected");
    // Each value goes through the reader first, so the cases double as reader checks.
    QTest::newRow("empty object") << "{}" << QByteArray("{}");
    QTest::newRow("empty array") << "[]" << QByteArray("[]");
    // An empty object or array stays on its member's line, while one with content puts each
    // element on its own line, indented by two more spaces.
    QTest::newRow("nested empty object on its member's line")
        << R"({"a":{}})" << QByteArray("{\r\n  \"a\": {}\r\n}");
    QTest::newRow("pair takes four lines")
        << R"({"r":[1,2]})" << QByteArray("{\r\n  \"r\": [\r\n    1,\r\n    2\r\n  ]\r\n}");
    // 4294967295 is the largest unsigned 32-bit value, which EXIF LONG fields can hold; it would
    // not fit a signed 32-bit integer.
    QTest::newRow("integers plain") << "[0,-7,4294967295]"
                                    << QByteArray("[\r\n  0,\r\n  -7,\r\n  4294967295\r\n]");
    // Whole reals keep ".0", so they stay apart from integers. Plain notation holds at 0.0001,
    // while 0.00001 turns into 1e-05 with a two-digit exponent and 1e16 into 1e+16.
    // 123456789012345678.0 comes out with 17 significant digits, as 1.2345678901234568e+17,
    // because a double cannot hold it exactly.
    QTest::newRow("float forms") << "[12.0,0.0001,0.00001,1e16,123456789012345678.0,-0.0,0.1,1.5e300]"
                                 << QByteArray(
                                        "[\r\n  12.0,\r\n  0.0001,\r\n  1e-05,\r\n  1e+16,\r\n"
                                        "  1.2345678901234568e+17,\r\n  -0.0,\r\n  0.1,\r\n  1.5e+300\r\n]");
    // These three tokens are not standard JSON. Reader and emitter have to agree on them, as EXIF
    // reals can be NaN or infinite.
    QTest::newRow("non-finite tokens")
        << "[NaN,Infinity,-Infinity]" << QByteArray("[\r\n  NaN,\r\n  Infinity,\r\n  -Infinity\r\n]");
    // The slash at the end goes through without a backslash.
    QTest::newRow("short escapes") << R"(["\"\\\b\f\n\r\t/"])"
                                   << QByteArray("[\r\n  \"\\\"\\\\\\b\\f\\n\\r\\t/\"\r\n]");
    QTest::newRow("other controls lowercase hex, DEL as itself")
        << "[\"\\u0000\\u001F\\u001b\x7f\"]" << QByteArray("[\r\n  \"\\u0000\\u001f\\u001b\x7f\"\r\n]");
    // The letter é is given once as itself and once as an escape; both come out as the same UTF-8
    // bytes.
    QTest::newRow("non-ASCII as itself") << QString::fromUtf8("[\"航拍 é \\u00e9\"]")
                                         << QString::fromUtf8("[\r\n  \"航拍 é é\"\r\n]").toUtf8();
    QTest::newRow("booleans and null")
        << "[true,false,null]" << QByteArray("[\r\n  true,\r\n  false,\r\n  null\r\n]");
}

void TestExifJsonExport::emitter_writes_exact_text() {
    QFETCH(QString, json);
    QFETCH(QByteArray, expected);
    const JsonReadResult read = read_json_text(json.toStdString());
    QVERIFY2(read.ok, read.message.c_str());
    QCOMPARE(QByteArray::fromStdString(emit_json(read.value)), expected);
}

// Builds a document from hand-made entries and compares the complete text, which fixes the order
// of the top-level members, the order of the groups and the order of tags within a group, as well
// as the layout.
void TestExifJsonExport::synthetic_document_matches_hand_written_text() {
    exif::ExifData data;
    data.present = true;
    exif::Ifd& zeroth = data.ifd(exif::IfdKind::Zeroth);
    zeroth.present = true;
    // The explicit length 10 takes in the final NUL. The expected text shows that NUL gone and the
    // two quotes and the backslash escaped.
    zeroth.entries.push_back(ascii_entry(271, QByteArray("Say \"hi\"\\\0", 10)));
    zeroth.entries.push_back(entry(274, exif::TYPE_SHORT, exif::Value::from_integer(6)));
    exif::Ifd& ex = data.ifd(exif::IfdKind::Exif);
    ex.present = true;
    // The types here are picked to send reals, NaN and infinity through the export, not to match
    // what these tags usually hold. The entries come out in the order they were added, which is
    // not the order of their tag numbers.
    ex.entries.push_back(
        entry(37377, exif::TYPE_DOUBLE,
              exif::Value::from_sequence({exif::Value::from_real(1e-05), exif::Value::from_real(1e16),
                                          exif::Value::from_real(30.0)})));
    ex.entries.push_back(entry(37378, exif::TYPE_FLOAT, exif::Value::from_real(std::nan(""))));
    ex.entries.push_back(entry(37379, exif::TYPE_DOUBLE, exif::Value::from_real(-HUGE_VAL)));
    ex.entries.push_back(entry(33434, exif::TYPE_RATIONAL, exif::Value::from_rational(1, 250)));
    JsonObject xmp;
    xmp.set("GimbalYawDegree", JsonValue::real(-90.0));
    xmp.set(QString::fromUtf8("说明").toStdString(), JsonValue::string("a\tb"));

    // Two rules show at the end: "XMP" is a group inside "exif" and follows the EXIF groups, and
    // "_binary_fields" is written even when it is empty.
    const QByteArray expected = "{\r\n"
                                "  \"version\": \"1.1\",\r\n"
                                "  \"export_time\": \"2024-01-02T03:04:05Z\",\r\n"
                                "  \"source_file\": \"p.jpg\",\r\n"
                                "  \"exif\": {\r\n"
                                "    \"Image\": {\r\n"
                                "      \"Make\": \"Say \\\"hi\\\"\\\\\",\r\n"
                                "      \"Orientation\": 6\r\n"
                                "    },\r\n"
                                "    \"EXIF\": {\r\n"
                                "      \"ShutterSpeedValue\": [\r\n"
                                "        1e-05,\r\n"
                                "        1e+16,\r\n"
                                "        30.0\r\n"
                                "      ],\r\n"
                                "      \"ApertureValue\": NaN,\r\n"
                                "      \"BrightnessValue\": -Infinity,\r\n"
                                "      \"ExposureTime\": [\r\n"
                                "        1,\r\n"
                                "        250\r\n"
                                "      ]\r\n"
                                "    },\r\n"
                                "    \"XMP\": {\r\n"
                                "      \"GimbalYawDegree\": -90.0,\r\n"
                                "      \"\xe8\xaf\xb4\xe6\x98\x8e\": \"a\\tb\"\r\n"
                                "    }\r\n"
                                "  },\r\n"
                                "  \"_binary_fields\": {}\r\n"
                                "}";
    QCOMPARE(QByteArray::fromStdString(emit_json(document_of(data, xmp))), expected);
}

void TestExifJsonExport::fixture_documents_match_golden_files_data() {
    QTest::addColumn<QString>("name");
    for (const char* name : {"maker_note_thumb", "drone_xmp_attr", "drone_xmp_elem", "unknown_tags",
                             "photo_3x2", "gps_mm", "thumbnail", "no_exif"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// Runs the complete export on a photo and compares the file with its stored document. On success
// the result's message is the path that was written.
void TestExifJsonExport::fixture_documents_match_golden_files() {
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.json"));
    const ExifJsonResult result = export_exif_json(
        QString(DATA + QStringLiteral("/%1.jpg").arg(name)).toStdString(), out.toStdString());
    QVERIFY2(result.ok, result.message.c_str());
    QCOMPARE(QString::fromStdString(result.message), out);
    const QByteArray written = read_file(out);
    // The file ends with the closing brace and has no byte order mark.
    QVERIFY(!written.endsWith('\n'));
    QVERIFY(!written.startsWith("\xEF\xBB\xBF"));
    // Equal counts mean that no line feed stands without a carriage return before it. This also
    // catches an output file opened in a text mode that changes line ends.
    QCOMPARE(written.count('\n'), written.count("\r\n"));
    // Only the written side is masked, so the stored files themselves hold "MASKED" as their time.
    // A stored file made from a fresh export has to be masked the same way.
    QCOMPARE(mask_export_time(written), read_file(DATA + QStringLiteral("/json/%1.json").arg(name)));
}

// The rows describe one rule: trailing NULs are dropped, and if what is left has no control byte
// except NUL, no DEL and no byte from 0x80 up, it becomes a string in its group. Otherwise the
// complete bytes go to "_binary_fields" as base64.
void TestExifJsonExport::byte_strings_go_to_group_or_binary_fields_data() {
    QTest::addColumn<bool>("ascii_type");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("plain");
    QTest::addColumn<QString>("expected"); // the group's string, or the base64 text
    QTest::newRow("letter and NUL") << true << QByteArray("N\0", 2) << true << "N";
    QTest::newRow("version digits") << false << QByteArray("0230") << true << "0230";
    // Base64 covers the bytes as stored, with the final NUL: AQID is 01 02 03 and AA== is the 00.
    QTest::newRow("low bytes") << false << QByteArray("\x01\x02\x03\x00", 4) << false << "base64:AQIDAA==";
    QTest::newRow("line feed in text") << true << QByteArray("a\nb\0", 4) << false << "base64:YQpiAA==";
    QTest::newRow("tab in text") << true << QByteArray("a\tb") << false << "base64:YQli";
    QTest::newRow("DEL") << false << QByteArray("\x7f") << false << "base64:fw==";
    // The bytes are valid UTF-8 for "café", yet they count as binary, since the rule looks at
    // single bytes and not at the encoding.
    QTest::newRow("high byte") << false << QByteArray("caf\xc3\xa9") << false << "base64:Y2Fmw6k=";
    QTest::newRow("only NULs") << false << QByteArray("\0\0\0", 3) << true << "";
    QTest::newRow("empty") << true << QByteArray() << true << "";
    // Just the NULs at the end are cut, so six bytes become four. The expected string needs its
    // length given, as fromUtf8 would otherwise stop after "A".
    QTest::newRow("inner NULs stay") << true << QByteArray("A\0\0B\0\0", 6) << true
                                     << QString::fromUtf8("A\0\0B", 4);
}

void TestExifJsonExport::byte_strings_go_to_group_or_binary_fields() {
    QFETCH(bool, ascii_type);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, plain);
    QFETCH(QString, expected);
    exif::ExifData data;
    data.present = true;
    exif::Ifd& ex = data.ifd(exif::IfdKind::Exif);
    ex.present = true;
    const std::vector<std::uint8_t> raw(bytes.begin(), bytes.end());
    // The same rule is tried through both types that carry byte strings. The tag numbers and the
    // names below belong together: 42036 is LensModel and 36864 is ExifVersion.
    ex.entries.push_back(ascii_type ? ascii_entry(42036, bytes)
                                    : entry(36864, exif::TYPE_UNDEFINED, exif::Value::from_bytes(raw), raw));
    const char* name = ascii_type ? "LensModel" : "ExifVersion";
    const JsonValue document = document_of(data);
    const JsonValue& group = member(member(document, "exif"), "EXIF");
    const JsonValue& binary = member(document, "_binary_fields");
    if (plain) {
        QCOMPARE(QString::fromStdString(member(group, name).as_string()), expected);
        QVERIFY(binary.members().empty());
    } else {
        QVERIFY(group.is_null()); // the only tag went to "_binary_fields", so there is no group
        QCOMPARE(QString::fromStdString(member(binary, name).as_string()), expected);
    }
}

// "_binary_fields" is one flat object for all groups, so a tag present in two directories meets
// its own name again. The later value wins but keeps the earlier place.
void TestExifJsonExport::binary_fields_keep_first_position_and_last_value() {
    exif::ExifData data;
    data.present = true;
    data.ifd(exif::IfdKind::Zeroth).present = true;
    data.ifd(exif::IfdKind::First).present = true;
    // All three bytes lie outside printable ASCII, which sends them to "_binary_fields". The
    // entries are built without raw, so the expected base64 can come only from the value itself.
    const std::vector<std::uint8_t> first{0x80}, second{0x81}, other{0x01};
    data.ifd(exif::IfdKind::Zeroth)
        .entries.push_back(entry(270, exif::TYPE_UNDEFINED, exif::Value::from_bytes(first)));
    data.ifd(exif::IfdKind::Zeroth)
        .entries.push_back(entry(305, exif::TYPE_UNDEFINED, exif::Value::from_bytes(other)));
    data.ifd(exif::IfdKind::First)
        .entries.push_back(entry(270, exif::TYPE_UNDEFINED, exif::Value::from_bytes(second)));
    data.thumbnail = {0xFF, 0xD8, 0xFF, 0xD9};
    const JsonValue document = document_of(data);
    const JsonObject& binary = member(document, "_binary_fields").members();
    QCOMPARE(binary.size(), std::size_t(3));
    QCOMPARE(binary.name_at(0), std::string("ImageDescription"));
    // gQ== is 0x81, the value from the First directory; 0x80 from the Zeroth directory would have
    // been gA==.
    QCOMPARE(binary.value_at(0).as_string(), std::string("base64:gQ=="));
    QCOMPARE(binary.name_at(1), std::string("Software"));
    // The thumbnail comes after the tags, under a name of its own, with its four bytes encoded
    // like any other binary field.
    QCOMPARE(binary.name_at(2), std::string("ThumbnailImage"));
    QCOMPARE(binary.value_at(2).as_string(), std::string("base64:/9j/2Q=="));
}

void TestExifJsonExport::value_encodings() {
    using exif::Value;
    // Shows a missing result as "absent", which cannot be mixed up with emitted JSON because a
    // JSON string would carry quotes.
    const auto json = [](const Value& v) {
        const std::optional<JsonValue> encoded = exif_json::_exif_to_json(v);
        return encoded ? emit_json(*encoded) : std::string("absent");
    };
    // A rational becomes a pair of numerator and denominator, so a list of rationals becomes a
    // list of pairs. The terms stay as stored: 15/100 is not reduced to 3/20.
    QCOMPARE(json(Value::from_sequence(
                 {Value::from_rational(22, 1), Value::from_rational(30, 1), Value::from_rational(15, 100)})),
             std::string("[\r\n  [\r\n    22,\r\n    1\r\n  ],\r\n  [\r\n    30,\r\n    1\r\n  ],\r\n"
                         "  [\r\n    15,\r\n    100\r\n  ]\r\n]"));
    QCOMPARE(json(Value::from_rational(-3, 2)), std::string("[\r\n  -3,\r\n  2\r\n]"));
    // Two integers give the same shape as one rational, so a reader of the document needs the
    // tag's name to tell them apart.
    QCOMPARE(json(Value::from_sequence({Value::from_integer(2), Value::from_integer(3)})),
             std::string("[\r\n  2,\r\n  3\r\n]"));
    // An empty sequence and a value that was never set have no JSON form. The tag is then left out
    // instead of being written as [] or null.
    QCOMPARE(json(Value::from_sequence({})), std::string("absent"));
    QCOMPARE(json(Value()), std::string("absent"));
    QCOMPARE(json(Value::from_real(0.5)), std::string("0.5"));
    // A tag number without a known name is written as "Tag_" and the number in decimal.
    QCOMPARE(exif_json::_get_tag_name(exif::IfdKind::Zeroth, 60000), std::string("Tag_60000"));
    QCOMPARE(exif_json::_get_tag_name(exif::IfdKind::Exif, 34855), std::string("ISOSpeedRatings"));
    QCOMPARE(exif_json::_get_tag_name(exif::IfdKind::Zeroth, 34665), std::string("ExifOffset"));
}

// Covers three ways for a group to end up empty: a directory without entries, an entry whose value
// has no JSON form, and an entry that went to "_binary_fields". "exif" itself stays in the
// document as an empty object.
void TestExifJsonExport::empty_groups_are_left_out() {
    exif::ExifData data;
    data.present = true;
    data.ifd(exif::IfdKind::Zeroth).present = true; // no entries
    exif::Ifd& gps = data.ifd(exif::IfdKind::Gps);
    gps.present = true;
    gps.entries.push_back(entry(2, exif::TYPE_RATIONAL, exif::Value::from_sequence({})));
    exif::Ifd& ex = data.ifd(exif::IfdKind::Exif);
    ex.present = true;
    ex.entries.push_back(entry(37500, exif::TYPE_UNDEFINED, exif::Value::from_bytes({0xAB})));
    const JsonValue document = document_of(data);
    QVERIFY(member(document, "exif").is_object());
    QVERIFY(member(document, "exif").members().empty());
    QCOMPARE(member(document, "_binary_fields").members().name_at(0), std::string("MakerNote"));
}

void TestExifJsonExport::number_test_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("numeric");
    QTest::addColumn<double>("value");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("signed decimal") << "+12.50" << true << 12.5;
    QTest::newRow("integer") << "7" << true << 7.0;
    QTest::newRow("underscore") << "1_000" << true << 1000.0;
    // An underscore may stand between two digits in the whole part, the fraction and the exponent
    // alike: this reads as 10.25e10. The rows after it show that it may not be doubled, lead,
    // trail or touch the point.
    QTest::newRow("underscores everywhere") << "1_0.2_5e1_0" << true << 10.25e10;
    QTest::newRow("double underscore") << "1__0" << false << 0.0;
    QTest::newRow("leading underscore") << "_1" << false << 0.0;
    QTest::newRow("trailing underscore") << "1_" << false << 0.0;
    QTest::newRow("underscore by the point") << "1_.5" << false << 0.0;
    // White space is ignored at both ends, but the "inner space" row shows that it ends a number
    // in the middle.
    QTest::newRow("white space") << " \t-2.5e-3\n" << true << -0.0025;
    QTest::newRow("point first") << ".5" << true << 0.5;
    QTest::newRow("point last") << "5." << true << 5.0;
    QTest::newRow("point alone") << "." << false << 0.0;
    QTest::newRow("exponent without digits") << "1e" << false << 0.0;
    QTest::newRow("exponent alone") << "e5" << false << 0.0;
    QTest::newRow("nan") << "nan" << true << nan;
    // The words for NaN and infinity may have a sign and mixed case. They must be complete, so
    // "infinit" is text.
    QTest::newRow("NaN signed") << "-NaN" << true << nan;
    QTest::newRow("inf") << "inf" << true << HUGE_VAL;
    QTest::newRow("Infinity") << "-Infinity" << true << -HUGE_VAL;
    QTest::newRow("infinit") << "infinit" << false << 0.0;
    QTest::newRow("trailing letter") << "12a" << false << 0.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("sign alone") << "-" << false << 0.0;
    QTest::newRow("inner space") << "1 2" << false << 0.0;
    QTest::newRow("hex") << "0x10" << false << 0.0;
    // Decimal digits of other scripts count by their value, so these read as 12.5. The Chinese
    // numeral in the last row means three but is not a decimal digit, and it stays text.
    QTest::newRow("Arabic-Indic digits") << QString::fromUtf8("١٢.٥") << true << 12.5;
    QTest::newRow("full-width digits") << QString::fromUtf8("３") << true << 3.0;
    // A number too large for a double is still a number and becomes infinity; one too small
    // becomes 0.
    QTest::newRow("overflow") << "1e400" << true << HUGE_VAL;
    QTest::newRow("underflow") << "1e-400" << true << 0.0;
    QTest::newRow("Chinese text") << QString::fromUtf8("三") << false << 0.0;
}

// Checks that _is_number and read_decimal_number agree on every row, so that a text accepted by
// the first can also be read by the second.
void TestExifJsonExport::number_test() {
    QFETCH(QString, text);
    QFETCH(bool, numeric);
    QFETCH(double, value);
    QCOMPARE(exif_json::_is_number(text.toStdString()), numeric);
    const std::optional<double> read = exif_json::read_decimal_number(text.toStdString());
    QCOMPARE(read.has_value(), numeric);
    // NaN is not equal to itself, so it gets a check of its own. Reading *read is fine here
    // because QCOMPARE above leaves the test when has_value() differs from numeric.
    if (numeric && std::isnan(value))
        QVERIFY(std::isnan(*read));
    else if (numeric)
        QCOMPARE(*read, value);
}

void TestExifJsonExport::xmp_scan_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("expected"); // the fields as emitted JSON
    // The bytes before the packet are not valid UTF-8, as in a real photo, so the scan has to find
    // the packet inside binary data. Neither they nor the trailer may show up in a result.
    const QByteArray head = "junk\xff\xd8<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">";
    const QByteArray tail = "</x:xmpmeta>trailer";
    // Elements count only inside a packet, and the next row shows that a start marker without an
    // end marker makes no packet.
    QTest::newRow("no packet") << QByteArray("<drone-dji:A>1</drone-dji:A>") << QByteArray("{}");
    QTest::newRow("start without any end")
        << QByteArray("<x:xmpmeta><drone-dji:A>1</drone-dji:A>") << QByteArray("{}");
    // The xpacket markers also bound a packet when there is no xmpmeta element. The spaces around
    // the value are trimmed.
    QTest::newRow("xpacket markers") << QByteArray(
                                            "<?xpacket begin=''?><GPano:ProjectionType> equirectangular "
                                            "</GPano:ProjectionType><?xpacket end='w'?>")
                                     << QByteArray("{\r\n  \"ProjectionType\": \"equirectangular\"\r\n}");
    // Text that passes the number test is written as a real, so 1_000 becomes 1000.0 and "nan"
    // becomes NaN; "12a" stays a string.
    QTest::newRow("numbers and text")
        << head +
               "<drone-dji:A>+12.50</drone-dji:A><drone-dji:B>1_000</drone-dji:B><drone-dji:C>nan</"
               "drone-dji:C>"
               "<drone-dji:D>12a</drone-dji:D>" +
               tail
        << QByteArray("{\r\n  \"A\": 12.5,\r\n  \"B\": 1000.0,\r\n  \"C\": NaN,\r\n  \"D\": \"12a\"\r\n}");
    // The prefix is not part of the field name, so dji:Yaw meets drone-dji:Yaw. The value 3
    // replaces 1, but Yaw keeps its place before Pitch.
    QTest::newRow("dji value at the drone-dji position")
        << head + "<drone-dji:Yaw>1</drone-dji:Yaw><drone-dji:Pitch>2</drone-dji:Pitch><dji:Yaw>3</dji:Yaw>" +
               tail
        << QByteArray("{\r\n  \"Yaw\": 3.0,\r\n  \"Pitch\": 2.0\r\n}");
    // A blank element gives no field. The name runs up to the ">", so attributes written in the
    // start tag become part of it.
    QTest::newRow("blank value and attributes in the name")
        << head + "<drone-dji:A>  </drone-dji:A><GPano:B x=\"1\">v</GPano:B>" + tail
        << QByteArray("{\r\n  \"B x=\\\"1\\\"\": \"v\"\r\n}");
    // Elements are read first, so Yaw stays 1.0 although the attribute says 9. Attributes then add
    // new names without their prefix, which turns xmlns:tiff into a field "tiff". Empty values are
    // skipped, and spaces around "=" and inside the quotes do no harm.
    QTest::newRow("attributes never replace elements")
        << head +
               "<rdf:Description rdf:about=\"\" xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" "
               "xmlns:drone-dji=\"http://www.dji.com/drone-dji/1.0/\" drone-dji:Yaw=\"9\" drone-dji:Roll=\" "
               "4 \" "
               "tiff:Make = \"DJI\" GPano:Empty=\"\">"
               "<drone-dji:Yaw>1</drone-dji:Yaw></rdf:Description>" +
               tail
        << QByteArray("{\r\n  \"Yaw\": 1.0,\r\n  \"tiff\": \"http://ns.adobe.com/tiff/1.0/\",\r\n"
                      "  \"Roll\": 4.0,\r\n  \"Make\": \"DJI\"\r\n}");
    QTest::newRow("only the first description")
        << head + "<rdf:Description a:X=\"1\"/><rdf:Description a:Y=\"2\"/>" + tail
        << QByteArray("{\r\n  \"X\": 1.0\r\n}");
    // Bytes that do not form complete UTF-8 vanish from names and values: \xff\xfe after N, and
    // \xe2\x82, which lacks its third byte. The entity &amp; is not decoded.
    QTest::newRow("invalid UTF-8 dropped, entities kept")
        << head + "<drone-dji:N\xff\xfe>a\xc3\xa9\xe2\x82&amp;</drone-dji:N\xff\xfe>" + tail
        << QByteArray("{\r\n  \"N\": \"a\xc3\xa9&amp;\"\r\n}");
    QTest::newRow("word characters of any script")
        << head + "<rdf:Description \xe5\x89\x8d:\xe5\x90\x8d=\"\xe5\x80\xbc\">" + tail
        << QByteArray("{\r\n  \"\xe5\x90\x8d\": \"\xe5\x80\xbc\"\r\n}");
}

// Comparing emitted JSON checks the order of the fields and the difference between reals and
// strings along with the values. The view gets its length from the array, so the scan does not
// depend on a closing NUL.
void TestExifJsonExport::xmp_scan() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, expected);
    QCOMPARE(QByteArray::fromStdString(emit_json(JsonValue::object(exif_json::export_xmp_of_bytes(
                 std::string_view(bytes.constData(), std::size_t(bytes.size())))))),
             expected);
}

void TestExifJsonExport::xmp_scan_of_a_file() {
    const JsonObject fields =
        exif_json::_extract_xmp_raw((DATA + QStringLiteral("/drone_xmp_elem.jpg")).toStdString());
    QCOMPARE(fields.size(), std::size_t(13));
    QCOMPARE(fields.name_at(0), std::string("AbsoluteAltitude"));
    QCOMPARE(fields.value_at(0).as_real(), 123.45);
    QCOMPARE(fields.find("ProjectionType")->as_string(), std::string("equirectangular"));
    // A photo that cannot be opened and a photo without XMP give the same empty object; the caller
    // cannot tell them apart here.
    QVERIFY(exif_json::_extract_xmp_raw((DATA + QStringLiteral("/no_such_photo.jpg")).toStdString()).empty());
    QVERIFY(exif_json::_extract_xmp_raw((DATA + QStringLiteral("/gps_mm.jpg")).toStdString()).empty());
}

// A photo of 2 GB that is a small image, a hole and an XMP packet at the end: the export searches the data
// the file holds, so it costs what that data costs, not the file's size.
void TestExifJsonExport::large_sparse_photo_is_read_by_what_it_holds() {
    // Returns the process's highest resident memory in bytes. The kernel writes the line in kB,
    // stoll skips the blanks after "VmHWM:" and stops before the unit, and -1 means that there is
    // no such line or file.
    const auto peak = [] {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("VmHWM:", 0) == 0)
                return std::stoll(line.substr(6)) * 1024;
        }
        return -1LL;
    };
    // Writing 5 here sets the recorded peak back to the present use. Without it, a high peak from
    // an earlier test could hide memory that this export takes. The flush is needed because the
    // stream buffers, so a refused write shows up only then.
    std::ofstream clear("/proc/self/clear_refs");
    if (!(clear << "5").flush() || peak() < 0)
        QSKIP("no way to read this process's peak memory here");
    QTemporaryDir dir;
    const QString photo = dir.filePath("sparse.jpg");
    const QString packet =
        QStringLiteral("<x:xmpmeta><GPano:ProjectionType>equirectangular</GPano:ProjectionType>"
                       "</x:xmpmeta>");
    make_file(photo, read_file(DATA + QStringLiteral("/gps_ii.jpg")));
    {
        // The block closes the file before the export opens it, so the packet is on disk and not
        // in QFile's buffer. Growing the file by resize leaves a hole on file systems that support
        // it; the qint64 is needed because 2 << 30 overflows a 32-bit int.
        QFile file(photo);
        QVERIFY(file.open(QIODevice::ReadWrite) && file.resize(qint64(2) << 30) && file.seek(file.size()));
        QVERIFY(file.write(packet.toUtf8()) == packet.toUtf8().size());
    }
    const long long before = peak();
    const QString out = dir.filePath("sparse.json");
    QVERIFY(export_exif_json(photo.toStdString(), out.toStdString()).ok);
    // The limit is 64 MiB for a file of 2 GiB, so reading the whole photo into memory, or even a
    // tenth of it, would fail.
    QVERIFY2(peak() - before < 64LL << 20, qPrintable(QStringLiteral("%1 bytes").arg(peak() - before)));
    const JsonReadResult read = read_json_text(read_file(out).toStdString());
    QVERIFY(read.ok);
    QCOMPARE(member(read.value, "exif").members().find("XMP")->members().find("ProjectionType")->as_string(),
             std::string("equirectangular"));
}

void TestExifJsonExport::export_time_and_source_file() {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("doc.json"));
    // One second of slack on each side allows for the written time having no fraction.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    QVERIFY(
        export_exif_json(QString(DATA + QStringLiteral("/gps_ii.jpg")).toStdString(), out.toStdString()).ok);
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);
    const JsonReadResult read = read_json_text(read_file(out).toStdString());
    QVERIFY(read.ok);
    const QString time = QString::fromStdString(member(read.value, "export_time").as_string());
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"))
                 .match(time)
                 .hasMatch(),
             qPrintable(time));
    // The quoted T and Z are plain characters to the parser, so the result counts as local time.
    // setTimeZone then keeps the clock digits and relabels them as UTC, without converting.
    QDateTime stamp = QDateTime::fromString(time, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
    stamp.setTimeZone(QTimeZone::utc());
    // The stamp has whole seconds, so the lower bound is cut to a whole second too: 10:00:04.700
    // becomes 10:00:04.000.
    QVERIFY(stamp >= before.addMSecs(-before.time().msec()) && stamp <= after);
    // Just the file name is stored, not the folder the photo was read from.
    QCOMPARE(member(read.value, "source_file").as_string(), std::string("gps_ii.jpg"));
    QCOMPARE(member(read.value, "version").as_string(), std::string("1.1"));
    // Checking the first member and the fifth fixes where the document begins and where the binary
    // fields stand.
    QCOMPARE(read.value.members().name_at(0), std::string("version"));
    QCOMPARE(read.value.members().name_at(4), std::string("_binary_fields"));
}

// The second export may fall into a later second, so the time is masked on both sides before the
// bytes are compared.
void TestExifJsonExport::two_exports_differ_only_in_export_time() {
    QTemporaryDir dir;
    const QString photo = DATA + QStringLiteral("/maker_note_thumb.jpg");
    QVERIFY(
        export_exif_json(photo.toStdString(), QString(dir.filePath(QStringLiteral("a.json"))).toStdString())
            .ok);
    QVERIFY(
        export_exif_json(photo.toStdString(), QString(dir.filePath(QStringLiteral("b.json"))).toStdString())
            .ok);
    QCOMPARE(mask_export_time(read_file(dir.filePath(QStringLiteral("a.json")))),
             mask_export_time(read_file(dir.filePath(QStringLiteral("b.json")))));
}

void TestExifJsonExport::default_path_data() {
    QTest::addColumn<QString>("photo");
    QTest::addColumn<QString>("expected");
    QTest::newRow("absolute") << "/pics/DJI_0001.JPG"
                              << "/pics/EXIF_DJI_0001_20240102_030405.json";
    QTest::newRow("only the last extension") << "/p/a.b.jpeg"
                                             << "/p/EXIF_a.b_20240102_030405.json";
    QTest::newRow("bare name") << "pano.jpg"
                               << "EXIF_pano_20240102_030405.json";
    // The dot at the start belongs to the name, so ".jpg" is kept whole and not cut down to an
    // empty stem.
    QTest::newRow("leading dot is no extension") << "/p/.jpg"
                                                 << "/p/EXIF_.jpg_20240102_030405.json";
    QTest::newRow("non-ASCII") << QString::fromUtf8("/照片/全景.jpg")
                               << QString::fromUtf8("/照片/EXIF_全景_20240102_030405.json");
}

void TestExifJsonExport::default_path() {
    QFETCH(QString, photo);
    QFETCH(QString, expected);
    // This QDateTime is in local time, and the expected name repeats its clock digits. The file
    // name thus follows the local clock, unlike "export_time", which is in UTC.
    QCOMPARE(QString::fromStdString(default_export_path(
                 photo.toStdString(), moment_of(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5))))),
             expected);
}

void TestExifJsonExport::export_without_output_path_uses_default_name() {
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("shot.jpg"));
    // The photo is copied first because the default output lands in the photo's own folder, which
    // would otherwise be the test data.
    QVERIFY(QFile::copy(DATA + QStringLiteral("/gps_mm.jpg"), photo));
    const ExifJsonResult result = export_exif_json(photo.toStdString());
    QVERIFY2(result.ok, result.message.c_str());
    QVERIFY2(QRegularExpression(QStringLiteral("/EXIF_shot_\\d{8}_\\d{6}\\.json$"))
                 .match(QString::fromStdString(result.message))
                 .hasMatch(),
             result.message.c_str());
    const QString written = QString::fromStdString(result.message);
    QCOMPARE(QFileInfo(written).absolutePath(), QFileInfo(photo).absolutePath());
    // The copy has another name, so "source_file" differs from the stored document; putting the
    // old name back leaves the rest to be compared byte by byte.
    QCOMPARE(mask_export_time(read_file(written)).replace("shot.jpg", "gps_mm.jpg"),
             read_file(DATA + QStringLiteral("/json/gps_mm.json")));
}

void TestExifJsonExport::unreadable_photo_writes_nothing_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not a JPEG") << QByteArray("plain text, no markers");
    QTest::newRow("empty file") << QByteArray();
}

void TestExifJsonExport::unreadable_photo_writes_nothing() {
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("bad.jpg"));
    QFile file(photo);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    const QString out = dir.filePath(QStringLiteral("out.json"));
    const ExifJsonResult result = export_exif_json(photo.toStdString(), out.toStdString());
    QVERIFY(!result.ok);
    // The fixed prefix has to be followed by a reason, which is why the length is checked as well.
    QVERIFY2(QString::fromStdString(result.message).startsWith(QStringLiteral("读取 EXIF 失败: ")) &&
                 QString::fromStdString(result.message).size() > QStringLiteral("读取 EXIF 失败: ").size(),
             result.message.c_str());
    QVERIFY(!QFile::exists(out));
    // Looks at the folder too, so a partly written file left under another name is noticed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("bad.jpg")});
}

// The folders above the file do not exist. The export has to fail and name the path in its
// message, not create them.
void TestExifJsonExport::unwritable_output_fails() {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("missing/folder/out.json"));
    const ExifJsonResult result =
        export_exif_json(QString(DATA + QStringLiteral("/gps_ii.jpg")).toStdString(), out.toStdString());
    QVERIFY(!result.ok);
    QVERIFY2(QString::fromStdString(result.message).contains(out), result.message.c_str());
    QVERIFY(!QFile::exists(out));
}

#ifdef Q_OS_LINUX
// The viewer's export to a device the user chose: the device stays, the document goes into it.
void TestExifJsonExport::device_output_is_written_into() {
    // The node is made in the test's own folder, so an export that replaces its target cannot
    // damage the system's device.
    QTemporaryDir dir;
    const QString device = dir.filePath(QStringLiteral("null"));
    if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        QSKIP("making a device node needs root");
    const ExifJsonResult result =
        export_exif_json(QString(DATA + QStringLiteral("/gps_ii.jpg")).toStdString(), device.toStdString());
    QVERIFY2(result.ok, result.message.c_str());
    struct stat st {};
    // An export that writes a temporary file and renames it over the target would leave a regular
    // file here. lstat does not follow links, so a link in the device's place would be noticed as
    // well.
    QCOMPARE(::lstat(QFile::encodeName(device).constData(), &st), 0);
    QVERIFY(S_ISCHR(st.st_mode));
}
#endif

// Creates a QCoreApplication, so the test runs without a display. The moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestExifJsonExport)
#include "test_exif_json_export.moc"
