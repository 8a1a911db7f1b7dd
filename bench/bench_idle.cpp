// CPU of the whole process over 10 s while nothing happens: the main window on its empty screen and with
// an 8000×4000 photo shown, beside a bare QOpenGLWidget window measured the same way in the same run; and
// the photo shown by the software renderer, with Mesa held to OpenGL 2.1.
// Each figure is a fresh child process of this program. Run under xvfb-run -a.
#include "app.h"
#include "support/bare_view.h"
#include "support/process_stats.h"
#include "support/synthetic_jpeg.h"
#include "ui/main_window.h"
#include "ui/panorama_widget.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

constexpr int SETTLE_MS = 4000; // start-up work, the load's toasts and the easing are over by then
constexpr int MEASURE_MS = 10000;
const char* const BARE_MODE = "--child-bare";
const char* const EMPTY_MODE = "--child-empty";
const char* const PHOTO_MODE = "--child-photo";

void run_loop_for(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Settles, then prints the process's CPU seconds over MEASURE_MS of the event loop.
int measure_idle() {
    run_loop_for(SETTLE_MS);
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = bench::process_cpu_seconds();
    run_loop_for(MEASURE_MS);
    const double cpu = bench::process_cpu_seconds() - cpu0;
    std::printf("IDLE %.6f %.6f\n", cpu, static_cast<double>(wall.nsecsElapsed()) / 1e9);
    std::fflush(stdout);
    return 0;
}

int run_bare(int argc, char** argv) {
    QApplication app(argc, argv);
    bench::BareView view;
    view.resize(1400, 900);
    view.show();
    return measure_idle();
}

int run_program(int argc, char** argv, const QString& photo) {
    PanoramaApp app(argc, argv);
    if (!app.main_window)
        return 1;
    if (!photo.isEmpty()) {
        PanoramaWidget* view = app.main_window->panorama_widget;
        QEventLoop loaded;
        bool ok = false;
        QObject::connect(view, &PanoramaWidget::image_loaded, &loaded, [&] {
            ok = true;
            loaded.quit();
        });
        QObject::connect(view, &PanoramaWidget::load_error, &loaded, &QEventLoop::quit);
        app.main_window->_load_images({photo});
        loaded.exec();
        if (!ok)
            return 1;
    }
    return measure_idle();
}

// Cores busy on average, or -1 when the child reported nothing.
double spawn(const QString& self, const QStringList& arguments, bool without_gl_33 = false) {
    QProcess child;
    if (without_gl_33) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MESA_GL_VERSION_OVERRIDE"), QStringLiteral("2.1"));
        child.setProcessEnvironment(env);
    }
    child.start(self, arguments);
    if (!child.waitForFinished(SETTLE_MS + MEASURE_MS + 60000))
        return -1;
    const QByteArray out = child.readAllStandardOutput();
    const qsizetype at = out.indexOf("IDLE ");
    if (at < 0)
        return -1;
    const QList<QByteArray> fields = out.mid(at + 5, out.indexOf('\n', at) - at - 5).split(' ');
    return fields.size() == 2 ? fields[0].toDouble() / fields[1].toDouble() : -1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], BARE_MODE) == 0)
        return run_bare(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], EMPTY_MODE) == 0)
        return run_program(argc, argv, QString());
    if (argc > 2 && std::strcmp(argv[1], PHOTO_MODE) == 0)
        return run_program(argc, argv, QString::fromLocal8Bit(argv[2]));

    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("pano_8000x4000.jpg"));
    if (!bench::write_jpeg(photo.toStdString(), 8000, 4000)) {
        std::fprintf(stderr, "bench: cannot write the photo\n");
        return 1;
    }
    const double bare = spawn(self, {QString::fromLatin1(BARE_MODE)});
    const double empty = spawn(self, {QString::fromLatin1(EMPTY_MODE)});
    const double shown = spawn(self, {QString::fromLatin1(PHOTO_MODE), photo});
    const double software = spawn(self, {QString::fromLatin1(PHOTO_MODE), photo}, true);
    if (bare < 0 || empty < 0 || shown < 0 || software < 0) {
        std::fprintf(stderr, "bench: a child reported nothing (run under xvfb-run -a)\n");
        return 1;
    }
    std::printf("CPU of the whole process over %d s at rest, %d s after start-up or the load\n",
                MEASURE_MS / 1000, SETTLE_MS / 1000);
    std::printf("%-46s %8.4f cores\n", "baseline: bare QOpenGLWidget window", bare);
    std::printf("%-46s %8.4f cores (%+.4f over the baseline)\n", "Vellmark, empty screen", empty,
                empty - bare);
    std::printf("%-46s %8.4f cores (%+.4f over the baseline)\n", "Vellmark, 8000x4000 photo shown", shown,
                shown - bare);
    std::printf("%-46s %8.4f cores (%+.4f over the baseline)\n", "Vellmark, the photo drawn on the CPU",
                software, software - bare);
    return 0;
}
