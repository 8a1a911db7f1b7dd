// The moments of an export as text: UTC, and the local stamp of a default export name, which follows the
// system's zone into and out of summer time.
#include "utils/time_text.h"

#include <QDateTime>
#include <QtTest>

#include <cstdlib>
#include <ctime>

namespace {

// Whole seconds convert to the clock's finer unit without a cast; tests add milliseconds to the
// result where they need a fraction.
std::chrono::system_clock::time_point moment(qint64 seconds_since_epoch) {
    return std::chrono::system_clock::time_point(std::chrono::seconds(seconds_since_epoch));
}

// The zone belongs to the whole process. tzset makes the C library read TZ again; without it a
// conversion could still use the zone of the row before.
void use_zone(const char* zone) {
    qputenv("TZ", zone);
    tzset();
}

} // namespace

class TestTimeText : public QObject {
    Q_OBJECT
private slots:
    // Runs once after the last test, so the zone of the last row does not stay in the environment.
    void cleanupTestCase() { qunsetenv("TZ"); }
    void utc();
    void local_around_summer_time_data();
    void local_around_summer_time();
};

void TestTimeText::utc() {
    QCOMPARE(utc_time_text(moment(1704164645)), std::string("2024-01-02T03:04:05Z"));
    // The fraction is dropped, not rounded: 0.999 s is still second 0.
    QCOMPARE(utc_time_text(moment(0) + std::chrono::milliseconds(999)), std::string("1970-01-01T00:00:00Z"));
    QCOMPARE(utc_time_text(moment(-1)), std::string("1969-12-31T23:59:59Z"));
    // Half a second before the epoch has to round down to -1 s; cutting towards zero would give
    // 1970-01-01T00:00:00Z.
    QCOMPARE(utc_time_text(moment(-1) + std::chrono::milliseconds(500)), std::string("1969-12-31T23:59:59Z"));
    // Leap days, a century that is no leap year, and one that is.
    QCOMPARE(utc_time_text(moment(951782400)), std::string("2000-02-29T00:00:00Z"));
    // This is 25508 days before the epoch, the day after 28 February 1900; with a leap day it
    // would read 02-29.
    QCOMPARE(utc_time_text(moment(-2203891200)), std::string("1900-03-01T00:00:00Z"));
    QCOMPARE(utc_time_text(moment(1709251199)), std::string("2024-02-29T23:59:59Z"));
    QCOMPARE(utc_time_text(moment(7258118399)), std::string("2199-12-31T23:59:59Z"));
}

void TestTimeText::local_around_summer_time_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("stamp");
    // Berlin springs from 02:00 to 03:00 on 2026-03-29 (01:00 UTC) and falls back on 2026-10-25.
    QTest::newRow("last winter second")
        << QByteArray("Europe/Berlin") << qint64(1774745999) << "20260329_015959";
    // At 01:00 UTC the offset goes from one hour to two, so no stamp falls between 02:00 and
    // 03:00.
    QTest::newRow("first summer second")
        << QByteArray("Europe/Berlin") << qint64(1774746000) << "20260329_030000";
    QTest::newRow("last summer second")
        << QByteArray("Europe/Berlin") << qint64(1792889999) << "20261025_025959";
    // One second after the row above, yet the stamp goes back; 1792886400, an hour earlier, has
    // the same text.
    QTest::newRow("the hour again") << QByteArray("Europe/Berlin") << qint64(1792890000) << "20261025_020000";
    QTest::newRow("southern summer ends")
        << QByteArray("Australia/Sydney") << qint64(1775314800) << "20260405_020000";
    // The moment of Berlin's spring change, here plainly 01:00 UTC plus eight hours.
    QTest::newRow("no summer time") << QByteArray("Asia/Shanghai") << qint64(1774746000) << "20260329_090000";
}

void TestTimeText::local_around_summer_time() {
#ifdef Q_OS_WIN
    QSKIP("the Windows C library takes its zone from the system, not from a zone name in TZ");
#endif
    QFETCH(QByteArray, zone);
    QFETCH(qint64, seconds);
    QFETCH(QString, stamp);
    use_zone(zone.constData());
    QCOMPARE(QString::fromStdString(local_stamp_text(moment(seconds))), stamp);
    // Qt's own conversion has to agree, which checks the expected stamp by a second route.
    QCOMPARE(QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyyMMdd_HHmmss")), stamp);
}

QTEST_APPLESS_MAIN(TestTimeText)
#include "test_time_text.moc"
