/*
 * Picks the photos close to the current one, projects their directions onto the screen and finds
 * room for their distance labels. neighbours_of() sorts by distance, place_markers() keeps that
 * order and lets earlier entries claim label space first, and marker_at() returns the first hit,
 * so the nearer photo wins throughout. Nothing is stored between calls, so markers must be placed
 * again when the camera changes.
 */
#include "geo/neighbour_markers.h"

#include "utils/number_text.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double RAD = 3.14159265358979323846 / 180.0;
constexpr double LABEL_GAP = 6.0;
constexpr double LABEL_PADDING = 4.0;
constexpr int LABEL_TRIES = 4;
// Half the side of the square around a dot that no label may cover (the largest dot is 9 px).
constexpr double DOT_CLEARANCE = 9.0;

} // namespace

std::vector<Neighbour> neighbours_of(const PhotoGeo& here, const std::vector<PhotoGeo>& photos) {
    std::vector<Neighbour> out;
    if (!here.position)
        return out;
    for (const PhotoGeo& p : photos) {
        if (!p.position || p.path == here.path)
            continue;
        const double d = geo::distance_m(*here.position, *p.position);
        const std::optional<double> rise =
            here.altitude && p.altitude ? std::optional<double>(*p.altitude - *here.altitude) : std::nullopt;
        // A bearing between points this close would be noise, so only a height difference can make
        // such a photo a neighbour. One taken 12 m higher gets distance 12 and elevation 90;
        // without both altitudes it is left out.
        if (d < SAME_SPOT_M) {
            if (rise && std::fabs(*rise) >= SAME_SPOT_M && std::fabs(*rise) <= NEIGHBOUR_RADIUS_M)
                out.push_back(Neighbour{p.path, std::fabs(*rise), 0.0, *rise > 0.0 ? 90.0 : -90.0, true});
            continue;
        }
        if (d > NEIGHBOUR_RADIUS_M)
            continue;
        Neighbour n{p.path, d, geo::bearing_deg(*here.position, *p.position), 0.0, false};
        if (rise)
            n.elevation = geo::elevation_deg(d, *rise);
        out.push_back(n);
    }
    // Stable, so photos at equal distances keep their list order and do not swap places between
    // calls.
    std::stable_sort(out.begin(), out.end(),
                     [](const Neighbour& a, const Neighbour& b) { return a.distance_m < b.distance_m; });
    return out;
}

std::optional<PlanePoint> project_direction(const ViewCamera& camera, double bearing, double elevation) {
    const double turn = geo::signed_turn(camera.heading, bearing) * RAD;
    const double e = elevation * RAD;
    const double p = camera.pitch * RAD;
    // Right, up, forward of the camera before its tilt; then tilted by the pitch about the right axis.
    const double x = std::cos(e) * std::sin(turn);
    const double y0 = std::sin(e);
    const double z0 = std::cos(e) * std::cos(turn);
    // The tilt mixes up and forward only, leaving x alone. Looking straight up (pitch 90) at
    // elevation 90, y0 = 1 and z0 = 0 become z = 1 and y = 0, the centre of the view.
    const double z = y0 * std::sin(p) + z0 * std::cos(p);
    const double y = y0 * std::cos(p) - z0 * std::sin(p);
    // Directions at right angles to the view or behind it have no image; dividing by such a z
    // would blow up or mirror them onto the screen.
    if (z <= 1e-6)
        return std::nullopt;
    // Focal length in pixels, taken from the vertical field of view and used for both axes. With
    // fov 90 and height 800 it is 400, so a level direction 45 degrees to the right lands 400 px
    // right of the centre.
    const double f = 1.0 / std::tan(camera.fov * RAD / 2.0) * camera.height / 2.0;
    return PlanePoint{camera.width / 2.0 + x / z * f, camera.height / 2.0 - y / z * f};
}

std::vector<PlacedMarker> place_markers(const std::vector<Neighbour>& neighbours, const ViewCamera& camera,
                                        const std::function<double(const std::string&)>& text_width,
                                        double text_height) {
    std::vector<PlacedMarker> placed;
    const PlaneRect screen{0.0, 0.0, camera.width, camera.height};
    for (const Neighbour& n : neighbours) {
        // Counts markers already in view, so nearer photos outside the view do not use up the
        // limit.
        if (placed.size() >= std::size_t(MAX_MARKERS))
            break;
        const std::optional<PlanePoint> at = project_direction(camera, n.bearing, n.elevation);
        if (!at || !screen.contains(*at))
            continue;
        std::string label = fixed_real_text(n.distance_m, 0) + " m";
        if (n.overhead)
            label = (n.elevation > 0.0 ? "\u2191" : "\u2193") + label;
        placed.push_back(PlacedMarker{n, *at, label, PlaneRect(), false});
    }
    // Labels keep clear of every dot and of the nearer photos' labels.
    std::vector<PlaneRect> dots;
    // Collected for all markers before any label is placed, since a near photo's label must also
    // avoid the dots of farther ones.
    for (const PlacedMarker& m : placed)
        dots.push_back(PlaneRect{m.anchor.x - DOT_CLEARANCE, m.anchor.y - DOT_CLEARANCE, 2 * DOT_CLEARANCE,
                                 2 * DOT_CLEARANCE});
    for (std::size_t i = 0; i < placed.size(); ++i) {
        PlacedMarker& m = placed[i];
        const PlaneSize size{text_width(m.label) + 2 * LABEL_PADDING, text_height + LABEL_PADDING};
        // Such a marker keeps its dot without a label. The test also keeps the upper bound of the
        // clamp below from going negative, which std::clamp does not allow.
        if (size.width > screen.width)
            continue;
        // Centred over the dot, or as near as the view's edges let it be: a label cut at the edge
        // reads as another distance ("335 m" as "5 m").
        const double left = std::clamp(m.anchor.x - size.width / 2.0, 0.0, screen.width - size.width);
        const double above = m.anchor.y - LABEL_GAP - size.height;
        // In order of preference. With text height 14 the label is 18 high, and for a dot at y =
        // 100 the tops tried are 76, 106, 56 and 36.
        const double candidates[LABEL_TRIES] = {above, m.anchor.y + LABEL_GAP, above - size.height - 2.0,
                                                above - 2.0 * (size.height + 2.0)};
        for (const double top : candidates) {
            const PlaneRect rect{left, top, size.width, size.height};
            bool clear = top >= 0.0 && rect.bottom() <= screen.height;
            for (std::size_t j = 0; j < placed.size() && clear; ++j) {
                // The marker's own dot is exempt, because LABEL_GAP is smaller than DOT_CLEARANCE
                // and its label would always touch that square. Only labels before i are compared,
                // as later ones are not placed yet.
                clear = (j == i || !dots[j].intersects(rect)) &&
                        (j >= i || !placed[j].label_shown || !placed[j].label_rect.intersects(rect));
            }
            if (clear) {
                m.label_rect = rect;
                m.label_shown = true;
                break;
            }
        }
    }
    return placed;
}

int marker_at(const std::vector<PlacedMarker>& markers, const PlanePoint& point, double radius) {
    for (std::size_t i = 0; i < markers.size(); ++i) {
        const double dx = markers[i].anchor.x - point.x;
        const double dy = markers[i].anchor.y - point.y;
        // Dot and label are tested together for each marker, so a nearer photo's label wins over a
        // farther photo's dot under the same point.
        if (dx * dx + dy * dy <= radius * radius ||
            (markers[i].label_shown && markers[i].label_rect.contains(point)))
            return static_cast<int>(i);
    }
    return -1;
}
