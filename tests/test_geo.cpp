// Headings, bearings, distances, the local frame on WGS84 and longitudes across the antimeridian, against
// values worked out by hand.
#include "geo/geo.h"
#include "geo/geo_antimeridian.h"

#include <QtTest>

#include <cmath>

using geo::LatLon;

// Checks the geo functions row by row: a _data slot fills a table and the slot of the same name
// runs once for each of its rows. Angles are in degrees, and many rows sit where a circle closes,
// at north or at longitude ±180, or on a tie such as a half turn. Where two spellings of one
// direction may meet, results are compared through geo::signed_turn, which has a test of its own;
// the range is then checked separately. The slots share no state and can run in any order.
class TestGeo : public QObject {
    Q_OBJECT
private slots:
    void normalize_data();
    void normalize();
    void signed_turn_data();
    void signed_turn();
    void distance_and_bearing_data();
    void distance_and_bearing();
    void enu_data();
    void enu();
    void view_heading_data();
    void view_heading();
    void facing_goes_the_short_way_data();
    void facing_goes_the_short_way();
    void elevation();
    void heading_text_data();
    void heading_text();
    void middle_longitude_data();
    void middle_longitude();
    void split_at_antimeridian_data();
    void split_at_antimeridian();
};

// The result lies in [0, 360), so a full turn becomes 0: 725.5 − 2 × 360 = 5.5.
void TestGeo::normalize_data() {
    QTest::addColumn<double>("in");
    QTest::addColumn<double>("out");
    QTest::newRow("inside") << 123.25 << 123.25;
    QTest::newRow("360 is 0") << 360.0 << 0.0;
    QTest::newRow("negative") << -10.0 << 350.0;
    QTest::newRow("many turns") << 725.5 << 5.5;
    QTest::newRow("many turns back") << -720.0 << 0.0;
    // -1e-20 + 360 rounds to 360.0 itself.
    QTest::newRow("tiny negative") << -1e-20 << 0.0;
}

void TestGeo::normalize() {
    QFETCH(double, in);
    QFETCH(double, out);
    // QCOMPARE's tolerance for doubles is relative, so a row expecting 0 accepts nothing but zero.
    QCOMPARE(geo::normalize_degrees(in), out);
}

// The turn lies in (−180, 180], clockwise positive. From 350 to 10 the plain difference is −340,
// and adding 360 gives 20. A half turn comes out as +180 in both directions, so −180 is not a
// possible result.
void TestGeo::signed_turn_data() {
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<double>("turn");
    QTest::newRow("clockwise over north") << 350.0 << 10.0 << 20.0;
    QTest::newRow("anticlockwise over north") << 10.0 << 350.0 << -20.0;
    QTest::newRow("half turn is clockwise") << 0.0 << 180.0 << 180.0;
    QTest::newRow("half turn back") << 180.0 << 0.0 << 180.0;
    QTest::newRow("none") << 45.0 << 405.0 << 0.0;
}

void TestGeo::signed_turn() {
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(double, turn);
    QCOMPARE(geo::signed_turn(from, to), turn);
}

void TestGeo::distance_and_bearing_data() {
    QTest::addColumn<double>("lat1");
    QTest::addColumn<double>("lon1");
    QTest::addColumn<double>("lat2");
    QTest::addColumn<double>("lon2");
    QTest::addColumn<double>("metres");
    // The allowance in metres differs by row: a centimetre for the exact one-degree arcs, 100 m
    // for the distance known only to a tenth of a kilometre.
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<double>("bearing");
    // One degree of a great circle on the mean sphere: 6371008.8 × π / 180.
    const double degree = 111195.0797;
    QTest::newRow("north") << 0.0 << 0.0 << 1.0 << 0.0 << degree << 0.01 << 0.0;
    QTest::newRow("east") << 0.0 << 0.0 << 0.0 << 1.0 << degree << 0.01 << 90.0;
    QTest::newRow("south") << 0.0 << 0.0 << -1.0 << 0.0 << degree << 0.01 << 180.0;
    QTest::newRow("west") << 0.0 << 0.0 << 0.0 << -1.0 << degree << 0.01 << 270.0;
    // The longitudes differ by −359 as numbers but by one degree on the ground, so both the
    // distance and the eastward bearing must take the short way.
    QTest::newRow("over the antimeridian") << 0.0 << 179.5 << 0.0 << -179.5 << degree << 0.01 << 90.0;
    // Land's End to John o' Groats: 968.9 km, initial bearing 9°07'11" (9.1198°).
    QTest::newRow("lands end") << (50 + 3 / 60.0 + 59 / 3600.0) << -(5 + 42 / 60.0 + 53 / 3600.0)
                               << (58 + 38 / 60.0 + 38 / 3600.0) << -(3 + 4 / 60.0 + 12 / 3600.0) << 968.9e3
                               << 100.0 << 9.1198;
    // With no tolerance the distance must be exactly 0. No direction exists between equal points;
    // the rule is that the bearing is then 0.
    QTest::newRow("same spot") << 22.5 << 113.9 << 22.5 << 113.9 << 0.0 << 0.0 << 0.0;
    // At the pole the longitudes 0 and 120 name the same point. The cosine of 90° is not quite 0
    // in doubles, so up to a micrometre is accepted as distance, but the bearing must still be 0.
    QTest::newRow("pole") << 90.0 << 0.0 << 90.0 << 120.0 << 0.0 << 1e-6 << 0.0;
}

void TestGeo::distance_and_bearing() {
    QFETCH(double, lat1);
    QFETCH(double, lon1);
    QFETCH(double, lat2);
    QFETCH(double, lon2);
    QFETCH(double, metres);
    QFETCH(double, tolerance);
    QFETCH(double, bearing);
    const double d = geo::distance_m({lat1, lon1}, {lat2, lon2});
    QVERIFY2(std::fabs(d - metres) <= tolerance, qPrintable(QString::number(d, 'f', 4)));
    const double b = geo::bearing_deg({lat1, lon1}, {lat2, lon2});
    // Compared as a turn, so 359.99999 against an expected 0 is off by 0.00001 and not by almost
    // 360. That would also let 360 pass for 0, which is why the range is checked next.
    QVERIFY2(std::fabs(geo::signed_turn(bearing, b)) < 1e-4, qPrintable(QString::number(b, 'f', 6)));
    QVERIFY(b >= 0.0 && b < 360.0);
}

void TestGeo::enu_data() {
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("alt");
    QTest::addColumn<double>("east");
    QTest::addColumn<double>("north");
    // The ground curves away below the tangent plane: 111.32² / (2 × 6378137) is about 0.00097 m,
    // hence the −0.001 in the first two rows. A flat result of exactly 0 would just miss the
    // strict 1e-3 limit.
    QTest::addColumn<double>("up");
    // At the equator a millidegree of longitude is a × 1.745329e-5 = 111.3195 m; of latitude,
    // a(1 − e²) × 1.745329e-5 = 110.5743 m (the meridian's radius of curvature there).
    QTest::newRow("east") << 0.0 << 0.001 << 0.0 << 111.3195 << 0.0 << -0.001;
    QTest::newRow("north") << 0.001 << 0.0 << 0.0 << 0.0 << 110.5743 << -0.001;
    QTest::newRow("straight up") << 0.0 << 0.0 << 50.0 << 0.0 << 0.0 << 50.0;
}

void TestGeo::enu() {
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(double, alt);
    QFETCH(double, east);
    QFETCH(double, north);
    QFETCH(double, up);
    // The origin and its altitude come first, then the target and its altitude; the rows vary only
    // the target.
    const geo::Enu e = geo::to_enu({0.0, 0.0}, 0.0, {lat, lon}, alt);
    QVERIFY2(std::fabs(e.east - east) < 1e-3, qPrintable(QString::number(e.east, 'f', 5)));
    QVERIFY2(std::fabs(e.north - north) < 1e-3, qPrintable(QString::number(e.north, 'f', 5)));
    QVERIFY2(std::fabs(e.up - up) < 1e-3, qPrintable(QString::number(e.up, 'f', 5)));

    // Away from the equator the east axis shrinks with the cosine of the latitude.
    const geo::Enu far_north = geo::to_enu({60.0, 10.0}, 0.0, {60.0, 10.001}, 0.0);
    const geo::Enu at_equator = geo::to_enu({0.0, 10.0}, 0.0, {0.0, 10.001}, 0.0);
    // The cosine of 60° is 0.5, but on the ellipsoid the ratio is about 0.5013, because the radius
    // across the meridian grows towards the poles. The 0.002 leaves room for that. This check does
    // not depend on the row.
    QVERIFY(std::fabs(far_north.east / at_equator.east - 0.5) < 0.002);
}

// The view's heading is the photo's heading minus the camera's longitude, normalized: 10 − 30 =
// −20 becomes 340, and 350 − 720.5 = −370.5 becomes 349.5.
void TestGeo::view_heading_data() {
    QTest::addColumn<double>("photo");
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("view");
    QTest::newRow("camera at rest faces the photo's centre") << 90.0 << 0.0 << 90.0;
    // A drag to the right raises the longitude and turns the view anticlockwise.
    QTest::newRow("dragged right") << 90.0 << 30.0 << 60.0;
    QTest::newRow("over north") << 10.0 << 30.0 << 340.0;
    QTest::newRow("held right") << 350.0 << -20.0 << 10.0;
    QTest::newRow("a whole turn") << 0.0 << -360.0 << 0.0;
    QTest::newRow("many turns") << 350.0 << 720.5 << 349.5;
}

void TestGeo::view_heading() {
    QFETCH(double, photo);
    QFETCH(double, lon);
    QFETCH(double, view);
    QCOMPARE(geo::view_heading(photo, lon), view);
}

// The longitude is photo − wanted plus whole turns, choosing the value nearest to the current one.
// For a photo at 300 facing north, 300 and −60 are equivalent, and from rest −60 is nearer. From
// 725, 810 is 85 away while 450 is 275 away.
void TestGeo::facing_goes_the_short_way_data() {
    QTest::addColumn<double>("photo");
    QTest::addColumn<double>("wanted");
    QTest::addColumn<double>("current");
    QTest::addColumn<double>("lon");
    QTest::newRow("from rest") << 90.0 << 0.0 << 0.0 << 90.0;
    QTest::newRow("west of north") << 300.0 << 0.0 << 0.0 << -60.0;
    // After two turns the nearest equivalent longitude is 810, not 90.
    QTest::newRow("after turns") << 90.0 << 0.0 << 725.0 << 810.0;
    QTest::newRow("already there") << 45.0 << 45.0 << 360.0 << 360.0;
}

void TestGeo::facing_goes_the_short_way() {
    QFETCH(double, photo);
    QFETCH(double, wanted);
    QFETCH(double, current);
    QFETCH(double, lon);
    const double got = geo::camera_lon_facing(photo, wanted, current);
    QCOMPARE(got, lon);
    // The inverse must agree: whatever number of turns was added, the view ends up at the wanted
    // heading.
    QCOMPARE(geo::view_heading(photo, got), geo::normalize_degrees(wanted));
}

// The ground distance comes first, then the height difference. The last case has no ground
// distance and must give straight up instead of failing on a division by zero.
void TestGeo::elevation() {
    QCOMPARE(geo::elevation_deg(100.0, 100.0), 45.0);
    QCOMPARE(geo::elevation_deg(100.0, 0.0), 0.0);
    QCOMPARE(geo::elevation_deg(100.0, -100.0), -45.0);
    QCOMPARE(geo::elevation_deg(0.0, 10.0), 90.0);
}

// The degrees are rounded first, halves to even, and the compass sector is chosen from the rounded
// number, so text and number cannot disagree. Thus 22.5 becomes 22 and stays north, 22.51 becomes
// 23 and is north-east, and 337.5 becomes 338, which is north again. A rounded 360 is shown as 0.
void TestGeo::heading_text_data() {
    QTest::addColumn<double>("heading");
    QTest::addColumn<QString>("text");
    QTest::newRow("north") << 0.0 << QString::fromUtf8("朝向 北 0°");
    QTest::newRow("just east of north") << 22.4 << QString::fromUtf8("朝向 北 22°");
    QTest::newRow("sector edge rounds first") << 22.5 << QString::fromUtf8("朝向 北 22°");
    QTest::newRow("north-east") << 22.51 << QString::fromUtf8("朝向 东北 23°");
    QTest::newRow("east") << 90.0 << QString::fromUtf8("朝向 东 90°");
    QTest::newRow("south-east") << 135.0 << QString::fromUtf8("朝向 东南 135°");
    QTest::newRow("south") << 180.4 << QString::fromUtf8("朝向 南 180°");
    QTest::newRow("south-west") << 225.0 << QString::fromUtf8("朝向 西南 225°");
    QTest::newRow("negative is west") << -90.0 << QString::fromUtf8("朝向 西 270°");
    QTest::newRow("north-west") << 315.0 << QString::fromUtf8("朝向 西北 315°");
    QTest::newRow("back to north") << 337.5 << QString::fromUtf8("朝向 北 338°");
    QTest::newRow("wraps at 360") << 359.6 << QString::fromUtf8("朝向 北 0°");
    QTest::newRow("half to even") << 0.5 << QString::fromUtf8("朝向 北 0°");
}

void TestGeo::heading_text() {
    QFETCH(double, heading);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(geo::heading_text(heading)), text);
}

// The middle is the midpoint of the narrowest span holding all the longitudes, not their mean: 10,
// 20 and 12 give 15, not 14. Across the antimeridian 179, −170 and −175 count as 179, 190 and 185,
// whose midpoint 184.5 is −175.5. An empty list gives 0.
void TestGeo::middle_longitude_data() {
    QTest::addColumn<QList<double>>("lons");
    QTest::addColumn<double>("middle");
    QTest::newRow("none") << QList<double>{} << 0.0;
    QTest::newRow("one") << QList<double>{-45.0} << -45.0;
    QTest::newRow("one side") << QList<double>{10.0, 20.0, 12.0} << 15.0;
    QTest::newRow("across the antimeridian") << QList<double>{179.9, -179.9, 179.95} << 180.0;
    QTest::newRow("mostly west of it") << QList<double>{179.0, -170.0, -175.0} << -175.5;
    QTest::newRow("over 0") << QList<double>{-1.0, 3.0} << 1.0;
    QTest::newRow("given past 180") << QList<double>{190.0} << -170.0;
}

void TestGeo::middle_longitude() {
    QFETCH(QList<double>, lons);
    QFETCH(double, middle);
    const double got = geo::middle_longitude(std::vector<double>(lons.begin(), lons.end()));
    // The range excludes 180, so the row expecting 180 is met by −180; the comparison as a turn
    // below treats the two as equal.
    QVERIFY2(got >= -180.0 && got < 180.0, qPrintable(QString::number(got)));
    QVERIFY2(std::fabs(geo::signed_turn(got, middle)) < 1e-9, qPrintable(QString::number(got)));
}

namespace {

// "lon lat [alt], ... | ..." for each part.
QString parts_text(const std::vector<geo::LinePart>& parts) {
    QStringList out;
    for (const geo::LinePart& part : parts) {
        QStringList points;
        for (const geo::LinePoint& p : part) {
            // Ten significant digits hide the rounding noise of interpolated points, so 0.5 prints
            // as 0.5 and the texts can be compared exactly.
            QString point = QString::number(p.lon, 'g', 10) + ' ' + QString::number(p.lat, 'g', 10);
            if (p.alt)
                point += ' ' + QString::number(*p.alt, 'g', 10);
            points << point;
        }
        out << points.join(", ");
    }
    return out.join(" | ");
}

} // namespace

// A crossing ends one part and starts the next at the same spot, written once as 180 and once as
// −180 to match each side. Latitude and altitude are interpolated there: from 179 to −179 the line
// is halfway at 180, so altitudes 100 and 200 give 150.
void TestGeo::split_at_antimeridian_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("parts");
    QTest::newRow("not crossing") << "10 0, 11 1"
                                  << "10 0, 11 1";
    QTest::newRow("east to west") << "179 0 100, -179 2 200"
                                  << "179 0 100, 180 1 150 | -180 1 150, -179 2 200";
    QTest::newRow("west to east") << "-179.5 0, 179.5 1"
                                  << "-179.5 0, -180 0.5 | 180 0.5, 179.5 1";
    // A point lying on the antimeridian takes the sign of the side its line runs on, so no extra
    // part arises for it.
    QTest::newRow("starting on it") << "180 0, -179 1"
                                    << "-180 0, -179 1";
    QTest::newRow("ending on it") << "179 0, -180 1"
                                  << "179 0, 180 1";
    QTest::newRow("there and back") << "179 0, -179 0, 179 0"
                                    << "179 0, 180 0 | -180 0, -179 0, -180 0 | 180 0, 179 0";
    // Only a jump of more than 180 degrees counts as a crossing; exactly 180 is left whole.
    QTest::newRow("half the world east is not a crossing") << "-90 0, 90 0"
                                                           << "-90 0, 90 0";
    // A single point makes no line, so there are no parts and the text is empty.
    QTest::newRow("one point") << "179 0"
                               << "";
}

// Reads the same notation that parts_text writes, so both columns of a row look alike.
void TestGeo::split_at_antimeridian() {
    QFETCH(QString, line);
    QFETCH(QString, parts);
    geo::LinePart points;
    for (const QString& point : line.split(", ")) {
        const QStringList n = point.split(' ');
        // Longitude comes first here, the reverse of LatLon's order. Without a third number the
        // altitude stays unset, which differs from an altitude of 0.
        geo::LinePoint p{n[0].toDouble(), n[1].toDouble(), std::nullopt};
        if (n.size() > 2)
            p.alt = n[2].toDouble();
        points.push_back(p);
    }
    QCOMPARE(parts_text(geo::split_at_antimeridian(points)), parts);
}

// No application object is created, as nothing tested here needs an event loop.
QTEST_APPLESS_MAIN(TestGeo)
#include "test_geo.moc"
