// Browsing detailed 8000×4000 q90 photos in the main window. A load request to image_loaded, for a photo
// the neighbour prefetch has decoded (PgDown) and for one nobody has decoded yet (a new list), beside
// baselines from the same run: the 50 ms deferral plus a bare glTexImage2D of the same pixels, and
// libjpeg-turbo's whole decode plus that upload. Also the peak resident set while browsing, over the
// empty window's, against the texture plus two decoded neighbours plus 30 MB. Run under xvfb-run -a.
#include "app.h"
#include "support/plain_decode.h"
#include "support/process_stats.h"
#include "support/synthetic_jpeg.h"
#include "ui/main_window.h"
#include "ui/panorama_widget.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr int WIDTH = 8000;
constexpr int HEIGHT = 4000;
constexpr int PHOTOS = 4;
constexpr int RUNS = 5;
// Eight steps over four photos go past the list's length, so _on_next must lead on after the last
// photo; a step that brings no image_loaded ends the bench on the timeout.
constexpr int STEPS = 8;
constexpr double DEFERRAL_MS = 50.0;
constexpr double SLACK_MIB = 30.0;
constexpr int TIMEOUT_MS = 60000;

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double mib(long kib) {
    return static_cast<double>(kib) / 1024.0;
}

// Runs the event loop until done() holds, looking every few milliseconds; false on the timeout.
bool wait_until(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > TIMEOUT_MS)
            return false;
        QEventLoop loop;
        // The timer wakes the loop even when no other event arrives, so done() is looked at again
        // after about 5 ms and the timeout can take effect.
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// An empty prefetch list counts as settled, because all_of holds over an empty range.
bool prefetch_settled(PanoramaWidget* view) {
    const QStringList paths = view->prefetched().paths();
    return std::all_of(paths.begin(), paths.end(),
                       [&](const QString& path) { return view->prefetched().is_done(path); });
}

struct BareUpload {
    double ms = 0;
    long texture_kib = 0; // what the texture's storage added to the resident set
};

// The upload a viewer without any pipeline makes: one glTexImage2D of the whole decoded photo.
BareUpload bare_upload(PanoramaWidget* view, const bench::WholeDecode& image) {
    // These GL calls run outside the widget's own paint functions, so its context has to be made
    // current first.
    view->makeCurrent();
    QOpenGLFunctions* f = view->context()->functions();
    GLint alignment = 4;
    f->glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // Tells GL that the rows are packed without padding. At 8000 pixels a row is 24000 bytes, a
    // multiple of 4 anyway, but a width such as 8001 would be read askew under the default
    // alignment.
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const long before = bench::status_kib("VmRSS:");
    const auto start = Clock::now();
    GLuint id = 0;
    f->glGenTextures(1, &id);
    f->glBindTexture(GL_TEXTURE_2D, id);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, image.width, image.height, 0, GL_RGB, GL_UNSIGNED_BYTE,
                    image.pixels.data());
    BareUpload out;
    // The clock stops when glTexImage2D returns. By then GL has taken what it needs from
    // image.pixels, so the caller may free them.
    out.ms = ms_between(start, Clock::now());
    // Read while the texture still exists, since deleting it first could give the storage back and
    // hide the growth.
    out.texture_kib = bench::status_kib("VmRSS:") - before;
    f->glBindTexture(GL_TEXTURE_2D, 0);
    f->glDeleteTextures(1, &id);
    // The context belongs to the widget's renderer, so the alignment found on entry is put back.
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    view->doneCurrent();
    return out;
}

// Writes the photos in parallel, one thread for each. A thread owns its copy of the name and
// shares only the atomic flag, which goes from true to false and never back. Joining them before
// the return keeps the reference to ok valid.
bool generate(const QStringList& paths) {
    std::atomic<bool> ok{true};
    std::vector<std::thread> workers;
    for (const QString& path : paths)
        workers.emplace_back([&ok, name = path.toStdString()] {
            if (!bench::write_detailed_jpeg(name, WIDTH, HEIGHT, 90))
                ok = false;
        });
    for (std::thread& worker : workers)
        worker.join();
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    PanoramaApp app(argc, argv);
    if (!app.main_window)
        return 1;
    MainWindow* window = app.main_window.get();
    PanoramaWidget* view = window->panorama_widget;
    // The view sets up its GL renderer while the event loop runs, so the bench has to turn the
    // loop here before bare_upload can use the context.
    if (!wait_until([&] { return view->renderer.is_initialized(); })) {
        std::fprintf(stderr, "bench: the view never initialised (run under xvfb-run -a)\n");
        return 1;
    }

    QTemporaryDir dir;
    QStringList photos;
    for (int i = 0; i < PHOTOS; ++i)
        photos.append(QDir(dir.path()).filePath(QStringLiteral("pano_%1.jpg").arg(i)));
    if (!generate(photos)) {
        std::fprintf(stderr, "bench: cannot write the photos\n");
        return 1;
    }

    // The bench's clock hears image_loaded before the window's own reaction to it.
    Clock::time_point loaded_at;
    bool loaded = false;
    bool failed = false;
    // Qt calls directly connected slots in the order they were connected. Taking the window's slot
    // off and connecting it again after the lambda puts the clock first, so the window's own work
    // stays out of the figure.
    QObject::disconnect(view, &PanoramaWidget::image_loaded, window, &MainWindow::_on_image_loaded);
    QObject::connect(view, &PanoramaWidget::image_loaded, [&] {
        loaded_at = Clock::now();
        loaded = true;
    });
    QObject::connect(view, &PanoramaWidget::image_loaded, window, &MainWindow::_on_image_loaded);
    // Nothing resets failed, so after one load error every later timed_load returns -1 as well.
    QObject::connect(view, &PanoramaWidget::load_error, [&](const QString& message) {
        std::fprintf(stderr, "bench: %s\n", qPrintable(message));
        failed = true;
    });
    // Request to image_loaded, once the window has finished its reaction and the prefetch has settled.
    const auto timed_load = [&](const std::function<void()>& request) {
        loaded = false;
        const auto start = Clock::now();
        request();
        if (!wait_until([&] { return loaded || failed; }) || failed)
            return -1.0;
        // Uses the moment stamped in the signal handler, not the present time, which would add the
        // window's reaction and up to about 5 ms of polling.
        const double ms = ms_between(start, loaded_at);
        // The wait for the prefetch is not part of the figure. It lets the next PgDown find its
        // neighbour decoded, and a prefetch that never settles turns the result into -1.
        return wait_until([&] { return prefetch_settled(view); }) ? ms : -1.0;
    };

    {
        // The window's first frames and start-up work done.
        QEventLoop settle;
        QTimer::singleShot(500, &settle, &QEventLoop::quit);
        settle.exec();
    }
    // The zero point for the memory figure, so it has to be read after start-up has settled and
    // before the first photo is decoded.
    const long empty_kib = bench::status_kib("VmRSS:");
    double decode_ms = 1e30;
    BareUpload upload{1e30, 0};
    for (int run = 0; run < RUNS; ++run) {
        const bench::WholeDecode whole = bench::decode_whole(photos.first().toStdString());
        if (!whole.ok) {
            std::fprintf(stderr, "bench: libjpeg cannot decode the photo\n");
            return 1;
        }
        const BareUpload bare = bare_upload(view, whole);
        decode_ms = std::min(decode_ms, whole.seconds * 1000.0);
        // The fastest time and the largest memory growth are kept apart and may come from
        // different runs. A texture that lands in memory already resident shows too little growth,
        // hence the maximum.
        if (bare.ms < upload.ms)
            upload.ms = bare.ms;
        upload.texture_kib = std::max(upload.texture_kib, bare.texture_kib);
    }

    double cold_ms = 1e30;
    // Each pass ends with a photo shown and the prefetch settled, which is also the state the
    // first PgDown step below starts from.
    for (int run = 0; run < RUNS; ++run) {
        const double ms = timed_load([&] { window->_load_images(photos); });
        if (ms < 0)
            return 1;
        cold_ms = std::min(cold_ms, ms);
    }

    // Starts the peak afresh, so that the whole-photo buffers of the baseline and the cold loads
    // do not count as browsing.
    bench::reset_peak_rss();
    double prefetched_ms = 1e30;
    for (int step = 0; step < STEPS; ++step) {
        const double ms = timed_load([&] { window->_on_next(); });
        if (ms < 0)
            return 1;
        prefetched_ms = std::min(prefetched_ms, ms);
    }
    const long peak_kib = bench::status_kib("VmHWM:");

    // 8000 x 4000 x 3 bytes are 96,000,000 bytes, or about 91.6 MiB. Two decoded neighbours
    // therefore add about 183.1 MiB to the bound, and the slack another 30.
    const double decoded_mib = static_cast<double>(WIDTH) * HEIGHT * 3 / (1024.0 * 1024.0);
    const double bound_mib = mib(upload.texture_kib) + 2 * decoded_mib + SLACK_MIB;
    const double prefetched_base = DEFERRAL_MS + upload.ms;
    const double cold_base = decode_ms + upload.ms;
    std::printf("%d detailed %dx%d q90 photos of %.1f MB; best of %d cold loads and %d PgDown steps\n",
                PHOTOS, WIDTH, HEIGHT, static_cast<double>(QFileInfo(photos.first()).size()) / 1e6, RUNS,
                STEPS);
    std::printf("libjpeg-turbo whole decode %.1f ms; bare glTexImage2D %.1f ms\n", decode_ms, upload.ms);
    std::printf("%-58s %8.1f ms\n", "baseline: 50 ms deferral + bare upload", prefetched_base);
    std::printf("%-58s %8.1f ms  ratio %.2f\n", "PgDown onto a prefetched photo, request -> image_loaded",
                prefetched_ms, prefetched_ms / prefetched_base);
    std::printf("%-58s %8.1f ms\n", "baseline: libjpeg-turbo whole decode + bare upload", cold_base);
    std::printf("%-58s %8.1f ms  ratio %.2f\n", "cold load (new list), request -> image_loaded", cold_ms,
                cold_ms / cold_base);
    std::printf("%-58s %8.1f MiB (texture %.1f + 2 x %.1f decoded + %.0f)\n",
                "baseline: bound over the empty window", bound_mib, mib(upload.texture_kib), decoded_mib,
                SLACK_MIB);
    // Both sides are measured over the empty window, so a ratio of at most 1.00 means that
    // browsing stayed within the bound.
    std::printf("%-58s %8.1f MiB  ratio %.2f\n", "peak resident set while browsing, over the empty window",
                mib(peak_kib - empty_kib), mib(peak_kib - empty_kib) / bound_mib);
    // The renderer's GL objects can only be released with their context current, so this happens
    // before app destroys the window.
    view->makeCurrent();
    view->renderer.cleanup();
    view->doneCurrent();
    return 0;
}
