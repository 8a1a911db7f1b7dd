// The camera's numeric behaviour, driven by small scripts against a hand-set clock.
#include "core/camera_controller.h"

#include <QtTest>

#include <cmath>

namespace {

// The fling's total target movement after n coasting frames from velocity v0, as a closed geometric sum:
// 0.3 * v0 * (0.95 + 0.95^2 + ... + 0.95^n).
double fling_sum(double v0, int n) {
    // The divisor 0.05 is 1 - 0.95. For v0 = 10 one frame gives 0.3 * 9.5 = 2.85 degrees, and the
    // sum stays below 57 however many frames run.
    return 0.3 * v0 * 0.95 * (1.0 - std::pow(0.95, n)) / 0.05;
}

double field_value(const CameraController& camera, const QString& name) {
    if (name == "target_lon")
        return camera.target_lon;
    if (name == "target_lat")
        return camera.target_lat;
    if (name == "lon")
        return camera.lon;
    if (name == "lat")
        return camera.lat;
    if (name == "fov")
        return camera.fov;
    if (name == "velocity_x")
        return camera.velocity_x;
    if (name == "velocity_y")
        return camera.velocity_y;
    // qFatal ends the whole program, so a misspelt field in a row cannot pass as a value of 0.
    qFatal("unknown field %s", qPrintable(name));
    return 0.0;
}

// Runs script steps, separated by ";":
//   press X Y | move X Y | release | wheel D | key NAME | unkey NAME | reset | planet | perspective
//   set FIELD VALUE     (fov, target_lon, target_lat, velocity_x, velocity_y)
//   frames N            N updates, the clock advancing 16 ms before each
//   tick DT             one update after the clock moved by DT seconds
// Returns the first step it does not know, or the empty text.
QString run_script(CameraController& camera, double& now, const QString& script) {
    // Empty steps are dropped, so an empty script leaves the camera as constructed. The space
    // after a ";" vanishes in the word split below, but a step needs at least one word.
    for (const QString& step : script.split(';', Qt::SkipEmptyParts)) {
        const QStringList words = step.split(' ', Qt::SkipEmptyParts);
        const QString& op = words.at(0);
        // Arguments are read unchecked: text that is not a number converts to 0, and at() requires
        // the word to exist, so rows must spell out their arguments. "set" writes the camera's
        // field directly, past the input methods; with a field not listed here it falls through to
        // the unknown-step text.
        if (op == "press")
            camera.mouse_press(words.at(1).toInt(), words.at(2).toInt());
        else if (op == "move")
            camera.mouse_move(words.at(1).toInt(), words.at(2).toInt());
        else if (op == "release")
            camera.mouse_release(0, 0);
        else if (op == "wheel")
            camera.wheel_scroll(words.at(1).toDouble());
        else if (op == "key")
            camera.key_press(words.at(1));
        else if (op == "unkey")
            camera.key_release(words.at(1));
        else if (op == "reset")
            camera.reset();
        else if (op == "planet")
            camera.set_projection(CameraController::Projection::LittlePlanet);
        else if (op == "perspective")
            camera.set_projection(CameraController::Projection::Perspective);
        else if (op == "set" && words.at(1) == "fov")
            camera.fov = words.at(2).toDouble();
        else if (op == "set" && words.at(1) == "target_lon")
            camera.target_lon = words.at(2).toDouble();
        else if (op == "set" && words.at(1) == "target_lat")
            camera.target_lat = words.at(2).toDouble();
        else if (op == "set" && words.at(1) == "velocity_x")
            camera.velocity_x = words.at(2).toDouble();
        else if (op == "set" && words.at(1) == "velocity_y")
            camera.velocity_y = words.at(2).toDouble();
        else if (op == "frames") {
            // The clock moves before each update, so the camera sees 16 ms per frame, the first
            // one included, as the clock starts at 0.
            for (int n = words.at(1).toInt(); n > 0; --n) {
                now += 0.016;
                camera.update();
            }
        } else if (op == "tick") {
            // DT may be zero, negative or large; the key rows use this to reach the camera's
            // handling of bad time steps.
            now += words.at(1).toDouble();
            camera.update();
        } else
            return "unknown step " + step;
    }
    return {};
}

} // namespace

// Table-driven tests: Qt Test runs a slot once for each row that its "_data" partner adds. Each
// row builds a camera of its own, so no state passes from one row to the next.
class TestCameraController : public QObject {
    Q_OBJECT
private slots:
    void script_data();
    void script();
    void rest_data();
    void rest();
    void rest_is_final_data();
    void rest_is_final();
    void look_target_data();
    void look_target();
};

// Scripts in the language of run_script.
void TestCameraController::script_data() {
    // Column names and types must match the QFETCH lines in script(). A row runs its script and
    // then checks one field, so behaviour that shows in two fields takes two rows.
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("field");
    QTest::addColumn<double>("expected");

    // Drag: 0.3 degrees per pixel, scaled by fov / 75; velocities are half the last step.
    QTest::newRow("drag 10 px at fov 75") << "press 0 0; move 10 0"
                                          << "target_lon" << 3.0;
    // 10 px * 0.3 * 30 / 75 = 1.2 degrees: the narrower the view, the finer the drag.
    QTest::newRow("drag 10 px at fov 30") << "set fov 30; press 0 0; move 10 0"
                                          << "target_lon" << 1.2;
    QTest::newRow("drag 10 px at fov 120") << "set fov 120; press 0 0; move 10 0"
                                           << "target_lon" << 4.8;
    QTest::newRow("drag down raises target_lat") << "press 5 5; move 5 15"
                                                 << "target_lat" << 3.0;
    QTest::newRow("steps accumulate in the target") << "press 0 0; move 10 0; move 30 0"
                                                    << "target_lon" << 9.0;
    // The last step is 20 px, so the velocity is 10; half of the whole 30 px would be 15. Velocity
    // is kept in pixels, not degrees.
    QTest::newRow("velocity is the last step, not the sum") << "press 0 0; move 10 0; move 30 0"
                                                            << "velocity_x" << 10.0;
    QTest::newRow("move without press does nothing") << "move 50 50"
                                                     << "target_lon" << 0.0;
    QTest::newRow("negative positions") << "press -4 -4; move -14 -4"
                                        << "target_lon" << -3.0;

    // Fling: a release with velocity 10 coasts for 134 frames.
    QTest::newRow("fling after 133 frames") << "press 0 0; move 20 0; release; frames 133"
                                            << "target_lon" << 6.0 + fling_sum(10.0, 133);
    // Frame 134 is the last to move the target: the velocity is then 10 * 0.95^134 = 0.01035,
    // still above the 0.01 threshold, and one frame later it is 0.00983. The row with 400 frames
    // therefore expects the same sum.
    QTest::newRow("fling after 134 frames") << "press 0 0; move 20 0; release; frames 134"
                                            << "target_lon" << 6.0 + fling_sum(10.0, 134);
    QTest::newRow("fling stops after 134 frames") << "press 0 0; move 20 0; release; frames 400"
                                                  << "target_lon" << 6.0 + fling_sum(10.0, 134);
    // Only the drag part scales with fov: 20 px give 2.4 degrees here instead of 6.0, while the
    // coasting distance stays the same.
    QTest::newRow("fling is the same at fov 30") << "set fov 30; press 0 0; move 20 0; release; frames 400"
                                                 << "target_lon" << 2.4 + fling_sum(10.0, 134);
    // The expected value is about 0.00035, which the tolerance of 1e-4 in script() still tells
    // apart from zero and from a velocity frozen near 0.0098.
    QTest::newRow("velocity keeps decaying below threshold") << "press 0 0; move 20 0; release; frames 200"
                                                             << "velocity_x" << 10.0 * std::pow(0.95, 200);
    // The 1 px vertical step drags 0.3 degrees and leaves velocity_y at 0.5; the first coasting
    // frame adds 0.3 * 0.475 = 0.1425.
    QTest::newRow("fling moves both axes when one is above threshold")
        << "press 0 0; move 20 1; release; frames 1"
        << "target_lat" << 0.3 + 0.5 * 0.95 * 0.3;
    QTest::newRow("no decay while dragging") << "press 0 0; move 20 0; frames 30"
                                             << "velocity_x" << 10.0;
    // Holding the pointer still does not clear the velocity: after 30 idle frames the release
    // starts with the full 10.
    QTest::newRow("resting drag still flings") << "press 0 0; move 20 0; frames 30; release"
                                               << "velocity_x" << 10.0;
    QTest::newRow("a press stops a fling") << "press 0 0; move 20 0; release; frames 5; press 20 0"
                                           << "velocity_x" << 0.0;

    // Wheel: 5 degrees per notch, within 30 ... 120.
    QTest::newRow("wheel one notch in") << "wheel 1"
                                        << "fov" << 70.0;
    // Scrolling forward narrows the view, and fractions of a notch count: 75 - 0.5 * 5 = 72.5.
    QTest::newRow("wheel half notch") << "wheel 0.5"
                                      << "fov" << 72.5;
    QTest::newRow("wheel two notches out") << "wheel -2"
                                           << "fov" << 85.0;
    // Unclamped, 20 notches would give 75 - 100 = -25.
    QTest::newRow("wheel clamps at 30") << "wheel 20"
                                        << "fov" << 30.0;
    QTest::newRow("wheel at 30 stays 30") << "set fov 30; wheel 1"
                                          << "fov" << 30.0;
    QTest::newRow("wheel clamps at 120") << "wheel -20"
                                         << "fov" << 120.0;

    // Keys: 30 degrees per second of dt; bad dt becomes 16 ms.
    QTest::newRow("dt exactly 0.1 used") << "key Left; tick 0.1"
                                         << "target_lon" << -3.0;
    QTest::newRow("dt 0.05 used") << "key Left; tick 0.05"
                                  << "target_lon" << -1.5;
    // A step over 0.1 s is replaced, not cut to 0.1: the turn is 30 * 0.016 = 0.48 degrees, where
    // a cut would give 3.0. The limit itself is still used as it is, as the first row of this
    // group shows.
    QTest::newRow("dt just above 0.1 replaced") << "key Left; tick 0.1001"
                                                << "target_lon" << -0.48;
    QTest::newRow("dt 0 replaced") << "key Left; tick 0"
                                   << "target_lon" << -0.48;
    // Used as it stands, -3 s would turn the camera 90 degrees to the right with the Left key
    // held.
    QTest::newRow("negative dt replaced") << "key Left; tick -3"
                                          << "target_lon" << -0.48;
    QTest::newRow("ArrowLeft turns like Left") << "key ArrowLeft; tick 0.016"
                                               << "target_lon" << -0.48;
    QTest::newRow("Right") << "key Right; tick 0.016"
                           << "target_lon" << 0.48;
    QTest::newRow("Up") << "key Up; tick 0.016"
                        << "target_lat" << 0.48;
    QTest::newRow("ArrowDown") << "key ArrowDown; tick 0.016"
                               << "target_lat" << -0.48;
    QTest::newRow("opposite keys cancel") << "key Left; key Right; tick 0.05"
                                          << "target_lon" << 0.0;
    // The first tick turns 30 * 0.05 = 1.5 degrees; the second, after the release, adds nothing.
    QTest::newRow("released key stops") << "key Left; tick 0.05; unkey Left; tick 0.05"
                                        << "target_lon" << -1.5;
    QTest::newRow("keys ignored while dragging") << "press 0 0; key Left; tick 0.05"
                                                 << "target_lon" << 0.0;
    QTest::newRow("Plus has no effect on fov") << "key Plus; frames 10"
                                               << "fov" << 75.0;

    // Easing and latitude pinning.
    QTest::newRow("easing closes a tenth") << "set target_lon 100; frames 1"
                                           << "lon" << 10.0;
    // Each frame closes a tenth of the gap that remains, so lon is 100 * (1 - 0.9^n): 10, then 10
    // + 9 = 19.
    QTest::newRow("easing after two frames") << "set target_lon 100; frames 2"
                                             << "lon" << 19.0;
    // The limit of 85 applies to the eased lat, not to the target on its own. With a target of
    // 200, lat is 81.9 after five frames, and the sixth would take it to 93.7, so that is where
    // the pin sets in.
    QTest::newRow("lat below the limit leaves target") << "set target_lat 200; frames 5"
                                                       << "target_lat" << 200.0;
    QTest::newRow("lat before crossing") << "set target_lat 200; frames 5"
                                         << "lat" << 200.0 * (1 - std::pow(0.9, 5));
    QTest::newRow("lat pinned when crossing") << "set target_lat 200; frames 6"
                                              << "lat" << 85.0;
    // The target comes down together with lat, which leaves no gap for later frames to ease
    // against.
    QTest::newRow("target pinned when crossing") << "set target_lat 200; frames 6"
                                                 << "target_lat" << 85.0;
    QTest::newRow("negative pin") << "set target_lat -200; frames 6"
                                  << "target_lat" << -85.0;

    // Reset restores the view but leaves the drag going from the last pointer position.
    QTest::newRow("reset restores fov") << "wheel 3; reset"
                                        << "fov" << 75.0;
    // After three frames lon is 40 * (1 - 0.9^3) = 10.84; reset puts it back without needing a
    // frame to ease.
    QTest::newRow("reset restores lon") << "set target_lon 40; frames 3; reset"
                                        << "lon" << 0.0;
    QTest::newRow("reset stops fling") << "press 0 0; move 20 0; release; reset; frames 10"
                                       << "target_lon" << 0.0;
    // The second move counts from the last pointer position, x = 10, and so adds 3.0 degrees to
    // the reset target. Counting from the press point would give 6.0.
    QTest::newRow("drag continues after reset") << "press 0 0; move 10 0; reset; move 20 0"
                                                << "target_lon" << 3.0;
    QTest::newRow("reset keeps held keys") << "key Right; reset; tick 0.05"
                                           << "target_lon" << 1.5;

    // The little planet starts at its own zoom from the camera's longitude, turns only about its pole,
    // zooms within its range, and gives the camera back as it was.
    QTest::newRow("planet keeps lon") << "set target_lon 40; frames 200; planet"
                                      << "lon" << 40.0;
    // The wheel first brings the perspective fov to 65; the planet starts at 240 all the same.
    QTest::newRow("planet fov") << "wheel 2; planet"
                                << "fov" << 240.0;
    // Here a drag turns 0.3 degrees per pixel without the fov / 75 scale, which at 240 would make
    // it 9.6.
    QTest::newRow("planet drag turns") << "planet; press 0 0; move 10 10"
                                       << "target_lon" << 3.0;
    // The 300 frames let lat settle at 20 first. Neither the 50 px vertical drag nor the coasting
    // after it may then change the latitude target.
    QTest::newRow("planet drag keeps lat")
        << "set target_lat 20; frames 300; planet; press 0 0; move 10 50; release; frames 50"
        << "target_lat" << 20.0;
    QTest::newRow("planet up key keeps lat") << "planet; key Up; frames 10"
                                             << "target_lat" << 0.0;
    // 240 + 30 * 5 = 390 is cut to 330; in the next row 240 - 40 * 5 = 40 is raised to 90.
    QTest::newRow("planet zooms out to 330") << "planet; wheel -30"
                                             << "fov" << 330.0;
    QTest::newRow("planet zooms in to 90") << "planet; wheel 40"
                                           << "fov" << 90.0;
    // Zoom changes made in the planet are dropped on the way back: the result is the 65 that
    // "wheel 2" had set before.
    QTest::newRow("back: fov") << "wheel 2; planet; wheel -3; perspective"
                               << "fov" << 65.0;
    QTest::newRow("back: target_lon")
        << "set target_lon 40; planet; press 0 0; move 100 0; release; frames 50; perspective"
        << "target_lon" << 40.0;
    // The eased lat comes back as it was, a tiny remainder short of 20, hence the formula instead
    // of the round number.
    QTest::newRow("back: lat") << "set target_lat 20; frames 300; planet; perspective"
                               << "lat" << 20.0 * (1.0 - std::pow(0.9, 300));
    // The wheel takes the planet to 225, and reset returns it to the planet's own start value, not
    // to 75.
    QTest::newRow("reset in planet stays planet") << "planet; wheel 3; reset"
                                                  << "fov" << 240.0;
    // Reset in the planet also replaces the perspective view kept for the return; otherwise the
    // fov would come back as 75 - 15 = 60.
    QTest::newRow("reset in planet, then back") << "wheel 3; set target_lon 40; planet; reset; perspective"
                                                << "fov" << 75.0;
}

void TestCameraController::script() {
    QFETCH(QString, script);
    QFETCH(QString, field);
    QFETCH(double, expected);

    double now = 0.0; // dt of exactly 0.1 needs a start that subtracts exactly
    // The camera reads the time through a reference to now, so run_script moves its clock just by
    // writing that variable.
    CameraController camera([&now] { return now; });
    const QString error = run_script(camera, now, script);
    // A script that stopped at an unknown step leaves the camera half-way, so its error has to be
    // reported before any value is compared.
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const double actual = field_value(camera, field);
    // An absolute tolerance suits the many rows that expect 0, where a relative comparison would
    // allow no rounding at all.
    if (std::abs(actual - expected) > 1e-4)
        QFAIL(qPrintable(
            QString("%1 = %2, expected %3").arg(field).arg(actual, 0, 'g', 12).arg(expected, 0, 'g', 12)));
}

void TestCameraController::rest_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("at_rest");
    QTest::newRow("fresh") << "" << true;
    QTest::newRow("wheel zooms at once") << "wheel 1" << true;
    QTest::newRow("reset jumps at once") << "set target_lon 30; frames 3; reset" << true;
    // After 100 frames the gap is still 30 * 0.9^100 = 0.0008 degrees, eight times the rest gap.
    QTest::newRow("easing under way") << "set target_lon 30; frames 100" << false;
    // 30 * 0.9^n falls below the rest gap of 1e-4 degrees at n = 120.
    QTest::newRow("easing settled") << "set target_lon 30; frames 121" << true;
    QTest::newRow("latitude easing under way") << "set target_lat -20; frames 50" << false;
    // There is nothing to ease or coast here: the pressed button alone keeps the camera from
    // counting as at rest.
    QTest::newRow("drag held still") << "press 0 0; frames 300" << false;
    QTest::newRow("turning key held") << "key Left; frames 300" << false;
    // No frame runs in this row, so target and view are still equal; the held key by itself must
    // rule out rest.
    QTest::newRow("arrow name held") << "key ArrowDown" << false;
    QTest::newRow("zoom key held, which update ignores") << "key Plus; key Minus" << true;
    QTest::newRow("key released, easing settled") << "key Right; frames 5; unkey Right; frames 200" << true;
    QTest::newRow("fling under way") << "press 0 0; move 20 0; release; frames 100" << false;
    // Coasting ends at frame 134, and the remaining 266 frames are ample for easing to close the
    // gap.
    QTest::newRow("fling spent, easing settled") << "press 0 0; move 20 0; release; frames 400" << true;
    // update decays first, then moves the target while |v| > 0.01: 0.95 * 0.0106 still moves it.
    QTest::newRow("velocity that moves the target once more") << "set velocity_x 0.0106" << false;
    // 0.95 * 0.0105 = 0.009975 lies under the threshold. The negative sign and the y axis check
    // that the size of either velocity counts.
    QTest::newRow("velocity that no longer moves it") << "set velocity_y -0.0105" << true;
}

void TestCameraController::rest() {
    QFETCH(QString, script);
    QFETCH(bool, at_rest);
    double now = 0.0;
    CameraController camera([&now] { return now; });
    const QString error = run_script(camera, now, script);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(camera.is_at_rest(), at_rest);
}

// What rest promises: from then on, frames move the view by less than the rest gap in all.
void TestCameraController::rest_is_final_data() {
    QTest::addColumn<QString>("script");
    QTest::newRow("after easing") << "set target_lon 200; set target_lat 40";
    QTest::newRow("after a fling") << "press 0 0; move 40 -30; release";
    // Both keys must be released, since a held turning key keeps the camera from ever coming to
    // rest.
    QTest::newRow("after turning") << "key Up; key Left; frames 90; unkey Up; unkey Left";
    QTest::newRow("against the latitude limit") << "set target_lat 200";
}

void TestCameraController::rest_is_final() {
    QFETCH(QString, script);
    double now = 0.0;
    CameraController camera([&now] { return now; });
    const QString error = run_script(camera, now, script);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    int frames = 0;
    // The frame limit turns a camera that never settles into a failure instead of an endless loop.
    for (; !camera.is_at_rest() && frames < 10000; ++frames) {
        now += 0.016;
        camera.update();
    }
    QVERIFY2(camera.is_at_rest(), "never came to rest");
    const double lon = camera.lon;
    const double lat = camera.lat;
    const double target_lon = camera.target_lon;
    const double target_lat = camera.target_lat;
    // 2000 frames of 16 ms stand for 32 seconds, and rest must hold after each one, since nothing
    // touches the camera in between.
    for (int i = 0; i < 2000; ++i) {
        now += 0.016;
        camera.update();
        QVERIFY(camera.is_at_rest());
    }
    // The targets must not move at all, while lon and lat may still creep towards them by less
    // than the rest gap.
    QCOMPARE(camera.target_lon, target_lon);
    QCOMPARE(camera.target_lat, target_lat);
    QVERIFY2(std::abs(camera.lon - lon) < CameraController::REST_GAP &&
                 std::abs(camera.lat - lat) < CameraController::REST_GAP,
             qPrintable(QString("moved by %1, %2").arg(camera.lon - lon).arg(camera.lat - lat)));
}

void TestCameraController::look_target_data() {
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("radius");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("z");
    // At 45 degrees sine and cosine are equal, so the radius of 500 splits into two parts of
    // 353.55.
    const double h = 500.0 * std::sqrt(0.5);
    QTest::newRow("straight ahead is +x") << 0.0 << 0.0 << 500.0 << 500.0 << 0.0 << 0.0;
    QTest::newRow("lon 90 turns to +z") << 90.0 << 0.0 << 500.0 << 0.0 << 0.0 << 500.0;
    QTest::newRow("lat 45 tilts to +y") << 0.0 << 45.0 << 500.0 << h << h << 0.0;
    QTest::newRow("lon 360 equals lon 0") << 360.0 << 0.0 << 500.0 << 500.0 << 0.0 << 0.0;
    // Both signs at once: the y part is 500 * sin(-45), and the horizontal part, 500 * cos(-45),
    // points wholly to -z.
    QTest::newRow("lon -90 and lat -45") << -90.0 << -45.0 << 500.0 << 0.0 << -h << -h;
    QTest::newRow("radius scales") << 180.0 << 0.0 << 2.0 << -2.0 << 0.0 << 0.0;
}

void TestCameraController::look_target() {
    QFETCH(double, lon);
    QFETCH(double, lat);
    QFETCH(double, radius);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, z);
    CameraController camera([] { return 0.0; });
    // lon and lat are set directly and no update runs, so the look target is checked for the
    // current angles, with no easing and no need for a moving clock.
    camera.lon = lon;
    camera.lat = lat;
    const auto p = camera.get_look_target(radius);
    // Cosine of 90 degrees is not exactly 0 in floating point, so the zero coordinates need an
    // absolute tolerance.
    QVERIFY(std::abs(p[0] - x) < 1e-9 && std::abs(p[1] - y) < 1e-9 && std::abs(p[2] - z) < 1e-9);
}

QTEST_APPLESS_MAIN(TestCameraController)
#include "test_camera_controller.moc"
