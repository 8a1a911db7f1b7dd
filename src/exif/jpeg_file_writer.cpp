/*
 * Connects the EXIF code to the platform's file operations: one function hands the finished parts
 * to the atomic file replacement, the other reads a photo's head in growing steps until the
 * segment walk is satisfied.
 */
#include "exif/exif_writer.h"
#include "exif/jpeg_segments.h"

#include <algorithm>

namespace exif {

WriteResult write_jpeg_file(const std::string& path, const std::vector<ByteSpan>& parts,
                            const platform::FileStamp* read_as) {
    const platform::FileResult written = platform::write_file_atomically(path, parts, read_as);
    return {written.ok, written.error, written.changed_meanwhile};
}

platform::RewriteResult read_jpeg_head(platform::FileRewrite& photo) {
    constexpr std::size_t FIRST_READ = std::size_t(64) << 10;
    std::size_t want = FIRST_READ;
    for (;;) {
        if (platform::RewriteResult read = photo.read_head(want); !read.ok)
            return read;
        const std::vector<uint8_t>& head = photo.head();
        const SegmentWalk walk = walk_segments(head.data(), head.size());
        // back() is valid here because a successful walk holds at least SOI.
        const bool at_scan =
            walk.ok && (walk.segments.back().marker == 0xDA || walk.segments.back().marker == 0xD9);
        if (at_scan || photo.whole() || (!walk.ok && walk.needed == 0))
            return {true, {}};
        // Growing by half as much again keeps the walks over the head few, however many segments it has.
        want = std::max(walk.needed, head.size() + head.size() / 2);
    }
}

} // namespace exif
