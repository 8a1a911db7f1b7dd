// Partial and tilted panoramas and the little planet in a real window under Xvfb: photos rendered from
// a synthetic level world, read back from grabs of the view.
#include "core/camera_controller.h"
#include "geo/geo.h"
#include "geometry/angles.h"
#include "support/geo_photos.h"
#include "support/pano_xmp.h"
#include "support/window_helpers.h"
#include "ui/geo_overlay.h"
#include "ui/main_window.h"
#include "ui/panorama_widget.h"
#include "ui/status_bar.h"

#include <QtTest>

#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QQuaternion>
#include <QTemporaryDir>

#include <cmath>

namespace {

const QColor GROUND(120, 80, 40);

// The level world: a sky whose red and green give the compass direction, over plain ground.
QColor world_colour(double heading, double elevation) {
    if (elevation < 0.0)
        return GROUND;
    return QColor(int(std::lround(128 + 100 * std::sin(heading * DEGREE))),
                  int(std::lround(128 + 100 * std::cos(heading * DEGREE))), 240);
}

std::optional<double> heading_of(QColor c) {
    if (c.blue() < 180)
        return std::nullopt;
    return geo::normalize_degrees(std::atan2(c.red() - 128.0, c.green() - 128.0) / DEGREE);
}

bool is_sky(QColor c) {
    return c.blue() > 140;
}

bool is_ground(QColor c) {
    return std::abs(c.red() - GROUND.red()) < 12 && std::abs(c.green() - GROUND.green()) < 12 &&
           std::abs(c.blue() - GROUND.blue()) < 12;
}

bool is_clear(QColor c) {
    return c.red() < 25 && c.green() < 25 && c.blue() < 25;
}

struct Shot {
    PanoPlacement place{1440, 720, 1440, 720, 0, 0};
    double heading = 0.0; // of the full panorama's centre column
    double pitch = 0.0;
    double roll = 0.0;
    bool write_crop = false;
};

// What a camera turned as the shot says saw of the level world. The camera's turn is built from
// quaternions, independently of the view's own matrices: pitch about the right axis (up positive),
// then roll about the pitched forward axis (right side down positive).
QByteArray render_shot(const Shot& s) {
    const QQuaternion pitch = QQuaternion::fromAxisAndAngle(0, 0, 1, float(s.pitch));
    const QQuaternion roll = QQuaternion::fromAxisAndAngle(1, 0, 0, float(-s.roll));
    const QQuaternion turn = pitch * roll;
    QImage image(s.place.width, s.place.height, QImage::Format_RGB888);
    for (int y = 0; y < s.place.height; ++y) {
        const double phi = (s.place.top + y + 0.5) / s.place.full_height * PI;
        for (int x = 0; x < s.place.width; ++x) {
            // Frame of the view: x towards the centre column, y up, z to its left.
            const double theta = (0.5 - (s.place.left + x + 0.5) / s.place.full_width) * 2.0 * PI;
            const QVector3D own(float(std::sin(phi) * std::cos(theta)), float(std::cos(phi)),
                                float(std::sin(phi) * std::sin(theta)));
            const QVector3D w = turn.rotatedVector(own);
            const double heading = s.heading - std::atan2(w.z(), w.x()) / DEGREE;
            const double elevation = std::asin(std::clamp(double(w.y()), -1.0, 1.0)) / DEGREE;
            image.setPixelColor(x, y, world_colour(geo::normalize_degrees(heading), elevation));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 95);
    return bytes;
}

QString xmp_of(const Shot& s) {
    return gpano_attributes(s.pitch, s.roll, s.write_crop ? &s.place : nullptr);
}

// The first row from the top of column x that is not sky; -1 when the whole column is sky.
int horizon_row(const QImage& frame, int x) {
    for (int y = 0; y < frame.height(); ++y) {
        if (!is_sky(frame.pixelColor(x, y)))
            return y;
    }
    return -1;
}

QAction* action_for(MainWindow& window, const char* keys) {
    for (QAction* action : window.actions()) {
        if (action->shortcut() == QKeySequence(QString::fromLatin1(keys)))
            return action;
    }
    return nullptr;
}

// Red pixels in the compass's corner: the needle, when it is drawn.
int needle_pixels(PanoramaWidget* view, const QImage& frame) {
    const QRect box = compass_rect(view->rect());
    int count = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = frame.pixelColor(x, y);
            count += c.red() > 200 && c.green() < 110 && c.blue() < 110;
        }
    }
    return count;
}

void drag(QWidget* w, QPoint from, QPoint to) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), QPointF(w->mapToGlobal(from)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(w->mapToGlobal(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(to), QPointF(w->mapToGlobal(to)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
}

void wheel(QWidget* w, int notches) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &event);
}

} // namespace

class TestPanoView : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void tilted_photos_show_a_level_horizon_data();
    void tilted_photos_show_a_level_horizon();
    void band_covers_only_its_latitudes();
    void half_panorama_with_an_offset_faces_true();
    void little_planet();
    void little_planet_applies_pose_and_crop();

private:
    QString write_shot(const QString& name, const Shot& shot);
    // Faces `heading` on the horizon and grabs the settled frame.
    QImage look(double heading, double lat = 0.0);

    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<MainWindow> _window;
};

void TestPanoView::init() {
    _dir = std::make_unique<QTemporaryDir>();
    _window = std::make_unique<MainWindow>();
    _window->resize(900, 640);
    _window->show();
    _window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_window.get()));
}

void TestPanoView::cleanup() {
    _window.reset();
    _dir.reset();
}

QString TestPanoView::write_shot(const QString& name, const Shot& shot) {
    GeoPhotoFields fields;
    fields.pose_heading = shot.heading;
    fields.xmp_attributes = xmp_of(shot);
    const QString path = _dir->filePath(name);
    return write_geo_photo(path, fields, render_shot(shot)) ? path : QString();
}

QImage TestPanoView::look(double heading, double lat) {
    PanoramaWidget* view = _window->panorama_widget;
    view->set_view_heading(heading);
    CameraController& camera = view->camera();
    camera.lat = camera.target_lat = lat;
    view->update();
    QTest::qWait(30);
    // Still drawing after the wait gives a null frame, which every check of it fails.
    if (!QTest::qWaitFor([view] { return !view->is_drawing(); }, 5000))
        return QImage();
    return view->grabFramebuffer();
}

void TestPanoView::tilted_photos_show_a_level_horizon_data() {
    QTest::addColumn<double>("pitch");
    QTest::addColumn<double>("roll");
    QTest::addColumn<double>("heading");
    QTest::addColumn<bool>("band");
    QTest::newRow("pitched up") << 20.0 << 0.0 << 0.0 << false;
    QTest::newRow("rolled right down") << 0.0 << 15.0 << 90.0 << false;
    QTest::newRow("down and rolled") << -25.0 << 10.0 << 200.0 << false;
    QTest::newRow("up and rolled left down") << 12.0 << -30.0 << 300.0 << false;
    // Heading, tilt and a 140° band at once.
    QTest::newRow("all three") << 10.0 << -8.0 << 250.0 << true;
}

void TestPanoView::tilted_photos_show_a_level_horizon() {
    QFETCH(double, pitch);
    QFETCH(double, roll);
    QFETCH(double, heading);
    QFETCH(bool, band);
    Shot shot;
    shot.pitch = pitch;
    shot.roll = roll;
    shot.heading = heading;
    if (band) {
        shot.place.height = 560;
        shot.place.top = 80;
        shot.write_crop = true;
    }
    QVERIFY(load_and_wait(*_window, {write_shot("tilted.jpg", shot)}));
    PanoramaWidget* view = _window->panorama_widget;
    // The default camera faces the full panorama's centre column on the horizon.
    QCOMPARE(*view->view_heading(), heading);
    QCOMPARE(view->camera().lat, 0.0);
    for (int k = 0; k < 8; ++k) {
        const double facing = 45.0 * k;
        const QImage frame = look(facing);
        const int middle = frame.height() / 2;
        for (int x : {frame.width() / 4, frame.width() / 2, frame.width() * 3 / 4}) {
            const int row = horizon_row(frame, x);
            QVERIFY2(std::abs(row - middle) <= 1,
                     qPrintable(QString("facing %1, column %2: horizon at %3, middle %4")
                                    .arg(facing)
                                    .arg(x)
                                    .arg(row)
                                    .arg(middle)));
        }
        // The sky just above the middle is the world's sky in the direction the compass names.
        const std::optional<double> seen = heading_of(frame.pixelColor(frame.width() / 2, middle - 20));
        QVERIFY2(seen && std::fabs(geo::signed_turn(*seen, facing)) < 4.0,
                 qPrintable(QString("facing %1, sky of %2").arg(facing).arg(seen.value_or(-1))));
        QCOMPARE(geo::heading_text(*view->view_heading()), geo::heading_text(facing));
    }
}

void TestPanoView::band_covers_only_its_latitudes() {
    // 360° × 120°: from 60° above the horizon to 60° below it.
    Shot shot;
    shot.place.full_width = 720;
    shot.place.full_height = 360;
    shot.place.width = 720;
    shot.place.height = 240;
    shot.place.top = 60;
    shot.write_crop = true;
    QVERIFY(load_and_wait(*_window, {write_shot("band.jpg", shot)}));
    QImage frame = look(0.0);
    QVERIFY(std::abs(horizon_row(frame, frame.width() / 2) - frame.height() / 2) <= 1);
    // 50° up is still the photo; 75° up and down lie beyond it.
    frame = look(0.0, 50.0);
    QVERIFY(is_sky(frame.pixelColor(frame.width() / 2, frame.height() / 2)));
    frame = look(0.0, 75.0);
    QVERIFY(is_clear(frame.pixelColor(frame.width() / 2, frame.height() / 2)));
    frame = look(0.0, -75.0);
    QVERIFY(is_clear(frame.pixelColor(frame.width() / 2, frame.height() / 2)));
}

void TestPanoView::half_panorama_with_an_offset_faces_true() {
    // 1024 of 2048 columns from column 256: headings from 100 − 135 to 100 + 45.
    Shot shot;
    shot.place.full_width = 2048;
    shot.place.full_height = 1024;
    shot.place.width = 1024;
    shot.place.height = 1024;
    shot.place.left = 256;
    shot.heading = 100.0;
    shot.write_crop = true;
    QVERIFY(load_and_wait(*_window, {write_shot("half.jpg", shot)}));
    for (double facing : {100.0 - 120.0, 100.0 - 45.0, 100.0 + 30.0}) {
        const QImage frame = look(facing);
        const std::optional<double> seen =
            heading_of(frame.pixelColor(frame.width() / 2, frame.height() / 2 - 20));
        QVERIFY2(seen && std::fabs(geo::signed_turn(*seen, facing)) < 4.0,
                 qPrintable(QString("facing %1, sky of %2").arg(facing).arg(seen.value_or(-1))));
    }
    for (double facing : {100.0 + 90.0, 100.0 - 170.0}) {
        const QImage frame = look(facing);
        QVERIFY2(is_clear(frame.pixelColor(frame.width() / 2, frame.height() / 2 - 20)),
                 qPrintable(QString("facing %1").arg(facing)));
    }
}

void TestPanoView::little_planet() {
    Shot shot;
    shot.heading = 40.0;
    QVERIFY(load_and_wait(*_window, {write_shot("level.jpg", shot)}));
    PanoramaWidget* view = _window->panorama_widget;
    QImage frame = look(40.0 + 30.0, 20.0);
    QVERIFY(needle_pixels(view, frame) > 10);
    CameraController& camera = view->camera();
    camera.wheel_scroll(2.0);
    const double lon = camera.lon, lat = camera.lat, fov = camera.fov;

    QAction* planet = action_for(*_window, "P");
    QVERIFY(planet);
    QCOMPARE(planet->text(), QString::fromUtf8("小行星"));
    planet->trigger();
    QVERIFY(view->is_little_planet());
    QCOMPARE(_window->statusbar->label_zoom->text(), QString::fromUtf8("Zoom: 240°"));
    QTRY_VERIFY_WITH_TIMEOUT(!view->is_drawing(), 5000);
    frame = view->grabFramebuffer();
    const QPoint centre(frame.width() / 2, frame.height() / 2);
    // Ground in the middle; the horizon a ring at 2 / (2 tan 60°) of the half height.
    QVERIFY(is_ground(frame.pixelColor(centre)));
    const double ring = frame.height() / 2.0 / std::tan(60.0 * DEGREE);
    int up = 0;
    while (up < frame.height() / 2 && !is_sky(frame.pixelColor(centre.x(), centre.y() - up)))
        ++up;
    QVERIFY2(std::fabs(up - ring) <= 2.0, qPrintable(QString("ring at %1, expected %2").arg(up).arg(ring)));
    // Above the middle the view's direction, clockwise round the ring to the right.
    const int beyond = int(ring * 1.3);
    const auto sky_at = [&](QPoint p) { return heading_of(frame.pixelColor(p)).value_or(-1000.0); };
    QVERIFY(std::fabs(geo::signed_turn(sky_at(centre - QPoint(0, beyond)), 70.0)) < 4.0);
    QVERIFY(std::fabs(geo::signed_turn(sky_at(centre + QPoint(beyond, 0)), 160.0)) < 4.0);
    QVERIFY(std::fabs(geo::signed_turn(sky_at(centre + QPoint(0, beyond)), 250.0)) < 4.0);
    QCOMPARE(needle_pixels(view, frame), 0);
    QVERIFY(view->placed_markers().empty());

    // A drag turns the planet about its middle; the direction up the screen follows the camera.
    drag(view, centre, centre + QPoint(100, 0));
    QTRY_VERIFY_WITH_TIMEOUT(!view->is_drawing(), 10000);
    QCOMPARE(camera.lat, lat);
    frame = view->grabFramebuffer();
    QVERIFY(std::fabs(geo::signed_turn(sky_at(centre - QPoint(0, beyond)), *view->view_heading())) < 4.0);
    QVERIFY(std::fabs(geo::signed_turn(*view->view_heading(), 70.0)) > 20.0);

    // The wheel zooms within the planet's range, and the read-out says so.
    wheel(view, -100);
    QCOMPARE(camera.fov, CameraController::PLANET_MAX_FOV);
    QCOMPARE(_window->statusbar->label_zoom->text(), QString::fromUtf8("Zoom: 330°"));
    wheel(view, 100);
    QCOMPARE(camera.fov, CameraController::PLANET_MIN_FOV);

    planet->trigger();
    QVERIFY(!view->is_little_planet());
    QCOMPARE(camera.lon, lon);
    QCOMPARE(camera.lat, lat);
    QCOMPARE(camera.fov, fov);
    QCOMPARE(_window->statusbar->label_zoom->text(), QString::fromUtf8("Zoom: %1°").arg(std::lround(fov)));
    QTRY_VERIFY_WITH_TIMEOUT(!view->is_drawing(), 5000);
    QVERIFY(needle_pixels(view, view->grabFramebuffer()) > 10);
}

void TestPanoView::little_planet_applies_pose_and_crop() {
    Shot shot;
    shot.heading = 250.0;
    shot.pitch = 10.0;
    shot.roll = -8.0;
    shot.place.height = 560;
    shot.place.top = 80;
    shot.write_crop = true;
    QVERIFY(load_and_wait(*_window, {write_shot("all.jpg", shot)}));
    PanoramaWidget* view = _window->panorama_widget;
    action_for(*_window, "P")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!view->is_drawing(), 5000);
    const QImage frame = view->grabFramebuffer();
    const QPoint centre(frame.width() / 2, frame.height() / 2);
    // The band leaves out the nadir: clear in the middle, then ground, then a round, centred horizon.
    QVERIFY(is_clear(frame.pixelColor(centre)));
    const double ring = frame.height() / 2.0 / std::tan(60.0 * DEGREE);
    for (QPoint step : {QPoint(0, -1), QPoint(1, 0), QPoint(0, 1), QPoint(-1, 0)}) {
        int r = 0;
        while (r < frame.height() / 2 && !is_sky(frame.pixelColor(centre + step * r)))
            ++r;
        QVERIFY2(std::fabs(r - ring) <= 2.0, qPrintable(QString("ring at %1, expected %2").arg(r).arg(ring)));
    }
}

QTEST_MAIN(TestPanoView)
#include "test_pano_view.moc"
