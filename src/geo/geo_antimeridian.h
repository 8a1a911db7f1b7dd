// Longitudes across ±180°: where the middle of a set of them lies, and a line cut where it crosses the
// antimeridian, as GeoJSON wants it (a straight line in longitude and latitude never crosses it).
#pragma once

#include <optional>
#include <vector>

namespace geo {

// Middle of the smallest arc of longitudes that holds every one of `lons`, in [-180, 180); 0 for none.
double middle_longitude(const std::vector<double>& lons);

struct LinePoint {
    double lon = 0.0;
    double lat = 0.0;
    std::optional<double> alt;
};
using LinePart = std::vector<LinePoint>;

// The line in parts of at least two points that stay within [-180, 180]: a step that goes the short way
// over the antimeridian ends one part at ±180 and starts the next at ∓180, at the latitude (and
// altitude) where the step crosses.
std::vector<LinePart> split_at_antimeridian(const LinePart& line);

} // namespace geo
