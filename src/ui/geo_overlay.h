// What the panorama view paints over the photo from its position and heading: the compass in the
// bottom-left corner and the markers of the neighbouring photos.
#pragma once

#include "geo/neighbour_markers.h"

#include <QFont>
#include <QList>
#include <QRect>

class QPainter;

// The box the compass takes in a view of `view` size: wide enough for every heading's text, so that it
// keeps its width while the view turns.
QRect compass_rect(const QRect& view);
void draw_compass(QPainter& painter, const QRect& view, double view_heading, bool magnetic);

QFont marker_font();
void draw_markers(QPainter& painter, const std::vector<PlacedMarker>& markers);
// Dot radius in pixels: nearer photos get bigger dots.
double marker_radius(double distance_m);
