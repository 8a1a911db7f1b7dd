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
};

void TestGpsConverter::to_decimal_data() {
    QTest::addColumn<double>("degrees");
    QTest::addColumn<double>("minutes");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("ref");
    QTest::addColumn<double>("decimal");
    QTest::newRow("north") << 32.0 << 38.0 << 42.01 << "N" << 32.64500278;
    QTest::newRow("south") << 33.0 << 51.0 << 24.44 << "S" << -33.85678889;
    QTest::newRow("west") << 151.0 << 12.0 << 54.44 << "W" << -151.21512222;
    QTest::newRow("lower-case s stays positive") << 33.0 << 51.0 << 24.44 << "s" << 33.85678889;
    QTest::newRow("empty ref") << 33.0 << 51.0 << 24.44 << "" << 33.85678889;
    QTest::newRow("word ref") << 33.0 << 51.0 << 24.44 << "South" << 33.85678889;
    QTest::newRow("below the eighth decimal") << 0.0 << 0.0 << 0.00001 << "N" << 0.0;
}

void TestGpsConverter::to_decimal() {
    QFETCH(double, degrees);
    QFETCH(double, minutes);
    QFETCH(double, seconds);
    QFETCH(QString, ref);
    QFETCH(double, decimal);
    QCOMPARE(dms_to_decimal(degrees, minutes, seconds, ref), decimal);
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
    QTest::newRow("both carries") << 10.99999997 << true << 11LL << 0LL << 0.0 << "N";
    QTest::newRow("carry to 90") << 89.99999972 << true << 90LL << 0LL << 0.0 << "N";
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
    const DmsCoordinate dms = decimal_to_dms(decimal, latitude);
    QCOMPARE(dms.degrees, degrees);
    QCOMPARE(dms.minutes, minutes);
    QCOMPARE(dms.seconds, seconds);
    QCOMPARE(dms.ref, ref);
}

void TestGpsConverter::texts() {
    QCOMPARE(format_dms(113, 56, 7.25, "E"), QString::fromUtf8("113°56'7.25\"E"));
    QCOMPARE(format_dms(0, 0, 0.0, "N"), QString::fromUtf8("0°0'0.00\"N"));
    QCOMPARE(format_dms_with_decimal(33, 51, 24.44, "S", -33.85678889),
             QString::fromUtf8("33°51'24.44\"S (-33.85678889°)"));
    QCOMPARE(format_dms_with_decimal(1, 2, 3.0, "N", 1.0), QString::fromUtf8("1°2'3.00\"N (1.00000000°)"));
}

QTEST_APPLESS_MAIN(TestGpsConverter)
#include "test_gps_converter.moc"
