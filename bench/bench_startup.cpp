// Start-up to the first painted frame of the panorama view, beside a bare QOpenGLWidget's first frame.
// Each figure is a fresh child process of this program: the parent times from starting it to the child's
// report, and the child times from entering main to the frame. Run under xvfb-run -a.
#include "app.h"
#include "support/bare_view.h"
#include "ui/main_window.h"
#include "ui/panorama_widget.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int RUNS = 21;
const char* const PROGRAM_MODE = "--child-program";
const char* const BARE_MODE = "--child-bare";

using Clock = std::chrono::steady_clock;

// Prints the time since entering main when the widget's first frame is swapped, then quits.
void report_first_frame(QOpenGLWidget* view, Clock::time_point entered) {
    QObject::connect(view, &QOpenGLWidget::frameSwapped, view, [entered] {
        static bool reported = false;
        if (reported)
            return;
        reported = true;
        std::printf("FRAME %.3f\n",
                    std::chrono::duration<double, std::milli>(Clock::now() - entered).count());
        std::fflush(stdout);
        QCoreApplication::quit();
    });
}

int run_program(int argc, char** argv, Clock::time_point entered) {
    PanoramaApp app(argc, argv);
    report_first_frame(app.main_window->panorama_widget, entered);
    return app.exec();
}

int run_bare(int argc, char** argv, Clock::time_point entered) {
    QApplication app(argc, argv);
    bench::BareView view;
    view.resize(1400, 900);
    report_first_frame(&view, entered);
    view.show();
    return app.exec();
}

struct Sample {
    double spawn_ms = -1; // parent: start of the child to its report
    double main_ms = -1;  // child: main to the first frame
};

Sample spawn(const QString& self, const char* mode) {
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    child.start(self, {QString::fromLatin1(mode)});
    Sample sample;
    QByteArray out;
    while (child.waitForReadyRead(30000)) {
        out += child.readAllStandardOutput();
        const qsizetype at = out.indexOf("FRAME ");
        if (at >= 0 && out.indexOf('\n', at) > at) {
            sample.spawn_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            sample.main_ms = out.mid(at + 6, out.indexOf('\n', at) - at - 6).toDouble();
            break;
        }
    }
    child.waitForFinished(30000);
    return sample;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const Clock::time_point entered = Clock::now();
    if (argc > 1 && std::strcmp(argv[1], PROGRAM_MODE) == 0)
        return run_program(argc, argv, entered);
    if (argc > 1 && std::strcmp(argv[1], BARE_MODE) == 0)
        return run_bare(argc, argv, entered);

    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    std::vector<double> program_spawn, program_main, bare_spawn, bare_main;
    // Alternating, after one unmeasured start of each to warm the file cache.
    spawn(self, PROGRAM_MODE);
    spawn(self, BARE_MODE);
    for (int run = 0; run < RUNS; ++run) {
        const Sample program = spawn(self, PROGRAM_MODE);
        const Sample bare = spawn(self, BARE_MODE);
        if (program.spawn_ms < 0 || bare.spawn_ms < 0) {
            std::fprintf(stderr, "bench: a child reported no frame (run under xvfb-run -a)\n");
            return 1;
        }
        program_spawn.push_back(program.spawn_ms);
        program_main.push_back(program.main_ms);
        bare_spawn.push_back(bare.spawn_ms);
        bare_main.push_back(bare.main_ms);
    }
    std::printf("medians of %d starts each, 1400x900 window\n", RUNS);
    std::printf("%-44s %9s %9s\n", "", "spawn ms", "main ms");
    std::printf("%-44s %9.1f %9.1f\n", "baseline: bare QOpenGLWidget, first frame", median(bare_spawn),
                median(bare_main));
    std::printf("%-44s %9.1f %9.1f\n", "Vellmark main window, view's first frame", median(program_spawn),
                median(program_main));
    std::printf("%-44s %9.2fx %8.2fx\n", "ratio", median(program_spawn) / median(bare_spawn),
                median(program_main) / median(bare_main));
    return 0;
}
