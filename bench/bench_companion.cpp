// The companion as scripts call it: whole processes of `vellmark-meta info` on one drone photo and on 200,
// and of `vellmark-meta export` on one, each beside `exiv2 -pa` on the same photos in the same run. The two
// commands take turns, run after run, so that a busy spell of the machine falls on both; the medians and
// the minimums of wall time, and the medians of CPU time, are compared. Needs exiv2 on the PATH and
// vellmark-meta beside this program.
#include "support/synthetic_jpeg.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int RUNS = 101;
constexpr int FOLDER_PHOTOS = 200;

struct Timing {
    double wall_ms = -1; // start of the process to its exit; negative on failure
    double cpu_ms = -1;  // its user and system time
};

double ms_of(const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
}

// Runs the program with its output thrown away, spawned directly so that no launcher's own cost is added
// to both sides of the ratio.
Timing run_once(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& arg : command)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return {};
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    Timing timing;
    timing.wall_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    timing.cpu_ms = ms_of(usage.ru_utime) + ms_of(usage.ru_stime);
    return timing;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double minimum(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

std::vector<std::string> command(const QString& program, const QStringList& arguments) {
    std::vector<std::string> out{program.toStdString()};
    for (const QString& argument : arguments)
        out.push_back(argument.toStdString());
    return out;
}

// The two commands in turns, RUNS times each after a few unmeasured runs of each.
bool compare(const char* label, const std::vector<std::string>& program,
             const std::vector<std::string>& baseline) {
    for (int warm = 0; warm < 3; ++warm) {
        if (run_once(program).wall_ms < 0 || run_once(baseline).wall_ms < 0) {
            std::fprintf(stderr, "bench: %s failed to run\n", label);
            return false;
        }
    }
    std::vector<double> ours_wall, ours_cpu, theirs_wall, theirs_cpu;
    for (int run = 0; run < RUNS; ++run) {
        // Which goes first alternates too, so neither always follows the other's cache traffic.
        const bool ours_first = run % 2 == 0;
        const Timing first = run_once(ours_first ? program : baseline);
        const Timing second = run_once(ours_first ? baseline : program);
        const Timing& ours = ours_first ? first : second;
        const Timing& theirs = ours_first ? second : first;
        if (ours.wall_ms < 0 || theirs.wall_ms < 0) {
            std::fprintf(stderr, "bench: %s failed to run\n", label);
            return false;
        }
        ours_wall.push_back(ours.wall_ms);
        ours_cpu.push_back(ours.cpu_ms);
        theirs_wall.push_back(theirs.wall_ms);
        theirs_cpu.push_back(theirs.cpu_ms);
    }
    std::printf("%-36s %9.2f %9.2f %9.2f   %9.2f %9.2f %9.2f   %5.2f %5.2f %5.2f\n", label, median(ours_wall),
                minimum(ours_wall), median(ours_cpu), median(theirs_wall), minimum(theirs_wall),
                median(theirs_cpu), median(ours_wall) / median(theirs_wall),
                minimum(ours_wall) / minimum(theirs_wall), median(ours_cpu) / median(theirs_cpu));
    return true;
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
    if (!bench::write_drone_photo(photo.toStdString(), 4000, 2000)) {
        std::fprintf(stderr, "bench: cannot write the photo\n");
        return 1;
    }
    QStringList folder;
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    for (int i = 0; i < FOLDER_PHOTOS; ++i) {
        folder.append(dir.filePath(QStringLiteral("folder/DJI_%1.JPG").arg(i + 1000)));
        if (!bench::write_drone_photo(folder.last().toStdString(), 1024, 512)) {
            std::fprintf(stderr, "bench: cannot write the folder\n");
            return 1;
        }
    }
    const QString json = dir.filePath(QStringLiteral("out.json"));

    std::printf("whole processes, %d runs each in turns with exiv2 -pa on the same photos; a 4000x2000 drone "
                "photo, a folder of %d 1024x512 ones; ms\n",
                RUNS, FOLDER_PHOTOS);
    std::printf("%-36s %9s %9s %9s   %9s %9s %9s   %17s\n", "", "vellmark", "", "", "exiv2 -pa", "", "",
                "ratio");
    std::printf("%-36s %9s %9s %9s   %9s %9s %9s   %5s %5s %5s\n", "", "median", "min", "cpu", "median",
                "min", "cpu", "med", "min", "cpu");
    const QString exiv2_pa = QStringLiteral("-pa");
    bool ok = compare("vellmark-meta info PHOTO", command(companion, {QStringLiteral("info"), photo}),
                      command(exiv2, {exiv2_pa, photo}));
    ok = compare("vellmark-meta info 200 PHOTOS",
                 command(companion, QStringList{QStringLiteral("info")} + folder),
                 command(exiv2, QStringList{exiv2_pa} + folder)) &&
         ok;
    ok = compare("vellmark-meta export PHOTO -o OUT",
                 command(companion, {QStringLiteral("export"), photo, QStringLiteral("-o"), json}),
                 command(exiv2, {exiv2_pa, photo})) &&
         ok;
    ok = compare("vellmark-meta --help", command(companion, {QStringLiteral("--help")}),
                 command(exiv2, {exiv2_pa, photo})) &&
         ok;
    return ok ? 0 : 1;
}
