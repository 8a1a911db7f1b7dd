// Reads the Exif APP1 segment of a JPEG: TIFF header, the five directories in file order, the thumbnail.
// Every number in the file is distrusted; a damaged block is a failure value, never a crash or an exception.
#pragma once

#include "exif/exif_types.h"

#include <string>

namespace exif {

struct ReadResult {
    bool ok = false;
    std::string error; // set when ok is false
    ExifData exif;     // exif.present is false for a JPEG without an Exif segment
};

// `data` is a whole JPEG file. Not a JPEG, or a damaged Exif block: ok false with the reason.
ReadResult read_exif_from_jpeg(const uint8_t* data, std::size_t size);
ReadResult read_exif_from_file(const std::string& path);

// Parses a TIFF block (what follows "Exif\0\0").
ReadResult read_tiff(const uint8_t* data, std::size_t size);

struct PixelSize {
    bool ok = false;
    std::string error;
    int width = 0;
    int height = 0;
};

// The frame size from the first SOF marker, without decoding.
PixelSize jpeg_pixel_size(const uint8_t* data, std::size_t size);
PixelSize jpeg_pixel_size_of_file(const std::string& path);

} // namespace exif
