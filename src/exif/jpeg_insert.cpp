#include "exif/exif_writer.h"
#include "exif/jpeg_segments.h"

namespace exif {

InsertResult insert_exif(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& tiff) {
    InsertResult r;
    if (tiff.size() > MAX_TIFF_SIZE) {
        r.error = "EXIF data of " + std::to_string(tiff.size()) + " bytes exceeds one APP1 segment";
        return r;
    }
    const SegmentWalk w = walk_segments(jpeg.data(), jpeg.size());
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
        if (is_exif_app1(jpeg.data(), s)) {
            cut_from = s.start;
            cut_to = s.payload + s.length;
            break;
        }
    }
    if (cut_to == 0) {
        // No Exif segment yet: after SOI, or after a JFIF APP0 that directly follows it.
        cut_from = cut_to = 2;
        if (w.segments.size() > 1 && w.segments[1].marker == 0xE0) {
            cut_from = cut_to = w.segments[1].payload + w.segments[1].length;
        }
    }
    const std::size_t length = 2 + 6 + tiff.size();
    r.jpeg.reserve(jpeg.size() - (cut_to - cut_from) + 2 + length);
    r.jpeg.insert(r.jpeg.end(), jpeg.begin(), jpeg.begin() + std::ptrdiff_t(cut_from));
    const uint8_t head[] = {0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length), 'E', 'x', 'i', 'f', 0, 0};
    r.jpeg.insert(r.jpeg.end(), head, head + sizeof head);
    r.jpeg.insert(r.jpeg.end(), tiff.begin(), tiff.end());
    r.jpeg.insert(r.jpeg.end(), jpeg.begin() + std::ptrdiff_t(cut_to), jpeg.end());
    r.ok = true;
    return r;
}

} // namespace exif
