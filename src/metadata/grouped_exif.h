// The grouped, labelled rows that the EXIF panel shows for one photo.
#pragma once

#include <string>
#include <vector>

// Texts are UTF-8.
struct ExifRow {
    std::string name;  // English field name
    std::string label; // Chinese label, or the name when there is none
    std::string text;  // display text
};

struct ExifGroup {
    std::string key; // "Image", "Exif", "GPS", "XMP", "Thumbnail" or "Other"
    std::vector<ExifRow> rows;
};

// Groups in the order of their keys; only groups with at least one row are present.
using GroupedExif = std::vector<ExifGroup>;
