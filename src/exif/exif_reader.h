// Reads the Exif APP1 segment of a JPEG: TIFF header, the five directories in file order, the thumbnail.
// Every number in the file is distrusted: a damaged entry or directory is left out and named in
// ExifData::damage, the rest is read; never a crash or an exception. Work is bounded by the block's size.
#pragma once

#include "exif/exif_types.h"

#include <string>

namespace exif {

constexpr std::size_t VALUE_BUDGET_FACTOR = 2;

struct ReadResult {
    bool ok = false;
    std::string error; // set when ok is false
    ExifData exif;     // exif.present is false for a JPEG without an Exif segment
};

// `data` is a whole JPEG file. Not a JPEG: ok false with the reason.
ReadResult read_exif_from_jpeg(const uint8_t* data, std::size_t size);
ReadResult read_exif_from_file(const std::string& path);

// Parses a TIFF block (what follows "Exif\0\0"). The decoded values together never take more bytes than
// VALUE_BUDGET_FACTOR times the block: 4096 entries pointing at one large value are damage, not work.
ReadResult read_tiff(const uint8_t* data, std::size_t size);

struct PixelSize {
    bool ok = false;
    std::string error;
    int width = 0;
    int height = 0;
};

// The frame size from the first SOF marker, without decoding.
PixelSize jpeg_pixel_size(const uint8_t* data, std::size_t size);

} // namespace exif
