// The one number reader: every syntax its callers use, and inputs of any length that must neither
// overflow nor misread.
#include "metadata/exif_value_text.h"
#include "utils/export_xmp_scan.h"
#include "utils/number_parse.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// A number too large for a double is read as infinity and not refused, which is what the overflow
// rows expect.
const double INF = std::numeric_limits<double>::infinity();

// Expects a code point up to U+10FFFF and does not filter surrogates; its caller skips those. The
// first byte tells the length and each further one carries six bits: U+0660 becomes D9 A0.
std::string utf8_of(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Three bytes take 4, 6 and 6 bits: U+3000, a space, becomes E3 80 80.
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

} // namespace

// The tables check the number readers directly, then every code point goes through the step that
// brings a text to ASCII, and callers() makes sure that the functions built on these give the same
// results.
class TestNumberParse : public QObject {
    Q_OBJECT
private slots:
    // The texts are byte arrays because one of them holds a NUL. In the rows that are refused the
    // value is only a filler and is not compared.
    void reals_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("underscores");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("integer") << QByteArray("5") << false << true << 5.0;
        QTest::newRow("point after") << QByteArray("5.") << false << true << 5.0;
        QTest::newRow("point before") << QByteArray(".5") << false << true << 0.5;
        QTest::newRow("signed, spaced") << QByteArray(" \t-12.25e1\n") << false << true << -122.5;
        QTest::newRow("correctly rounded") << QByteArray("0.1") << false << true << 0.1;
        // The exponent is the largest of 32 bits, and the digits before it add three more places:
        // a sum kept in an int would overflow.
        QTest::newRow("huge exponent overflows") << QByteArray("1000e2147483647") << false << true << INF;
        QTest::newRow("exponent past 32 bits") << QByteArray("1e4294967295") << false << true << INF;
        QTest::newRow("exponent of 30 digits")
            << QByteArray("1e999999999999999999999999999999") << false << true << INF;
        // Too small for a double, the number becomes zero but keeps its sign.
        QTest::newRow("negative exponent past 32 bits")
            << QByteArray("-1e-4294967296") << false << true << -0.0;
        // Zero stays zero whatever the exponent; going by the exponent alone would give infinity.
        QTest::newRow("zero with a huge exponent") << QByteArray("0e99999999999") << false << true << 0.0;
        // Leading zeros add nothing to the value, so neither a fixed buffer nor a count of digits
        // may stop at them.
        QTest::newRow("many leading zeros")
            << QByteArray(4000, '0') + QByteArray("1.5") << false << true << 1.5;
        // The digits alone are far beyond a double and the exponent alone far below one. Only both
        // taken together give exactly 1, so neither may be converted by itself.
        QTest::newRow("digits balanced by the exponent")
            << QByteArray("1") + QByteArray(5000, '0') + "e-5000" << false << true << 1.0;
        QTest::newRow("just below the largest double")
            << QByteArray("1.7976931348623157e308") << false << true << std::numeric_limits<double>::max();
        QTest::newRow("just past it") << QByteArray("1.8e308") << false << true << INF;
        QTest::newRow("smallest subnormal") << QByteArray("5e-324") << false << true << 5e-324;
        QTest::newRow("below it") << QByteArray("1e-400") << false << true << 0.0;
        QTest::newRow("word") << QByteArray("-Infinity") << false << true << -INF;
        // An underscore is accepted only between two digits, and only when the syntax allows it;
        // the rows below try it doubled and at the end.
        QTest::newRow("underscores allowed") << QByteArray("1_000.2_5") << true << true << 1000.25;
        QTest::newRow("underscores refused") << QByteArray("1_000") << false << false << 0.0;
        QTest::newRow("double underscore") << QByteArray("1__0") << true << false << 0.0;
        QTest::newRow("trailing underscore") << QByteArray("10_") << true << false << 0.0;
        QTest::newRow("bare exponent") << QByteArray("1e") << false << false << 0.0;
        QTest::newRow("point alone") << QByteArray(".") << false << false << 0.0;
        QTest::newRow("hex") << QByteArray("0x10") << false << false << 0.0;
        QTest::newRow("empty") << QByteArray("") << false << false << 0.0;
        // The length is given because the array would otherwise end at the NUL. The reader must
        // see the NUL and refuse the text, not read it as 5.
        QTest::newRow("inner NUL") << QByteArray("5\0", 2) << false << false << 0.0;
    }

    void reals() {
        QFETCH(QByteArray, text);
        QFETCH(bool, underscores);
        QFETCH(bool, ok);
        QFETCH(double, value);
        const std::optional<double> read = parse_real(
            std::string_view(text.constData(), std::size_t(text.size())), NumberSyntax{underscores, true});
        QCOMPARE(read.has_value(), ok);
        if (ok) {
            QCOMPARE(*read, value);
            // -0.0 and 0.0 compare equal, so the sign needs a check of its own.
            QCOMPARE(std::signbit(*read), std::signbit(value));
        }
    }

    // A whole number out of range is still read: it is set to the nearest limit and marked as
    // saturated. Only a text that is no whole number gives no result.
    void whole_numbers_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<bool>("saturated");
        QTest::newRow("plain") << QByteArray(" +42 ") << true << qint64(42) << false;
        // The lowest value has no positive counterpart, so a reader that collects the digits as a
        // positive number and negates it at the end would wrongly call it saturated.
        QTest::newRow("lowest") << QByteArray("-9223372036854775808") << true
                                << std::numeric_limits<qint64>::min() << false;
        QTest::newRow("highest") << QByteArray("9223372036854775807") << true
                                 << std::numeric_limits<qint64>::max() << false;
        QTest::newRow("one past highest")
            << QByteArray("9223372036854775808") << true << std::numeric_limits<qint64>::max() << true;
        QTest::newRow("thousand digits")
            << QByteArray(1000, '9') << true << std::numeric_limits<qint64>::max() << true;
        QTest::newRow("thousand digits, negative")
            << QByteArray("-") + QByteArray(1000, '9') << true << std::numeric_limits<qint64>::min() << true;
        // A fraction is refused even when it is zero, not cut off.
        QTest::newRow("fraction") << QByteArray("1.0") << false << qint64(0) << false;
        QTest::newRow("sign alone") << QByteArray("-") << false << qint64(0) << false;
    }

    void whole_numbers() {
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        QFETCH(qint64, value);
        QFETCH(bool, saturated);
        const std::optional<WholeNumber> read =
            parse_whole_number(std::string_view(text.constData(), std::size_t(text.size())));
        QCOMPARE(read.has_value(), ok);
        if (ok) {
            QCOMPARE(qint64(read->value), value);
            QCOMPARE(read->saturated, saturated);
        }
    }

    // Every code point outside ASCII: a decimal digit of any script reads as its value, white space of any
    // script is trimmed around the number, and anything else makes the text no number, as Qt's tables say.
    void digits_and_spaces_of_any_script() {
        for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
            // Surrogates are not characters and have no valid UTF-8 form.
            if (c >= 0xD800 && c <= 0xDFFF)
                continue;
            const std::string utf8 = utf8_of(c);
            const std::optional<std::string> alone = ascii_number_form(utf8);
            // Beside a 7 the two kinds behave differently: a digit stays and makes the number
            // longer, while a space is trimmed away.
            const std::optional<std::string> around = ascii_number_form(utf8 + "7" + utf8);
            if (QChar::isDigit(c)) {
                // The digit three of any script, for example, must give "3" alone and "373" around
                // the 7.
                const std::string digit(1, char('0' + QChar::digitValue(c)));
                QCOMPARE(alone, std::optional<std::string>(digit));
                QCOMPARE(around, std::optional<std::string>(digit + "7" + digit));
            } else if (QChar::isSpace(c)) {
                // White space alone gives an empty text, not a missing one, so the empty result
                // has to be refused later, as the reader of reals does.
                QCOMPARE(alone, std::optional<std::string>(""));
                QCOMPARE(around, std::optional<std::string>("7"));
            } else if (alone || around) {
                QFAIL(qPrintable(QStringLiteral("U+%1 taken for a digit or a space").arg(uint(c), 4, 16)));
            }
        }
        QCOMPARE(ascii_number_form(" 1.5e3 "), std::optional<std::string>("1.5e3"));
        // FF cannot occur in UTF-8. Broken bytes make the whole text no number; they are not
        // skipped to leave a 12.
        QVERIFY(!ascii_number_form("12\xff").has_value());
        QVERIFY(!ascii_number_form("\xe3\x80").has_value()); // a space cut short
    }

    // The callers: the presentation's conversions and the export's number test.
    void callers() {
        QCOMPARE(value_to_real(ExifValue::from_text("1000e2147483647")), std::optional<double>(INF));
        QCOMPARE(value_to_real(ExifValue::from_text("1e4294967295")), std::optional<double>(INF));
        // The integer conversion returns the limit without a sign that it was saturated.
        QCOMPARE(value_to_integer(ExifValue::from_text(std::string(500, '7'))),
                 std::optional<long long>(std::numeric_limits<long long>::max()));
        // Bytes are read as the characters they stand for, so these two give 12.
        QCOMPARE(value_to_integer(ExifValue::from_bytes({'1', '2'})), std::optional<long long>(12));
        // An underscore is refused here but accepted by the export's reader in the next check: the
        // two callers use different syntaxes.
        QVERIFY(!value_to_real(ExifValue::from_text("1_0")).has_value());
        // Digits of another script and an underscore together: both steps have to work on one text
        // to give 123.
        QCOMPARE(exif_json::read_decimal_number("١٢_٣"), std::optional<double>(123.0));
        QCOMPARE(exif_json::read_decimal_number("1e99999999999"), std::optional<double>(INF));
        QVERIFY(!exif_json::read_decimal_number("12a").has_value());
    }
};

// Only texts and numbers are handled, so no application object is needed.
QTEST_APPLESS_MAIN(TestNumberParse)
#include "test_number_parse.moc"
