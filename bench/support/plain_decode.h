// libjpeg-turbo on its own, as the baseline for the program's decodes: the same scale and colour
// space, rows read into one reused buffer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct PlainDecode {
    bool ok = false;
    double seconds = 0;
    int width = 0;
    int height = 0;
};

// With narrow_width set, each row also goes through the loader's narrowing to that width.
PlainDecode plain_decode(const std::string& path, int scale_eighths, int narrow_width = 0);

struct WholeDecode {
    bool ok = false;
    double seconds = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // RGB rows, tightly packed
};

// The full-size decode into one image buffer, as a viewer without streaming would make it.
WholeDecode decode_whole(const std::string& path);

} // namespace bench
