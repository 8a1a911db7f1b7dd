// EXIF JSON export and write-back time per photo on an 8000×4000 drone-style JPEG made here,
// beside `exiftool -j` reading the same file in the same run.
#include "support/synthetic_jpeg.h"
#include "utils/exif_json.h"
#include "utils/json_reader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int WIDTH = 8000;
constexpr int HEIGHT = 4000;

// Ends the whole program on failure, so a caller that gets the bytes back can rely on a complete
// photo with its metadata.
std::vector<std::uint8_t> drone_photo() {
    bench::PhotoResult photo = bench::with_drone_metadata(bench::encode_jpeg(WIDTH, HEIGHT), WIDTH, HEIGHT);
    if (!photo.ok) {
        std::fprintf(stderr, "bench: %s\n", photo.error.c_str());
        std::exit(1);
    }
    return photo.jpeg;
}

// Starts a new process for each run, so the mean includes exiftool's start-up. Five runs taking
// 1.5e9 ns together give 1500 ms / 5 = 300 ms.
double exiftool_ms(const QString& photo, int runs) {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < runs; ++i) {
        QProcess process;
        process.start(QStringLiteral("exiftool"), {QStringLiteral("-j"), photo});
        // waitForFinished also returns false when the program could not be started, so a machine
        // without exiftool ends here too.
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
        // The inner scope destroys the QFile, which flushes and closes it, before anything reads
        // the photo by its path.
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
    if (!export_exif_json(photo.toStdString(), json.toStdString()).ok)
        return 1;
    QElapsedTimer timer;
    timer.start();
    // Each pass exports to the same path, so the figure is for replacing an existing document,
    // which the warm-up call has already created.
    for (int i = 0; i < runs; ++i) {
        const ExifJsonResult result = export_exif_json(photo.toStdString(), json.toStdString());
        if (!result.ok) {
            std::fprintf(stderr, "bench: export failed: %s\n", result.message.c_str());
            return 1;
        }
    }
    const double export_ms = static_cast<double>(timer.nsecsElapsed()) / 1e6 / runs;

    // Checks once, outside the timing, that the exported document can be read back. The loop
    // parses it again on each pass because parsing is part of the write-back figure.
    const ParsedExifJson parsed = parse_json_for_writeback(json.toStdString());
    if (!parsed.ok)
        return 1;
    timer.restart();
    for (int i = 0; i < runs; ++i) {
        const ParsedExifJson again = parse_json_for_writeback(json.toStdString());
        // The passes work on the same photo one after another, so from the second on they meet a
        // file that has already been written back.
        const ExifJsonResult result = write_exif_json(photo.toStdString(), again.document);
        if (!result.ok) {
            std::fprintf(stderr, "bench: write-back failed: %s\n", result.message.c_str());
            return 1;
        }
    }
    const double writeback_ms = static_cast<double>(timer.nsecsElapsed()) / 1e6 / runs;

    // Runs last, so exiftool reads the photo as the write-back passes left it.
    const double baseline_ms = exiftool_ms(photo, 5);
    std::printf("photo: %dx%d, %lld bytes\n", WIDTH, HEIGHT, static_cast<long long>(QFile(photo).size()));
    std::printf("exiftool -j (baseline):          %8.2f ms per photo\n", baseline_ms);
    // The factor is baseline over ours: 300 ms against 10 ms prints 30.0x, and a value below 1
    // would mean slower than exiftool.
    std::printf("export_exif_json:                %8.2f ms per photo  (%.1fx faster)\n", export_ms,
                baseline_ms / export_ms);
    std::printf("parse + write_exif_json:         %8.2f ms per photo  (%.1fx faster)\n", writeback_ms,
                baseline_ms / writeback_ms);
    return 0;
}
