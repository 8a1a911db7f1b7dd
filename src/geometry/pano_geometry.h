// Where a photo lies on the sphere: the part of the full panorama it covers and how the camera was
// tilted, from the photo-sphere (GPano) fields, turned into what the view's shader needs.
#pragma once

#include <array>
#include <optional>

// The GPano fields as read, in pixels and degrees; absent when the photo does not carry them or they
// are not numbers.
struct GPanoFields {
    std::optional<double> full_width;
    std::optional<double> full_height;
    std::optional<double> cropped_width;
    std::optional<double> cropped_height;
    std::optional<double> cropped_left;
    std::optional<double> cropped_top;
    std::optional<double> pitch;
    std::optional<double> roll;
};

// The photo's place in the full panorama, as fractions of its width (from the left) and height (from
// the top); the whole sphere by default.
struct PanoCrop {
    double left = 0.0;
    double top = 0.0;
    double width = 1.0;
    double height = 1.0;

    bool is_whole() const { return left == 0.0 && top == 0.0 && width == 1.0 && height == 1.0; }
};

struct PanoGeometry {
    PanoCrop crop;
    double pitch = 0.0; // degrees, positive when the camera looked above the horizon
    double roll = 0.0;  // degrees, positive when the camera's right side went down
};

// Inconsistent crop values (missing, not positive, outside the full panorama) give the whole sphere;
// a pitch outside ±90° or a roll outside ±180° counts as level.
PanoGeometry pano_geometry(const GPanoFields& fields);

// Column-major 3 × 3: (row r, column c) at r + 3c.
using Mat3 = std::array<double, 9>;

// Turns a direction of the level world into the photo's own frame. Both frames are the view's: x
// towards the full panorama's centre column on the horizon, y up, z to the left of x.
Mat3 photo_from_world(double pitch_deg, double roll_deg);
