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

// A zero-filled big-endian TIFF block of `size` bytes whose header points at IFD0 at `ifd0`; directories
// and values are laid into it at offsets the caller picks, so any damage can be built on purpose.
inline std::vector<uint8_t> mm_block(std::size_t size, uint32_t ifd0 = 8) {
    std::vector<uint8_t> b = {'M', 'M', 0, 42};
    be32(b, ifd0);
    b.resize(size, 0);
    return b;
}

inline void put_be32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// A directory at `at`: its count, its entries and the next link.
inline void put_ifd(std::vector<uint8_t>& b, std::size_t at, const std::vector<RawEntry>& entries,
                    uint32_t next = 0) {
    b[at] = uint8_t(entries.size() >> 8);
    b[at + 1] = uint8_t(entries.size());
    std::size_t p = at + 2;
    for (const RawEntry& e : entries) {
        b[p] = uint8_t(e.tag >> 8);
        b[p + 1] = uint8_t(e.tag);
        b[p + 2] = uint8_t(e.type >> 8);
        b[p + 3] = uint8_t(e.type);
        put_be32(b, p + 4, e.count);
        put_be32(b, p + 8, e.field);
        p += 12;
    }
    put_be32(b, p, next);
}

// SOI, an APP1 with `payload`, a frame header of the given size (baseline, one component), a minimal SOS,
// EOI: enough for the pixel size, not for a decode.
inline std::vector<uint8_t> jpeg_with_frame(const std::vector<uint8_t>& payload, int width, int height) {
    std::vector<uint8_t> j = {0xFF, 0xD8, 0xFF, 0xE1};
    be16(j, uint32_t(payload.size() + 2));
    j.insert(j.end(), payload.begin(), payload.end());
    const uint8_t sof[] = {0xFF, 0xC0, 0x00, 0x0B, 0x08};
    j.insert(j.end(), sof, sof + sizeof sof);
    be16(j, uint32_t(height));
    be16(j, uint32_t(width));
    const uint8_t rest[] = {0x01, 0x01, 0x11, 0x00, 0xFF, 0xDA, 0x00, 0x02, 0x12, 0x34, 0xFF, 0xD9};
    j.insert(j.end(), rest, rest + sizeof rest);
    return j;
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

// A 4000×2000 photo whose EXIF has the damages real files show: Model's value outside the block, a bad
// Interop pointer and IFD0's next link far outside; what is whole is Make "Cam", FNumber 28/10 and a GPS
// directory at 22°32'10.5"N 113°56'0"E.
inline std::vector<uint8_t> damaged_photo() {
    std::vector<uint8_t> t = mm_block(202);
    put_ifd(t, 8, {{271, 2, 4, 0x43616D00}, {272, 2, 20, 0x00FFFF00}, {34665, 4, 1, 62}, {34853, 4, 1, 92}},
            0x7FFFFFF0);
    put_ifd(t, 62, {{33437, 5, 1, 146}, {40965, 4, 1, 0xFFFFFF00}});
    put_ifd(t, 92, {{1, 2, 2, 0x4E000000}, {2, 5, 3, 154}, {3, 2, 2, 0x45000000}, {4, 5, 3, 178}});
    const uint32_t rationals[] = {28, 10, 22, 1, 32, 1, 1050, 100, 113, 1, 56, 1, 0, 1};
    for (std::size_t i = 0; i < 14; ++i)
        put_be32(t, 146 + 4 * i, rationals[i]);
    return jpeg_with_frame(exif_payload(t), 4000, 2000);
}

// A 65 KB photo whose 120 entries all point at one 60000-byte value: 7 MB of values from one block.
inline std::vector<uint8_t> shared_value_photo() {
    std::vector<RawEntry> entries;
    for (uint16_t i = 0; i < 120; ++i)
        entries.push_back({uint16_t(50000 + i), 1, 60000, 1460});
    std::vector<uint8_t> t = mm_block(1460 + 60000);
    put_ifd(t, 8, entries);
    return jpeg_with_frame(exif_payload(t), 4000, 2000);
}

} // namespace exif_test
