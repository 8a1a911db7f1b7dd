// Write-back of EXIF JSON documents: reading documents, value conversion, the passes and their
// counts, and the photo checked with ExifTool afterwards: nothing but the written tags changes,
// the image data stays byte for byte, and a failed write-back leaves the photo as it was.
#include "exif/exif_reader.h"
#include "exif/jpeg_segments.h"
#include "support/exiftool.h"
#include "support/test_files.h"
#include "utils/base64_text.h"
#include "utils/exif_json.h"
#include "utils/json_reader.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <filesystem>

#ifdef Q_OS_UNIX
#include "support/unprivileged.h"
#endif

namespace {

// The build supplies the folder of sample photos as a macro. Tests copy from it and write to the
// copies.
const QString DATA = QStringLiteral(VELLMARK_TEST_DATA);

// Every tag ExifTool decodes, maker notes included, keyed "[Group] Name"; file-system facts and
// derived tags left out.
QMap<QString, QString> tags_of(const QString& path) {
    QMap<QString, QString> tags;
    // -a keeps repeated tags, -G1 tells IFD0 from ExifIFD or IFD1, -s prints tag names instead of
    // descriptions, and -n gives plain numbers, so that rounding for display cannot hide a change.
    const QStringList lines = QString::fromUtf8(exiftool({"-a", "-G1", "-s", "-n", path})).split('\n');
    // A line such as "[IFD0] Make : Canon", with padding before the colon, splits into "[IFD0]",
    // "Make" and "Canon". Lines of another shape are passed over.
    static const QRegularExpression line(QStringLiteral("^(\\[[^\\]]+\\])\\s+(\\S+)\\s*: (.*)$"));
    for (const QString& text : lines) {
        const QRegularExpressionMatch m = line.match(text);
        if (!m.hasMatch())
            continue;
        const QString group = m.captured(1);
        // File times and sizes change with a write, and composite tags are worked out from others,
        // so keeping them would report one change several times.
        if (group == "[System]" || group == "[File]" || group == "[ExifTool]" || group == "[Composite]")
            continue;
        // Inserting an existing key replaces its value: when a group repeats a name, the last one
        // printed is the one compared.
        tags.insert(group + ' ' + m.captured(2), m.captured(3));
    }
    return tags;
}

// Compared before and after a write, so warnings a sample photo already has do not count against
// the write-back.
QStringList warnings_of(const QString& path) {
    QStringList warnings;
    for (const QString& text :
         QString::fromUtf8(exiftool({"-validate", "-warning", "-a", "-s", path})).split('\n')) {
        if (text.startsWith(QStringLiteral("Warning")))
            warnings << text;
    }
    return warnings;
}

// Everything from the start-of-scan marker on: the entropy-coded data and what follows.
QByteArray scan_data(const QByteArray& jpeg) {
    const exif::SegmentWalk walk =
        exif::walk_segments(reinterpret_cast<const std::uint8_t*>(jpeg.constData()), jpeg.size());
    // A file whose segments cannot be walked gives an empty array. Two such results compare equal,
    // so a caller that relies on the comparison also checks that the data is not empty.
    return walk.ok ? jpeg.mid(static_cast<qsizetype>(walk.scan_start)) : QByteArray();
}

// Unreadable JSON becomes a string holding the parser's message instead of an object, so a typing
// mistake in a test row does not pass for an empty document.
JsonValue document(const QByteArray& json) {
    const JsonReadResult read = read_json_text(json.toStdString());
    return read.ok ? read.value : JsonValue::string("unreadable test document: " + read.message);
}

// One entry's value in a short form: ASCII as its raw bytes, numbers and rationals as written.
QString describe(const exif::Value& v) {
    // The prefixes keep kinds apart that would print alike: the integer 5 is "5", the real 5 is
    // "f5", the text 5 is "t'5'". Sequences recurse, so three rationals read "(22/1 30/1 15/100)".
    // There is no default branch, which lets the compiler warn about a new kind.
    switch (v.kind) {
    case exif::Value::Kind::Null:
        return "null";
    case exif::Value::Kind::Integer:
        return QString::number(v.integer);
    case exif::Value::Kind::Real:
        return "f" + QString::number(v.real);
    case exif::Value::Kind::Text:
        return "t'" + QString::fromStdString(v.text) + "'";
    case exif::Value::Kind::Bytes:
        return "x" + QByteArray(reinterpret_cast<const char*>(v.bytes.data()), v.bytes.size()).toHex();
    case exif::Value::Kind::Rational:
        return QStringLiteral("%1/%2").arg(v.rational.num).arg(v.rational.den);
    case exif::Value::Kind::Sequence: {
        QStringList items;
        for (const exif::Value& item : v.items)
            items << describe(item);
        return "(" + items.join(' ') + ")";
    }
    }
    return QString();
}

QString describe_entry(const QString& photo, exif::IfdKind ifd, std::uint16_t tag) {
    const exif::ReadResult read = exif::read_exif_from_file(QFile::encodeName(photo).toStdString());
    const exif::Entry* e = read.ok ? read.exif.ifd(ifd).find(tag) : nullptr;
    // An unreadable photo and an absent tag both read as "missing".
    if (e == nullptr)
        return "missing";
    // The raw bytes show the closing NUL, which a decoded text would hide: "Q" reads back as
    // "a5100".
    if (e->type == exif::TYPE_ASCII)
        return "a" + QByteArray(reinterpret_cast<const char*>(e->raw.data()), e->raw.size()).toHex();
    return describe(e->value);
}

QString copy_fixture(const QTemporaryDir& dir, const QString& name) {
    const QString target = dir.filePath(name);
    // QFile::copy does not overwrite, so an earlier copy has to go first. A failed copy gives an
    // empty path.
    QFile::remove(target);
    return QFile::copy(DATA + '/' + name, target) ? target : QString();
}

exif::IfdKind ifd_named(const QString& key) {
    exif::IfdKind kind = exif::IfdKind::Zeroth;
    exif::ifd_from_key(key.toStdString(), kind);
    return kind;
}

} // namespace

// A function ending in _data supplies the rows for the test of the same name, which fetches the
// columns by name and runs once per row. Tests that touch files work in a temporary directory of
// their own, so no photo state passes from one test or row to the next.
class TestExifJsonWriteBack : public QObject {
    Q_OBJECT

private slots:
    void tables_are_inverse();
    void parse_documents_data();
    void parse_documents();
    void numbers_read_exactly_data();
    void numbers_read_exactly();
    void repeated_names_keep_first_position_and_last_value();
    void base64_decoding_data();
    void base64_decoding();
    void base64_round_trip();
    void json_to_exif_data();
    void json_to_exif();
    void find_tag_id_by_name();
    void write_back_changes_exactly_what_it_reports_data();
    void write_back_changes_exactly_what_it_reports();
    void round_trip_data();
    void round_trip();
    void bad_input_leaves_photo_unchanged_data();
    void bad_input_leaves_photo_unchanged();
    void huge_base64_field_fails_cleanly();
    void read_only_photo_is_refused();
    void vanished_photo_fails();
    void backup_keeps_content_mode_and_times();
    void backup_failure_reports_system_text();
};

// The reverse lookup is checked for the pairs of one table. Together with the equal sizes, this
// leaves no room for an extra group in the other, as long as the five directories differ.
void TestExifJsonWriteBack::tables_are_inverse() {
    QCOMPARE(IFD_TO_GROUP.size(), std::size_t(5));
    QCOMPARE(GROUP_TO_IFD.size(), std::size_t(5));
    for (const auto& [ifd, group] : IFD_TO_GROUP)
        QCOMPARE(GROUP_TO_IFD.at(group), ifd);
    // The position is pinned too: the Interoperability pair is the fourth, counted from zero as 3.
    QCOMPARE(IFD_TO_GROUP.at(3), std::make_pair(std::string("Interop"), std::string("Interoperability")));
}

void TestExifJsonWriteBack::parse_documents_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message"); // a part of the message when refused
    // Shared by the rows whose JSON is well formed but has no "exif" at the top: an array, a bare
    // string, and an object with the name in another case.
    const QString no_exif = QStringLiteral("JSON 格式不正确：缺少 'exif' 字段");
    QTest::newRow("minimal") << QByteArray(R"({"exif": {}})") << true << "";
    // NaN and the infinities are outside standard JSON, yet a document that holds them has to be
    // accepted.
    QTest::newRow("CR LF and non-finite numbers")
        << QByteArray("{\r\n \"exif\": {\"EXIF\": {\"A\": NaN, \"B\": -Infinity, \"C\": Infinity}}\r\n}")
        << true << "";
    // Notepad writes one.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{\"exif\": {}}") << true << "";
    // The three bytes of the mark count as columns, so the "h" is at column 4, while the same text
    // without a mark fails at column 1.
    QTest::newRow("byte-order mark, then no JSON")
        << QByteArray("\xEF\xBB\xBFhello") << false << "line 1 column 4";
    // 0xC3 opens a two-byte sequence, but 0x28 is a plain "(" and cannot continue it.
    QTest::newRow("invalid UTF-8 in a string")
        << QByteArray("{\"exif\": {\"Image\": {\"Make\": \"\xC3\x28\"}}}") << false << "UTF-8";
    // These three bytes would encode U+D800, half of a surrogate pair, which UTF-8 does not allow.
    QTest::newRow("encoded surrogate")
        << QByteArray("{\"exif\": {}, \"x\": \"\xED\xA0\x80\"}") << false << "UTF-8";
    // The escape is well formed as JSON but names no character without its other half. The next
    // rows do the same with a low half, in a value and in a name.
    QTest::newRow("escaped lone surrogate")
        << QByteArray(R"({"exif": {}, "x": "\ud800"})") << false << "surrogate";
    QTest::newRow("escaped low surrogate alone")
        << QByteArray(R"({"exif": {}, "x": "a\udfffb"})") << false << "surrogate";
    QTest::newRow("escaped low surrogate alone in a name")
        << QByteArray(R"({"exif": {}, "\udc00": 1})") << false << "surrogate";
    QTest::newRow("not JSON") << QByteArray("hello") << false << "line 1 column 1";
    QTest::newRow("empty file") << QByteArray() << false << "empty";
    QTest::newRow("error position") << QByteArray("{\n  \"exif\": {,}\n}") << false << "line 2 column";
    QTest::newRow("trailing text") << QByteArray(R"({"exif": {}} x)") << false << "root";
    // The length is given because the literal contains a NUL: 12 bytes of valid JSON, the NUL and
    // one brace. Without it the array would end at the NUL and the document would look complete.
    QTest::newRow("NUL byte") << QByteArray("{\"exif\": {}}\0{", 14) << false << "NUL";
    QTest::newRow("array") << QByteArray(R"([{"exif": {}}])") << false << no_exif;
    QTest::newRow("string") << QByteArray(R"("exif")") << false << no_exif;
    // Names match by case, so "Exif" does not stand in for "exif".
    QTest::newRow("object without exif")
        << QByteArray(R"({"version": "1.1", "Exif": {}})") << false << no_exif;
    // The message has to name the nesting, so the reader stops at a depth limit instead of
    // following 100000 open brackets to the end of the input.
    QTest::newRow("deep nesting") << QByteArray(100000, '[') << false << "Nesting";
}

void TestExifJsonWriteBack::parse_documents() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.json"));
    make_file(path, bytes);
    const ParsedExifJson parsed = parse_json_for_writeback(path.toStdString());
    // A wrong verdict prints the parser's own message, the quickest clue to which rule a row ran
    // into.
    QVERIFY2(parsed.ok == ok, parsed.message.c_str());
    if (!ok)
        QVERIFY2(QString::fromStdString(parsed.message).contains(message), parsed.message.c_str());
    else
        QVERIFY(parsed.document.members().find("exif")->is_object());
}

void TestExifJsonWriteBack::numbers_read_exactly_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("integral");
    QTest::addColumn<double>("value");
    // Scaling zero by a large power of ten must still give zero. A fraction or an exponent also
    // makes a number real, so none of the three zero rows is integral.
    QTest::newRow("zero, large exponent") << QByteArray("0e70") << false << 0.0;
    QTest::newRow("negative zero, large exponent") << QByteArray("-0e070") << false << -0.0;
    QTest::newRow("zero with fraction, exponent") << QByteArray("0.000e+100") << false << 0.0;
    QTest::newRow("tenth") << QByteArray("0.1") << false << 0.1;
    // The number is 2^53 + 1, exactly between the doubles ending in 992 and 994. The tie goes to
    // the one with the even significand, 992.
    QTest::newRow("halfway, rounds to even")
        << QByteArray("9007199254740993.0") << false << 9007199254740992.0;
    QTest::newRow("smallest normal") << QByteArray("2.2250738585072014e-308") << false
                                     << 2.2250738585072014e-308;
    QTest::newRow("largest") << QByteArray("1.7976931348623157e308") << false << 1.7976931348623157e308;
    QTest::newRow("past uint64") << QByteArray("123456789012345678901234567890") << false
                                 << 1.2345678901234568e29;
    // The largest unsigned 64-bit value does not fit a signed one, so it is read as a real, where
    // it rounds to 2^64.
    QTest::newRow("past int64") << QByteArray("18446744073709551615") << false << 18446744073709551615.0;
    // The lowest signed value is the edge case: its magnitude, 2^63, is one more than the largest
    // positive int64, so reading the digits first and negating afterwards would overflow.
    QTest::newRow("int64 stays integral")
        << QByteArray("-9223372036854775808") << true << -9223372036854775808.0;
    QTest::newRow("negative exponent") << QByteArray("-25E-1") << false << -2.5;
    QTest::newRow("NaN") << QByteArray("NaN") << false << qQNaN();
    QTest::newRow("negative infinity") << QByteArray("-Infinity") << false << -qInf();
}

void TestExifJsonWriteBack::numbers_read_exactly() {
    QFETCH(QByteArray, text);
    QFETCH(bool, integral);
    QFETCH(double, value);
    // Neighbours on both sides show that the reader stops right after the number: one character
    // too many or too few would spoil the comma or the 2.
    const JsonReadResult read = read_json_text(("[1, " + text + ", 2]").toStdString());
    QVERIFY2(read.ok, read.message.c_str());
    QCOMPARE(read.value.items().size(), std::size_t(3));
    const JsonValue& number = read.value.items()[1];
    QCOMPARE(number.is_integral(), integral);
    // NaN is unequal to itself, so it needs its own check.
    if (qIsNaN(value)) {
        QVERIFY(qIsNaN(number.as_real()));
        return;
    }
    // Bit for bit: the sign of zero counts.
    const auto bits = [](double d) {
        // Copying the bytes is the defined way to see a double's bits. Reading it through a cast
        // pointer would break the aliasing rules.
        quint64 b = 0;
        std::memcpy(&b, &d, sizeof d);
        return b;
    };
    // Comparing the doubles directly would not do: QCOMPARE allows them a small tolerance, and 0.0
    // equals -0.0.
    QCOMPARE(bits(number.as_real()), bits(value));
    QCOMPARE(read.value.items()[2].as_integer(), std::int64_t(2));
}

void TestExifJsonWriteBack::repeated_names_keep_first_position_and_last_value() {
    const JsonValue doc = document(
        R"({"exif": {"Image": {"Make": "A", "Model": "M", "Make": "B"}}, "exif": {"Image": {"Make": "C", "Model": "N", "Make": "D"}}})");
    // The second top-level "exif" joins the first under one name, so the object has a single
    // member.
    QCOMPARE(doc.members().size(), std::size_t(1));
    const JsonObject& image = doc.members().find("exif")->members().find("Image")->members();
    QCOMPARE(image.size(), std::size_t(2));
    QCOMPARE(image.name_at(0), std::string("Make"));
    // Make keeps the place of its first appearance, ahead of Model, but takes the value of its
    // last, "D".
    QCOMPARE(image.value_at(0).as_string(), std::string("D"));
    QCOMPARE(image.value_at(1).as_string(), std::string("N"));

    QTemporaryDir dir;
    make_file(dir.filePath("missing-is-fine"), "x");
    // A document that cannot be opened has to fail with a reason, not look like an empty one.
    QVERIFY(!parse_json_for_writeback(dir.filePath("no-such.json").toStdString()).ok);
    QVERIFY(!parse_json_for_writeback(dir.filePath("no-such.json").toStdString()).message.empty());
}

void TestExifJsonWriteBack::base64_decoding_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << "" << true << QByteArray();
    QTest::newRow("one byte") << "QQ==" << true << QByteArray("A");
    QTest::newRow("two bytes") << "QUI=" << true << QByteArray("AB");
    QTest::newRow("three bytes") << "QUJD" << true << QByteArray("ABC");
    // Without the space, newline, star and tab, "QQ==" is left, which decodes to "A". Strays may
    // even sit between the two padding signs.
    QTest::newRow("stray characters ignored") << " Q\nQ=*=\t" << true << QByteArray("A");
    // "-" and "_" are dropped, not read as "+" and "/", which leaves "QUJD".
    QTest::newRow("URL-safe characters are strays") << "QU-JD_" << true << QByteArray("ABC");
    // "/", "+" and "8" stand for 63, 62 and 60, that is 111111 111110 111100. The first 16 bits
    // are FF EF, and the last two are spare.
    QTest::newRow("all bits") << "/+8=" << true << QByteArray("\xff\xef");
    // Padding has to match exactly: two data characters need two signs. One, three or none is an
    // error, and so is a sign after a complete group of four.
    QTest::newRow("padding missing") << "QQ" << false << QByteArray();
    QTest::newRow("padding short") << "QQ=" << false << QByteArray();
    QTest::newRow("padding long") << "QQ===" << false << QByteArray();
    QTest::newRow("padding without need") << "QUJD=" << false << QByteArray();
    // The fifth character carries six bits, too few for a byte, so no padding could complete it.
    QTest::newRow("one character over") << "QUJDQ" << false << QByteArray();
    // Text after the padding is refused, not cut off silently.
    QTest::newRow("data after padding") << "QQ==QUJD" << false << QByteArray();
}

void TestExifJsonWriteBack::base64_decoding() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QByteArray, bytes);
    const Base64DecodeResult result = base64_decode(text.toStdString());
    QCOMPARE(result.ok, ok);
    if (ok)
        QCOMPARE(QByteArray::fromStdString(result.bytes), bytes);
    else
        QVERIFY(!result.message.empty());
}

void TestExifJsonWriteBack::base64_round_trip() {
    std::string all;
    // The counter is an int because a char would wrap before reaching 256 and the loop would not
    // end.
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    // 0 to 4 cover the three possible remainders of a division by 3, 255 is a whole number of
    // groups, and 256 brings in the full range of byte values with one byte left over.
    for (std::size_t length : {0, 1, 2, 3, 4, 255, 256}) {
        const std::string bytes = all.substr(0, length);
        const std::string text = base64_encode(bytes);
        // Qt's encoder serves as an independent reference, so a mistake shared by our encoder and
        // decoder cannot cancel itself out.
        QCOMPARE(QByteArray::fromStdString(text),
                 QByteArray::fromStdString(bytes).toBase64(QByteArray::Base64Encoding));
        const Base64DecodeResult back = base64_decode(text);
        QVERIFY(back.ok);
        QCOMPARE(back.bytes, bytes);
    }
}

void TestExifJsonWriteBack::json_to_exif_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected"); // "absent", "error: …" or the value
    // JSON null converts without error but yields no value, unlike an object in the last row,
    // which yields a value of kind Null. A write skips the first and fails on the second.
    QTest::newRow("null") << QByteArray("null") << "absent";
    QTest::newRow("three rationals") << QByteArray("[[22, 1], [30, 1], [15, 100]]") << "(22/1 30/1 15/100)";
    // The conversion passes a zero denominator through. It does not judge whether the fraction
    // makes sense.
    QTest::newRow("zero denominator") << QByteArray("[[1, 0]]") << "(1/0)";
    // Dropping the fraction turns 1.9 into 1 and -2.9 into -2, where rounding down would give -3.
    QTest::newRow("reals truncated toward zero") << QByteArray("[[1.9, -2.9]]") << "(1/-2)";
    // Strings may have spaces around them and underscores between digits, so "1_000" is 1000, and
    // true counts as 1. A string with a fraction, as in the next row, is refused.
    QTest::newRow("whole-number strings")
        << QByteArray(R"([[" 12", "-3 "], ["1_000", true]])") << "(12/-3 1000/1)";
    QTest::newRow("fraction string") << QByteArray(R"([["1.5", 2]])") << "error: rational component";
    // One bad element fails the whole list, so a field is not written with some of its pairs.
    QTest::newRow("short element") << QByteArray("[[1, 2], [3]]") << "error: pairs";
    QTest::newRow("element not a pair") << QByteArray("[[1, 2], 5]") << "error: pairs";
    QTest::newRow("object component") << QByteArray("[[1, {}]]") << "error: rational component";
    QTest::newRow("NaN component") << QByteArray("[[NaN, 1]]") << "error: rational component";
    QTest::newRow("huge component") << QByteArray("[[1e30, 1]]") << "error: rational component";
    // A flat list of integers stays a sequence and is not taken for a fraction here, even when it
    // has two members. Which of the two it is depends on the tag it is written to.
    QTest::newRow("integers") << QByteArray("[72, 1]") << "(72 1)";
    QTest::newRow("booleans are integers") << QByteArray("[true, false]") << "(1 0)";
    QTest::newRow("integer") << QByteArray("5") << "5";
    QTest::newRow("real") << QByteArray("2.5") << "f2.5";
    QTest::newRow("boolean") << QByteArray("true") << "1";
    QTest::newRow("base64") << QByteArray(R"("base64:QUJD")") << "x414243";
    QTest::newRow("bad base64") << QByteArray(R"("base64:QQ")") << "error: Incorrect padding";
    // Text keeps its characters. Just the "base64:" prefix turns a string into bytes.
    QTest::newRow("text") << QByteArray(R"("ABC")") << "t'ABC'";
    QTest::newRow("reals unchanged") << QByteArray("[1.5, 2.5]") << "(f1.5 f2.5)";
    QTest::newRow("empty array unchanged") << QByteArray("[]") << "()";
    QTest::newRow("strings unchanged") << QByteArray(R"(["a", 1])") << "(t'a' 1)";
    QTest::newRow("object has no tag form") << QByteArray(R"({"a": 1})") << "null";
}

void TestExifJsonWriteBack::json_to_exif() {
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    const exif_json::Conversion conversion = exif_json::_json_to_exif(document(json));
    if (expected.startsWith("error: ")) {
        QVERIFY(!conversion.ok);
        // mid(7) cuts off "error: ", so the row's remaining text is looked for in the message.
        QVERIFY2(QString::fromStdString(conversion.error).contains(expected.mid(7)),
                 conversion.error.c_str());
    } else {
        QVERIFY(conversion.ok);
        // Success has two forms: a value, or none at all, which the rows call "absent".
        QCOMPARE(conversion.value ? describe(*conversion.value) : QStringLiteral("absent"), expected);
    }
}

void TestExifJsonWriteBack::find_tag_id_by_name() {
    QCOMPARE(exif_json::_find_tag_id_by_name("0th", "Make"), std::optional<std::uint16_t>(271));
    QCOMPARE(exif_json::_find_tag_id_by_name("Exif", "DateTimeOriginal"),
             std::optional<std::uint16_t>(36867));
    QCOMPARE(exif_json::_find_tag_id_by_name("GPS", "GPSLatitude"), std::optional<std::uint16_t>(2));
    // Lookup is exact in case and bound to one directory's table: "make" is not found, and Make is
    // unknown under Exif although 0th has it.
    QCOMPARE(exif_json::_find_tag_id_by_name("0th", "make"), std::nullopt);
    QCOMPARE(exif_json::_find_tag_id_by_name("Exif", "Make"), std::nullopt);
    QCOMPARE(exif_json::_find_tag_id_by_name("XMP", "Make"), std::nullopt);
    // A name taken from the XMP group needs a tag in one of these two tables, or there would be
    // nowhere to write it. A new name in the list has to pass this check.
    for (const std::string& name : XMP_TO_EXIF_TAGS)
        QVERIFY2(exif_json::_find_tag_id_by_name("0th", name).has_value() ||
                     exif_json::_find_tag_id_by_name("Exif", name).has_value(),
                 name.c_str());
}

void TestExifJsonWriteBack::write_back_changes_exactly_what_it_reports_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QStringList>("changed"); // ExifTool keys whose values change
    QTest::addColumn<QStringList>("entries"); // "ifd:tag=value" read back with our reader

    // The summaries say "updated N fields", then "skipped N" when there are any, then an "errors"
    // line. An empty document still succeeds with zero.
    QTest::newRow("empty document") << "gps_ii.jpg" << QByteArray(R"({"exif": {}})") << "已更新 0 个字段"
                                    << QStringList() << QStringList();
    // Fields in a group with an unknown name are left out of both counts: they are not even
    // reported as skipped.
    QTest::newRow("unknown group") << "gps_ii.jpg" << QByteArray(R"({"exif": {"Maker": {"Make": "X"}}})")
                                   << "已更新 0 个字段" << QStringList() << QStringList();
    // An unknown group may hold anything, but a list under a known name such as GPS makes the
    // whole document invalid.
    QTest::newRow("unknown group that is a list")
        << "gps_ii.jpg" << QByteArray(R"({"exif": {"Extra": [1, 2]}})") << "已更新 0 个字段" << QStringList()
        << QStringList();
    QTest::newRow("XMP Make without Image group")
        << "gps_ii.jpg" << QByteArray(R"({"exif": {"XMP": {"Make": "Parrot"}}})") << "已更新 1 个字段"
        << QStringList{"[IFD0] Make"} << QStringList{"0th:271=a506172726f7400"};
    // Orientation is a real image tag, but not one the XMP group may supply, so it counts as
    // skipped.
    QTest::newRow("XMP takes only its seven names")
        << "gps_ii.jpg" << QByteArray(R"({"exif": {"XMP": {"Make": "Parrot", "Orientation": 6}}})")
        << "已更新 1 个字段，跳过 1 个" << QStringList{"[IFD0] Make"} << QStringList{"0th:274=missing"};
    // Groups apply in document order and successful steps are counted, not tags: Make is set
    // twice, which gives 2 updates for one changed tag.
    QTest::newRow("XMP before Image: Image replaces it")
        << "gps_ii.jpg" << QByteArray(R"({"exif": {"XMP": {"Make": "X"}, "Image": {"Make": "Yuneec"}}})")
        << "已更新 2 个字段" << QStringList{"[IFD0] Make"} << QStringList{"0th:271=a59756e65656300"};
    // In this order the Make from XMP meets one already set by Image and is skipped, while Model,
    // which Image did not give, is taken. That makes 2 updated and 1 skipped.
    QTest::newRow("XMP after Image never overwrites")
        << "gps_ii.jpg"
        << QByteArray(R"({"exif": {"Image": {"Make": "Yuneec"}, "XMP": {"Make": "X", "Model": "Q"}}})")
        << "已更新 2 个字段，跳过 1 个" << QStringList{"[IFD0] Make", "[IFD0] Model"}
        << QStringList{"0th:271=a59756e65656300", "0th:272=a5100"};
    // The hex shows one NUL after the text: "ABC" is 41 42 43 00, and the two Chinese characters
    // take three UTF-8 bytes each before theirs.
    QTest::newRow("text gets one NUL, Chinese as UTF-8")
        << "gps_ii.jpg"
        << QString::fromUtf8(R"({"exif": {"Image": {"Software": "ABC", "ImageDescription": "全景"}}})")
               .toUtf8()
        << "已更新 2 个字段" << QStringList{"[IFD0] Software", "[IFD0] ImageDescription"}
        << QStringList{"0th:305=a41424300", "0th:270=ae585a8e699af00"};
    // The pair [300, 1] is given without an outer list and still reads back as one rational,
    // 300/1. The fraction 15/100 is kept as written, not reduced.
    QTest::newRow("rationals and integer pairs")
        << "gps_ii.jpg"
        << QByteArray(
               R"({"exif": {"GPS": {"GPSLatitude": [[22, 1], [30, 1], [15, 100]]}, "Image": {"XResolution": [300, 1]}}})")
        << "已更新 2 个字段" << QStringList{"[GPS] GPSLatitude", "[IFD0] XResolution"}
        << QStringList{"GPS:2=(22/1 30/1 15/100)", "0th:282=300/1"};
    QTest::newRow("version is not examined")
        << "gps_ii.jpg" << QByteArray(R"({"version": "0.1", "exif": {"Image": {"Model": "M2"}}})")
        << "已更新 1 个字段" << QStringList{"[IFD0] Model"} << QStringList{"0th:272=a4d3200"};
    // A field that fails to convert counts as skipped and is named after the counts, while Model
    // is still written.
    QTest::newRow("bad base64 field does not stop the others")
        << "gps_ii.jpg" << QByteArray(R"({"exif": {"Image": {"Make": "base64:QQ", "Model": "M2"}}})")
        << "已更新 1 个字段，跳过 1 个\n错误: Make: Incorrect padding" << QStringList{"[IFD0] Model"}
        << QStringList{"0th:272=a4d3200"};
    // The five failures are counted, but the message names the first three and stops, which keeps
    // it short for a document with many bad fields.
    QTest::newRow("five failing fields, three named")
        << "gps_ii.jpg"
        << QByteArray(
               R"({"exif": {"Image": {"Make": [[1, 2], [3]], "Model": [[1, 2], 3], "Software": "base64:A",
                         "Artist": [["x", 1]], "Copyright": "base64:QQ"}}})")
        << "已更新 0 个字段，跳过 5 个\n错误: Make: expected a list of [numerator, denominator] pairs; "
           "Model: "
           "expected a list of [numerator, denominator] pairs; Software: Invalid base64-encoded string: "
           "number of "
           "data characters (1) cannot be 1 more than a multiple of 4"
        << QStringList() << QStringList();
    // An unknown number, a null and an unknown name each add one to the skipped count. The photo's
    // own tag 60000 keeps its old value, 123456.
    QTest::newRow("null and unknown names are skipped")
        << "unknown_tags.jpg"
        << QByteArray(R"({"exif": {"Image": {"Tag_60000": 5, "Make": null, "NoSuchTag": 1}}})")
        << "已更新 0 个字段，跳过 3 个" << QStringList() << QStringList{"0th:60000=123456"};
    // An unknown name, a string without the prefix and a number are passed over in silence here,
    // unlike in the groups, where an unknown name counts as skipped.
    QTest::newRow("binary members: unknown and unprefixed are not counted")
        << "gps_ii.jpg"
        << QByteArray(
               R"({"exif": {}, "_binary_fields": {"Nope": "base64:QUJD", "MakerNote": "QUJD", "Software": 5}})")
        << "已更新 0 个字段" << QStringList() << QStringList();
    // A decoding error is reported with its full path but still does not count as skipped.
    QTest::newRow("binary member error")
        << "gps_ii.jpg" << QByteArray(R"({"exif": {}, "_binary_fields": {"MakerNote": "base64:QUJ"}})")
        << "已更新 0 个字段\n错误: _binary_fields.MakerNote: Incorrect padding" << QStringList()
        << QStringList();
    // Binary members are applied before the groups, so Software is first written as bytes and then
    // as "S2". With ExifVersion that makes 3 updates for 2 changed tags.
    QTest::newRow("binary member, then a group replaces it")
        << "gps_ii.jpg"
        << QByteArray(
               R"({"exif": {"Image": {"Software": "S2"}}, "_binary_fields": {"Software": "base64:gAA=", "ExifVersion": "base64:MDIzMQ=="}})")
        << "已更新 3 个字段" << QStringList{"[IFD0] Software", "[ExifIFD] ExifVersion"}
        << QStringList{"0th:305=a533200", "Exif:36864=x30323331"};
    // Five fields are accepted and counted, yet none reaches the photo: offsets and lengths follow
    // from the layout the writer produces. No GPS pointer appears, and the thumbnail length stays
    // 286 instead of 1.
    QTest::newRow("structural pointers stay the writer's")
        << "maker_note_thumb.jpg"
        << QByteArray(
               R"({"exif": {"Image": {"ExifOffset": 8, "GPSInfo": 8}, "EXIF": {"InteroperabilityTag": 8},
                         "Thumbnail": {"JPEGInterchangeFormat": 9, "JPEGInterchangeFormatLength": 1}}})")
        << "已更新 5 个字段" << QStringList() << QStringList{"0th:34853=missing", "1st:514=286"};
    QTest::newRow("new IFD0 tag keeps the maker note readable")
        << "maker_note_thumb.jpg" << QByteArray(R"({"exif": {"Image": {"Artist": "Vellmark Tester"}}})")
        << "已更新 1 个字段" << QStringList{"[IFD0] Artist"}
        << QStringList{"0th:315=a56656c6c6d61726b2054657374657200"};
    // Make no longer fits in its old place. Because Make is the sole key listed as changed, the
    // test also demands that the maker note tags ExifTool decodes read as before.
    QTest::newRow("grown value appended, maker note kept")
        << "maker_note_thumb.jpg"
        << QByteArray(R"({"exif": {"Image": {"Make": "Canon Incorporated, a much longer maker name"}}})")
        << "已更新 1 个字段" << QStringList{"[IFD0] Make"} << QStringList();
    // Two fields are written but three tags change: a new GPS directory gets its version, 2 3 0 0,
    // from the writer.
    QTest::newRow("new GPS directory")
        << "photo_3x2.jpg"
        << QByteArray(
               R"({"exif": {"GPS": {"GPSLatitudeRef": "N", "GPSLatitude": [[1, 1], [2, 1], [3, 1]]}}})")
        << "已更新 2 个字段" << QStringList{"[GPS] GPSVersionID", "[GPS] GPSLatitudeRef", "[GPS] GPSLatitude"}
        << QStringList{"GPS:0=(2 3 0 0)", "GPS:2=(1/1 2/1 3/1)"};
    QTest::newRow("zero denominator is kept")
        << "photo_3x2.jpg" << QByteArray(R"({"exif": {"EXIF": {"DigitalZoomRatio": [[1, 0]]}}})")
        << "已更新 1 个字段" << QStringList{"[ExifIFD] DigitalZoomRatio"} << QStringList{"Exif:41988=1/0"};
    // The text "0232" ends up as four bytes without a NUL, since ExifVersion is not an ASCII tag,
    // while Make in the same document gets one.
    QTest::newRow("photo without EXIF gets a block")
        << "no_exif.jpg"
        << QByteArray(R"({"exif": {"Image": {"Make": "DJI"}, "EXIF": {"ExifVersion": "0232"}}})")
        << "已更新 2 个字段" << QStringList{"[IFD0] Make", "[ExifIFD] ExifVersion"}
        << QStringList{"0th:271=a444a4900", "Exif:36864=x30323332"};
    // The base64 text has eight groups of four with two padding signs, so 8×3 - 2 = 22 bytes. The
    // length tag has to follow the new image without being named in the document.
    QTest::newRow("new thumbnail image")
        << "thumbnail.jpg"
        << QByteArray(
               R"({"exif": {}, "_binary_fields": {"ThumbnailImage": "base64:/9j/4AAQSkZJRgABAQAAAQABAAD/2Q=="}})")
        << "已更新 1 个字段" << QStringList{"[IFD1] ThumbnailLength", "[IFD1] ThumbnailImage"}
        << QStringList{"1st:514=22"};
}

void TestExifJsonWriteBack::write_back_changes_exactly_what_it_reports() {
    SKIP_WITHOUT_EXIFTOOL("the oracle of what changed");
    QFETCH(QString, fixture);
    QFETCH(QByteArray, json);
    QFETCH(QString, summary);
    QFETCH(QStringList, changed);
    QFETCH(QStringList, entries);
    QTemporaryDir dir;
    const QString photo = copy_fixture(dir, fixture);
    const QByteArray before = read_file(photo);
    const QMap<QString, QString> tags_before = tags_of(photo);
    const QStringList warnings_before = warnings_of(photo);
    // Were ExifTool to return nothing, the comparisons below would match empty with empty.
    QVERIFY(!tags_before.isEmpty());

    const ExifJsonResult result = write_exif_json(photo.toStdString(), document(json));
    QVERIFY2(result.ok, result.message.c_str());
    QCOMPARE(QString::fromStdString(result.message), summary);

    const QByteArray after = read_file(photo);
    // With nothing updated the file must not be rewritten at all, not even into an equivalent
    // layout. The summaries that go on to list skipped fields start the same way and are held to
    // this too.
    if (summary.startsWith(QStringLiteral("已更新 0 个字段")))
        QCOMPARE(after, before);
    QCOMPARE(scan_data(after), scan_data(before));
    QVERIFY(!scan_data(after).isEmpty());
    QCOMPARE(warnings_of(photo), warnings_before);

    QMap<QString, QString> tags_after = tags_of(photo);
    for (const QString& key : changed) {
        // An absent key gives an empty value, so a newly added tag counts as changed. The key is
        // then dropped, so that what is left should match the photo from before.
        QVERIFY2(tags_after.value(key) != tags_before.value(key), qPrintable(key));
        tags_after.remove(key);
    }
    // A directory the writer creates also gets the tags the EXIF standard requires of it.
    static const QStringList required_of_new_directories = {
        "[IFD0] XResolution",        "[IFD0] YResolution",    "[IFD0] ResolutionUnit",
        "[IFD0] YCbCrPositioning",   "[ExifIFD] ExifVersion", "[ExifIFD] ComponentsConfiguration",
        "[ExifIFD] FlashpixVersion", "[ExifIFD] ColorSpace",  "[ExifIFD] ExifImageWidth",
        "[ExifIFD] ExifImageHeight", "[GPS] GPSVersionID",    "[IFD1] Compression",
        "[IFD1] XResolution",        "[IFD1] YResolution",    "[IFD1] ResolutionUnit"};
    for (const QString& key : required_of_new_directories) {
        // This allowance covers just tags the photo did not have. A required tag that was already
        // there must keep its value.
        if (!tags_before.contains(key))
            tags_after.remove(key);
    }
    QMap<QString, QString> unchanged = tags_before;
    for (const QString& key : changed)
        unchanged.remove(key);
    // Comparing the complete maps catches tags that were lost or added as well as those that were
    // altered.
    QCOMPARE(tags_after, unchanged);

    for (const QString& check : entries) {
        // "GPS:2=(22/1 30/1 15/100)" splits into directory, tag number and value. An expected
        // value must therefore contain neither a colon nor an equals sign.
        const QStringList parts = check.split(QRegularExpression("[:=]"));
        QCOMPARE(describe_entry(photo, ifd_named(parts[0]), static_cast<std::uint16_t>(parts[1].toUInt())),
                 parts[2]);
    }
}

void TestExifJsonWriteBack::round_trip_data() {
    // The counts are those of an untouched export. They are high although nothing changes, because
    // a field written with its old value still counts as updated.
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("summary");
    QTest::newRow("maker note and thumbnail") << "maker_note_thumb.jpg"
                                              << "已更新 27 个字段";
    QTest::newRow("drone XMP attributes") << "drone_xmp_attr.jpg"
                                          << "已更新 24 个字段，跳过 18 个";
    QTest::newRow("drone XMP elements") << "drone_xmp_elem.jpg"
                                        << "已更新 24 个字段，跳过 13 个";
    QTest::newRow("unknown tags") << "unknown_tags.jpg"
                                  << "已更新 16 个字段，跳过 2 个";
    QTest::newRow("camera style") << "photo_3x2.jpg"
                                  << "已更新 19 个字段";
    QTest::newRow("big-endian GPS") << "gps_mm.jpg"
                                    << "已更新 24 个字段";
    QTest::newRow("thumbnail") << "thumbnail.jpg"
                               << "已更新 13 个字段";
    // There is nothing to export from this photo, so nothing is written and no EXIF block may
    // appear.
    QTest::newRow("no EXIF") << "no_exif.jpg"
                             << "已更新 0 个字段";
}

void TestExifJsonWriteBack::round_trip() {
    SKIP_WITHOUT_EXIFTOOL("the oracle of what changed");
    QFETCH(QString, fixture);
    QFETCH(QString, summary);
    QTemporaryDir dir;
    const QString photo = copy_fixture(dir, fixture);
    const QByteArray before = read_file(photo);
    const QMap<QString, QString> tags_before = tags_of(photo);
    const QStringList warnings_before = warnings_of(photo);
    const QString first = dir.filePath("first.json");
    const QString second = dir.filePath("second.json");

    QVERIFY(export_exif_json(photo.toStdString(), first.toStdString()).ok);
    const ParsedExifJson parsed = parse_json_for_writeback(first.toStdString());
    QVERIFY2(parsed.ok, parsed.message.c_str());
    const ExifJsonResult written = write_exif_json(photo.toStdString(), parsed.document);
    QVERIFY2(written.ok, written.message.c_str());
    QCOMPARE(QString::fromStdString(written.message), summary);
    // The second export comes from the photo after the write, so comparing it with the first shows
    // any value that did not survive the round trip.
    QVERIFY(export_exif_json(photo.toStdString(), second.toStdString()).ok);

    // The export time differs between two runs, so it is cut out of both texts before they are
    // compared.
    static const QRegularExpression time("\"export_time\": \"[^\"]*\"");
    QCOMPARE(QString::fromUtf8(read_file(second)).remove(time),
             QString::fromUtf8(read_file(first)).remove(time));
    QCOMPARE(tags_of(photo), tags_before);
    QCOMPARE(warnings_of(photo), warnings_before);
    QCOMPARE(scan_data(read_file(photo)), scan_data(before));
}

void TestExifJsonWriteBack::bad_input_leaves_photo_unchanged_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("message"); // the start of the failure message
    QTest::newRow("exif is a number")
        << "gps_ii.jpg" << QByteArray(R"({"exif": 5})") << "JSON 格式不正确：'exif' 字段不是对象";
    QTest::newRow("group is a list") << "gps_ii.jpg"
                                     << QByteArray(R"({"exif": {"Image": {"Make": "A"}, "GPS": [1]}})")
                                     << "JSON 格式不正确：分组 'GPS' 不是对象";
    QTest::newRow("XMP group is a string") << "gps_ii.jpg" << QByteArray(R"({"exif": {"XMP": "Make"}})")
                                           << "JSON 格式不正确：分组 'XMP' 不是对象";
    QTest::newRow("binary fields is a list")
        << "gps_ii.jpg" << QByteArray(R"({"exif": {"Image": {"Make": "A"}}, "_binary_fields": ["x"]})")
        << "JSON 格式不正确：'_binary_fields' 字段不是对象";
    QTest::newRow("top level is an array")
        << "gps_ii.jpg" << QByteArray(R"([{"exif": {}}])") << "JSON 格式不正确";
    // A JPEG segment has a 16-bit length, so 70000 characters cannot fit in one APP1. Model would
    // be valid by itself, but the document is written as a whole or not at all.
    QTest::newRow("Make beyond one APP1")
        << "gps_ii.jpg"
        << QByteArray(R"({"exif": {"Image": {"Model": "ok", "Make": ")" + QByteArray(70000, 'M') + "\"}}}")
        << "写入 JPEG 失败: ";
    // Type mistakes show up when the block is built, not during conversion, so they fail the whole
    // write instead of counting as one skipped field.
    QTest::newRow("text for a SHORT")
        << "gps_ii.jpg" << QByteArray(R"({"exif": {"Image": {"Model": "ok", "Orientation": "up"}}})")
        << "写入 JPEG 失败: ";
    // A SHORT ends at 65535. The value must be refused, not cut down to its low 16 bits, which
    // would be 4464.
    QTest::newRow("70000 for a SHORT")
        << "gps_ii.jpg" << QByteArray(R"({"exif": {"Image": {"Orientation": 70000}}})") << "写入 JPEG 失败: ";
    QTest::newRow("negative for unsigned")
        << "gps_ii.jpg" << QByteArray(R"({"exif": {"EXIF": {"ISOSpeedRatings": -1}}})") << "写入 JPEG 失败: ";
    // The object became a null value during conversion, and this is where it is turned down.
    QTest::newRow("object for a tag")
        << "gps_ii.jpg" << QByteArray(R"({"exif": {"Image": {"Make": {"a": 1}}}})") << "写入 JPEG 失败: ";
    // A readable file that is no JPEG fails while its EXIF is being read, before the document's
    // fields matter.
    QTest::newRow("not a JPEG") << "README.md" << QByteArray(R"({"exif": {"Image": {"Make": "A"}}})")
                                << "读取 EXIF 失败: ";
}

void TestExifJsonWriteBack::bad_input_leaves_photo_unchanged() {
    QFETCH(QString, fixture);
    QFETCH(QByteArray, json);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString photo = copy_fixture(dir, fixture);
    const QByteArray before = read_file(photo);
    const ExifJsonResult result = write_exif_json(photo.toStdString(), document(json));
    QVERIFY(!result.ok);
    QVERIFY2(QString::fromStdString(result.message).startsWith(message) &&
                 QString::fromStdString(result.message).size() > message.size() - 3,
             result.message.c_str());
    QCOMPARE(read_file(photo), before);
    // The photo must be the one file left, hidden files included, so a failed write may leave no
    // temporary file behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{fixture});
}

void TestExifJsonWriteBack::huge_base64_field_fails_cleanly() {
    QTemporaryDir dir;
    const QString photo = copy_fixture(dir, "maker_note_thumb.jpg");
    const QByteArray before = read_file(photo);
    const QString doc = dir.filePath("huge.json");
    QByteArray json = R"({"exif": {"Image": {"Make": "X"}}, "_binary_fields": {"MakerNote": "base64:)";
    // 100 MiB of "A" is a whole number of groups and therefore valid base64. It decodes to 75 MiB
    // of zero bytes, so the failure has to come from the size and not from the decoding.
    json += QByteArray(100 * 1024 * 1024, 'A');
    json += "\"}}";
    make_file(doc, json);
    // Frees the text before the parser builds its own copy of it.
    json.clear();
    const ParsedExifJson parsed = parse_json_for_writeback(doc.toStdString());
    QVERIFY2(parsed.ok, parsed.message.c_str());
    const ExifJsonResult result = write_exif_json(photo.toStdString(), parsed.document);
    QVERIFY(!result.ok);
    QVERIFY2(QString::fromStdString(result.message).startsWith("写入 JPEG 失败: ") &&
                 QString::fromStdString(result.message).contains("APP1"),
             result.message.c_str());
    // The short Make in the same document must not have been written either.
    QCOMPARE(read_file(photo), before);
}

void TestExifJsonWriteBack::read_only_photo_is_refused() {
    QTemporaryDir dir;
    const QString photo = copy_fixture(dir, "gps_ii.jpg");
#ifdef Q_OS_UNIX
    // A superuser may write to files marked read-only, which would make the refusal below
    // impossible to observe, so the test needs ordinary rights on Unix.
    const Unprivileged user(dir.path());
    QVERIFY(user.ok());
#endif
    QVERIFY(QFile::setPermissions(photo, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray before = read_file(photo);
    const ExifJsonResult result =
        write_exif_json(photo.toStdString(), document(R"({"exif": {"Image": {"Make": "A"}}})"));
    QVERIFY(!result.ok);
    QVERIFY2(QString::fromStdString(result.message).startsWith("写入 JPEG 失败: "), result.message.c_str());
    QCOMPARE(read_file(photo), before);
    // The mask leaves out the digit for the current user, which Qt reports in addition to owner,
    // group and others. The photo must not have been made writable along the way.
    QCOMPARE(QFileInfo(photo).permissions() & 0x7077, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
}

void TestExifJsonWriteBack::vanished_photo_fails() {
    QTemporaryDir dir;
    const QString photo = copy_fixture(dir, "gps_ii.jpg");
    const QString doc = dir.filePath("doc.json");
    make_file(doc, R"({"exif": {"Image": {"Make": "A"}}})");
    const ParsedExifJson parsed = parse_json_for_writeback(doc.toStdString());
    QVERIFY(parsed.ok);
    // Removed after the document was parsed, as when a photo is deleted while its JSON is open.
    // The write must fail in reading and must not create a new file under that name.
    QVERIFY(QFile::remove(photo));
    const ExifJsonResult result = write_exif_json(photo.toStdString(), parsed.document);
    QVERIFY(!result.ok);
    QVERIFY2(QString::fromStdString(result.message).startsWith("读取 EXIF 失败: "), result.message.c_str());
    QVERIFY(!QFile::exists(photo));
}

void TestExifJsonWriteBack::backup_keeps_content_mode_and_times() {
    QTemporaryDir dir;
    const QString photo = copy_fixture(dir, "maker_note_thumb.jpg");
    // An existing backup is overwritten, not kept and not treated as an obstacle.
    make_file(photo + ".bak", "an older backup, to be replaced");
    // Read before the times are set: a read may move the access time.
    const QByteArray before = read_file(photo);
    QVERIFY(QFile::setPermissions(photo, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    const QDateTime modified(QDate(2021, 6, 7), QTime(8, 9, 10, 123), Qt::UTC);
    const QDateTime accessed(QDate(2022, 1, 2), QTime(3, 4, 5, 456), Qt::UTC);
    {
        // Setting the times needs an open file. The block closes it before the times are read
        // back, so closing cannot alter them afterwards.
        QFile file(photo);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        QVERIFY(file.setFileTime(accessed, QFileDevice::FileAccessTime));
    }
    // The modification time to the system's full precision, the access time to the millisecond.
    const auto modified_of = [](const QString& path) {
        // toStdString gives UTF-8, and u8path reads it as such on every platform.
        return std::filesystem::last_write_time(std::filesystem::u8path(path.toStdString()));
    };
    // Taken before the write-back reads the photo, which may move its access time.
    const QFileInfo photo_info(photo);
    const QFile::Permissions photo_permissions = photo_info.permissions();
    const QDateTime photo_read = photo_info.lastRead();
    const auto photo_modified = modified_of(photo);

    const ExifJsonResult written = write_exif_json_with_backup(
        photo.toStdString(), document(R"({"exif": {"Image": {"Artist": "Backed up"}}})"));
    QVERIFY2(written.ok, written.message.c_str());
    const QString backup = photo + ".bak";
    const QFileInfo backup_info(backup);
    QCOMPARE(backup_info.permissions(), photo_permissions);
    QVERIFY(modified_of(backup) == photo_modified);
    // Checked before the backup's content is read, because that read could move the access time.
    QCOMPARE(backup_info.lastRead(), photo_read);
    QCOMPARE(read_file(backup), before);
    // Shows that the backup holds the old bytes because it was made before the write, not because
    // the write did nothing.
    QVERIFY(read_file(photo) != before);
    QCOMPARE(QFileInfo(photo).permissions(), photo_permissions);
    // The photo and its backup, with no temporary file left beside them.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void TestExifJsonWriteBack::backup_failure_reports_system_text() {
    QTemporaryDir dir;
    const JsonValue change = document(R"({"exif": {"Image": {"Artist": "A"}}})");
    const ExifJsonResult missing =
        write_exif_json_with_backup(dir.filePath("gone.jpg").toStdString(), change);
    QVERIFY(!missing.ok);
    // The message has to name the file and say more than that. The length check stands in for the
    // system's wording, which differs between platforms.
    QVERIFY2(QString::fromStdString(missing.message).contains("gone.jpg") &&
                 QString::fromStdString(missing.message).size() > 20,
             missing.message.c_str());
    const QString photo = copy_fixture(dir, "gps_ii.jpg");
    const QByteArray before = read_file(photo);
    // A directory of that name cannot be replaced by a file, so the backup fails, and the photo
    // must then not be written.
    QVERIFY(QDir(dir.path()).mkdir("gps_ii.jpg.bak")); // a folder where the backup should go
    const ExifJsonResult blocked = write_exif_json_with_backup(photo.toStdString(), change);
    QVERIFY(!blocked.ok);
    QVERIFY2(QString::fromStdString(blocked.message).startsWith("备份失败: ") &&
                 QString::fromStdString(blocked.message).size() > 10,
             blocked.message.c_str());
    // The check made in advance foresees the backup problem too and words it exactly as the write
    // does.
    QCOMPARE(check_writeback(photo.toStdString(), change), blocked.message);
    QVERIFY(QFileInfo(photo + ".bak").isDir());
    QCOMPARE(read_file(photo), before);
    // The listing takes in files but no folders, so the blocking folder does not appear and a
    // leftover temporary file would.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"gps_ii.jpg"});
}

// Runs with a core application, so the tests need no display. The moc file is included because the
// class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestExifJsonWriteBack)
#include "test_exif_json_writeback.moc"
