/*
 * Turns pairs of latitude and longitude into distances, bearings and local offsets, and view
 * angles into headings and their text. Distance and bearing treat the earth as a sphere, while the
 * local frame is derived from earth-centred coordinates on the ellipsoid. Angles enter and leave
 * in degrees and are radians only inside a function; the heading functions rely on one shared wrap
 * at 360.
 */
#include "geo/geo.h"

#include "geometry/angles.h"
#include "utils/number_text.h"

#include <cmath>

namespace geo {

namespace {

struct Ecef {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

Ecef to_ecef(const LatLon& p, double alt) {
    constexpr double E2 = WGS84_F * (2.0 - WGS84_F);
    const double lat = p.lat * DEGREE;
    const double lon = p.lon * DEGREE;
    const double sin_lat = std::sin(lat);
    // Length of the local vertical from the surface down to the earth's axis: WGS84_A at the
    // equator, growing towards the poles. The z term scales it by 1 - E2 because the ellipsoid is
    // flattened along that axis.
    const double n = WGS84_A / std::sqrt(1.0 - E2 * sin_lat * sin_lat);
    return {(n + alt) * std::cos(lat) * std::cos(lon), (n + alt) * std::cos(lat) * std::sin(lon),
            (n * (1.0 - E2) + alt) * sin_lat};
}

} // namespace

double normalize_degrees(double degrees) {
    double d = std::fmod(degrees, 360.0);
    if (d < 0.0)
        d += 360.0;
    // fmod of a tiny negative number plus 360 rounds to 360 itself.
    return d >= 360.0 ? 0.0 : d;
}

double signed_turn(double from_degrees, double to_degrees) {
    // From 350 to 10 the difference -340 normalizes to 20; from 10 to 350 it is 340, folded to
    // -20. Exactly opposite stays +180.
    const double d = normalize_degrees(to_degrees - from_degrees);
    return d > 180.0 ? d - 360.0 : d;
}

double distance_m(const LatLon& a, const LatLon& b) {
    const double dlat = (b.lat - a.lat) * DEGREE;
    const double dlon = (b.lon - a.lon) * DEGREE;
    const double s = std::sin(dlat / 2.0);
    const double t = std::sin(dlon / 2.0);
    const double h = s * s + std::cos(a.lat * DEGREE) * std::cos(b.lat * DEGREE) * t * t;
    // Rounding can lift h just above 1 for opposite points, where asin would give NaN, hence the
    // cap.
    return 2.0 * MEAN_EARTH_RADIUS * std::asin(std::sqrt(std::fmin(1.0, h)));
}

double bearing_deg(const LatLon& a, const LatLon& b) {
    const double lat1 = a.lat * DEGREE;
    const double lat2 = b.lat * DEGREE;
    const double dlon = (b.lon - a.lon) * DEGREE;
    const double y = std::sin(dlon) * std::cos(lat2);
    const double x = std::cos(lat1) * std::sin(lat2) - std::sin(lat1) * std::cos(lat2) * std::cos(dlon);
    // The same spot (also two longitudes of a pole): about 6 µm apart at most, so no direction.
    if (std::fabs(x) < 1e-12 && std::fabs(y) < 1e-12)
        return 0.0;
    return normalize_degrees(std::atan2(y, x) / DEGREE);
}

Enu to_enu(const LatLon& origin, double origin_alt, const LatLon& point, double point_alt) {
    const Ecef o = to_ecef(origin, origin_alt);
    const Ecef p = to_ecef(point, point_alt);
    const double dx = p.x - o.x;
    const double dy = p.y - o.y;
    const double dz = p.z - o.z;
    const double lat = origin.lat * DEGREE;
    const double lon = origin.lon * DEGREE;
    const double sl = std::sin(lat), cl = std::cos(lat), so = std::sin(lon), co = std::cos(lon);
    return {-so * dx + co * dy, -sl * co * dx - sl * so * dy + cl * dz,
            cl * co * dx + cl * so * dy + sl * dz};
}

double view_heading(double photo_heading, double camera_lon) {
    return normalize_degrees(photo_heading - camera_lon);
}

double camera_lon_facing(double photo_heading, double wanted_heading, double current_lon) {
    // A larger longitude means a smaller heading, so the turn is subtracted. With photo heading 0
    // and longitude 350 the view faces 10, and facing 20 gives 340. The result is not wrapped, so
    // it stays within half a turn of current_lon.
    return current_lon - signed_turn(view_heading(photo_heading, current_lon), wanted_heading);
}

double elevation_deg(double horizontal_m, double up_m) {
    return std::atan2(up_m, horizontal_m) / DEGREE;
}

std::string compass_point(double heading) {
    static const char* const NAMES[] = {"北", "东北", "东", "东南", "南", "西南", "西", "西北"};
    // The half-sector shift centres each name on its direction: 350 becomes 12.5, sector 0, while
    // 22.5 becomes 45, the start of sector 1.
    const int sector = static_cast<int>(std::floor(normalize_degrees(heading + 22.5) / 45.0)) % 8;
    return NAMES[sector];
}

std::string heading_text(double heading) {
    // Rounded first, so the name and the number agree at the sector edges and 359.6 wraps to 0.
    const double whole = normalize_degrees(round_to_decimals(normalize_degrees(heading), 0));
    return "朝向 " + compass_point(whole) + ' ' + fixed_real_text(whole, 0) + "°";
}

} // namespace geo
