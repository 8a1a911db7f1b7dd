/*
 * Steps from marker to marker through a JPEG's header segments and records where each one lies,
 * stopping at SOS, EOI or the end of the data. A failure caused by missing bytes sets needed, so
 * that a caller holding part of a file can read more and walk again; with malformed bytes needed
 * stays 0. Segments found before a failure remain in the result.
 */
#include "exif/jpeg_segments.h"

#include <cstring>

namespace exif {

namespace {
constexpr uint8_t SOI = 0xD8;
constexpr uint8_t EOI = 0xD9;
constexpr uint8_t SOS = 0xDA;
constexpr uint8_t TEM = 0x01;

bool is_standalone(uint8_t m) {
    return m == SOI || m == EOI || m == TEM || (m >= 0xD0 && m <= 0xD7);
}
} // namespace

SegmentWalk walk_segments(const uint8_t* data, std::size_t size) {
    SegmentWalk w;
    if (size < 4 || data[0] != 0xFF || data[1] != SOI) {
        w.error = "not a JPEG file";
        return w;
    }
    w.segments.push_back({SOI, 0, 2, 0});
    std::size_t pos = 2;
    while (true) {
        if (pos >= size) {
            // No SOS: a header-only file; the walk still describes what is there.
            w.scan_start = size;
            w.ok = true;
            return w;
        }
        if (data[pos] != 0xFF) {
            w.error = "bad JPEG marker at offset " + std::to_string(pos);
            return w;
        }
        std::size_t m = pos;
        while (m < size && data[m] == 0xFF) {
            ++m; // fill bytes
        }
        if (m >= size) {
            w.error = "truncated JPEG marker";
            w.needed = size + 1;
            return w;
        }
        const uint8_t marker = data[m];
        // Only the last 0xFF belongs to the segment; fill bytes before it lie outside every
        // segment.
        const std::size_t start = m - 1;
        if (marker == 0x00) {
            w.error = "bad JPEG marker at offset " + std::to_string(start);
            return w;
        }
        // These markers have no length field, so the next marker is looked for right behind them.
        if (is_standalone(marker)) {
            w.segments.push_back({marker, start, m + 1, 0});
            pos = m + 1;
            if (marker == EOI) {
                w.scan_start = start;
                w.ok = true;
                return w;
            }
            continue;
        }
        if (m + 3 > size) {
            w.error = "truncated JPEG segment";
            w.needed = m + 3;
            return w;
        }
        const std::size_t len = (std::size_t(data[m + 1]) << 8) | data[m + 2];
        // The length counts its own two bytes. An APP0 with its marker byte at 3 and length 16 has
        // its 14 payload bytes from 6 and ends at 20. A length below 2 is malformed, and more data
        // would not help.
        if (len < 2 || m + 1 + len > size) {
            w.error = "truncated JPEG segment";
            w.needed = len < 2 ? 0 : m + 1 + len;
            return w;
        }
        w.segments.push_back({marker, start, m + 3, len - 2});
        pos = m + 1 + len;
        if (marker == SOS) {
            w.scan_start = start;
            w.ok = true;
            return w;
        }
    }
}

bool is_exif_app1(const uint8_t* data, const Segment& s) {
    // The length test comes first, so the comparison stays inside the payload.
    return s.marker == 0xE1 && s.length >= 6 && std::memcmp(data + s.payload, "Exif\0\0", 6) == 0;
}

} // namespace exif
