/*
 * Makes test photos from rows computed by formula, so the same size and quality give the same
 * picture on each run. Plain files go row by row from a row maker through compress_rows to disk.
 * Drone photos are instead encoded whole in memory, given an EXIF block and then an XMP segment,
 * and written in one go. Failures to open a file or build metadata come back as false or as an
 * error text.
 */
#include "support/synthetic_jpeg.h"

#include "exif/exif_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <utility>

#include <jpeglib.h>

namespace bench {

// row must already hold width * 3 bytes, as it is filled in place and not resized.
void make_row(int y, int width, int height, std::vector<uint8_t>& row) {
    // The seed comes from y alone, so a row comes out the same whichever rows were made before it.
    // Unsigned arithmetic wraps, which the generator relies on.
    uint32_t seed = static_cast<uint32_t>(y) * 2654435761u + 12345u;
    for (int x = 0; x < width; ++x) {
        seed = seed * 1664525u + 1013904223u;
        // Takes five high bits, since the low bits of such a generator repeat quickly; the result
        // runs from -16 to 15.
        const int noise = static_cast<int>((seed >> 24) & 31) - 16;
        // Diagonal steps of 9 that start over after eight: at x = 200, y = 130 it is (2 + 2) * 9 =
        // 36.
        const int band = ((x / 97 + y / 61) & 7) * 9;
        // Red can run from -16 to 199 + 63 + 15 = 277, so it needs the clamp below; the green and
        // blue sums stay within a byte.
        const int r = x * 200 / width + band + noise;
        const int g = y * 200 / height + 30 + noise / 2;
        const int b = ((x ^ y) & 63) + 90 - band + noise;
        row[static_cast<size_t>(x) * 3] = static_cast<uint8_t>(std::clamp(r, 0, 255));
        row[static_cast<size_t>(x) * 3 + 1] = static_cast<uint8_t>(std::clamp(g, 0, 255));
        row[static_cast<size_t>(x) * 3 + 2] = static_cast<uint8_t>(std::clamp(b, 0, 255));
    }
}

void make_detailed_row(int y, int width, int height, std::vector<uint8_t>& row) {
    make_row(y, width, height, row);
    uint32_t seed = static_cast<uint32_t>(y) * 2246822519u + 374761393u;
    for (size_t i = 0; i < row.size(); ++i) {
        // One generator state runs through all bytes of the row, so the three channels of a pixel
        // get different texture, each between -64 and 63.
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        const int texture = static_cast<int>(seed & 127) - 64;
        row[i] = static_cast<uint8_t>(std::clamp(row[i] + texture, 0, 255));
    }
}

namespace {

using RowMaker = void (*)(int y, int width, int height, std::vector<uint8_t>& row);

// The caller has already created cinfo and set its error handler and destination, and destroys it
// afterwards. This runs the compression from start to finish.
void compress_rows(jpeg_compress_struct& cinfo, int width, int height, int quality,
                   RowMaker make = &make_row) {
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first; they also choose a
    // quality, so jpeg_set_quality has to follow.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        make(y, width, height, row);
        // libjpeg has taken what it needs from the row when the call returns, so one buffer serves
        // the whole image.
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
}

exif::Value text(const char* s) {
    return exif::Value::from_text(s);
}

// One pair becomes a plain rational, as for {72, 1}; several become a sequence, as for degrees,
// minutes and seconds.
exif::Value rationals(std::initializer_list<std::pair<int, int>> list) {
    std::vector<exif::Value> items;
    for (const auto& [n, d] : list)
        items.push_back(exif::Value::from_rational(n, d));
    return items.size() == 1 ? items.front() : exif::Value::from_sequence(items);
}

std::string xmp_segment_payload(int width, int height) {
    // The zero byte ends the XMP identifier and is part of the payload. It is added as a char
    // because a string literal would be cut off at it.
    return std::string("http://ns.adobe.com/xap/1.0/") + '\0' +
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
           "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
           "xmlns:drone-dji=\"http://www.dji.com/drone-dji/1.0/\" "
           "xmlns:GPano=\"http://ns.google.com/photos/1.0/panorama/\" "
           "drone-dji:AbsoluteAltitude=\"+123.45\" drone-dji:RelativeAltitude=\"+100.20\" "
           "drone-dji:GimbalYawDegree=\"+12.30\" drone-dji:GimbalPitchDegree=\"-90.00\" "
           "drone-dji:GimbalRollDegree=\"+0.00\" "
           "drone-dji:FlightYawDegree=\"+15.60\" drone-dji:FlightPitchDegree=\"+2.10\" "
           "drone-dji:FlightRollDegree=\"-1.40\" "
           "GPano:ProjectionType=\"equirectangular\" GPano:UsePanoramaViewer=\"True\" "
           "GPano:FullPanoWidthPixels=\"" +
           std::to_string(width) + "\" GPano:FullPanoHeightPixels=\"" + std::to_string(height) +
           "\"/></rdf:RDF></x:xmpmeta>";
}

} // namespace

std::vector<uint8_t> encode_jpeg(int width, int height, int quality) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates the memory itself. buffer and size are final only once
    // compression has finished, and the caller has to release the memory with free.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    compress_rows(cinfo, width, height, quality);
    std::vector<uint8_t> jpeg(buffer, buffer + size);
    std::free(buffer);
    jpeg_destroy_compress(&cinfo);
    return jpeg;
}

namespace {

bool write_rows(const std::string& path, int width, int height, int quality, RowMaker make) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    compress_rows(cinfo, width, height, quality, make);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(out) == 0;
}

} // namespace

bool write_jpeg(const std::string& path, int width, int height, int quality) {
    return write_rows(path, width, height, quality, &make_row);
}

bool write_detailed_jpeg(const std::string& path, int width, int height, int quality) {
    return write_rows(path, width, height, quality, &make_detailed_row);
}

PhotoResult with_drone_metadata(const std::vector<uint8_t>& jpeg, int width, int height) {
    using exif::IfdKind;
    std::vector<std::uint8_t> maker_note(2048);
    // A repeating byte pattern, 3, 10, 17 and so on, wrapping at 256.
    for (std::size_t i = 0; i < maker_note.size(); ++i)
        maker_note[i] = static_cast<std::uint8_t>(i * 7 + 3);
    // Fractions are stored as scaled integers: 1050/100 is 10.5 seconds of latitude, and 12345/100
    // is 123.45 metres, the same altitude as in the XMP packet.
    const std::vector<exif::TagEdit> edits = {
        {IfdKind::Zeroth, 271, text("DJI")},
        {IfdKind::Zeroth, 272, text("FC3582")},
        {IfdKind::Zeroth, 274, exif::Value::from_integer(1)},
        {IfdKind::Zeroth, 282, rationals({{72, 1}})},
        {IfdKind::Zeroth, 283, rationals({{72, 1}})},
        {IfdKind::Zeroth, 296, exif::Value::from_integer(2)},
        {IfdKind::Zeroth, 305, text("10.00.23.43")},
        {IfdKind::Zeroth, 306, text("2024:05:01 10:20:30")},
        {IfdKind::Exif, 33434, rationals({{1, 1000}})},
        {IfdKind::Exif, 33437, rationals({{28, 10}})},
        {IfdKind::Exif, 34855, exif::Value::from_integer(100)},
        {IfdKind::Exif, 36864, exif::Value::from_bytes({'0', '2', '3', '0'})},
        {IfdKind::Exif, 36867, text("2024:05:01 10:20:30")},
        {IfdKind::Exif, 37386, rationals({{24, 1}})},
        {IfdKind::Exif, 37500, exif::Value::from_bytes(maker_note)},
        {IfdKind::Exif, 40962, exif::Value::from_integer(width)},
        {IfdKind::Exif, 40963, exif::Value::from_integer(height)},
        {IfdKind::Gps, 1, text("N")},
        {IfdKind::Gps, 2, rationals({{22, 1}, {32, 1}, {1050, 100}})},
        {IfdKind::Gps, 3, text("E")},
        {IfdKind::Gps, 4, rationals({{113, 1}, {56, 1}, {725, 100}})},
        {IfdKind::Gps, 6, rationals({{12345, 100}})},
    };
    // There is no earlier EXIF to carry over, so the block consists of these edits alone.
    const exif::BuildResult tiff = exif::build_tiff(nullptr, edits);
    if (!tiff.ok)
        return {false, {}, "cannot build EXIF: " + tiff.error};
    const exif::InsertSpansResult inserted = exif::insert_exif(jpeg.data(), jpeg.size(), tiff.tiff);
    if (!inserted.ok)
        return {false, {}, "cannot insert EXIF: " + inserted.error};
    std::vector<std::uint8_t> photo = inserted.joined();
    const std::string xmp = xmp_segment_payload(width, height);
    // A JPEG segment's length counts its own two bytes but not the marker. A payload of 1000 bytes
    // gives 1002, stored high byte first as 03 EA.
    const std::size_t length = xmp.size() + 2;
    std::vector<std::uint8_t> segment = {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8),
                                         static_cast<std::uint8_t>(length & 0xFF)};
    segment.insert(segment.end(), xmp.begin(), xmp.end());
    // Offset 2 is just behind the start-of-image marker, so the XMP segment becomes the first one
    // in the file.
    photo.insert(photo.begin() + 2, segment.begin(), segment.end());
    return {true, std::move(photo), {}};
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // The close comes first in the condition so that the file is closed after a short write too.
    return std::fclose(out) == 0 && written;
}

bool write_drone_photo(const std::string& path, int width, int height) {
    const PhotoResult photo = with_drone_metadata(encode_jpeg(width, height), width, height);
    // When the metadata could not be added, the file is not opened, and whatever was at path
    // stays.
    return photo.ok && write_file(path, photo.jpeg);
}

} // namespace bench
