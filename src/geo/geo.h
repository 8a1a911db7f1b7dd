// Geometry on the WGS84 ellipsoid for photos that know where they were taken and which way they face:
// distances, bearings, a local east-north-up frame, and the view's compass heading from the camera.
#pragma once

#include <string>

namespace geo {

// Degrees; altitude in metres above the ellipsoid (or sea level; only differences matter here).
struct LatLon {
    double lat = 0.0;
    double lon = 0.0;
};

// Metres east, north and up of an origin, in the tangent plane at that origin.
struct Enu {
    double east = 0.0;
    double north = 0.0;
    double up = 0.0;
};

constexpr double WGS84_A = 6378137.0;
constexpr double WGS84_F = 1.0 / 298.257223563;
// Mean radius (2a + b) / 3, the sphere that haversine distances use.
constexpr double MEAN_EARTH_RADIUS = 6371008.8;

// Any angle in degrees to [0, 360).
double normalize_degrees(double degrees);
// b − a folded into (−180, 180]: how far to turn clockwise from a to face b.
double signed_turn(double from_degrees, double to_degrees);

// Great-circle distance in metres (haversine on the mean sphere).
double distance_m(const LatLon& a, const LatLon& b);
// Initial compass bearing from a to b in [0, 360); 0 for two photos on the same spot.
double bearing_deg(const LatLon& a, const LatLon& b);

// `point` (at altitude `point_alt`) in the east-north-up frame of `origin` (at `origin_alt`), exact on
// the ellipsoid through earth-centred coordinates.
Enu to_enu(const LatLon& origin, double origin_alt, const LatLon& point, double point_alt);

// The centre column of the photo (u = 0.5) faces `photo_heading`; screen right is clockwise and the view
// centre shows u = 0.5 − camera_lon / 360, so the view faces photo_heading − camera_lon.
double view_heading(double photo_heading, double camera_lon);
// The camera longitude nearest to `current_lon` at which the view faces `wanted_heading`: turning there
// goes the short way round.
double camera_lon_facing(double photo_heading, double wanted_heading, double current_lon);

// Elevation angle in degrees of something `up_m` higher at `horizontal_m` away.
double elevation_deg(double horizontal_m, double up_m);

// 北 东北 东 东南 南 西南 西 西北, each the 45° sector around its direction.
std::string compass_point(double heading);
// "朝向 东北 45°" (UTF-8): the heading without decimals, 359.6 reads 北 0°.
std::string heading_text(double heading);

} // namespace geo
