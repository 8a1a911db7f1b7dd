// Helpers shared by the EXIF codec tests: fixture paths, the ExifTool oracle, hand-made TIFF blocks.
#pragma once

#include "support/exiftool.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace exif_test {

inline QString fixture(const char* name) {
    return QStringLiteral(VELLMARK_TEST_DATA "/") + name;
}

// A big-endian TIFF block: header, IFD0 at offset 8 with the given raw entries, the next link,
// then `tail` bytes of zero padding for values.
struct RawEntry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    uint32_t field;
};

inline void be16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

inline void be32(std::vector<uint8_t>& b, uint32_t v) {
    be16(b, v >> 16);
    be16(b, v & 0xFFFF);
}

inline std::vector<uint8_t> mm_tiff(const std::vector<RawEntry>& entries, uint32_t next = 0,
                                    std::size_t tail = 16, uint32_t ifd0 = 8) {
    std::vector<uint8_t> b = {'M', 'M', 0, 42};
    be32(b, ifd0);
    be16(b, uint32_t(entries.size()));
    for (const RawEntry& e : entries) {
        be16(b, e.tag);
        be16(b, e.type);
        be32(b, e.count);
        be32(b, e.field);
    }
    be32(b, next);
    b.resize(b.size() + tail, 0);
    return b;
}

// SOI, an APP1 with `payload`, a minimal SOS, EOI. `declared` overrides the segment length.
inline std::vector<uint8_t> jpeg_with_app1(const std::vector<uint8_t>& payload, int declared = -1) {
    std::vector<uint8_t> j = {0xFF, 0xD8, 0xFF, 0xE1};
    be16(j, declared >= 0 ? uint32_t(declared) : uint32_t(payload.size() + 2));
    j.insert(j.end(), payload.begin(), payload.end());
    const uint8_t rest[] = {0xFF, 0xDA, 0x00, 0x02, 0x12, 0x34, 0xFF, 0xD9};
    j.insert(j.end(), rest, rest + sizeof rest);
    return j;
}

inline std::vector<uint8_t> exif_payload(const std::vector<uint8_t>& tiff) {
    std::vector<uint8_t> p = {'E', 'x', 'i', 'f', 0, 0};
    p.insert(p.end(), tiff.begin(), tiff.end());
    return p;
}

} // namespace exif_test
