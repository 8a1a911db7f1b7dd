/*
 * Checks three conversions of doubles, shortest text, fixed-decimals text and decimal rounding,
 * against tables of expected results. QtTest calls the slot ending in _data first, then runs the
 * slot of the same base name once per row, which fetches the columns by name and type. The
 * expected texts pin exact characters, so a changed exponent limit, tie rule or sign shows up as a
 * named failing row.
 */
#include "utils/number_text.h"

#include <QtTest>

#include <cmath>
#include <limits>

class TestNumberText : public QObject {
    Q_OBJECT
private slots:
    void shortest_data();
    void shortest();
    void fixed_data();
    void fixed();
    void rounding_data();
    void rounding();
};

void TestNumberText::shortest_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("integral") << 30.0 << "30.0";
    QTest::newRow("half") << 2.5 << "2.5";
    QTest::newRow("large positional") << 100000.0 << "100000.0";
    // Exponents from -4 to 15 are written out in full. One step outside, 1e-05 and 1e16 switch to
    // exponent form, with a sign and at least two exponent digits.
    QTest::newRow("lowest positional exponent") << 0.0001 << "0.0001";
    QTest::newRow("below it") << 1e-05 << "1e-05";
    QTest::newRow("highest positional exponent") << 1e15 << "1000000000000000.0";
    QTest::newRow("above it") << 1e16 << "1e+16";
    QTest::newRow("many digits") << 1.2345678901234568e+17 << "1.2345678901234568e+17";
    QTest::newRow("three digit exponent") << 1e-300 << "1e-300";
    // The double nearest 0.1 is slightly above it; the text has just enough digits to identify
    // that double.
    QTest::newRow("shortest not exact") << 0.1 << "0.1";
    QTest::newRow("negative") << -123.456 << "-123.456";
    QTest::newRow("negative zero") << -0.0 << "-0.0";
    QTest::newRow("zero") << 0.0 << "0.0";
    QTest::newRow("denormal") << 5e-324 << "5e-324";
    QTest::newRow("digits after point") << 0.00012345 << "0.00012345";
    QTest::newRow("inf") << std::numeric_limits<double>::infinity() << "inf";
    QTest::newRow("-inf") << -std::numeric_limits<double>::infinity() << "-inf";
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "nan";
    QTest::newRow("negative nan") << -std::numeric_limits<double>::quiet_NaN() << "nan";
}

void TestNumberText::shortest() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(shortest_real_text(value)), text);
    // Infinities and NaN are checked as text only.
    if (std::isfinite(value))
        QCOMPARE(text.toDouble(), value); // reads back
}

void TestNumberText::fixed_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    // 0.125 and 0.375 are exact in binary, so these are true ties and the last kept digit becomes
    // even: 0.12 and 0.38.
    QTest::newRow("tie to even down") << 0.125 << 2 << "0.12";
    QTest::newRow("tie to even up") << 0.375 << 2 << "0.38";
    QTest::newRow("4.5 no decimals") << 4.5 << 0 << "4";
    QTest::newRow("5.5 no decimals") << 5.5 << 0 << "6";
    // The stored double is slightly less than 2.675, so this is no tie and it rounds down.
    QTest::newRow("binary below the tie") << 2.675 << 2 << "2.67";
    QTest::newRow("negative keeps sign") << -0.04 << 1 << "-0.0";
    QTest::newRow("negative zero") << -0.0 << 2 << "-0.00";
    QTest::newRow("padding") << 7.25 << 2 << "7.25";
    QTest::newRow("zeros") << 0.0 << 8 << "0.00000000";
    QTest::newRow("large") << 1e20 << 1 << "100000000000000000000.0";
    QTest::newRow("inf") << std::numeric_limits<double>::infinity() << 1 << "inf";
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << 1 << "nan";
}

void TestNumberText::fixed() {
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(fixed_real_text(value, decimals)), text);
}

void TestNumberText::rounding_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("rounded");
    // This is 2 to the power -9, exact in binary, so dropping the ninth decimal is a true tie and
    // the even 2 stays.
    QTest::newRow("exact tie to even") << 0.001953125 << 8 << 0.00195312;
    QTest::newRow("binary below the tie") << 2.675 << 2 << 2.67;
    // About 2.8e-9, less than half of the last decimal's 1e-8.
    QTest::newRow("below the last decimal") << 0.00001 / 3600.0 << 8 << 0.0;
    QTest::newRow("negative") << -33.856788888 << 8 << -33.85678889;
}

void TestNumberText::rounding() {
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(double, rounded);
    QCOMPARE(round_to_decimals(value, decimals), rounded);
}

QTEST_APPLESS_MAIN(TestNumberText)
#include "test_number_text.moc"
