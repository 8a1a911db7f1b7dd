/*
 * Keeps a target direction and a shown direction in degrees and lets the shown one follow. The
 * mouse and key handlers leave the shown direction alone; update, meant to run once per frame,
 * applies held keys and fling to the target and then eases toward it. The little planet ignores
 * latitude input and keeps the perspective pose aside until it is left.
 */
#include "core/camera_controller.h"

#include "geometry/angles.h"

#include <chrono>
#include <cmath>
#include <utility>

double CameraController::system_clock_seconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

CameraController::CameraController(Clock clock) : _clock(std::move(clock)) {
    // Makes the first update measure its time from construction instead of from zero.
    _last_frame_time = _clock();
}

void CameraController::reset() {
    target_lon = lon = _default_lon;
    target_lat = lat = _default_lat;
    fov = _default_fov;
    velocity_x = 0.0;
    velocity_y = 0.0;
    // The saved pose is reset too, so leaving the planet later gives the defaults. It has to be
    // stored before fov takes the planet's value.
    if (_planet()) {
        _perspective_pose = {target_lon, target_lat, lon, lat, fov};
        fov = PLANET_DEFAULT_FOV;
    }
}

void CameraController::set_projection(Projection projection) {
    // Without this return, asking for the planet twice would overwrite the saved perspective pose
    // with the planet's own view.
    if (projection == _projection)
        return;
    _projection = projection;
    velocity_x = 0.0;
    velocity_y = 0.0;
    if (_planet()) {
        _perspective_pose = {target_lon, target_lat, lon, lat, fov};
        fov = PLANET_DEFAULT_FOV;
        return;
    }
    target_lon = _perspective_pose.target_lon;
    target_lat = _perspective_pose.target_lat;
    lon = _perspective_pose.lon;
    lat = _perspective_pose.lat;
    fov = _perspective_pose.fov;
}

void CameraController::mouse_press(int x, int y) {
    _dragging = true;
    _last_mouse_x = x;
    _last_mouse_y = y;
    velocity_x = 0.0;
    velocity_y = 0.0;
}

void CameraController::mouse_move(int x, int y) {
    if (!_dragging)
        return;
    const int dx = x - _last_mouse_x;
    const int dy = y - _last_mouse_y;
    // A narrow field of view turns more slowly, so the picture keeps pace with the pointer. The planet
    // only turns about its pole.
    const double fov_scale = _planet() ? 1.0 : fov / _default_fov;
    // Replaced by each move, not summed, so a release flings with the last movement alone.
    velocity_x = dx * VELOCITY_RECORD;
    velocity_y = _planet() ? 0.0 : dy * VELOCITY_RECORD;
    // At fov 75 a 10-pixel drag turns 10 * 0.3 = 3 degrees; at fov 30 the scale is 0.4 and the
    // turn 1.2 degrees.
    target_lon += dx * MOUSE_SCALE * fov_scale;
    if (!_planet())
        target_lat += dy * MOUSE_SCALE * fov_scale;
    _last_mouse_x = x;
    _last_mouse_y = y;
}

void CameraController::mouse_release(int, int) {
    _dragging = false;
}

void CameraController::wheel_scroll(double delta) {
    const double low = _planet() ? PLANET_MIN_FOV : MIN_FOV;
    const double high = _planet() ? PLANET_MAX_FOV : MAX_FOV;
    fov -= delta * WHEEL_STEP;
    if (fov < low)
        fov = low;
    else if (fov > high)
        fov = high;
}

void CameraController::key_press(const QString& key) {
    _keys_pressed.insert(key);
}

void CameraController::key_release(const QString& key) {
    _keys_pressed.remove(key);
}

// Either name counts as the same arrow, but a release must use the name of its press, or the key
// stays held.
bool CameraController::_held(const char* arrow_name, const char* short_name) const {
    return _keys_pressed.contains(QLatin1String(arrow_name)) ||
           _keys_pressed.contains(QLatin1String(short_name));
}

bool CameraController::_turning_key_held() const {
    return _held("ArrowLeft", "Left") || _held("ArrowRight", "Right") || _held("ArrowUp", "Up") ||
           _held("ArrowDown", "Down");
}

bool CameraController::is_at_rest() const {
    // The same test as the fling step of update, made on the velocities that frame would see.
    const bool flinging = std::abs(velocity_x * FRICTION) > VELOCITY_THRESHOLD ||
                          std::abs(velocity_y * FRICTION) > VELOCITY_THRESHOLD;
    return !_dragging && !_turning_key_held() && !flinging && std::abs(target_lon - lon) < REST_GAP &&
           std::abs(target_lat - lat) < REST_GAP;
}

void CameraController::update() {
    const double now = _clock();
    double dt = now - _last_frame_time;
    _last_frame_time = now;
    // A clock that went back, or a stall (window dragged, blocking load), must not jump the view.
    if (dt <= 0.0 || dt > MAX_DT)
        dt = FALLBACK_DT;

    if (!_dragging) {
        const double step = KEY_SPEED * dt;
        if (_held("ArrowLeft", "Left"))
            target_lon -= step;
        if (_held("ArrowRight", "Right"))
            target_lon += step;
        if (_held("ArrowUp", "Up") && !_planet())
            target_lat += step;
        if (_held("ArrowDown", "Down") && !_planet())
            target_lat -= step;

        // Friction acts per frame and before use: a last move of 10 pixels records 5, which
        // becomes 4.75 and turns the target by 1.425 degrees.
        velocity_x *= FRICTION;
        velocity_y *= FRICTION;
        if (std::abs(velocity_x) > VELOCITY_THRESHOLD || std::abs(velocity_y) > VELOCITY_THRESHOLD) {
            target_lon += velocity_x * INERTIA_SCALE;
            target_lat += velocity_y * INERTIA_SCALE;
        }
    }

    // Each frame closes a tenth of the gap: 10 degrees become 9, then 8.1.
    lon += (target_lon - lon) * LERP_ALPHA;
    lat += (target_lat - lat) * LERP_ALPHA;

    // The target is clamped along with the view; otherwise the gap would stay open, is_at_rest
    // would stay false, and a drag back would first have to undo the excess.
    if (lat > LAT_CLAMP) {
        lat = LAT_CLAMP;
        target_lat = LAT_CLAMP;
    } else if (lat < -LAT_CLAMP) {
        lat = -LAT_CLAMP;
        target_lat = -LAT_CLAMP;
    }
}

std::array<double, 3> CameraController::get_look_target(double radius) const {
    // The angle from the zenith, so latitude 0 and longitude 0 look along +x, and a rising
    // latitude raises y.
    const double phi = (90.0 - lat) * DEGREE;
    const double theta = lon * DEGREE;
    return {radius * std::sin(phi) * std::cos(theta), radius * std::cos(phi),
            radius * std::sin(phi) * std::sin(theta)};
}
