// EXIF JSON export and write-back time per photo on an 8000×4000 drone-style JPEG made here,
// beside `exiftool -j` reading the same file in the same run.
#include "exif/exif_writer.h"
#include "utils/exif_json.h"
#include "utils/json_reader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

namespace {

constexpr int WIDTH = 8000;
constexpr int HEIGHT = 4000;

std::vector<std::uint8_t> encode_jpeg() {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = WIDTH;
    cinfo.image_height = HEIGHT;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<std::uint8_t> row(WIDTH * 3);
    std::uint32_t noise = 12345;
    while (cinfo.next_scanline < cinfo.image_height) {
        const unsigned y = cinfo.next_scanline;
        for (int x = 0; x < WIDTH; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int grain = static_cast<int>(noise >> 28);
            row[x * 3] = static_cast<std::uint8_t>((x * 255 / WIDTH + grain) & 0xFF);
            row[x * 3 + 1] = static_cast<std::uint8_t>((y * 255 / HEIGHT + grain) & 0xFF);
            row[x * 3 + 2] = static_cast<std::uint8_t>(((x ^ y) >> 4) + grain);
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&cinfo, &pointer, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<std::uint8_t> jpeg(buffer, buffer + size);
    std::free(buffer);
    jpeg_destroy_compress(&cinfo);
    return jpeg;
}

exif::Value text(const char* s) {
    return exif::Value::from_text(s);
}

exif::Value rationals(std::initializer_list<std::pair<int, int>> list) {
    std::vector<exif::Value> items;
    for (const auto& [n, d] : list)
        items.push_back(exif::Value::from_rational(n, d));
    return items.size() == 1 ? items.front() : exif::Value::from_sequence(items);
}

// Drone-style EXIF (camera, exposure, GPS, a thumbnail-sized maker note) and an XMP packet with the
// maker's attitude fields, after SOI.
std::vector<std::uint8_t> drone_photo() {
    using exif::IfdKind;
    std::vector<std::uint8_t> maker_note(2048);
    for (std::size_t i = 0; i < maker_note.size(); ++i)
        maker_note[i] = static_cast<std::uint8_t>(i * 7 + 3);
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
        {IfdKind::Exif, 40962, exif::Value::from_integer(WIDTH)},
        {IfdKind::Exif, 40963, exif::Value::from_integer(HEIGHT)},
        {IfdKind::Gps, 1, text("N")},
        {IfdKind::Gps, 2, rationals({{22, 1}, {32, 1}, {1050, 100}})},
        {IfdKind::Gps, 3, text("E")},
        {IfdKind::Gps, 4, rationals({{113, 1}, {56, 1}, {725, 100}})},
        {IfdKind::Gps, 6, rationals({{12345, 100}})},
    };
    const exif::BuildResult tiff = exif::build_tiff(nullptr, edits);
    if (!tiff.ok) {
        std::fprintf(stderr, "bench: cannot build EXIF: %s\n", tiff.error.c_str());
        std::exit(1);
    }
    exif::InsertResult photo = exif::insert_exif(encode_jpeg(), tiff.tiff);
    if (!photo.ok) {
        std::fprintf(stderr, "bench: cannot insert EXIF: %s\n", photo.error.c_str());
        std::exit(1);
    }
    const std::string xmp =
        std::string("http://ns.adobe.com/xap/1.0/") + '\0' +
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF><rdf:Description rdf:about=\"\" "
        "xmlns:drone-dji=\"http://www.dji.com/drone-dji/1.0/\" "
        "xmlns:GPano=\"http://ns.google.com/photos/1.0/panorama/\" "
        "drone-dji:AbsoluteAltitude=\"+123.45\" drone-dji:RelativeAltitude=\"+100.20\" "
        "drone-dji:GimbalYawDegree=\"+12.30\" drone-dji:GimbalPitchDegree=\"-90.00\" "
        "drone-dji:GimbalRollDegree=\"+0.00\" "
        "drone-dji:FlightYawDegree=\"+15.60\" drone-dji:FlightPitchDegree=\"+2.10\" "
        "drone-dji:FlightRollDegree=\"-1.40\" "
        "GPano:ProjectionType=\"equirectangular\" GPano:UsePanoramaViewer=\"True\" "
        "GPano:FullPanoWidthPixels=\"8000\" GPano:FullPanoHeightPixels=\"4000\"/></rdf:RDF></x:xmpmeta>";
    const std::size_t length = xmp.size() + 2;
    std::vector<std::uint8_t> segment = {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8),
                                         static_cast<std::uint8_t>(length & 0xFF)};
    segment.insert(segment.end(), xmp.begin(), xmp.end());
    photo.jpeg.insert(photo.jpeg.begin() + 2, segment.begin(), segment.end());
    return photo.jpeg;
}

double exiftool_ms(const QString& photo, int runs) {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < runs; ++i) {
        QProcess process;
        process.start(QStringLiteral("exiftool"), {QStringLiteral("-j"), photo});
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            std::fprintf(stderr, "bench: exiftool failed\n");
            std::exit(1);
        }
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e6 / runs;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("DJI_0001.JPG"));
    {
        const std::vector<std::uint8_t> bytes = drone_photo();
        QFile file(photo);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
                static_cast<qint64>(bytes.size())) {
            std::fprintf(stderr, "bench: cannot write the photo\n");
            return 1;
        }
    }
    const QString json = dir.filePath(QStringLiteral("doc.json"));
    const int runs = 20;

    // Warm the page cache for everyone.
    if (!export_exif_json(photo, json).ok)
        return 1;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < runs; ++i) {
        const ExifJsonResult result = export_exif_json(photo, json);
        if (!result.ok) {
            std::fprintf(stderr, "bench: export failed: %s\n", qPrintable(result.message));
            return 1;
        }
    }
    const double export_ms = static_cast<double>(timer.nsecsElapsed()) / 1e6 / runs;

    const ParsedExifJson parsed = parse_json_for_writeback(json);
    if (!parsed.ok)
        return 1;
    timer.restart();
    for (int i = 0; i < runs; ++i) {
        const ParsedExifJson again = parse_json_for_writeback(json);
        const ExifJsonResult result = write_exif_json(photo, again.document);
        if (!result.ok) {
            std::fprintf(stderr, "bench: write-back failed: %s\n", qPrintable(result.message));
            return 1;
        }
    }
    const double writeback_ms = static_cast<double>(timer.nsecsElapsed()) / 1e6 / runs;

    const double baseline_ms = exiftool_ms(photo, 5);
    std::printf("photo: %dx%d, %lld bytes\n", WIDTH, HEIGHT, static_cast<long long>(QFile(photo).size()));
    std::printf("exiftool -j (baseline):          %8.2f ms per photo\n", baseline_ms);
    std::printf("export_exif_json:                %8.2f ms per photo  (%.1fx faster)\n", export_ms,
                baseline_ms / export_ms);
    std::printf("parse + write_exif_json:         %8.2f ms per photo  (%.1fx faster)\n", writeback_ms,
                baseline_ms / writeback_ms);
    return 0;
}
