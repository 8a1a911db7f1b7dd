// The flight map without widgets: the list's photos with GPS in a metric north-up plane, the order in
// which they were taken, the viewport between metres and pixels, hit tests and the scale bar.
#pragma once

#include "geo/photo_geo.h"
#include "geo/plane.h"

#include <cstddef>
#include <string>
#include <vector>

// Indices of the photos that have a position, in the order they were taken: by DateTimeOriginal when
// every one of them has it, else in list order.
std::vector<int> flight_order(const std::vector<PhotoGeo>& photos);

struct MapPhoto {
    PhotoGeo photo;
    double east = 0.0; // metres from the map's origin
    double north = 0.0;
};

struct MapBounds {
    double min_east = 0.0, max_east = 0.0;
    double min_north = 0.0, max_north = 0.0;
};

class FlightMapModel {
public:
    // `photos` in list order; those without a position are only counted.
    void set_photos(const std::vector<PhotoGeo>& photos);

    const std::vector<MapPhoto>& photos() const { return _photos; }
    // Indices into photos(): by DateTimeOriginal when every photo has one, else in list order.
    const std::vector<int>& flight_order() const { return _order; }
    std::size_t without_gps() const { return _without_gps; }
    MapBounds bounds() const { return _bounds; }
    geo::LatLon origin() const { return _origin; }
    int index_of(const std::string& path) const;

private:
    std::vector<MapPhoto> _photos;
    std::vector<int> _order;
    std::size_t _without_gps = 0;
    MapBounds _bounds;
    geo::LatLon _origin;
};

// North up: east grows to the right, north upwards; `scale` in pixels per metre.
class MapViewport {
public:
    static constexpr double MIN_SCALE = 1e-4; // about 10 km per pixel
    static constexpr double MAX_SCALE = 200.0;

    PlanePoint to_screen(double east, double north) const;
    PlanePoint to_metres(const PlanePoint& screen) const;
    // Everything inside `margin` pixels of the edges; a single spot (or none) gets 1 px per metre.
    void fit(const MapBounds& bounds, const PlaneSize& size, double margin);
    // The point under `screen` stays where it is.
    void zoom_at(const PlanePoint& screen, double factor);
    void pan(const PlanePoint& delta);
    void set_size(const PlaneSize& size) { _size = size; }

    double scale() const { return _scale; }
    PlaneSize size() const { return _size; }

private:
    PlaneSize _size;
    double _scale = 1.0;
    double _centre_east = 0.0;
    double _centre_north = 0.0;
};

// The photo whose dot is nearest to `screen` within `radius` pixels, or -1.
int photo_at(const FlightMapModel& model, const MapViewport& view, const PlanePoint& screen, double radius);

struct ScaleBar {
    double metres = 0.0;
    double pixels = 0.0;
    std::string label; // "200 m", "1 km", "0.5 m"
};
// The longest 1, 2 or 5 × 10^k metres that fits in `max_pixels`.
ScaleBar scale_bar(double pixels_per_metre, double max_pixels);

// File name, time and altitude, one per line, for the hover card.
std::string hover_text(const PhotoGeo& photo);
