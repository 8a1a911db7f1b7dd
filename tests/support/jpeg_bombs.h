// Hand-laid progressive JPEGs that cost a decoder far more than their size: a grey image made of one
// DC scan (optional) and any number of AC scans whose blocks are all end-of-band runs, a few bytes
// for 32767 blocks. Declared huge, such a file is a decompression bomb; with many AC scans, each
// scan is one more pass over the whole image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jpeg_bombs {

struct Layout {
    int width = 0;
    int height = 0;
    bool dc_scan = true; // without it the file stays small whatever its size
    int ac_scans = 1;
};

std::vector<uint8_t> progressive_grey(const Layout& layout);
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes);

// The two files of the viewer's checks: a 65500×65500 bomb of a few kilobytes and an 8192×4096
// photo of 5000 scans.
Layout bomb();
Layout scan_heavy();

} // namespace jpeg_bombs
