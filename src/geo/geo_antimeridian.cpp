/*
 * Handles longitudes as positions on a circle, so that values on both sides of ±180 count as close
 * together. The middle is found by locating the widest empty gap and halving the arc that remains;
 * a line is cut by interpolating the point where a step passes the edge.
 */
#include "geo/geo_antimeridian.h"

#include <algorithm>
#include <cmath>

namespace geo {

double middle_longitude(const std::vector<double>& lons) {
    if (lons.empty())
        return 0.0;
    std::vector<double> sorted;
    sorted.reserve(lons.size());
    for (const double lon : lons) {
        if (lon >= -180.0 && lon < 180.0) {
            sorted.push_back(lon); // as given: a round trip through fmod would move it by an ulp or so
        } else {
            const double d = std::fmod(lon + 180.0, 360.0);
            sorted.push_back((d < 0.0 ? d + 360.0 : d) - 180.0);
        }
    }
    std::sort(sorted.begin(), sorted.end());
    // The widest gap between neighbours on the circle lies outside the arc; the arc starts after it.
    const size_t n = sorted.size();
    size_t first = 0;
    // The gap across the wrap is the first candidate. For 170 and -170 it is 20, but the inner gap
    // of 340 is wider, so the arc starts at 170, spans 20 and has its middle at 180, returned as
    // -180.
    double widest = sorted[0] + 360.0 - sorted[n - 1];
    for (size_t i = 1; i < n; ++i) {
        if (sorted[i] - sorted[i - 1] > widest) {
            widest = sorted[i] - sorted[i - 1];
            first = i;
        }
    }
    const double start = sorted[first];
    double span = sorted[(first + n - 1) % n] - start;
    if (span < 0.0)
        span += 360.0;
    const double middle = start + span / 2.0;
    return middle >= 180.0 ? middle - 360.0 : middle;
}

std::vector<LinePart> split_at_antimeridian(const LinePart& line) {
    std::vector<LinePart> parts;
    LinePart current;
    const auto finish = [&parts, &current] {
        // A lone point is no line, so it is dropped instead of becoming a part.
        if (current.size() >= 2)
            parts.push_back(current);
        current.clear();
    };
    for (size_t i = 0; i < line.size(); ++i) {
        const LinePoint& b = line[i];
        if (i > 0 && std::fabs(b.lon - line[i - 1].lon) > 180.0) {
            const LinePoint& a = line[i - 1];
            const double edge = a.lon > 0.0 ? 180.0 : -180.0;
            // Moves b past the edge so that both longitudes lie on one continuous scale: from 170
            // to -170, b counts as 190 and the edge is reached at t = 0.5.
            const double b_lon = b.lon + (edge > 0.0 ? 360.0 : -360.0);
            const double t = (edge - a.lon) / (b_lon - a.lon);
            LinePoint cross{edge, a.lat + t * (b.lat - a.lat), std::nullopt};
            if (a.alt && b.alt)
                cross.alt = *a.alt + t * (*b.alt - *a.alt);
            // At t = 0 the point a already lies on the edge, and adding the crossing would repeat
            // it; the t < 1 test does the same for b.
            if (t > 0.0)
                current.push_back(cross);
            finish();
            cross.lon = -edge;
            if (t < 1.0)
                current.push_back(cross);
        }
        current.push_back(b);
    }
    finish();
    return parts;
}

} // namespace geo
