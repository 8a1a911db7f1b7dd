// Which neighbours the view marks and where: bearing, elevation, straight up or down, the perspective of
// the sphere, thinning and labels that never cover each other or leave the view.
#include "geo/neighbour_markers.h"
#include "geometry/angles.h"
#include "ui/plane_qt.h"

#include <QtTest>

#include <cmath>

namespace {

// A degree on the mean sphere that haversine distances use; near the equator it holds for both axes.
constexpr double METRES_PER_DEGREE = 111195.0797;

// The offsets are metres from latitude 0, longitude 0: 100 m north becomes about 0.0009°. A photo
// made without an altitude has none, which is not the same as an altitude of 0.
PhotoGeo photo(const QString& name, double north_m, double east_m, std::optional<double> altitude = {}) {
    PhotoGeo p;
    p.path = name.toStdString();
    p.position = geo::LatLon{north_m / METRES_PER_DEGREE, east_m / METRES_PER_DEGREE};
    p.altitude = altitude;
    return p;
}

// Makes a neighbour directly, without neighbours_of(), so that the placing tests can choose
// distance and direction freely.
Neighbour toward(const QString& path, double distance, double bearing, double elevation = 0.0) {
    return Neighbour{path.toStdString(), distance, bearing, elevation};
}

// Seven pixels a UTF-16 unit, as a font of fixed advance would give.
double width_of(const std::string& text) {
    // The UTF-8 text is converted first, so an arrow counts as one unit and not as its bytes: "↑40
    // m" has 5 units and is 35 px wide.
    return 7.0 * QString::fromStdString(text).size();
}

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

// The tests follow a marker's way: neighbours_of() finds and measures the neighbours,
// project_direction() turns a direction into a point of the view, place_markers() chooses dots and
// labels, and marker_at() finds one again under the pointer.
class TestNeighbourMarkers : public QObject {
    Q_OBJECT
private slots:
    void neighbours_within_the_radius();
    void elevation_from_altitudes();
    void same_spot_at_another_height();
    void projection_data();
    void projection();
    void behind_the_camera_is_not_drawn();
    void thinned_to_the_nearest();
    void labels_never_overlap();
    void labels_stay_inside_the_view_data();
    void labels_stay_inside_the_view();
    void hit_test();
};

void TestNeighbourMarkers::neighbours_within_the_radius() {
    const PhotoGeo here = photo("here", 0, 0);
    // The list holds the centre photo itself, which must not come back as its own neighbour. 499 m
    // and 501 m enclose the radius, and the photo 0.2 m away has no altitude that could tell it
    // from the centre.
    std::vector<PhotoGeo> photos = {here,
                                    photo("north 100", 100, 0),
                                    photo("east 499", 0, 499),
                                    photo("west 501", 0, -501),
                                    photo("same spot", 0.2, 0),
                                    photo("south 50", -50, 0)};
    // Without a position a photo can be neither a neighbour nor a centre; the last check of this
    // test asks for the second.
    PhotoGeo no_gps;
    no_gps.path = "no gps";
    std::vector<PhotoGeo> with_no_gps = photos;
    with_no_gps.push_back(no_gps);
    const std::vector<Neighbour> n = neighbours_of(here, with_no_gps);
    // The three that remain come nearest first, whatever their order in the input.
    QCOMPARE(n.size(), std::size_t(3));
    QCOMPARE(qt(n[0].path), QString("south 50"));
    QCOMPARE(qt(n[1].path), QString("north 100"));
    QCOMPARE(qt(n[2].path), QString("east 499"));
    QVERIFY(std::fabs(n[0].distance_m - 50) < 1e-6);
    QVERIFY(std::fabs(n[0].bearing - 180) < 1e-6);
    // Due north may come out a rounding error to either side of 0°, so a value just under 360 is
    // as good.
    QVERIFY(n[1].bearing < 1e-6 || n[1].bearing > 360 - 1e-6);
    QVERIFY(std::fabs(n[2].bearing - 90) < 1e-3);
    QVERIFY(neighbours_of(no_gps, photos).empty());
}

void TestNeighbourMarkers::elevation_from_altitudes() {
    const PhotoGeo here = photo("here", 0, 0, 100.0);
    // By distance the order is up (100 m), unknown (200 m), down (300 m). 100 m higher at 100 m
    // away is 45°; 100 m lower at 300 m away is about -18.4°.
    const std::vector<Neighbour> n = neighbours_of(
        here, {photo("up", 100, 0, 200.0), photo("down", 0, 300, 0.0), photo("unknown", -200, 0)});
    QCOMPARE(n.size(), std::size_t(3));
    QVERIFY(std::fabs(n[0].elevation - 45.0) < 1e-6);
    QCOMPARE(qt(n[1].path), QString("unknown"));
    // A neighbour of unknown altitude is kept and taken as level with the centre.
    QCOMPARE(n[1].elevation, 0.0);
    QVERIFY(std::fabs(n[2].elevation - (-std::atan2(100.0, n[2].distance_m) / DEGREE)) < 1e-9);
}

void TestNeighbourMarkers::same_spot_at_another_height() {
    const PhotoGeo here = photo("here", 0, 0, 100.0);
    // Within a fraction of a metre only the height can tell photos apart. 40 m up and 60 m down
    // are kept; a difference of 0.3 m, an unknown height and 600 m up are left out. "north" is an
    // ordinary neighbour at the same altitude.
    const std::vector<Neighbour> n =
        neighbours_of(here, {photo("above", 0.1, 0, 140.0), photo("below", 0, 0.1, 40.0),
                             photo("same height", 0.1, 0.1, 100.3), photo("unknown height", 0, 0),
                             photo("far above", 0, 0, 700.0), photo("north", 100, 0, 100.0)});
    QCOMPARE(n.size(), std::size_t(3));
    QCOMPARE(qt(n[0].path), QString("above"));
    QVERIFY(n[0].overhead);
    QCOMPARE(n[0].elevation, 90.0);
    // For a photo straight above or below, the distance is the difference in altitude, 140 - 100 =
    // 40 m, and the list is ordered by it.
    QVERIFY(std::fabs(n[0].distance_m - 40.0) < 1e-9);
    QCOMPARE(qt(n[1].path), QString("below"));
    QCOMPARE(n[1].elevation, -90.0);
    QVERIFY(std::fabs(n[1].distance_m - 60.0) < 1e-9);
    QVERIFY(!n[2].overhead);

    // Seen when the view tilts towards it, straight above or below the view's centre line.
    const ViewCamera up{0.0, 50.0, 120.0, 600.0, 400.0};
    std::vector<PlacedMarker> placed = place_markers(n, up, width_of, 14.0);
    QCOMPARE(placed.size(), std::size_t(2));
    QCOMPARE(qt(placed[0].label), QString::fromUtf8("↑40 m"));
    QVERIFY(std::fabs(placed[0].anchor.x - 300.0) < 1e-6);
    // y grows downwards, so the smaller value is the higher dot.
    QVERIFY(placed[0].anchor.y < placed[1].anchor.y);
    QCOMPARE(qt(placed[1].label), QString("100 m"));
    // The mirrored tilt swaps the two: the photo below comes into view and the one above drops
    // behind the camera.
    placed = place_markers(n, {0.0, -50.0, 120.0, 600.0, 400.0}, width_of, 14.0);
    QCOMPARE(placed.size(), std::size_t(2));
    QCOMPARE(qt(placed[0].label), QString::fromUtf8("↓60 m"));
}

void TestNeighbourMarkers::projection_data() {
    QTest::addColumn<double>("heading");
    QTest::addColumn<double>("pitch");
    QTest::addColumn<double>("bearing");
    QTest::addColumn<double>("elevation");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    // 600 × 400 at a vertical field of view of 90°: f = 200 px, so x = 300 + 200 tan(turn).
    const double f = 200.0;
    QTest::newRow("straight ahead") << 30.0 << 0.0 << 30.0 << 0.0 << 300.0 << 200.0;
    // The turn is 60 - 30 = 30°, so x = 300 + 200 · 0.577 = 415.5.
    QTest::newRow("clockwise is right")
        << 30.0 << 0.0 << 60.0 << 0.0 << 300 + f * std::tan(30 * DEGREE) << 200.0;
    QTest::newRow("anticlockwise is left")
        << 30.0 << 0.0 << 10.0 << 0.0 << 300 - f * std::tan(20 * DEGREE) << 200.0;
    // 10 - 350 is -340, which has to count as 20° clockwise: x = 372.8, right of the centre.
    QTest::newRow("over north") << 350.0 << 0.0 << 10.0 << 0.0 << 300 + f * std::tan(20 * DEGREE) << 200.0;
    QTest::newRow("higher is up") << 0.0 << 0.0 << 0.0 << 20.0 << 300.0 << 200 - f * std::tan(20 * DEGREE);
    // A direction at the view's own pitch lands in the centre, whatever the tilt.
    QTest::newRow("tilted view") << 0.0 << 20.0 << 0.0 << 20.0 << 300.0 << 200.0;
    QTest::newRow("horizon sinks as the view tilts up")
        << 0.0 << 20.0 << 0.0 << 0.0 << 300.0 << 200 + f * std::tan(20 * DEGREE);
    // Off to the side and up: x = f·cos e·sin t / (cos e·cos t), y = f·tan e / cos t.
    QTest::newRow("side and up") << 0.0 << 0.0 << 30.0 << 10.0 << 300 + f * std::tan(30 * DEGREE)
                                 << 200 - f * std::tan(10 * DEGREE) / std::cos(30 * DEGREE);
}

void TestNeighbourMarkers::projection() {
    QFETCH(double, heading);
    QFETCH(double, pitch);
    QFETCH(double, bearing);
    QFETCH(double, elevation);
    QFETCH(double, x);
    QFETCH(double, y);
    // The field of view and the size are fixed here and must stay those from which
    // projection_data() works out its points.
    const std::optional<PlanePoint> p =
        project_direction({heading, pitch, 90.0, 600.0, 400.0}, bearing, elevation);
    // Returns from the test when there is no point, before the next check reads it.
    QVERIFY(p);
    QVERIFY2(std::fabs(p->x - x) < 1e-9 && std::fabs(p->y - y) < 1e-9,
             qPrintable(QString("(%1, %2)").arg(p->x).arg(p->y)));
}

void TestNeighbourMarkers::behind_the_camera_is_not_drawn() {
    const ViewCamera camera{0.0, 0.0, 75.0, 400.0, 300.0};
    QVERIFY(!project_direction(camera, 180.0, 0.0));
    // At exactly 90° the direction lies in the plane of the camera and has no finite point, so it
    // counts as behind.
    QVERIFY(!project_direction(camera, 90.0, 0.0));
    // At 89° the point lies some 11,200 px right of the centre of a view 400 px wide.
    // project_direction() returns it all the same; leaving out what falls outside the view is up
    // to place_markers().
    QVERIFY(project_direction(camera, 89.0, 0.0));
    const std::vector<PlacedMarker> placed =
        place_markers({toward("behind", 10, 180), toward("beside", 20, 80), toward("ahead", 30, 5)}, camera,
                      width_of, 14.0);
    // "beside" projects far off the right edge.
    QCOMPARE(placed.size(), std::size_t(1));
    QCOMPARE(qt(placed[0].neighbour.path), QString("ahead"));
    QCOMPARE(qt(placed[0].label), QString("30 m"));
}

void TestNeighbourMarkers::thinned_to_the_nearest() {
    std::vector<Neighbour> neighbours;
    // All 45 are in view: the bearings run from -40° to about 38° and the elevations from 0° to
    // 12°, while half of this view is some 56° wide. Only the limit on their number can drop any.
    for (int i = 0; i < 45; ++i)
        neighbours.push_back(
            toward(QString("p%1").arg(i), 10.0 + i * 10.0, -40.0 + i * 80.0 / 45, (i % 5) * 3.0));
    // The nearest of all, but out of sight: it must not take one of the MAX_MARKERS places from a
    // photo that can be seen.
    neighbours.push_back(toward("behind but near", 5.0, 180.0));
    const std::vector<PlacedMarker> placed =
        place_markers(neighbours, {0.0, 0.0, 90.0, 1200.0, 800.0}, width_of, 14.0);
    QCOMPARE(placed.size(), std::size_t(MAX_MARKERS));
    // The markers keep the order of the neighbours, nearest first, so the ones left out are the
    // farthest.
    for (int i = 0; i < MAX_MARKERS; ++i)
        QCOMPARE(qt(placed[i].neighbour.path), QString("p%1").arg(i));
}

void TestNeighbourMarkers::labels_never_overlap() {
    std::vector<Neighbour> neighbours;
    // Ten photos in almost the same direction, and a few spread out.
    for (int i = 0; i < 10; ++i)
        neighbours.push_back(toward(QString("c%1").arg(i), 20.0 + i, 0.2 * i));
    // These are far enough apart to have room for their labels. The one at 45° lands near x = 791
    // of 800, so its label also has to keep clear of the right edge.
    const double spread[] = {-30.0, -15.0, 15.0, 30.0, 45.0};
    for (int i = 0; i < 5; ++i)
        neighbours.push_back(toward(QString("s%1").arg(i), 100.0 + i, spread[i]));
    // Gives place_markers() its input nearest first, the order in which neighbours_of() returns
    // it.
    std::stable_sort(neighbours.begin(), neighbours.end(),
                     [](const Neighbour& a, const Neighbour& b) { return a.distance_m < b.distance_m; });
    const std::vector<PlacedMarker> placed =
        place_markers(neighbours, {0.0, 0.0, 75.0, 800.0, 600.0}, width_of, 14.0);
    // A crowded marker loses only its label: each of the fifteen still gets its dot.
    QCOMPARE(placed.size(), neighbours.size());
    int shown = 0;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        if (!placed[i].label_shown)
            continue;
        ++shown;
        // A shown label is held against the other shown labels and against the other dots,
        // including dots whose own label is hidden. A hidden label's rectangle does not count.
        for (std::size_t j = 0; j < placed.size(); ++j) {
            if (j == i)
                continue;
            QVERIFY2(!placed[j].label_shown ||
                         !to_qt(placed[j].label_rect).intersects(to_qt(placed[i].label_rect)),
                     (placed[i].neighbour.path + " over the label of " + placed[j].neighbour.path).c_str());
            QVERIFY2(!to_qt(placed[i].label_rect).contains(to_qt(placed[j].anchor)),
                     (placed[i].neighbour.path + " over the dot of " + placed[j].neighbour.path).c_str());
        }
    }
    // The nearest of the cluster always has its label; the spread-out ones too.
    QVERIFY(placed[0].label_shown);
    for (const PlacedMarker& m : placed) {
        if (m.neighbour.path.compare(0, 1, "s") == 0)
            QVERIFY2(m.label_shown, m.neighbour.path.c_str());
    }
    // Four places around a dot and the cluster's dots in the way: most of the cluster goes unlabelled.
    QVERIFY(shown > 5 + 1);
    QVERIFY(shown <= 5 + 4);
}

void TestNeighbourMarkers::labels_stay_inside_the_view_data() {
    QTest::addColumn<double>("bearing");
    QTest::addColumn<double>("elevation");
    // 600 × 400 at 90°: f = 200 px, so 56° lands 3.5 px from the right edge and 44.5° up 3.4 px from the top.
    QTest::newRow("right edge") << 56.0 << 0.0;
    QTest::newRow("left edge") << -56.0 << 0.0;
    // There is no room for a label of 14 px above this dot, so it has to go below.
    QTest::newRow("top edge") << 0.0 << 44.5;
    // The turn to the side pushes 28° up nearly to the top: the dot lands at about (585.6, 14.6),
    // with little room either above it or to its right.
    QTest::newRow("top right corner") << 55.0 << 28.0;
    QTest::newRow("bottom left corner") << -55.0 << -28.0;
}

void TestNeighbourMarkers::labels_stay_inside_the_view() {
    QFETCH(double, bearing);
    QFETCH(double, elevation);
    const ViewCamera camera{0.0, 0.0, 90.0, 600.0, 400.0};
    // The label "335 m" is 35 px wide. Centred on a dot 3.5 px from the edge it would stick out by
    // 14 px, so it has to be shifted inwards.
    const std::vector<PlacedMarker> placed =
        place_markers({toward("edge", 335, bearing, elevation)}, camera, width_of, 14.0);
    QCOMPARE(placed.size(), std::size_t(1));
    const PlacedMarker& m = placed[0];
    QVERIFY(m.label_shown);
    const QRectF r = to_qt(m.label_rect);
    const QString where = QString("label (%1, %2)-(%3, %4), dot (%5, %6)")
                              .arg(r.left())
                              .arg(r.top())
                              .arg(r.right())
                              .arg(r.bottom())
                              .arg(m.anchor.x)
                              .arg(m.anchor.y);
    QVERIFY2(QRectF(0, 0, 600, 400).contains(r), qPrintable(where));
    // Still its dot's: over or under it, not beside it.
    QVERIFY2(r.left() <= m.anchor.x && m.anchor.x <= r.right(), qPrintable(where));
    // The label must not cover its own dot either, a pair that labels_never_overlap() leaves out.
    QVERIFY2(!r.contains(to_qt(m.anchor)), qPrintable(where));
}

void TestNeighbourMarkers::hit_test() {
    const std::vector<PlacedMarker> placed = place_markers({toward("near", 50, 0), toward("far", 400, 10)},
                                                           {0.0, 0.0, 75.0, 800.0, 600.0}, width_of, 14.0);
    QCOMPARE(placed.size(), std::size_t(2));
    // The point is about 7 px from the far dot and so within the reach of 12 px. The two dots are
    // some 69 px apart, so the near one cannot be meant. The result is an index into placed.
    QCOMPARE(marker_at(placed, PlanePoint{placed[1].anchor.x + 5, placed[1].anchor.y + 5}, 12), 1);
    // A point on a label counts as its marker, not only one close to the dot.
    QCOMPARE(marker_at(placed, to_plane(to_qt(placed[0].label_rect).center()), 12), 0);
    QCOMPARE(marker_at(placed, PlanePoint{5, 5}, 12), -1);
}

// No application object is made: the text width comes from width_of() and not from a font, so none
// is needed.
QTEST_APPLESS_MAIN(TestNeighbourMarkers)
#include "test_neighbour_markers.moc"
