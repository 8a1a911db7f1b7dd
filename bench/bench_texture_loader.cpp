// Texture loader figures beside libjpeg-turbo's own decode of the same file at the same scale.
// Run under xvfb-run -a (the upload path needs a GL context).
#include "core/texture_loader.h"
#include "support/plain_decode.h"
#include "support/process_stats.h"
#include "support/synthetic_jpeg.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include <malloc.h>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

using bench::plain_decode;
using bench::PlainDecode;
using bench::reset_peak_rss;
using bench::status_kib;
using bench::write_jpeg;

// Calls f, which returns seconds, and keeps the smallest result, since other load on the machine
// can only lengthen a run. The 1e30 start loses to any real time, but would come back unchanged if
// runs were 0.
template <typename F> double best_of(int runs, F&& f) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i)
        best = std::min(best, f());
    return best;
}

// Writes one strip per width and times decodes at several scales, marking the row that
// choose_scale picks so its choice can be compared with its neighbours. It uses no GL.
void scale_sweep(const QString& dir) {
    std::printf("\n== Scale choice: decode (+ narrowing to 8192) per DCT scale, strips of 3000 rows ==\n");
    std::printf("%8s %6s %10s %12s %14s\n", "width", "scale", "out width", "decode s", "decode+narrow s");
    const int widths[] = {9400, 11000, 14000, 20000, 24000, 30000};
    for (const int width : widths) {
        const std::string path = (dir + QStringLiteral("/strip_%1.jpg").arg(width)).toStdString();
        write_jpeg(path, width, 3000, 90);
        const int smallest = texture_loader::choose_scale(width, 3000, 8192, 0);
        for (int scale = 1; scale <= 8; ++scale) {
            // Skips scales whose output, rounded up, is narrower than 8192. A 9400 wide strip
            // gives 7050 at 6/8, which is skipped, and 8225 at 7/8, which is timed.
            if ((static_cast<long long>(width) * scale + 7) / 8 < 8192)
                continue;
            // Above the chosen scale only the next one, 4/8 and 8/8 are timed, to keep the sweep
            // short. With 3 chosen, that leaves 3, 4 and 8. Wide enough scales below the choice
            // are still timed.
            if (scale > smallest && scale != 4 && scale != 8 && scale != smallest + 1)
                continue;
            const double decode = best_of(3, [&] { return plain_decode(path, scale).seconds; });
            // This is a full second decode with narrowing added, so the cost of narrowing is the
            // difference between the two columns.
            const double narrow = best_of(3, [&] { return plain_decode(path, scale, 8192).seconds; });
            std::printf("%8d %4d/8 %10lld %12.3f %14.3f%s\n", width, scale,
                        (static_cast<long long>(width) * scale + 7) / 8, decode, narrow,
                        scale == texture_loader::choose_scale(width, 3000, 8192, 0) ? "   <- chosen" : "");
        }
    }
}

void file_figures(const QString& path, int width, int height, QOpenGLContext* context,
                  QOffscreenSurface* surface) {
    // The baseline has to decode at the scale suited to the loader's target size. The width is
    // capped at 8192 and the height shrinks in proportion: 30000x15000 aims for 8192x4096, while
    // 8000x4000 keeps its own size.
    const int scale = texture_loader::choose_scale(
        width, height, std::min(width, 8192),
        width > 8192 ? static_cast<int>(static_cast<long long>(height) * 8192 / width) : height);
    const std::string file = path.toStdString();
    std::printf("\n== %dx%d q90 (%.1f MB), scale %d/8 ==\n", width, height,
                static_cast<double>(QFileInfo(path).size()) / 1e6, scale);

    PlainDecode base{};
    base.seconds = 1e30;
    double loader = 1e30;
    // Baseline and loader take turns within each run, so a slow spell on the machine is likely to
    // touch both sides of the ratio.
    for (int run = 0; run < 3; ++run) {
        const PlainDecode b = plain_decode(file, scale);
        if (b.seconds < base.seconds)
            base = b;
        const auto start = Clock::now();
        const auto result = texture_loader::load_image(path);
        loader = std::min(loader, seconds_since(start));
        if (!result.ok) {
            std::printf("load_image failed: %s\n", qPrintable(result.message));
            return;
        }
    }
    std::printf("libjpeg-turbo decode at %d/8 -> %dx%d: %.3f s\n", scale, base.width, base.height,
                base.seconds);
    std::printf("load_image -> 8-bit RGB:          %.3f s   ratio %.3f (target <= 1.25)\n", loader,
                loader / base.seconds);

    // The order matters: read the current resident size, reset the peak, load, then read the new
    // peak. Resetting later would miss part of the load.
    const long before = status_kib("VmRSS:");
    reset_peak_rss();
    auto result = texture_loader::load_image(path);
    const long peak = status_kib("VmHWM:");
    const double output = static_cast<double>(result.image.pixels.size());
    // The status figures are in KiB and the output in bytes, hence the 1024. If the peak rises by
    // 192 MiB for a 96 MiB image, the extra is 96 MiB, or 1.0 x output.
    const double extra = static_cast<double>(peak - before) * 1024.0 - output;
    std::printf("VmRSS before %ld KiB, VmHWM during %ld KiB\n", before, peak);
    std::printf(
        "output %dx%d = %.1f MiB; peak extra memory (VmHWM - VmRSS before - output) %.1f MiB = %.3f x output"
        " (target <= 1.5)\n",
        result.image.width, result.image.height, output / 1048576.0, extra / 1048576.0, extra / output);

    // The uploads, glFinish and texture deletion below all need a current context.
    context->makeCurrent(surface);
    double serial = 1e30;
    double whole = 1e30;
    for (int run = 0; run < 3; ++run) {
        auto start = Clock::now();
        const auto decoded = texture_loader::load_image(path);
        const auto up = texture_loader::upload_texture(decoded.image);
        // glFinish blocks until the GL work is complete; without it the clock could stop while the
        // upload was still queued.
        context->functions()->glFinish();
        serial = std::min(serial, seconds_since(start));
        // Deleted after the clock is read, so the deletion is not timed and textures do not pile
        // up across runs.
        texture_loader::delete_texture(up.texture);

        start = Clock::now();
        const auto streamed = texture_loader::load_and_upload(path);
        context->functions()->glFinish();
        whole = std::min(whole, seconds_since(start));
        if (!streamed.ok)
            std::printf("load_and_upload failed: %s\n", qPrintable(streamed.message));
        texture_loader::delete_texture(streamed.texture);
    }
    std::printf("load_image + upload_texture (serial): %.3f s   ratio %.3f\n", serial, serial / base.seconds);
    std::printf("load_and_upload (streamed bands):     %.3f s   ratio %.3f (target <= 1.5)\n", whole,
                whole / base.seconds);
    context->doneCurrent();
}

} // namespace

int main(int argc, char** argv) {
    // Every block above 64 KiB gets its own mapping and goes back to the system when freed, so the
    // resident-set peak counts the loader's buffers instead of reusing pages an earlier run left.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024);
    QGuiApplication app(argc, argv);
    const bool sweep = !app.arguments().contains(QStringLiteral("--no-sweep"));
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    // The surface and context need the application object, and being declared after it they are
    // destroyed before it.
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create()) {
        std::fprintf(stderr, "no GL context (run under xvfb-run -a)\n");
        return 1;
    }
    context.makeCurrent(&surface);
    std::printf("GL renderer: %s, GL_MAX_TEXTURE_SIZE %d\n",
                reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER)),
                texture_loader::max_texture_size());
    context.doneCurrent();

    if (sweep)
        scale_sweep(dir.path());

    struct Case {
        int width;
        int height;
    };
    // One case on each side of the 8192 cap: the first keeps its full size, the second must be
    // reduced.
    for (const Case c : {Case{8000, 4000}, Case{30000, 15000}}) {
        const QString path = dir.path() + QStringLiteral("/bench_%1x%2.jpg").arg(c.width).arg(c.height);
        const auto start = Clock::now();
        write_jpeg(path.toStdString(), c.width, c.height, 90);
        std::printf("\n(generated %s in %.1f s)", qPrintable(QFileInfo(path).fileName()),
                    seconds_since(start));
        file_figures(path, c.width, c.height, &context, &surface);
    }
    return 0;
}
