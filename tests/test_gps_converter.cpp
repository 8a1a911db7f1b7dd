/*
 * Checks the conversions between degrees, minutes and seconds, decimal degrees and coordinate
 * text. Each table-driven test has a partner ending in _data: Qt Test runs that one first, then
 * calls the test once per row, and QFETCH picks the row's values by column name. Doubles are
 * compared with a small relative tolerance, except that an expected 0.0 matches only an exact
 * zero. The expected decimals carry eight places and the expected seconds two.
 */
#include "utils/gps_converter.h"

#include <QtTest>

class TestGpsConverter : public QObject {
    Q_OBJECT
private slots:
    void to_decimal_data();
    void to_decimal();
    void to_dms_data();
    void to_dms();
    void texts();
    void coordinate_texts_data();
    void coordinate_texts();
};

void TestGpsConverter::to_decimal_data() {
    QTest::addColumn<double>("degrees");
    QTest::addColumn<double>("minutes");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("ref");
    QTest::addColumn<double>("decimal");
    // 32 + 38/60 + 42.01/3600 = 32.64500278 after rounding to eight decimals.
    QTest::newRow("north") << 32.0 << 38.0 << 42.01 << "N" << 32.64500278;
    QTest::newRow("south") << 33.0 << 51.0 << 24.44 << "S" << -33.85678889;
    QTest::newRow("west") << 151.0 << 12.0 << 54.44 << "W" << -151.21512222;
    // Only the exact upper-case reference turns the sign; "s", an empty string and "South" leave
    // the value positive.
    QTest::newRow("lower-case s stays positive") << 33.0 << 51.0 << 24.44 << "s" << 33.85678889;
    QTest::newRow("empty ref") << 33.0 << 51.0 << 24.44 << "" << 33.85678889;
    QTest::newRow("word ref") << 33.0 << 51.0 << 24.44 << "South" << 33.85678889;
    // 0.00001/3600 is about 0.000000003, which eight decimals round to zero.
    QTest::newRow("below the eighth decimal") << 0.0 << 0.0 << 0.00001 << "N" << 0.0;
}

void TestGpsConverter::to_decimal() {
    QFETCH(double, degrees);
    QFETCH(double, minutes);
    QFETCH(double, seconds);
    QFETCH(QString, ref);
    QFETCH(double, decimal);
    QCOMPARE(dms_to_decimal(degrees, minutes, seconds, ref.toStdString()), decimal);
}

void TestGpsConverter::to_dms_data() {
    QTest::addColumn<double>("decimal");
    QTest::addColumn<bool>("latitude");
    QTest::addColumn<long long>("degrees");
    QTest::addColumn<long long>("minutes");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("ref");
    QTest::newRow("north") << 32.64500278 << true << 32LL << 38LL << 42.01 << "N";
    QTest::newRow("west") << -151.21512222 << false << 151LL << 12LL << 54.44 << "W";
    QTest::newRow("south") << -33.85678889 << true << 33LL << 51LL << 24.44 << "S";
    // 0.99999997 of a degree is 59 minutes and 59.99989 seconds. The seconds round to 60.00, which
    // carries into the minutes, and those 60 minutes carry into the degrees.
    QTest::newRow("both carries") << 10.99999997 << true << 11LL << 0LL << 0.0 << "N";
    QTest::newRow("carry to 90") << 89.99999972 << true << 90LL << 0LL << 0.0 << "N";
    // A negative zero compares equal to zero, so it must get the positive letter of its axis, not
    // S or W.
    QTest::newRow("negative zero latitude") << -0.0 << true << 0LL << 0LL << 0.0 << "N";
    QTest::newRow("negative zero longitude") << -0.0 << false << 0LL << 0LL << 0.0 << "E";
}

void TestGpsConverter::to_dms() {
    QFETCH(double, decimal);
    QFETCH(bool, latitude);
    QFETCH(long long, degrees);
    QFETCH(long long, minutes);
    QFETCH(double, seconds);
    QFETCH(QString, ref);
    // The flag picks the letter pair: N or S for a latitude, E or W for a longitude.
    const DmsCoordinate dms = decimal_to_dms(decimal, latitude);
    QCOMPARE(dms.degrees, degrees);
    QCOMPARE(dms.minutes, minutes);
    QCOMPARE(dms.seconds, seconds);
    QCOMPARE(QString::fromStdString(dms.ref), ref);
}

void TestGpsConverter::texts() {
    QCOMPARE(QString::fromStdString(format_dms(113, 56, 7.25, "E")), QString::fromUtf8("113°56'7.25\"E"));
    QCOMPARE(QString::fromStdString(format_dms(0, 0, 0.0, "N")), QString::fromUtf8("0°0'0.00\"N"));
    QCOMPARE(QString::fromStdString(format_dms_with_decimal(33, 51, 24.44, "S", -33.85678889)),
             QString::fromUtf8("33°51'24.44\"S (-33.85678889°)"));
    // The decimal in brackets is printed as passed, not worked out from the other parts, which
    // would give 1.03416667.
    QCOMPARE(QString::fromStdString(format_dms_with_decimal(1, 2, 3.0, "N", 1.0)),
             QString::fromUtf8("1°2'3.00\"N (1.00000000°)"));
}

void TestGpsConverter::coordinate_texts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("latitude");
    QTest::addColumn<QString>("ref");
    QTest::addColumn<bool>("converts");
    QTest::addColumn<double>("decimal");
    // 42 + 16.604666/60 = 42.27674443; fractional minutes stand in for the seconds.
    QTest::newRow("decimal minutes, north") << "42,16.604666N" << true << "" << true << 42.27674443;
    QTest::newRow("minutes and seconds, east") << "149,7,54.76E" << false << "" << true << 149.13187778;
    // The letter in the text wins over the reference passed beside it, so N does not make this
    // positive.
    QTest::newRow("letter south") << "22,32.175S" << true << "N" << true << -22.53625;
    QTest::newRow("letter west") << "113,56.12082W" << false << "" << true << -113.93534700;
    // Unlike the reference of dms_to_decimal, a letter inside the text counts in lower case too.
    QTest::newRow("lower-case letter") << "22,32.175s" << true << "" << true << -22.53625;
    QTest::newRow("spaces, no letter") << "149, 16.51,  0" << false << "" << true << 149.27516667;
    QTest::newRow("no letter, signed by ref") << "33,51,24.44" << true << "S" << true << -33.85678889;
    QTest::newRow("degrees alone") << " 12.5 N " << true << "" << true << 12.5;
    QTest::newRow("letter of the other axis") << "42,16.6E" << true << "" << false << 0.0;
    QTest::newRow("four numbers") << "1,2,3,4N" << true << "" << false << 0.0;
    QTest::newRow("empty component") << "42,,1N" << true << "" << false << 0.0;
    // Minutes must stay below 60; they are refused here, not carried into the degrees.
    QTest::newRow("minutes of 60") << "42,60N" << true << "" << false << 0.0;
    // The sign may come only from a letter or the reference, so a minus is refused.
    QTest::newRow("signed number") << "-42,16N" << true << "" << false << 0.0;
    QTest::newRow("letter alone") << "N" << true << "" << false << 0.0;
    QTest::newRow("word") << "north" << true << "" << false << 0.0;
}

void TestGpsConverter::coordinate_texts() {
    QFETCH(QString, text);
    QFETCH(bool, latitude);
    QFETCH(QString, ref);
    QFETCH(bool, converts);
    QFETCH(double, decimal);
    const std::optional<double> got =
        coordinate_text_to_decimal(text.toStdString(), latitude, ref.toStdString());
    // On a mismatch QCOMPARE returns from the test, so the dereference below is reached only when
    // a value is there.
    QCOMPARE(got.has_value(), converts);
    if (converts)
        QCOMPARE(*got, decimal);
}

QTEST_APPLESS_MAIN(TestGpsConverter)
#include "test_gps_converter.moc"
