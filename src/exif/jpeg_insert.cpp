/*
 * Splices a TIFF block into a JPEG without copying the photo: it walks the segments, picks the
 * range to cut out, builds the new APP1 and describes the result as three spans. joined() copies
 * those spans into one buffer when a contiguous photo is wanted.
 */
#include "exif/exif_writer.h"
#include "exif/jpeg_segments.h"

namespace exif {

InsertSpansResult insert_exif(const uint8_t* jpeg, std::size_t size, const std::vector<uint8_t>& tiff) {
    InsertSpansResult r;
    if (tiff.size() > MAX_TIFF_SIZE) {
        r.error = "EXIF data of " + std::to_string(tiff.size()) + " bytes exceeds one APP1 segment";
        return r;
    }
    const SegmentWalk w = walk_segments(jpeg, size);
    if (!w.ok) {
        r.error = w.error;
        return r;
    }
    if (w.segments.back().marker != 0xDA) {
        r.error = "JPEG has no image data";
        return r;
    }
    std::size_t cut_from = 0;
    std::size_t cut_to = 0;
    for (const Segment& s : w.segments) {
        if (is_exif_app1(jpeg, s)) {
            cut_from = s.start;
            cut_to = s.payload + s.length;
            break;
        }
    }
    // Zero can stand for "not found", since any real segment ends beyond SOI.
    if (cut_to == 0) {
        // No Exif segment yet: after SOI, or after a JFIF APP0 that directly follows it.
        cut_from = cut_to = 2;
        if (w.segments.size() > 1 && w.segments[1].marker == 0xE0) {
            cut_from = cut_to = w.segments[1].payload + w.segments[1].length;
        }
    }
    // The length field counts its own 2 bytes and the 6 of the identifier, so the largest block
    // gives 65527 + 8 = 65535.
    const std::size_t length = 2 + 6 + tiff.size();
    r.app1 = {0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length), 'E', 'x', 'i', 'f', 0, 0};
    r.app1.insert(r.app1.end(), tiff.begin(), tiff.end());
    // Taken after app1 is complete, because growing it could move the bytes this span points to.
    r.parts = {{jpeg, cut_from}, {r.app1.data(), r.app1.size()}, {jpeg + cut_to, size - cut_to}};
    r.ok = true;
    return r;
}

std::vector<uint8_t> InsertSpansResult::joined() const {
    std::size_t total = 0;
    for (const ByteSpan& part : parts)
        total += part.size;
    std::vector<uint8_t> out;
    out.reserve(total);
    for (const ByteSpan& part : parts)
        out.insert(out.end(), part.data, part.data + part.size);
    return out;
}

} // namespace exif
