#include "geometry/pano_geometry.h"

#include "geometry/angles.h"

#include <cmath>

namespace {

bool finite_all(std::initializer_list<std::optional<double>> values) {
    for (const std::optional<double>& v : values) {
        if (!v || !std::isfinite(*v))
            return false;
    }
    return true;
}

PanoCrop crop_of(const GPanoFields& f) {
    if (!finite_all(
            {f.full_width, f.full_height, f.cropped_width, f.cropped_height, f.cropped_left, f.cropped_top}))
        return {};
    const double full_w = *f.full_width;
    const double full_h = *f.full_height;
    const double w = *f.cropped_width;
    const double h = *f.cropped_height;
    const double left = *f.cropped_left;
    const double top = *f.cropped_top;
    if (full_w <= 0.0 || full_h <= 0.0 || w <= 0.0 || h <= 0.0 || left < 0.0 || top < 0.0 ||
        left + w > full_w || top + h > full_h)
        return {};
    return {left / full_w, top / full_h, w / full_w, h / full_h};
}

double angle_within(const std::optional<double>& value, double limit) {
    return value && std::isfinite(*value) && std::fabs(*value) <= limit ? *value : 0.0;
}

} // namespace

PanoGeometry pano_geometry(const GPanoFields& fields) {
    return {crop_of(fields), angle_within(fields.pitch, 90.0), angle_within(fields.roll, 180.0)};
}

Mat3 photo_from_world(double pitch_deg, double roll_deg) {
    using Vec = std::array<double, 3>;
    const double cp = std::cos(pitch_deg * DEGREE), sp = std::sin(pitch_deg * DEGREE);
    const double cr = std::cos(roll_deg * DEGREE), sr = std::sin(roll_deg * DEGREE);
    // The camera's axes in the world: pitch turns forward towards up about the right axis (−z), then
    // roll turns right towards down about the new forward axis.
    const Vec forward{cp, sp, 0.0};
    const Vec pitched_up{-sp, cp, 0.0};
    const Vec right{0.0, 0.0, -1.0};
    Vec up{}, rolled_right{};
    for (int i = 0; i < 3; ++i) {
        up[i] = cr * pitched_up[i] + sr * right[i];
        rolled_right[i] = cr * right[i] - sr * pitched_up[i];
    }
    // The photo's x, y, z axes are forward, up and left; their world directions are the rows of the
    // inverse, as the turn is orthonormal.
    const Vec left{-rolled_right[0], -rolled_right[1], -rolled_right[2]};
    return {forward[0], up[0], left[0], forward[1], up[1], left[1], forward[2], up[2], left[2]};
}
