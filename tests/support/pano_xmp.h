// The GPano XMP attributes of a test photo: its pose, and where it lies in the full panorama.
#pragma once

#include <QString>

struct PanoPlacement {
    int full_width = 0;
    int full_height = 0;
    int width = 0; // the photo's own size: its part of the full panorama
    int height = 0;
    int left = 0;
    int top = 0;
};

// The pose's attributes, and the placement's when there is one (none: the photo is the whole panorama).
QString gpano_attributes(double pitch, double roll, const PanoPlacement* placement);
