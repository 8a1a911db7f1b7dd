// The geo layer's screen points and rectangles as the painter's.
#pragma once

#include "geo/plane.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

inline QPointF to_qt(const PlanePoint& p) {
    return {p.x, p.y};
}
inline QRectF to_qt(const PlaneRect& r) {
    return {r.x, r.y, r.width, r.height};
}
inline PlanePoint to_plane(const QPointF& p) {
    return {p.x(), p.y()};
}
inline PlaneSize to_plane(const QSizeF& s) {
    return {s.width(), s.height()};
}
