// The flight map's metric north-up projection, its viewport, hit tests, flight order and scale bar.
#include "geo/flight_map_model.h"
#include "ui/plane_qt.h"

#include <QtTest>

#include <cmath>

namespace {

// Builds a photo with a position. Without a time argument, time and time_text keep their defaults,
// which flight_order treats as a photo without a time.
PhotoGeo at(const QString& name, double lat, double lon, const QString& time = QString()) {
    PhotoGeo p;
    p.path = "/f/" + name.toStdString();
    p.name = name.toStdString();
    p.position = geo::LatLon{lat, lon};
    if (!time.isEmpty()) {
        // Text without an offset is read as local time. That does no harm to the order tests,
        // which compare times within one row; the hover test gives its offset.
        const qint64 seconds = QDateTime::fromString(time, Qt::ISODate).toSecsSinceEpoch();
        p.time = std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
        p.time_text = time.toStdString();
    }
    return p;
}

PhotoGeo without_gps(const QString& name) {
    PhotoGeo p;
    p.path = "/f/" + name.toStdString();
    p.name = name.toStdString();
    return p;
}

// Compares the axes separately, so the tolerance is a square around the point rather than a
// circle. It serves for pixels and for metres.
bool near(const QPointF& a, const QPointF& b, double tolerance = 1e-6) {
    return std::fabs(a.x() - b.x()) <= tolerance && std::fabs(a.y() - b.y()) <= tolerance;
}

} // namespace

class TestFlightMapModel : public QObject {
    Q_OBJECT
private slots:
    void projection_is_metric_and_north_up();
    void centred_across_the_antimeridian();
    void fit_keeps_everything_inside_the_margin();
    void fit_of_one_spot();
    void zoom_keeps_the_point_under_the_pointer();
    void pan_moves_with_the_pointer();
    void photo_at_picks_the_nearest_dot();
    void flight_order_data();
    void flight_order();
    void scale_bar_data();
    void scale_bar();
    void hover_card_text();
};

void TestFlightMapModel::projection_is_metric_and_north_up() {
    FlightMapModel model;
    // A millidegree apart at the equator: 111.32 m east, 110.57 m north (WGS84).
    model.set_photos({at("a", 0.0, 0.0), without_gps("b"), at("c", 0.001, 0.001), without_gps("d")});
    // Photos without a position are counted but not stored, so photos() holds a and c alone.
    QCOMPARE(model.photos().size(), 2);
    QCOMPARE(model.without_gps(), 2);
    // The origin is the middle of the positions: halfway between 0 and 0.001 in both directions.
    QCOMPARE(model.origin().lat, 0.0005);
    QCOMPARE(model.origin().lon, 0.0005);
    const MapPhoto& a = model.photos()[0];
    const MapPhoto& c = model.photos()[1];
    QVERIFY2(std::fabs((c.east - a.east) - 111.3195) < 0.01, qPrintable(QString::number(c.east - a.east)));
    QVERIFY2(std::fabs((c.north - a.north) - 110.5743) < 0.01,
             qPrintable(QString::number(c.north - a.north)));
    // The index refers to photos(), not to the list handed in: c was third there but is second
    // here. A photo without a position has no index and gives -1.
    QCOMPARE(model.index_of("/f/c"), 1);
    QCOMPARE(model.index_of("/f/b"), -1);

    MapViewport view;
    view.fit(model.bounds(), PlaneSize{600, 600}, 36);
    const QPointF pa = to_qt(view.to_screen(a.east, a.north));
    const QPointF pc = to_qt(view.to_screen(c.east, c.north));
    // North up, east right: the north-eastern photo is above and to the right.
    QVERIFY(pc.x() > pa.x());
    // Screen y grows downwards, so further north means a smaller y.
    QVERIFY(pc.y() < pa.y());
    // One scale for both axes, so distances on screen keep their ratio.
    QVERIFY(std::fabs((pc.x() - pa.x()) / (pa.y() - pc.y()) - 111.3195 / 110.5743) < 1e-4);
}

void TestFlightMapModel::centred_across_the_antimeridian() {
    FlightMapModel model;
    // Two millidegrees apart over ±180° on the equator: 222.64 m east, 110.57 m north, a west of c.
    model.set_photos({at("a", 0.0, 179.999), at("c", 0.001, -179.999), at("b", 0.0005, 180.0)});
    // A plain average of 179.999 and -179.999 would be 0, on the far side of the globe. The turn
    // is measured instead of the number compared, because 180 and -180 are the same meridian.
    QVERIFY2(std::fabs(geo::signed_turn(model.origin().lon, 180.0)) < 1e-9,
             qPrintable(QString::number(model.origin().lon)));
    const MapPhoto& a = model.photos()[0];
    const MapPhoto& c = model.photos()[1];
    const MapPhoto& b = model.photos()[2];
    QVERIFY2(std::fabs((c.east - a.east) - 222.639) < 0.01, qPrintable(QString::number(c.east - a.east)));
    QVERIFY2(std::fabs((c.north - a.north) - 110.5743) < 0.01,
             qPrintable(QString::number(c.north - a.north)));
    // a and c lie equally far to either side of the origin, and b, on the meridian itself, at zero
    // east.
    QVERIFY2(std::fabs(a.east + c.east) < 1e-6 && std::fabs(b.east) < 1e-6,
             qPrintable(QString::number(b.east)));
    const MapBounds bounds = model.bounds();
    QVERIFY(std::fabs(bounds.max_east - bounds.min_east - 222.639) < 0.01);
}

void TestFlightMapModel::fit_keeps_everything_inside_the_margin() {
    FlightMapModel model;
    model.set_photos({at("a", 22.0, 113.0), at("b", 22.002, 113.0), at("c", 22.001, 113.004)});
    MapViewport view;
    view.fit(model.bounds(), PlaneSize{600, 400}, 36);
    // The starting values lie far outside the window, so the first photo replaces them.
    double min_x = 1e9, max_x = -1e9, min_y = 1e9, max_y = -1e9;
    for (const MapPhoto& m : model.photos()) {
        const QPointF p = to_qt(view.to_screen(m.east, m.north));
        min_x = std::min(min_x, p.x());
        max_x = std::max(max_x, p.x());
        min_y = std::min(min_y, p.y());
        max_y = std::max(max_y, p.y());
        // Turns the screen point back into metres, which checks that to_metres undoes to_screen
        // under the fitted scale and offset.
        QVERIFY(near(to_qt(view.to_metres(to_plane(p))), QPointF(m.east, m.north), 1e-6));
    }
    // The margin of 36 is kept on both sides: x may run from 36 to 600 - 36 = 564, and y from 36
    // to 400 - 36 = 364.
    QVERIFY(min_x >= 36 - 1e-6 && max_x <= 564 + 1e-6);
    QVERIFY(min_y >= 36 - 1e-6 && max_y <= 364 + 1e-6);
    // The wider side (about 413 m east against 221 m north) fills the room exactly.
    QVERIFY(std::fabs((max_x - min_x) - 528) < 1e-6);
    // At the scale set by the width, the photos take about 221 / 413 * 528 = 283 pixels in height,
    // less than the 328 available, and the spare room is split evenly above and below.
    QVERIFY(std::fabs((min_y + max_y) / 2 - 200) < 1e-6);
}

void TestFlightMapModel::fit_of_one_spot() {
    FlightMapModel model;
    // Two photos on one spot give bounds of zero width and height, so there is no size to divide
    // by; the fit falls back to one pixel per metre and centres the spot.
    model.set_photos({at("a", 22.0, 113.0), at("b", 22.0, 113.0)});
    MapViewport view;
    view.fit(model.bounds(), PlaneSize{300, 300}, 36);
    QCOMPARE(view.scale(), 1.0);
    QVERIFY(near(to_qt(view.to_screen(model.photos()[0].east, model.photos()[0].north)), QPointF(150, 150)));
}

void TestFlightMapModel::zoom_keeps_the_point_under_the_pointer() {
    MapViewport view;
    // The area is 200 m by 100 m. The window allows 600 / 200 = 3 pixels per metre across and 600
    // / 100 = 6 upwards; the smaller one is used, hence the 3.0 below.
    view.fit({-100, 100, -50, 50}, PlaneSize{600, 600}, 0);
    const QPointF pointer(123, 456);
    const QPointF under = to_qt(view.to_metres(to_plane(pointer)));
    view.zoom_at(to_plane(pointer), 1.25);
    QVERIFY(near(to_qt(view.to_screen(under.x(), under.y())), pointer));
    QCOMPARE(view.scale(), 3.0 * 1.25);
    // Asks for far more than is allowed. The scale stops at MAX_SCALE, and the point has to stay
    // under the pointer even so, which means the shift must follow from the scale reached and not
    // from the factor asked for.
    view.zoom_at(to_plane(pointer), 1e9);
    QCOMPARE(view.scale(), MapViewport::MAX_SCALE);
    QVERIFY(near(to_qt(view.to_screen(under.x(), under.y())), pointer, 1e-6));
}

void TestFlightMapModel::pan_moves_with_the_pointer() {
    MapViewport view;
    // 400 pixels for 200 m give two pixels per metre, so a pan mistaken for metres would move the
    // point by 60 and not by 30.
    view.fit({-100, 100, -100, 100}, PlaneSize{400, 400}, 0);
    const QPointF before = to_qt(view.to_screen(10, 20));
    view.pan({30, -15});
    QVERIFY(near(to_qt(view.to_screen(10, 20)), before + QPointF(30, -15)));
}

void TestFlightMapModel::photo_at_picks_the_nearest_dot() {
    FlightMapModel model;
    model.set_photos({at("a", 0.0, 0.0), at("b", 0.0, 0.00001), at("c", 0.0, 0.01)});
    MapViewport view;
    view.fit(model.bounds(), PlaneSize{600, 600}, 36);
    const QPointF a = to_qt(view.to_screen(model.photos()[0].east, model.photos()[0].north));
    const QPointF b = to_qt(view.to_screen(model.photos()[1].east, model.photos()[1].north));
    const QPointF c = to_qt(view.to_screen(model.photos()[2].east, model.photos()[2].north));
    // The last argument is the reach in pixels. An offset of (3, 4) is 5 pixels away and hits; 9
    // pixels is beyond 8 and gives -1.
    QCOMPARE(photo_at(model, view, to_plane(c + QPointF(3, 4)), 8), 2);
    QCOMPARE(photo_at(model, view, to_plane(c + QPointF(9, 0)), 8), -1);
    // a and b lie half a pixel apart at this scale: the nearer one wins.
    QVERIFY(std::fabs(b.x() - a.x()) < 1.0);
    // Two pixels to the left of a, b is within reach as well, at about 2.5 pixels, so taking just
    // any dot in reach would not do. The next check mirrors this on the right of b.
    QCOMPARE(photo_at(model, view, to_plane(a - QPointF(2, 0)), 8), 0);
    QCOMPARE(photo_at(model, view, to_plane(b + QPointF(2, 0)), 8), 1);
}

void TestFlightMapModel::flight_order_data() {
    // The order column holds indices into the list given, in the order flown: {1, 2, 0} means b,
    // then c, then a.
    QTest::addColumn<QList<PhotoGeo>>("photos");
    QTest::addColumn<QList<int>>("order");
    QTest::newRow("by time") << QList<PhotoGeo>{at("a", 1, 1, "2024-05-01T10:00:40"),
                                                at("b", 1, 2, "2024-05-01T10:00:00"),
                                                at("c", 1, 3, "2024-05-01T10:00:20")}
                             << QList<int>{1, 2, 0};
    // a and c share a time and keep their places relative to each other, so the sort has to be
    // stable.
    QTest::newRow("ties keep list order")
        << QList<PhotoGeo>{at("a", 1, 1, "2024-05-01T10:00:00"), at("b", 1, 2, "2024-05-01T09:00:00"),
                           at("c", 1, 3, "2024-05-01T10:00:00")}
        << QList<int>{1, 0, 2};
    // One missing time drops the sorting altogether. By time, c would come before a, but the list
    // order stands.
    QTest::newRow("one without time: list order")
        << QList<PhotoGeo>{at("a", 1, 1, "2024-05-01T10:00:40"), at("b", 1, 2),
                           at("c", 1, 3, "2024-05-01T10:00:20")}
        << QList<int>{0, 1, 2};
    // The indices still count the photos left out: b is 3 and a is 1 in the full list, unlike the
    // indices into the model's photos().
    QTest::newRow("photos without GPS are left out")
        << QList<PhotoGeo>{without_gps("x"), at("a", 1, 1, "2024-05-01T10:00:40"), without_gps("y"),
                           at("b", 1, 2, "2024-05-01T10:00:00")}
        << QList<int>{3, 1};
}

void TestFlightMapModel::flight_order() {
    QFETCH(QList<PhotoGeo>, photos);
    QFETCH(QList<int>, order);
    const std::vector<int> got = ::flight_order(std::vector<PhotoGeo>(photos.cbegin(), photos.cend()));
    QCOMPARE(QList<int>(got.cbegin(), got.cend()), order);
}

// The expected lengths are 1, 2 or 5 times a power of ten, the largest that fits in max_pixels.
void TestFlightMapModel::scale_bar_data() {
    QTest::addColumn<double>("pixels_per_metre");
    QTest::addColumn<double>("max_pixels");
    QTest::addColumn<double>("metres");
    QTest::addColumn<QString>("label");
    QTest::newRow("exact fit") << 1.0 << 200.0 << 200.0 << "200 m";
    // 120 pixels at 0.5 pixels per metre cover 240 m, so 200 m is the longest round length, drawn
    // 100 pixels wide.
    QTest::newRow("five") << 0.5 << 120.0 << 200.0 << "200 m";
    QTest::newRow("kilometres") << 0.1 << 200.0 << 2000.0 << "2 km";
    // 120 / 0.0203 is about 5911 m, which goes down to 5000 m, or 101.5 pixels. From 1000 m on,
    // the label changes to kilometres.
    QTest::newRow("five kilometres") << 0.0203 << 120.0 << 5000.0 << "5 km";
    QTest::newRow("ten metres") << 10.0 << 100.0 << 10.0 << "10 m";
    QTest::newRow("one metre") << 100.0 << 120.0 << 1.0 << "1 m";
    QTest::newRow("below a metre") << 1000.0 << 120.0 << 0.1 << "0.1 m";
    QTest::newRow("fifty") << 2.0 << 100.0 << 50.0 << "50 m";
}

void TestFlightMapModel::scale_bar() {
    QFETCH(double, pixels_per_metre);
    QFETCH(double, max_pixels);
    QFETCH(double, metres);
    QFETCH(QString, label);
    const ScaleBar bar = ::scale_bar(pixels_per_metre, max_pixels);
    // The tolerance grows with the length, because a value such as 0.1 has no exact binary form.
    QVERIFY2(std::fabs(bar.metres - metres) < metres * 1e-12, qPrintable(QString::number(bar.metres)));
    QCOMPARE(QString::fromStdString(bar.label), label);
    // No tolerance here: even when the length fits exactly, as with 200 m in 200 pixels, the bar
    // must not exceed its room.
    QVERIFY(bar.pixels <= max_pixels);
    QVERIFY(std::fabs(bar.pixels - metres * pixels_per_metre) < 1e-9);
}

// The card shows the clock time written in the text, 10:20:30, whatever time zone the test runs
// in, and the altitude to one decimal. Without a time and an altitude just the name is left, with
// no empty lines after it.
void TestFlightMapModel::hover_card_text() {
    PhotoGeo p = at("DJI_0007.JPG", 1, 1, "2024-05-01T10:20:30+08:00");
    p.altitude = 123.45;
    QCOMPARE(QString::fromStdString(hover_text(p)),
             QString::fromUtf8("DJI_0007.JPG\n2024-05-01 10:20:30\n海拔 123.5 m"));
    QCOMPARE(hover_text(at("a.jpg", 1, 1)), std::string("a.jpg"));
}

// No application object is created; the model, viewport and text functions are called directly and
// need no event loop.
QTEST_APPLESS_MAIN(TestFlightMapModel)
#include "test_flight_map_model.moc"
