// The companion as scripts call it: whole processes of `vellmark-meta info` on one drone photo and on 200,
// and of `vellmark-meta export` on one, each beside `exiv2 -pa` on the same photos in the same run (runs
// alternate; medians). Needs exiv2 on the PATH and vellmark-meta beside this program.
#include "support/synthetic_jpeg.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int RUNS = 21;
constexpr int FOLDER_PHOTOS = 200;

// Milliseconds from starting the process to its exit, its output thrown away; negative on failure.
double run_ms(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return -1;
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Command {
    QString program;
    QStringList arguments;
};

// Medians of the two commands, run one after the other RUNS times after one unmeasured run each.
bool compare(const char* label, const Command& program, const Command& baseline) {
    if (run_ms(program.program, program.arguments) < 0 || run_ms(baseline.program, baseline.arguments) < 0) {
        std::fprintf(stderr, "bench: %s failed to run\n", label);
        return false;
    }
    std::vector<double> ours, theirs;
    for (int run = 0; run < RUNS; ++run) {
        ours.push_back(run_ms(program.program, program.arguments));
        theirs.push_back(run_ms(baseline.program, baseline.arguments));
    }
    const double a = median(ours);
    const double b = median(theirs);
    std::printf("%-40s %8.2f ms   exiv2 -pa %8.2f ms   ratio %.2f\n", label, a, b, a / b);
    return true;
}

bool write_drone_photo(const QString& path, int width, int height) {
    const bench::PhotoResult photo =
        bench::with_drone_metadata(bench::encode_jpeg(width, height), width, height);
    return photo.ok && bench::write_file(path.toStdString(), photo.jpeg);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString companion = QCoreApplication::applicationDirPath() + QStringLiteral("/vellmark-meta");
    const QString exiv2 = QStandardPaths::findExecutable(QStringLiteral("exiv2"));
    if (exiv2.isEmpty()) {
        std::fprintf(stderr, "bench: exiv2 is not installed\n");
        return 1;
    }
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("DJI_0001.JPG"));
    if (!write_drone_photo(photo, 4000, 2000)) {
        std::fprintf(stderr, "bench: cannot write the photo\n");
        return 1;
    }
    QStringList folder;
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    for (int i = 0; i < FOLDER_PHOTOS; ++i) {
        folder.append(dir.filePath(QStringLiteral("folder/DJI_%1.JPG").arg(i + 1000)));
        if (!write_drone_photo(folder.last(), 1024, 512)) {
            std::fprintf(stderr, "bench: cannot write the folder\n");
            return 1;
        }
    }
    const QString json = dir.filePath(QStringLiteral("out.json"));

    std::printf("whole processes, medians of %d alternating runs; a 4000x2000 drone photo, a folder of %d "
                "1024x512 ones\n",
                RUNS, FOLDER_PHOTOS);
    bool ok = compare("vellmark-meta info PHOTO", {companion, {QStringLiteral("info"), photo}},
                      {exiv2, {QStringLiteral("-pa"), photo}});
    ok = compare("vellmark-meta info 200 PHOTOS", {companion, QStringList{QStringLiteral("info")} + folder},
                 {exiv2, QStringList{QStringLiteral("-pa")} + folder}) &&
         ok;
    ok = compare("vellmark-meta export PHOTO -o OUT",
                 {companion, {QStringLiteral("export"), photo, QStringLiteral("-o"), json}},
                 {exiv2, {QStringLiteral("-pa"), photo}}) &&
         ok;
    return ok ? 0 : 1;
}
