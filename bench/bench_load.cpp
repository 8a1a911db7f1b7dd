// Time from a load request to image_loaded through the real PanoramaWidget, for an 8000×4000 and a
// 30000×15000 photo, beside libjpeg-turbo's own decode of the same file at the same DCT scale in the same
// run. "Through the view" uploads the finished rows on the view's frame clock, a slice per frame; "direct"
// is the same renderer work called directly, waiting for the decode. Run under xvfb-run -a.
#include "core/texture_loader.h"
#include "support/plain_decode.h"
#include "support/synthetic_jpeg.h"
#include "ui/panorama_widget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

constexpr int RUNS = 3;

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Request to image_loaded; a negative figure when the view reported an error.
double request_to_loaded(PanoramaWidget& view, const QString& path) {
    QEventLoop loop;
    bool loaded = false;
    Clock::time_point done;
    QObject::connect(&view, &PanoramaWidget::image_loaded, &loop, [&] {
        done = Clock::now();
        loaded = true;
        loop.quit();
    });
    QObject::connect(&view, &PanoramaWidget::load_error, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    const auto start = Clock::now();
    view.load_image(path);
    loop.exec();
    return loaded ? std::chrono::duration<double, std::milli>(done - start).count() : -1.0;
}

double direct_load(PanoramaWidget& view, const QString& path) {
    view.makeCurrent();
    const auto start = Clock::now();
    const RendererResult result = view.renderer.load_image(path);
    const double ms = ms_since(start);
    view.doneCurrent();
    return result.ok ? ms : -1.0;
}

bool measure(PanoramaWidget& view, const QString& dir, int width, int height) {
    const QString path = dir + QStringLiteral("/pano_%1x%2.jpg").arg(width).arg(height);
    const auto made = Clock::now();
    if (!bench::write_jpeg(path.toStdString(), width, height))
        return false;
    const int target_width = std::min(width, texture_loader::MAX_TEXTURE_WIDTH);
    const int target_height = static_cast<int>(static_cast<long long>(height) * target_width / width);
    const int scale = texture_loader::choose_scale(width, height, target_width, target_height);
    std::printf("\n== %dx%d, %.1f MB (generated in %.1f s), decoded at %d/8 ==\n", width, height,
                static_cast<double>(QFileInfo(path).size()) / 1e6, ms_since(made) / 1000.0, scale);

    double baseline = 1e30;
    double through_view = 1e30;
    double without = 1e30;
    for (int run = 0; run < RUNS; ++run) {
        const bench::PlainDecode plain = bench::plain_decode(path.toStdString(), scale);
        const double requested = request_to_loaded(view, path);
        const double direct = direct_load(view, path);
        if (!plain.ok || requested < 0 || direct < 0) {
            std::printf("a load failed\n");
            return false;
        }
        baseline = std::min(baseline, plain.seconds * 1000.0);
        through_view = std::min(through_view, requested);
        without = std::min(without, direct);
    }
    std::printf("baseline libjpeg-turbo decode at %d/8:          %9.1f ms\n", scale, baseline);
    std::printf("load request -> image_loaded, through view:  %9.1f ms  ratio %.2f\n", through_view,
                through_view / baseline);
    std::printf("the same renderer work called directly:       %9.1f ms  ratio %.2f\n", without,
                without / baseline);
    std::printf("texture %dx%d\n", view.texture_size().width(), view.texture_size().height());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    PanoramaWidget view;
    view.resize(1400, 900);
    view.show();
    QEventLoop shown;
    QObject::connect(&view, &QOpenGLWidget::frameSwapped, &shown, &QEventLoop::quit);
    QTimer::singleShot(5000, &shown, &QEventLoop::quit);
    shown.exec();
    QTemporaryDir dir;
    bool ok = measure(view, dir.path(), 8000, 4000);
    ok = measure(view, dir.path(), 30000, 15000) && ok;
    view.makeCurrent();
    view.renderer.cleanup();
    view.doneCurrent();
    return ok ? 0 : 1;
}
