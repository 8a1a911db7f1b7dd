// The metadata work that follows one photo load in the window (GPS summary, grouped panel rows, panorama
// check, with the record cache cleared as browsing does) on a drone-style 8000×4000 JPEG, beside a plain
// read of the same file. Also what one cached record costs in resident memory.
#include "core/exif_manager.h"
#include "support/process_stats.h"
#include "support/synthetic_jpeg.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <malloc.h>

namespace {

constexpr int RUNS = 50;
constexpr int RECORDS = 500;

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("DJI_0001.JPG"));
    if (!bench::write_drone_photo(photo.toStdString(), 8000, 4000)) {
        std::fprintf(stderr, "bench: cannot write the photo\n");
        return 1;
    }

    ExifManager manager;
    double work = 1e30;
    double read = 1e30;
    qsizetype groups = 0;
    std::string gps;
    PanoramaCheck check;
    qint64 bytes = 0;
    for (int run = 0; run < RUNS; ++run) {
        manager.clear_cache();
        auto start = Clock::now();
        gps = manager.get_gps_summary(photo.toStdString());
        groups = qsizetype(manager.get_grouped_exif(photo.toStdString()).size());
        check = manager.is_panorama(photo.toStdString());
        work = std::min(work, ms_since(start));

        start = Clock::now();
        QFile file(photo);
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll().size();
        read = std::min(read, ms_since(start));
    }
    std::printf("drone photo 8000x4000, %.1f MB; %s; %lld groups; panorama: %s (%s)\n",
                static_cast<double>(bytes) / 1e6, gps.c_str(), static_cast<long long>(groups),
                check.is_panorama ? "yes" : "no", check.reason.c_str());
    std::printf("baseline: read the whole file:                 %8.3f ms\n", read);
    std::printf("GPS summary + grouped rows + panorama check:    %8.3f ms  ratio %.3f\n", work, work / read);

    // The cache keeps one record per distinct path until that path is cleared.
    for (int i = 0; i < RECORDS; ++i)
        if (!bench::write_drone_photo(dir.filePath(QStringLiteral("small_%1.jpg").arg(i)).toStdString(), 256,
                                      128))
            return 1;
    manager.clear_cache();
    malloc_trim(0);
    const long before = bench::status_kib("VmRSS:");
    for (int i = 0; i < RECORDS; ++i)
        manager.read_exif(dir.filePath(QStringLiteral("small_%1.jpg").arg(i)).toStdString());
    malloc_trim(0);
    const long after = bench::status_kib("VmRSS:");
    std::printf("record cache: %d distinct drone-style paths add %ld KiB resident, %.1f KiB per record\n",
                RECORDS, after - before, static_cast<double>(after - before) / RECORDS);
    return 0;
}
