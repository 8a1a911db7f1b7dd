// Synthetic panorama JPEGs for the benchmarks: photo-like rows encoded with libjpeg, optionally with
// drone-style EXIF (camera, exposure, GPS, maker note) and an XMP packet with attitude and GPano fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// One row of a photo-like scene: gradients, soft bands and fine noise, so the entropy decoder has
// realistic work (a flat image would make decoding look cheaper than it is).
void make_row(int y, int width, int height, std::vector<uint8_t>& row);

// The same scene under strong fine texture in every channel (foliage, gravel, water), so a photo costs
// the entropy decoder what a detailed one does.
void make_detailed_row(int y, int width, int height, std::vector<uint8_t>& row);

std::vector<uint8_t> encode_jpeg(int width, int height, int quality = 90);
// Streams the rows straight to the file, so even 30000×15000 needs no whole-image buffer.
bool write_jpeg(const std::string& path, int width, int height, int quality = 90);
bool write_detailed_jpeg(const std::string& path, int width, int height, int quality = 90);

struct PhotoResult {
    bool ok = false;
    std::vector<uint8_t> jpeg;
    std::string error;
};

// The JPEG with a drone-style EXIF block and XMP packet for a photo of the given pixel size.
PhotoResult with_drone_metadata(const std::vector<uint8_t>& jpeg, int width, int height);

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes);

// A photo-like JPEG of the given size with the drone metadata, written to `path`.
bool write_drone_photo(const std::string& path, int width, int height);

} // namespace bench
