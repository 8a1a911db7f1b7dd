// Points, sizes and rectangles in screen pixels (y grows downwards), for the flight map and the markers.
#pragma once

struct PlanePoint {
    double x = 0.0;
    double y = 0.0;
};

struct PlaneSize {
    double width = 0.0;
    double height = 0.0;
};

struct PlaneRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;

    double right() const { return x + width; }
    double bottom() const { return y + height; }
    bool empty() const { return !(width > 0.0) || !(height > 0.0); }
    // Edges included.
    bool contains(const PlanePoint& p) const {
        return !empty() && p.x >= x && p.x <= right() && p.y >= y && p.y <= bottom();
    }
    // Touching edges do not overlap.
    bool intersects(const PlaneRect& o) const {
        return !empty() && !o.empty() && x < o.right() && o.x < right() && y < o.bottom() && o.y < bottom();
    }
};
