// The inertial orbit camera of the panorama view: drags, fling, wheel zoom and held arrow keys
// turned into a longitude, a latitude and a vertical field of view.
#pragma once

#include <QSet>
#include <QString>

#include <array>
#include <functional>

class CameraController {
public:
    // The perspective view from the sphere's centre, or the little planet: a stereographic
    // projection from the zenith, with the ground in the middle and `fov` the angle it spans vertically.
    enum class Projection { Perspective, LittlePlanet };

    // Seconds with fraction; injectable so that frame timing can be driven by hand.
    using Clock = std::function<double()>;

    static constexpr double FRICTION = 0.95;
    static constexpr double VELOCITY_THRESHOLD = 0.01;
    static constexpr double INERTIA_SCALE = 0.3;
    static constexpr double LERP_ALPHA = 0.1;
    static constexpr double MOUSE_SCALE = 0.3;
    static constexpr double VELOCITY_RECORD = 0.5;
    static constexpr double LAT_CLAMP = 85.0;
    static constexpr double DEFAULT_LON = 0.0;
    static constexpr double DEFAULT_LAT = 0.0;
    static constexpr double DEFAULT_FOV = 75.0;

    static constexpr double MIN_FOV = 30.0;
    static constexpr double MAX_FOV = 120.0;
    static constexpr double WHEEL_STEP = 5.0;
    // From a patch of ground to a small planet in a wide sky.
    static constexpr double PLANET_MIN_FOV = 90.0;
    static constexpr double PLANET_MAX_FOV = 330.0;
    static constexpr double PLANET_DEFAULT_FOV = 240.0;
    static constexpr double FALLBACK_DT = 0.016;
    static constexpr double MAX_DT = 0.1;
    // Degrees per second of holding an arrow key, per unit of dt.
    static constexpr double KEY_SPEED = 3.0 * 10.0;
    // Easing gap below which the view counts as settled. What is left of the easing adds up to the gap
    // itself, under a hundredth of a pixel even at 30 degrees on a 4K screen.
    static constexpr double REST_GAP = 1e-4;

    static double system_clock_seconds();

    explicit CameraController(Clock clock = &CameraController::system_clock_seconds);

    void reset();
    void mouse_press(int x, int y);
    void mouse_move(int x, int y);
    void mouse_release(int x, int y);
    void wheel_scroll(double delta);
    void key_press(const QString& key);
    void key_release(const QString& key);
    void update();
    std::array<double, 3> get_look_target(double radius = 500.0) const;

    Projection projection() const { return _projection; }
    // Entering the little planet keeps the longitude; leaving it puts the camera back as it was.
    void set_projection(Projection projection);

    bool is_dragging() const { return _dragging; }
    // True when further frames would not move the view: no drag, no turning key held, no fling left to
    // move the target and the easing settled within REST_GAP.
    bool is_at_rest() const;

    double target_lon = DEFAULT_LON;
    double target_lat = DEFAULT_LAT;
    double lon = DEFAULT_LON;
    double lat = DEFAULT_LAT;
    double fov = DEFAULT_FOV;
    double velocity_x = 0.0;
    double velocity_y = 0.0;

private:
    bool _held(const char* arrow_name, const char* short_name) const;
    bool _turning_key_held() const;

    struct Pose {
        double target_lon, target_lat, lon, lat, fov;
    };
    bool _planet() const { return _projection == Projection::LittlePlanet; }

    Clock _clock;
    Projection _projection = Projection::Perspective;
    Pose _perspective_pose{};
    bool _dragging = false;
    int _last_mouse_x = 0;
    int _last_mouse_y = 0;
    double _default_lon = DEFAULT_LON;
    double _default_lat = DEFAULT_LAT;
    double _default_fov = DEFAULT_FOV;
    QSet<QString> _keys_pressed;
    double _last_frame_time = 0.0;
};
