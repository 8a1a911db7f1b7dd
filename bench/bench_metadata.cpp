// Times the work of `vellmark-meta info` on a large JPEG and on a 2 GiB sparse file, and how much of it is
// the XMP scan, beside two baselines measured in the same run: libjpeg's header read and one memchr pass
// over the file read a window at a time.
#include "core/exif_manager.h"
#include "metadata/xmp_scan.h"
#include "platform/file_ops.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <unistd.h>
#include <vector>

namespace {

// Noise at quality 100 compresses badly, which is what makes the file large.
QByteArray noise_jpeg(int width, int height) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long out_size = 0;
    // jpeg_mem_dest lets libjpeg allocate and grow the output buffer itself. out and out_size are
    // final only after jpeg_finish_compress, and the buffer then belongs to the caller.
    jpeg_mem_dest(&cinfo, &out, &out_size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
    // The fixed seed makes two calls of the same size return identical bytes, so big.jpg and
    // plain.jpg differ only by the inserted XMP segment.
    QRandomGenerator rng(42);
    // jpeg_write_scanlines advances next_scanline, so the loop needs no counter of its own. The
    // one row buffer is refilled for each line.
    while (cinfo.next_scanline < cinfo.image_height) {
        for (auto& b : row)
            b = static_cast<unsigned char>(rng.generate());
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // QByteArray copies the data, which is why the buffer can be freed next. Destroying the
    // compressor does not release it.
    QByteArray bytes(reinterpret_cast<const char*>(out), static_cast<qsizetype>(out_size));
    std::free(out);
    return bytes;
}

// The drone-style packet as its own APP1 segment right after SOI.
QByteArray with_xmp(const QByteArray& jpeg) {
    // The identifier must end in a zero byte. It is added as a one-character QByteArray because a
    // string literal would be cut off at that byte.
    const QByteArray packet =
        "http://ns.adobe.com/xap/1.0/" + QByteArray(1, '\0') +
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"DJI Meta Data\" xmlns:drone-dji=\"http://www.dji.com/drone-dji/1.0/\" "
        "xmlns:GPano=\"http://ns.google.com/photos/1.0/panorama/\" drone-dji:GimbalYawDegree=\"+12.30\" "
        "drone-dji:GimbalPitchDegree=\"-90.00\" GPano:ProjectionType=\"equirectangular\"/>"
        "</rdf:RDF></x:xmpmeta>";
    // The segment length counts its own two bytes but not the FF E1 marker, and is stored high
    // byte first. A 500-byte packet gives 502, written as 01 F6. The total must stay within 65535.
    const int len = static_cast<int>(packet.size()) + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char(len >> 8));
    segment.append(char(len & 0xFF));
    segment.append(packet);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// Opening and closing the file are part of the figure. The header read stops at the first scan, so
// its cost depends on the segments before the image data and not on the file's length.
double header_read_ms(const QString& path) {
    QElapsedTimer t;
    t.start();
    FILE* f = std::fopen(path.toLocal8Bit().constData(), "rb");
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// Reads the file through one reused 1 MiB window, moving on by what each read returned, until a
// read gives zero or a negative count.
double memchr_pass_ms(const QString& path) {
    QElapsedTimer t;
    t.start();
    platform::InputFile file;
    file.open(path.toStdString());
    std::size_t hits = 0;
    std::vector<std::uint8_t> window(std::size_t(1) << 20);
    std::uint64_t offset = 0;
    for (std::int64_t got; (got = file.read_at(offset, window.data(), window.size())) > 0;
         offset += std::uint64_t(got)) {
        const char* p = reinterpret_cast<const char*>(window.data());
        const char* end = p + got;
        // The search resumes one byte after each hit, so it costs one memchr call per '<' plus one
        // for a tail without any. A hit on the last byte leaves p equal to end and finishes the
        // window.
        while (p < end) {
            const void* hit = std::memchr(p, '<', static_cast<std::size_t>(end - p));
            if (!hit)
                break;
            ++hits;
            p = static_cast<const char*>(hit) + 1;
        }
    }
    // The time is taken before printing, so console output is not measured. Printing hits also
    // keeps the search from being optimised away as unused.
    const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    std::printf("  (memchr saw %zu '<' bytes)\n", hits);
    return ms;
}

// Each file gets a new ExifManager, so no record held for an earlier file can shorten the info
// work. Sizes are in units of 1048576 bytes, so the 2 GiB file prints as 2048.0 MB.
void measure(const QString& path, const char* label) {
    const qint64 size = QFileInfo(path).size();
    std::printf("%s: %.1f MB\n", label, static_cast<double>(size) / 1048576.0);
    ExifManager manager;
    QElapsedTimer t;
    t.start();
    const std::string file = path.toStdString();
    const GroupedExif grouped = manager.get_grouped_exif(file);
    const std::string gps = manager.get_gps_summary(file);
    const PanoramaCheck pano = manager.is_panorama(file);
    const double info_ms = static_cast<double>(t.nsecsElapsed()) / 1e6;

    // The same manager repeats the XMP read alone, after the info timing has ended, so this figure
    // is a separate run and not a slice cut out of info_ms.
    t.restart();
    const XmpFields xmp = manager._read_xmp(file);
    const double xmp_ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    const double header = header_read_ms(path);
    const double memchr_ms = memchr_pass_ms(path);

    std::printf("  info work (read, group, GPS, panorama): %8.2f ms  (%lld groups, %s)\n", info_ms,
                static_cast<long long>(grouped.size()), pano.reason.c_str());
    std::printf("  of which XMP scan alone:                 %8.2f ms  (%lld fields)\n", xmp_ms,
                static_cast<long long>(xmp.size()));
    std::printf("  baseline libjpeg header read:            %8.2f ms\n", header);
    std::printf("  baseline memchr pass over 1 MiB reads:   %8.2f ms\n", memchr_ms);
    std::printf("  info / memchr pass:                      %8.2fx\n", info_ms / memchr_ms);
    (void)gps;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString big = dir.filePath("big.jpg");
    {
        // The inner scope closes the file, which flushes it, before measure opens the same path by
        // name.
        QFile f(big);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(with_xmp(noise_jpeg(6000, 3000)));
    }
    measure(big, "noise JPEG with drone XMP");

    const QString plain = dir.filePath("plain.jpg");
    {
        QFile f(plain);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(noise_jpeg(6000, 3000));
    }
    measure(plain, "noise JPEG without XMP (the scan reads it all)");

    const QString sparse = dir.filePath("sparse.jpg");
    {
        QFile f(sparse);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(noise_jpeg(64, 32));
    }
    // truncate lengthens the file without writing data, and the added range reads back as zeros.
    // The LL suffix is needed because the product, 2147483648, is one more than a 32-bit int can
    // hold.
    if (::truncate(sparse.toLocal8Bit().constData(), 2LL * 1024 * 1024 * 1024) != 0)
        return 1;
    measure(sparse, "2 GiB sparse file behind a small JPEG");
    return 0;
}
