// Compresses RGB rows to a baseline JPEG with libjpeg, in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct JpegEncodeResult {
    bool ok = false;
    std::string error;
    std::vector<uint8_t> bytes; // a whole JPEG file without any APPn segment but JFIF's
};

// `rgb` holds `height` rows of `width` × 3 bytes, each row `stride` bytes after the one before.
JpegEncodeResult encode_jpeg(const uint8_t* rgb, int width, int height, int stride, int quality = 92);
