// Reads the Exif APP1 segment of a JPEG: TIFF header, the five directories in file order, the thumbnail.
// Every number in the file is distrusted: a damaged entry or directory is left out and named in
// ExifData::damage, the rest is read; never a crash or an exception. Work is bounded by the block's size.
#pragma once

#include "exif/exif_types.h"
#include "platform/file_ops.h"

#include <string>
#include <vector>

namespace exif {

constexpr std::size_t VALUE_BUDGET_FACTOR = 2;

struct ReadResult {
    bool ok = false;
    std::string error; // set when ok is false
    ExifData exif;     // exif.present is false for a JPEG without an Exif segment
};

// `data` is a JPEG file from its start, at least up to its image data. Not a JPEG: ok false with the reason.
ReadResult read_exif_from_jpeg(const uint8_t* data, std::size_t size);
ReadResult read_exif_from_file(const std::string& path);

// A JPEG's bytes from its start up to its image data: every segment that metadata lives in, read from the
// open file (all of it when the walk finds no image data). ok is false, naming the file, when a read fails.
struct JpegHead {
    bool ok = false;
    std::string error;
    std::vector<uint8_t> bytes;
};
JpegHead read_jpeg_segments(const platform::InputFile& file);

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
