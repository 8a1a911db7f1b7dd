// The font of what the panorama view paints over its picture: the application's family list at the
// size each text asks for.
#pragma once

#include <QFont>

QFont overlay_font(int point_size);
