// The EXIF block of a saved view: what the source photo says of its camera, time and place, and what the
// view itself adds (where it faces, its field of view, the program and a description).
#pragma once

#include "exif/exif_types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ViewFacts {
    int width = 0;
    int height = 0;
    std::optional<double> heading; // compass direction of the view centre, when the photo has a heading
    bool magnetic = false;         // that heading is magnetic, as the photo's was
    std::optional<double> horizontal_fov; // degrees; none for a view no lens could take (the planet)
    std::string description;              // UTF-8
};

struct ViewExifResult {
    bool ok = false;
    std::string error;
    std::vector<uint8_t> tiff; // the TIFF block for the saved JPEG's APP1
};

// Make, Model, DateTimeOriginal and the GPS position are copied from `source` when it has them.
ViewExifResult view_exif(const exif::ExifData* source, const ViewFacts& facts);

// The 35 mm equivalent focal length of a horizontal field of view: the 36 mm frame width over it.
int focal_length_35mm(double horizontal_fov);
