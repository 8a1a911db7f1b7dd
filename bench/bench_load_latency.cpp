// How long the event loop goes without turning while the view loads: the largest gap between the
// timeouts of a 1 ms timer, while the view turns with no load (the baseline, same run: a frame every
// 16 ms, as during a load, with its spinner), while it loads an
// 8192×4096 photo, while it turns with that photo shown (every frame samples its texture), and while it reads
// the 5000 scans of a hand-laid progressive file until it refuses it. Then the time for a small photo asked
// for while the scan-heavy one loads, beside the same photo loaded alone. Run under xvfb-run -a.
#include "support/jpeg_bombs.h"
#include "support/synthetic_jpeg.h"
#include "ui/panorama_widget.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Gaps {
    double max_ms = 0.0;
    double p99_ms = 0.0;
    double total_ms = 0.0;
    bool loaded = false;
};

// Runs the event loop until the load ends (or for `idle_ms` without a load), timing the gaps of a
// 1 ms timer meanwhile.
Gaps event_loop_gaps(PanoramaWidget& view, const QString& path, int idle_ms = 0) {
    QEventLoop loop;
    Gaps result;
    QObject::connect(&view, &PanoramaWidget::image_loaded, &loop, [&] {
        result.loaded = true;
        loop.quit();
    });
    QObject::connect(&view, &PanoramaWidget::load_error, &loop, &QEventLoop::quit);
    std::vector<double> gaps;
    Clock::time_point last = Clock::now();
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        gaps.push_back(std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    });
    QTimer::singleShot(idle_ms > 0 ? idle_ms : 120000, &loop, &QEventLoop::quit);
    const Clock::time_point start = Clock::now();
    ticker.start(1);
    if (!path.isEmpty())
        view.load_image(path);
    loop.exec();
    result.total_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::sort(gaps.begin(), gaps.end());
    if (!gaps.empty()) {
        result.max_ms = gaps.back();
        result.p99_ms = gaps[gaps.size() * 99 / 100];
    }
    return result;
}

void print(const char* what, const Gaps& gaps, const Gaps& idle) {
    std::printf("%-44s max gap %7.1f ms (x%.1f)  p99 %6.1f ms  over %8.1f ms\n", what, gaps.max_ms,
                gaps.max_ms / std::max(idle.max_ms, 0.001), gaps.p99_ms, gaps.total_ms);
}

// Request to image_loaded of `second`, asked for `after_ms` into a load of `first`.
double replacing_load(PanoramaWidget& view, const QString& first, const QString& second, int after_ms) {
    QEventLoop wait;
    QTimer::singleShot(after_ms, &wait, &QEventLoop::quit);
    view.load_image(first);
    wait.exec();
    const Gaps gaps = event_loop_gaps(view, second);
    return gaps.loaded && view.current_filepath() == second ? gaps.total_ms : -1.0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    PanoramaWidget view;
    view.resize(1400, 900);
    view.show();
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("photo_8192x4096.jpg"));
    const QString small = dir.filePath(QStringLiteral("small_1024x512.jpg"));
    const QString scans = dir.filePath(QStringLiteral("scans_5000.jpg"));
    if (!bench::write_jpeg(photo.toStdString(), 8192, 4096) ||
        !bench::write_jpeg(small.toStdString(), 1024, 512) ||
        !jpeg_bombs::write_file(scans.toStdString(),
                                jpeg_bombs::progressive_grey(jpeg_bombs::scan_heavy()))) {
        std::printf("could not write the photos\n");
        return 1;
    }
    event_loop_gaps(view, QString(), 1000); // the first frames and the renderer's set-up
    QKeyEvent turn(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(&view, &turn);
    const Gaps idle = event_loop_gaps(view, QString(), 3000);
    QKeyEvent stop(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(&view, &stop);
    print("baseline: view turning, no load", idle, idle);
    const Gaps big = event_loop_gaps(view, photo);
    print("loading an 8192x4096 photo", big, idle);
    QApplication::sendEvent(&view, &turn);
    const Gaps shown = event_loop_gaps(view, QString(), 3000);
    QApplication::sendEvent(&view, &stop);
    print("view turning, the 8192x4096 photo shown", shown, idle);
    const Gaps heavy = event_loop_gaps(view, scans);
    print("loading the 5000-scan file until refused", heavy, idle);

    const Gaps alone = event_loop_gaps(view, small);
    const double replaced = replacing_load(view, scans, small, 300);
    std::printf("small photo alone: %.1f ms; asked for 300 ms into the scan-heavy load: %.1f ms (x%.2f)\n",
                alone.total_ms, replaced, replaced / std::max(alone.total_ms, 0.001));
    view.makeCurrent();
    view.renderer.cleanup();
    view.doneCurrent();
    return big.loaded && !heavy.loaded && alone.loaded && replaced > 0 ? 0 : 1;
}
