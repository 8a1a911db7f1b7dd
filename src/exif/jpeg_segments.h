// Walks the marker segments of a JPEG up to the start of scan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace exif {

struct Segment {
    uint8_t marker = 0;      // the byte after 0xFF
    std::size_t start = 0;   // offset of the 0xFF
    std::size_t payload = 0; // offset of the bytes after the length field
    std::size_t length = 0;  // payload length (the length field minus 2)
};

struct SegmentWalk {
    bool ok = false;
    std::string error;
    std::vector<Segment> segments; // SOI first; SOS last when it was reached
    std::size_t scan_start = 0;    // offset of the SOS marker, or `size` when none
    std::size_t needed = 0;        // cut short by the end of the data: the size that the walk needs to go on
};

SegmentWalk walk_segments(const uint8_t* data, std::size_t size);

// True when the segment is APP1 and starts with "Exif\0\0".
bool is_exif_app1(const uint8_t* data, const Segment& s);

} // namespace exif
