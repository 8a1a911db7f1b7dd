// `vellmark-meta geojson` over a folder of 1000 drone photos, beside `exiv2 -pa` printing every tag of the
// same files, each as one process, timed in the same run (best of several, after a warm-up of each).
#include "support/synthetic_jpeg.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int PHOTOS = 1000;
constexpr int RUNS = 5;

// Milliseconds of the fastest of RUNS runs, or a negative value when the program failed.
double best_run_ms(const QString& program, const QStringList& args) {
    double best = -1.0;
    for (int run = 0; run <= RUNS; ++run) {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer clock;
        clock.start();
        p.start(program, args);
        if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return -1.0;
        const double ms = clock.nsecsElapsed() / 1e6;
        // Run 0 only warms the page cache and the program's libraries.
        if (run > 0)
            best = best < 0.0 ? ms : std::min(best, ms);
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString exiv2 = QStandardPaths::findExecutable(QStringLiteral("exiv2"));
    const QString meta = QCoreApplication::applicationDirPath() + QStringLiteral("/vellmark-meta");
    if (exiv2.isEmpty()) {
        std::fprintf(stderr, "exiv2 is not installed (bash scripts/setup.sh installs it)\n");
        return 1;
    }
    QTemporaryDir dir;
    const bench::PhotoResult photo = bench::with_drone_metadata(bench::encode_jpeg(1024, 512), 1024, 512);
    if (!dir.isValid() || !photo.ok) {
        std::fprintf(stderr, "cannot make the photos: %s\n", photo.error.c_str());
        return 1;
    }
    QStringList files;
    for (int i = 0; i < PHOTOS; ++i) {
        const QString path = dir.filePath(QStringLiteral("DJI_%1.JPG").arg(i, 4, 10, QLatin1Char('0')));
        if (!bench::write_file(path.toStdString(), photo.jpeg))
            return 1;
        files.append(path);
    }
    const double ours = best_run_ms(meta, {QStringLiteral("geojson"), QStringLiteral("--path"), dir.path()});
    const double baseline = best_run_ms(exiv2, QStringList{QStringLiteral("-pa")} + files);
    if (ours < 0.0 || baseline < 0.0) {
        std::fprintf(stderr, "a run failed (vellmark-meta %.1f, exiv2 %.1f)\n", ours, baseline);
        return 1;
    }
    std::printf("geojson --path over %d photos of %zu KB: %.1f ms\n", PHOTOS, photo.jpeg.size() / 1024, ours);
    std::printf("  baseline, exiv2 -pa over the same files: %.1f ms\n", baseline);
    std::printf("  ratio geojson / exiv2: %.2f (target at most 1.0: %s)\n", ours / baseline,
                ours <= baseline ? "met" : "MISSED");
    return 0;
}
