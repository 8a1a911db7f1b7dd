// Endian-aware reads and writes of TIFF integers in a byte buffer; callers check the bounds.
#pragma once

#include <cstdint>
#include <cstring>

namespace exif {

// The bytes 12 34 read as 0x3412 when le is set and as 0x1234 otherwise.
inline uint16_t get16(const uint8_t* p, bool le) {
    return le ? static_cast<uint16_t>(p[0] | (p[1] << 8)) : static_cast<uint16_t>((p[0] << 8) | p[1]);
}

inline uint32_t get32(const uint8_t* p, bool le) {
    // Widened to unsigned first, because a top byte of 0x80 or more shifted by 24 would not fit a
    // signed int.
    return le ? (uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24))
              : ((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]));
}

inline uint64_t get64(const uint8_t* p, bool le) {
    // a is the half stored first: the low one in little-endian data, the high one in big-endian.
    const uint64_t a = get32(p, le);
    const uint64_t b = get32(p + 4, le);
    return le ? (a | (b << 32)) : ((a << 32) | b);
}

inline void put16(uint8_t* p, uint16_t v, bool le) {
    if (le) {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
    } else {
        p[0] = uint8_t(v >> 8);
        p[1] = uint8_t(v);
    }
}

inline void put32(uint8_t* p, uint32_t v, bool le) {
    for (int i = 0; i < 4; ++i) {
        // i counts from the lowest byte, which goes to p[0] or, big-endian, to p[3].
        p[le ? i : 3 - i] = uint8_t(v >> (8 * i));
    }
}

inline void put64(uint8_t* p, uint64_t v, bool le) {
    // The low half comes first only in little-endian order.
    put32(p + (le ? 0 : 4), uint32_t(v), le);
    put32(p + (le ? 4 : 0), uint32_t(v >> 32), le);
}

} // namespace exif
