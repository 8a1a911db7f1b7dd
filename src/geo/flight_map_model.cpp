/*
 * Places geotagged photos on a flat map in metres and converts between that plane and the screen.
 * set_photos picks an origin, projects the photos around it and records their bounds and flight
 * order; MapViewport::fit can then frame those bounds. zoom_at and pan change only the viewport's
 * scale and centre, never the photos. photo_at joins the two by projecting the photos through the
 * viewport, while scale_bar and hover_text work from their arguments alone.
 */
#include "geo/flight_map_model.h"

#include "geo/geo_antimeridian.h"
#include "utils/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

std::vector<int> flight_order(const std::vector<PhotoGeo>& photos) {
    std::vector<int> order;
    bool all_timed = true;
    for (std::size_t i = 0; i < photos.size(); ++i) {
        if (photos[i].position) {
            order.push_back(static_cast<int>(i));
            all_timed = all_timed && photos[i].time.has_value();
        }
    }
    // One missing time drops the sort for the whole list, since that photo could not be compared
    // with the others. The stable sort keeps photos with equal times, such as a burst within one
    // second, in list order.
    if (all_timed) {
        std::stable_sort(order.begin(), order.end(),
                         [&photos](int a, int b) { return *photos[a].time < *photos[b].time; });
    }
    return order;
}

// Replaces the earlier photos and works in two passes, because the origin depends on all the
// positions and must be known before any photo can be projected.
void FlightMapModel::set_photos(const std::vector<PhotoGeo>& photos) {
    _photos.clear();
    _order.clear();
    _without_gps = 0;
    _bounds = MapBounds();
    double min_lat = 90.0, max_lat = -90.0;
    std::vector<double> lons;
    for (const PhotoGeo& p : photos) {
        if (!p.position) {
            ++_without_gps;
            continue;
        }
        min_lat = std::min(min_lat, p.position->lat);
        max_lat = std::max(max_lat, p.position->lat);
        lons.push_back(p.position->lon);
        _photos.push_back(MapPhoto{p, 0.0, 0.0});
    }
    if (_photos.empty())
        return;
    // The middle of the smallest arc holding the photos: a flight over ±180° centres there, not about 0°
    // on the far side of the earth, and the frame then places each photo by its short way east or west.
    _origin = {(min_lat + max_lat) / 2.0, geo::middle_longitude(lons)};
    for (std::size_t i = 0; i < _photos.size(); ++i) {
        MapPhoto& m = _photos[i];
        const geo::Enu enu = geo::to_enu(_origin, 0.0, *m.photo.position, 0.0);
        m.east = enu.east;
        m.north = enu.north;
        // Starts the box at the first photo. Starting from the zero default would stretch it to
        // include the origin even where no photo lies there.
        if (i == 0)
            _bounds = {m.east, m.east, m.north, m.north};
        _bounds.min_east = std::min(_bounds.min_east, m.east);
        _bounds.max_east = std::max(_bounds.max_east, m.east);
        _bounds.min_north = std::min(_bounds.min_north, m.north);
        _bounds.max_north = std::max(_bounds.max_north, m.north);
    }
    std::vector<PhotoGeo> placed;
    placed.reserve(_photos.size());
    for (const MapPhoto& m : _photos)
        placed.push_back(m.photo);
    // The order is computed on the kept photos, so its indices fit _photos and not the caller's
    // list: with A, B without GPS, and C, photo C is 1, not 2. The `::` is needed because the
    // member of the same name hides the free function.
    _order = ::flight_order(placed);
}

int FlightMapModel::index_of(const std::string& path) const {
    for (std::size_t i = 0; i < _photos.size(); ++i) {
        if (_photos[i].photo.path == path)
            return static_cast<int>(i);
    }
    return -1;
}

// North is subtracted because screen y grows downwards. In an 800 × 600 view centred on 0, 0 at 2
// px per metre, the point 10 m east and 20 m north lands at 420, 260.
PlanePoint MapViewport::to_screen(double east, double north) const {
    return {_size.width / 2.0 + (east - _centre_east) * _scale,
            _size.height / 2.0 - (north - _centre_north) * _scale};
}

// The exact inverse of to_screen; the result holds east in x and north in y.
PlanePoint MapViewport::to_metres(const PlanePoint& screen) const {
    return {_centre_east + (screen.x - _size.width / 2.0) / _scale,
            _centre_north - (screen.y - _size.height / 2.0) / _scale};
}

void MapViewport::fit(const MapBounds& bounds, const PlaneSize& size, double margin) {
    _size = size;
    _centre_east = (bounds.min_east + bounds.max_east) / 2.0;
    _centre_north = (bounds.min_north + bounds.max_north) / 2.0;
    const double span_e = bounds.max_east - bounds.min_east;
    const double span_n = bounds.max_north - bounds.min_north;
    // Keeps the room positive when the margins take up the whole window.
    const double room_w = std::max(1.0, size.width - 2.0 * margin);
    const double room_h = std::max(1.0, size.height - 2.0 * margin);
    double scale = 1.0;
    // The tighter axis wins: 1000 m by 500 m in a room of 800 by 600 px gives min(0.8, 1.2) = 0.8.
    // An axis without extent offers MAX_SCALE, which avoids dividing by zero and leaves the choice
    // to the other.
    if (span_e > 0.0 || span_n > 0.0)
        scale =
            std::min(span_e > 0.0 ? room_w / span_e : MAX_SCALE, span_n > 0.0 ? room_h / span_n : MAX_SCALE);
    _scale = std::clamp(scale, MIN_SCALE, MAX_SCALE);
}

void MapViewport::zoom_at(const PlanePoint& screen, double factor) {
    // The ground point must be read before the scale changes. The centre is then solved from
    // to_screen with the clamped scale, so zooming at a limit does not shift the map.
    const PlanePoint fixed = to_metres(screen);
    _scale = std::clamp(_scale * factor, MIN_SCALE, MAX_SCALE);
    _centre_east = fixed.x - (screen.x - _size.width / 2.0) / _scale;
    _centre_north = fixed.y + (screen.y - _size.height / 2.0) / _scale;
}

// The map follows the drag: moving right shifts the centre west, moving down shifts it north.
void MapViewport::pan(const PlanePoint& delta) {
    _centre_east -= delta.x / _scale;
    _centre_north += delta.y / _scale;
}

int photo_at(const FlightMapModel& model, const MapViewport& view, const PlanePoint& screen, double radius) {
    int best = -1;
    double best_d2 = radius * radius;
    const std::vector<MapPhoto>& photos = model.photos();
    for (std::size_t i = 0; i < photos.size(); ++i) {
        const PlanePoint p = view.to_screen(photos[i].east, photos[i].north);
        const double dx = p.x - screen.x;
        const double dy = p.y - screen.y;
        const double d2 = dx * dx + dy * dy;
        // Squared distances avoid a square root. With `<=`, a dot exactly at the radius counts,
        // and of equally near dots the later one in the list wins.
        if (d2 <= best_d2) {
            best_d2 = d2;
            best = static_cast<int>(i);
        }
    }
    return best;
}

ScaleBar scale_bar(double pixels_per_metre, double max_pixels) {
    ScaleBar bar;
    // Written as negations so that NaN is caught as well; the bar then stays zero with an empty
    // label.
    if (!(pixels_per_metre > 0.0) || !(max_pixels > 0.0))
        return bar;
    const double most = max_pixels / pixels_per_metre;
    // With 0.3 px per metre and 100 px, `most` is about 333 m and the decade 100. 500 is too long,
    // 200 fits, and the bar is 60 px wide.
    double decade = std::pow(10.0, std::floor(std::log10(most)));
    for (const double step : {5.0, 2.0, 1.0}) {
        if (step * decade <= most) {
            bar.metres = step * decade;
            break;
        }
    }
    // Rounding in log10 can put the decade just above `most`, so that no step fits. Half of it is
    // the next shorter length in the 1, 2, 5 series.
    if (bar.metres == 0.0)
        bar.metres = decade / 2.0;
    bar.pixels = bar.metres * pixels_per_metre;
    // Six significant digits hide the binary noise of the power of ten (0.30000000000000004).
    const auto number = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.6g", v);
        return std::string(text);
    };
    bar.label = bar.metres >= 1000.0 ? number(bar.metres / 1000.0) + " km" : number(bar.metres) + " m";
    return bar;
}

std::string hover_text(const PhotoGeo& photo) {
    std::string text = photo.name;
    if (!photo.time_text.empty()) {
        // 19 characters cover a date and time down to the seconds, as in YYYY-MM-DDTHH:MM:SS; what
        // follows is cut, and shorter text stays whole.
        std::string time = photo.time_text.substr(0, 19);
        std::replace(time.begin(), time.end(), 'T', ' ');
        text += "\n" + time;
    }
    if (photo.altitude)
        text += "\n海拔 " + fixed_real_text(*photo.altitude, 1) + " m";
    return text;
}
