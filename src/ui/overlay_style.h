// What the panorama view's overlays share: the veil that darkens the picture under the empty state and
// the loading indicator, and the font of their texts (the application's family list at each size).
#pragma once

#include <QColor>
#include <QFont>

inline const QColor OVERLAY_VEIL(13, 13, 13, 240);

QFont overlay_font(int point_size);
