// The other photos of the list near the one on show, and where the view draws them: each at its compass
// bearing and at the elevation its altitude difference gives, labelled with its distance.
#pragma once

#include "geo/photo_geo.h"
#include "geo/plane.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

constexpr double NEIGHBOUR_RADIUS_M = 500.0;
// Closer than this there is no meaningful direction: the same spot.
constexpr double SAME_SPOT_M = 0.5;
constexpr int MAX_MARKERS = 30;

struct Neighbour {
    std::string path;
    double distance_m = 0.0;
    double bearing = 0.0;   // compass degrees from the photo on show
    double elevation = 0.0; // degrees above the horizon; 0 when an altitude is unknown
    // Taken at the same spot at another height: straight up or down (elevation ±90), distance_m the
    // height difference.
    bool overhead = false;
};

// The photos other than `here` within NEIGHBOUR_RADIUS_M of it, nearest first; one at the same spot
// counts when both altitudes are known and differ by SAME_SPOT_M or more.
std::vector<Neighbour> neighbours_of(const PhotoGeo& here, const std::vector<PhotoGeo>& photos);

// What the view shows: its compass heading, the camera latitude (its tilt), the vertical field of view
// and the size in pixels.
struct ViewCamera {
    double heading = 0.0;
    double pitch = 0.0;
    double fov = 75.0;
    double width = 0.0;
    double height = 0.0;
};

// Screen position of a compass direction (bearing, elevation) in the same perspective as the sphere's
// renderer; none when it lies behind the camera.
std::optional<PlanePoint> project_direction(const ViewCamera& camera, double bearing, double elevation);

struct PlacedMarker {
    Neighbour neighbour;
    PlanePoint anchor;
    std::string label; // "{d} m"; straight up or down "↑{d} m", "↓{d} m"
    PlaneRect label_rect;
    bool label_shown = false;
};

// The neighbours in view, the nearest MAX_MARKERS of them, nearest first. Labels go above the dot, else
// below, else stacked higher up, moved sideways to stay inside the view; a label that would leave the
// view, or cover a dot or a nearer photo's label, is left out.
std::vector<PlacedMarker> place_markers(const std::vector<Neighbour>& neighbours, const ViewCamera& camera,
                                        const std::function<double(const std::string&)>& text_width,
                                        double text_height);

// The nearest marker whose dot (within `radius`) or shown label holds `point`, or -1.
int marker_at(const std::vector<PlacedMarker>& markers, const PlanePoint& point, double radius);
