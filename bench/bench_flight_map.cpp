// The flight map's two costs. A redraw of 5000 photos at 600 × 600 (every dot, the flight line, the shown
// photo's wedge, scale bar and north arrow), beside the same dots drawn as one antialiased ellipse each,
// the plain QPainter way. And the longest the GUI thread is blocked while 1000 photos are read for the
// map, beside reading them on the GUI thread itself.
#include "session/geo_catalog_feed.h"
#include "support/synthetic_jpeg.h"
#include "ui/flight_map_widget.h"
#include "ui/plane_qt.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int MAP_PHOTOS = 5000;
// An odd count gives the sorted batches a true middle: 9 / 2 is index 4, with four batches on
// either side.
constexpr int BATCHES = 9;
constexpr int FRAMES_PER_BATCH = 40;
constexpr int CATALOG_PHOTOS = 1000;

// A survey over about 2 × 2 km: 50 rows of 100 photos, 20 m and 40 m apart.
std::vector<PhotoGeo> survey(int count) {
    std::vector<PhotoGeo> photos;
    const QDateTime start(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);
    for (int i = 0; i < count; ++i) {
        const int row = i / 100;
        // Odd rows are flown backwards, so the flight line turns at the end of a row instead of
        // jumping back. Photo 99 is row 0, step 99, and photo 100 is row 1, step 99, just 40 m
        // further north.
        const int step = row % 2 == 0 ? i % 100 : 99 - i % 100;
        PhotoGeo p;
        p.path = "/survey/DJI_" + std::to_string(i) + ".JPG";
        p.name = "DJI_" + std::to_string(i) + ".JPG";
        // Turns metres into degrees, with one divisor for latitude and a smaller one for
        // longitude, whose degrees are shorter at 22.5 north.
        p.position = geo::LatLon{22.5 + row * 40.0 / 111195.0, 113.9 + step * 20.0 / 102700.0};
        p.altitude = 120.0;
        p.time =
            std::chrono::system_clock::time_point(std::chrono::seconds(start.toSecsSinceEpoch() + 5 * i));
        // The heading follows the direction of flight: steps grow eastwards on even rows, hence
        // 90, and shrink on odd ones, hence 270.
        p.heading = PhotoHeading{row % 2 == 0 ? 90.0 : 270.0, false};
        photos.push_back(p);
    }
    return photos;
}

struct FrameTimes {
    double best_ms = 0.0;   // the fastest batch: the machine is shared, so slower ones measure the neighbours
    double median_ms = 0.0; // of the batches
};

// Times draw on an off-screen image. Each frame gets its own QPainter, so creating and ending the
// painter is part of the figure. The ten frames before the clock starts keep first-use costs out
// of it.
FrameTimes per_frame_ms(const std::function<void(QPainter&)>& draw) {
    QImage frame(600, 600, QImage::Format_ARGB32_Premultiplied);
    for (int warm = 0; warm < 10; ++warm) {
        QPainter p(&frame);
        draw(p);
    }
    std::vector<double> batches;
    for (int b = 0; b < BATCHES; ++b) {
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < FRAMES_PER_BATCH; ++i) {
            QPainter p(&frame);
            draw(p);
        }
        // Nanoseconds of a batch become milliseconds per frame: 120,000,000 ns over 40 frames are
        // 3.0 ms.
        batches.push_back(clock.nsecsElapsed() / 1e6 / FRAMES_PER_BATCH);
    }
    std::sort(batches.begin(), batches.end());
    return {batches.front(), batches[batches.size() / 2]};
}

void bench_redraw() {
    FlightMapWidget map;
    map.resize(600, 600);
    const std::vector<PhotoGeo> photos = survey(MAP_PHOTOS);
    map.set_photos(photos);
    map.set_current(QString::fromStdString(photos[2500].path));
    map.set_view(45.0, 90.0);

    const FrameTimes ours = per_frame_ms([&map](QPainter& p) { map.paint_map(p); });
    // Takes its dots from the same model and viewport as the map, so both sides place the same
    // photos at the same spots.
    const FrameTimes plain = per_frame_ms([&map](QPainter& p) {
        p.fillRect(0, 0, 600, 600, QColor(0x1a, 0x1a, 0x1a));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x99, 0x99, 0x99));
        for (const MapPhoto& m : map.model().photos())
            p.drawEllipse(to_qt(map.viewport().to_screen(m.east, m.north)), 3.0, 3.0);
    });
    std::printf(
        "map redraw, %d photos at 600x600: %.3f ms per frame, median batch %.3f ms (budget 4 ms: %s)\n",
        MAP_PHOTOS, ours.best_ms, ours.median_ms, ours.best_ms <= 4.0 ? "met" : "MISSED");
    std::printf("  baseline, the dots alone as QPainter ellipses: %.3f ms per frame, median batch %.3f ms\n",
                plain.best_ms, plain.median_ms);
    std::printf("  ratio map / baseline: %.2f\n", ours.best_ms / plain.best_ms);
}

struct Blocking {
    double longest_ms = 0.0;
    double total_ms = 0.0;
};

// The longest gap between the ticks of a 1 ms timer while the catalog reads `paths` and the map follows.
Blocking with_catalog(const QStringList& paths) {
    GeoCatalogFeed catalog;
    FlightMapWidget map;
    map.resize(600, 600);
    QObject::connect(&catalog, &GeoCatalogFeed::changed, &map, [&] {
        map.set_photos(catalog.photos());
        map.repaint();
    });
    QElapsedTimer clock;
    Blocking b;
    // Starting at zero makes the first gap run from clock.start(), so the time set_paths itself
    // holds the thread is counted as well.
    qint64 last = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        // Ticks come from the same event loop as the catalog's changes, so a slot that holds the
        // thread for 12 ms delays the next tick and shows up as a gap of at least that length.
        b.longest_ms = std::max(b.longest_ms, (now - last) / 1e6);
        last = now;
        // Looked at after the gap is recorded, so the last stretch of work still counts. A tick
        // that finds nothing pending ends the run, which is why set_paths is called before the
        // loop starts.
        if (catalog.pending() == 0) {
            b.total_ms = now / 1e6;
            QCoreApplication::quit();
        }
    });
    clock.start();
    catalog.set_paths(paths);
    tick.start(1);
    QCoreApplication::exec();
    return b;
}

// The clock covers the whole call, because a caller on the GUI thread would be blocked from the
// first read to the last.
double on_gui_thread(const QStringList& paths) {
    QElapsedTimer clock;
    clock.start();
    ExifManager manager;
    std::vector<PhotoGeo> photos;
    for (const QString& path : paths) {
        photos.push_back(photo_geo(path.toStdString(), manager.read_exif(path.toStdString())));
        manager.clear_cache(path.toStdString());
    }
    FlightMapWidget map;
    map.resize(600, 600);
    map.set_photos(photos);
    map.repaint();
    return clock.nsecsElapsed() / 1e6;
}

bool bench_catalog() {
    QTemporaryDir dir;
    // The photo is encoded once and the same bytes are written under each name, which keeps the
    // set-up short.
    const std::vector<uint8_t> jpeg = bench::encode_jpeg(1024, 512);
    const bench::PhotoResult photo = bench::with_drone_metadata(jpeg, 1024, 512);
    if (!dir.isValid() || !photo.ok) {
        std::fprintf(stderr, "cannot make the photos: %s\n", photo.error.c_str());
        return false;
    }
    QStringList paths;
    for (int i = 0; i < CATALOG_PHOTOS; ++i) {
        // Pads the number to four digits, so photo 7 becomes DJI_0007.JPG.
        const QString path = dir.filePath(QStringLiteral("DJI_%1.JPG").arg(i, 4, 10, QLatin1Char('0')));
        if (!bench::write_file(path.toStdString(), photo.jpeg))
            return false;
        paths.append(path);
    }
    // The result is dropped on purpose: this pass brings the files into the page cache, so neither
    // measured pass below pays for the first read.
    on_gui_thread(paths);
    const Blocking catalog = with_catalog(paths);
    const double blocking = on_gui_thread(paths);
    std::printf("%d photos of %zu KB read for the map: longest GUI-thread block %.2f ms (a frame is 16.7 ms: "
                "%s), all read after %.1f ms\n",
                CATALOG_PHOTOS, photo.jpeg.size() / 1024, catalog.longest_ms,
                catalog.longest_ms <= 16.7 ? "no stall" : "STALL", catalog.total_ms);
    std::printf("  baseline, read on the GUI thread: blocked for %.1f ms\n", blocking);
    // 5 ms of longest block against 500 ms of reading gives 0.010; the smaller, the less the GUI
    // thread is held.
    std::printf("  ratio longest block / baseline: %.3f\n", catalog.longest_ms / blocking);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Has to come before QApplication, which picks its platform plugin while it is constructed. A
    // platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench_redraw();
    // The exit code reports only whether the photos could be made. A missed budget or a stall is
    // printed and still returns 0.
    return bench_catalog() ? 0 : 1;
}
