// Soak: the whole window browses a folder of 200 generated panoramas (up to 12000×6000) twice, renaming,
// undoing and exporting along the way. Prints the resident set after each lap and their ratio, and every
// line on stderr that is not the program's own. Run under xvfb-run -a; exits non-zero when a check fails.
#include "app.h"
#include "support/process_stats.h"
#include "support/synthetic_jpeg.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/panorama_widget.h"
#include "utils/file_utils.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMap>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <malloc.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int PHOTO_COUNT = 200;
// RENAME_AT and EXPORT_AT are steps within a lap, counted from 1. A value above PHOTO_COUNT would
// mean that action never runs.
constexpr int RENAME_AT = 50;
constexpr int EXPORT_AT = 100;
// Upper limit for lap 2's resident set divided by lap 1's.
constexpr double MAX_GROWTH = 1.10;
constexpr int LOAD_TIMEOUT_MS = 60000;
// Toasts live a few seconds; the resident set is read once the window has settled.
constexpr int SETTLE_MS = 4000;

struct Size {
    int width;
    int height;
};

// Mostly small and medium photos, a handful of large ones, the largest at 12000×6000.
Size size_of(int index) {
    // For the 200 indices the first three tests never overlap: 4 photos (7, 57, 107, 157) are
    // 12000×6000, 5 (19, 59, 99, 139, 179) are 8000×4000 and 40 are 4000×2000. The other 151
    // alternate by even and odd index.
    if (index % 50 == 7)
        return {12000, 6000};
    if (index % 40 == 19)
        return {8000, 4000};
    if (index % 5 == 1)
        return {4000, 2000};
    return index % 2 == 0 ? Size{2048, 1024} : Size{1024, 512};
}

// paths lists every intended file in index order, even when writing some of them failed, so ok has
// to be checked as well.
struct Generated {
    bool ok = true;
    QStringList paths;
    long long pixels = 0;
};

Generated generate_folder(const QString& dir) {
    Generated out;
    std::vector<std::string> names(PHOTO_COUNT);
    for (int i = 0; i < PHOTO_COUNT; ++i) {
        // Counting from 1000 keeps every number at four digits, pano_1000 to pano_1199, so sorting
        // by name gives the index order. All names are filled in before the threads start, and the
        // workers only read them.
        names[static_cast<size_t>(i)] = dir.toStdString() + "/pano_" + std::to_string(1000 + i) + ".jpg";
        out.pixels += static_cast<long long>(size_of(i).width) * size_of(i).height;
    }
    std::atomic<int> next{0};
    std::atomic<bool> ok{true};
    auto work = [&] {
        // The atomic increment hands each index to exactly one worker, so no two threads write the
        // same file. A worker stops when the index it draws reaches PHOTO_COUNT.
        for (int i = next++; i < PHOTO_COUNT; i = next++) {
            const Size size = size_of(i);
            const std::string& path = names[static_cast<size_t>(i)];
            // Every fourth photo carries drone-style EXIF and XMP.
            if (i % 4 == 0) {
                const bench::PhotoResult photo = bench::with_drone_metadata(
                    bench::encode_jpeg(size.width, size.height), size.width, size.height);
                // A failed photo does not stop the others. Workers only ever store false in ok, so
                // the order in which they do it does not matter.
                if (!photo.ok || !bench::write_file(path, photo.jpeg))
                    ok = false;
            } else if (!bench::write_jpeg(path, size.width, size.height)) {
                ok = false;
            }
        }
    };
    std::vector<std::thread> workers;
    // hardware_concurrency may return 0 when the count is unknown, and the lower bound of two
    // still gives a working pool.
    const unsigned count = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned t = 0; t < count; ++t)
        workers.emplace_back(work);
    for (std::thread& worker : workers)
        worker.join();
    out.ok = ok;
    for (const std::string& name : names)
        out.paths.append(QString::fromStdString(name));
    return out;
}

// Runs the event loop until the view reports the load (true) or an error or the timeout (false).
bool wait_for_load(PanoramaWidget* view, QString& error) {
    QEventLoop loop;
    bool loaded = false;
    error.clear();
    // The load has already been requested when this is called, so it relies on the view answering
    // from the event loop. A signal emitted before these connections exist would be missed, and
    // the wait would run to its timeout.
    const auto on_loaded = QObject::connect(view, &PanoramaWidget::image_loaded, &loop, [&] {
        loaded = true;
        loop.quit();
    });
    const auto on_error = QObject::connect(view, &PanoramaWidget::load_error, &loop, [&](const QString& m) {
        error = m;
        loop.quit();
    });
    // The loop is the timer's context object, so a timeout still pending when the load ends is
    // dropped with the loop and cannot touch these locals later.
    QTimer::singleShot(LOAD_TIMEOUT_MS, &loop, [&] {
        error = QStringLiteral("no answer within %1 ms").arg(LOAD_TIMEOUT_MS);
        loop.quit();
    });
    loop.exec();
    QObject::disconnect(on_loaded);
    QObject::disconnect(on_error);
    return loaded;
}

// Lets the loaded photo reach the screen: one more swapped frame.
void wait_for_frame(PanoramaWidget* view) {
    // The two-second limit keeps the run going if no frame is swapped, and the caller is not told
    // which of the two ended the wait.
    QEventLoop loop;
    QObject::connect(view, &QOpenGLWidget::frameSwapped, &loop, &QEventLoop::quit);
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    loop.exec();
}

// Waits with the event loop running, so the window's timers and queued events are still handled. A
// plain sleep would hold them back.
void run_events_for(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Answers the next rename dialog with the stem, from a timer while the dialog's own loop runs.
QPointer<QTimer> answer_rename_dialog(const QString& stem) {
    // The dialog does not exist yet when the timer starts, so it polls every 20 ms and ignores
    // ticks where no RenameDialog is the active modal widget.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, stem] {
        auto* dialog = qobject_cast<RenameDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopping comes before the click so that events handled during the click cannot fire a
        // second answer. deleteLater is used because the timer's own slot is still running, and
        // the returned QPointer becomes null once the timer is gone.
        timer->stop();
        timer->deleteLater();
        dialog->name_edit->setText(stem);
        dialog->confirm_button->click();
    });
    timer->start(20);
    return timer;
}

// Failures are collected instead of ending the run, so one run can report several. main prints
// them and returns 1 if there are any.
struct Checks {
    QStringList failures;
    void expect(bool condition, const QString& what) {
        if (!condition)
            failures.append(what);
    }
};

void rename_and_undo(MainWindow& window, int lap, Checks& checks) {
    // The path is copied before the rename, since the view's current path may change with it and
    // the undo checks need the old one.
    const QString original = window.panorama_widget->current_filepath();
    const QString stem = QStringLiteral("soak_renamed_%1").arg(lap);
    const QString renamed = QFileInfo(original).dir().filePath(stem + QStringLiteral(".jpg"));
    // The answerer must be started first, because the next call returns only after the dialog has
    // been dealt with.
    const QPointer<QTimer> answerer = answer_rename_dialog(stem);
    window._show_rename_dialog();
    // If no dialog appeared the timer is still polling and would answer a later one with this
    // stem. If it has already deleted itself the pointer is null and the delete does nothing.
    delete answerer.data();
    checks.expect(QFileInfo::exists(renamed) && !QFileInfo::exists(original),
                  QStringLiteral("lap %1: rename to %2 did not happen").arg(lap).arg(stem));
    checks.expect(window.image_list.contains(QDir::toNativeSeparators(renamed)),
                  QStringLiteral("lap %1: the list does not hold the renamed photo").arg(lap));
    // The undo must restore the original name, because main finally checks that every path from
    // the first folder scan exists.
    window._on_undo_rename();
    checks.expect(QFileInfo::exists(original) && !QFileInfo::exists(renamed),
                  QStringLiteral("lap %1: undo did not restore %2").arg(lap).arg(original));
    checks.expect(window.panorama_widget->current_filepath() == original,
                  QStringLiteral("lap %1: the view does not show the restored path").arg(lap));
}

void export_exif(MainWindow& window, const QString& dir, int lap, Checks& checks) {
    const QString target = QDir(dir).filePath(QStringLiteral("export_lap%1.json").arg(lap));
    // The target is captured by value because the hook stays installed in the window after this
    // function returns.
    window.ask_export_path = [target](const QString&) { return target; };
    window._on_export_exif();
    // QFileInfo reports size 0 for a missing file, so this one check covers both a missing and an
    // empty export.
    checks.expect(QFileInfo(target).size() > 0, QStringLiteral("lap %1: export wrote nothing").arg(lap));
}

// loads counts only the steps whose photo arrived. The memory and texture figures are read after
// the window has settled, and seconds leaves that settling time out.
struct LapFigures {
    double seconds = 0;
    int loads = 0;
    long rss_kib = 0;
    int live_textures = 0;
};

// How many of the texture names the view has used are still live textures: the pieces of the photo on screen.
int live_textures(PanoramaWidget* view, const QSet<unsigned>& names) {
    // glIsTexture needs the view's context to be current. It returns false for deleted names, and
    // as the set holds a name once, one that the driver has reused is not counted twice.
    view->makeCurrent();
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    int live = 0;
    for (const unsigned name : names)
        live += gl->glIsTexture(name) == GL_TRUE ? 1 : 0;
    view->doneCurrent();
    return live;
}

LapFigures browse_lap(MainWindow& window, int lap, const QString& export_dir, QSet<unsigned>& textures,
                      Checks& checks) {
    QElapsedTimer clock;
    clock.start();
    LapFigures figures;
    for (int step = 1; step <= PHOTO_COUNT; ++step) {
        window._on_next();
        QString error;
        if (!wait_for_load(window.panorama_widget, error)) {
            checks.expect(false, QStringLiteral("lap %1 step %2: %3").arg(lap).arg(step).arg(error));
            // A failed load also skips the rename or export due at this step, as the view may not
            // be showing the expected photo.
            continue;
        }
        ++figures.loads;
        // The names are noted while this photo is the current one, because the next load replaces
        // the list. A photo split into pieces adds several names.
        for (const unsigned name : window.panorama_widget->renderer.current_texture.ids)
            textures.insert(name);
        wait_for_frame(window.panorama_widget);
        if (step == RENAME_AT)
            rename_and_undo(window, lap, checks);
        if (step == EXPORT_AT)
            export_exif(window, export_dir, lap, checks);
    }
    figures.seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    run_events_for(SETTLE_MS);
    figures.rss_kib = bench::status_kib("VmRSS:");
    figures.live_textures = live_textures(window.panorama_widget, textures);
    // Only the pieces of the last photo should survive the lap. A higher live count means textures
    // of photos shown earlier were kept.
    const int shown = static_cast<int>(window.panorama_widget->renderer.current_texture.ids.size());
    checks.expect(figures.live_textures == shown,
                  QStringLiteral("lap %1: %2 textures alive").arg(lap).arg(figures.live_textures));
    return figures;
}

// The program's own lines start with one of these tags.
bool own_line(const std::string& line) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test,
    // with the space after the tag included.
    return line.rfind("[Texture] ", 0) == 0 || line.rfind("[Renderer] ", 0) == 0;
}

// Sends one of the process's standard streams to a file for the run, so whatever the program and the
// toolkit print there can be read back afterwards.
class StreamCapture {
public:
    explicit StreamCapture(int fd) : _fd(fd) {
        // mkstemp replaces the X characters in place, so the path needs a writable array. The
        // template takes 26 bytes with its terminator and _path holds 32.
        std::strcpy(_path, "/tmp/vellmark_soak_XXXXXX");
        const int file = mkstemp(_path);
        // Text already buffered is flushed before the switch, or it would end up in the capture
        // file instead of the original stream.
        std::fflush(nullptr);
        // The duplicate keeps the original stream reachable for finish. After dup2 the descriptor
        // fd refers to the file on its own, so the extra one can be closed.
        _saved = dup(fd);
        dup2(file, fd);
        close(file);
    }
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;
    // The destructor only removes the file. The stream itself is restored by finish.
    ~StreamCapture() { std::remove(_path); }

    // Call this once, as it closes the saved descriptor. The flush comes first so that buffered
    // lines still reach the file before the stream is switched back, and the file is then read
    // from its start by path.
    std::vector<std::string> finish() {
        std::fflush(nullptr);
        dup2(_saved, _fd);
        close(_saved);
        std::vector<std::string> lines;
        std::ifstream log(_path);
        for (std::string line; std::getline(log, line);)
            lines.push_back(line);
        return lines;
    }

private:
    int _fd;
    int _saved = -1;
    char _path[32];
};

struct StreamSummary {
    int own = 0;
    int foreign = 0;
};

// Counts the program's own lines by tag and prints each other line in full.
StreamSummary summarise(const char* stream, const std::vector<std::string>& lines) {
    StreamSummary summary;
    // Fields 0 and 1 of the line, split at spaces, form the key. A line "[Texture] a b" is
    // therefore counted under "[Texture] a".
    QMap<QString, int> own_by_tag;
    for (const std::string& line : lines) {
        if (own_line(line)) {
            ++summary.own;
            const QString text = QString::fromStdString(line);
            // The kind of line: its tag and first two words, without the varying numbers.
            own_by_tag[text.section(QLatin1Char(' '), 0, 1)] += 1;
        } else {
            ++summary.foreign;
            std::printf("%s, not the program's: %s\n", stream, line.c_str());
        }
    }
    for (auto it = own_by_tag.cbegin(); it != own_by_tag.cend(); ++it)
        std::printf("%s, the program's own: %5d x \"%s ...\"\n", stream, it.value(), qPrintable(it.key()));
    return summary;
}

} // namespace

int main(int argc, char** argv) {
    // A desktop session always has a runtime folder; without one the toolkit warns on stderr.
    QTemporaryDir runtime_dir;
    // The variable is set before the application object is built, so the toolkit sees it from the
    // start. The folder is limited to its owner, as a runtime folder has to be.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        QFile::setPermissions(runtime_dir.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime_dir.path().toUtf8());
    }
    // This duplicate of stdout is taken before the capture begins, so progress lines still reach
    // the terminal. Line buffering shows each one as it is written.
    FILE* report = fdopen(dup(1), "w");
    setvbuf(report, nullptr, _IOLBF, 0);
    StreamCapture captured_out(1);
    StreamCapture captured_err(2);

    Checks checks;
    LapFigures lap1;
    LapFigures lap2;
    long rss_opened = 0;
    long rss_trimmed = 0;
    QSet<unsigned> textures_lap1;
    QSet<unsigned> textures_lap2;
    {
        // The inner scope destroys the window, the application and the temporary folders while
        // both streams are still captured, so whatever they print on the way out is examined too.
        PanoramaApp app(argc, argv);
        MainWindow& window = *app.main_window;
        window.resize(1400, 900);
        QTemporaryDir photos;
        QTemporaryDir exports;
        QElapsedTimer clock;
        clock.start();
        const Generated generated = generate_folder(photos.path());
        std::fprintf(report, "generated %d photos (%.0f Mpixel) in %.1f s\n", PHOTO_COUNT,
                     static_cast<double>(generated.pixels) / 1e6,
                     static_cast<double>(clock.elapsed()) / 1000.0);
        checks.expect(generated.ok, QStringLiteral("generating the folder failed"));

        // The program's own folder scan supplies the list, and its count is compared with the
        // number of files generated.
        const QStringList found = collect_images(photos.path());
        checks.expect(found.size() == PHOTO_COUNT,
                      QStringLiteral("the folder scan found %1 photos").arg(found.size()));
        window._load_images(found);
        QString error;
        checks.expect(wait_for_load(window.panorama_widget, error),
                      QStringLiteral("first load: %1").arg(error));
        run_events_for(SETTLE_MS);
        rss_opened = bench::status_kib("VmRSS:");

        lap1 = browse_lap(window, 1, exports.path(), textures_lap1, checks);
        std::fprintf(report, "lap 1: %d loads in %.1f s\n", lap1.loads, lap1.seconds);
        lap2 = browse_lap(window, 2, exports.path(), textures_lap2, checks);
        std::fprintf(report, "lap 2: %d loads in %.1f s\n", lap2.loads, lap2.seconds);
        // Two laps are 400 steps through 200 photos, so the index has to wrap round to 0 twice.
        checks.expect(window.current_index == 0,
                      QStringLiteral("two laps did not come back to the first photo"));
        for (const QString& path : found)
            if (!QFileInfo::exists(path))
                checks.expect(false, QStringLiteral("photo missing after the run: %1").arg(path));
        // What the allocator keeps for reuse rather than what the program still holds.
        malloc_trim(0);
        // This trimmed figure is only printed. The growth check uses the figures taken at the end
        // of each lap, before any trimming.
        rss_trimmed = bench::status_kib("VmRSS:");
        window.close();
    }
    // Both streams are restored here. Until then a printf would have gone into the capture file,
    // which is why the results are printed only from here on.
    const std::vector<std::string> err_lines = captured_err.finish();
    const std::vector<std::string> out_lines = captured_out.finish();
    std::fclose(report);

    // Lap 1 is the base, not the figure after opening, so memory taken once during the first lap
    // does not count as growth. With 500000 KiB after lap 1, 540000 gives 1.08 and passes, while
    // 560000 gives 1.12 and fails.
    const double ratio = static_cast<double>(lap2.rss_kib) / static_cast<double>(lap1.rss_kib);
    std::printf("VmRSS after opening:  %ld KiB\n", rss_opened);
    std::printf("VmRSS after lap 1:    %ld KiB (live textures %d)\n", lap1.rss_kib, lap1.live_textures);
    std::printf("VmRSS after lap 2:    %ld KiB (live textures %d)\n", lap2.rss_kib, lap2.live_textures);
    std::printf("lap 2 / lap 1:        %.4f (limit %.2f)\n", ratio, MAX_GROWTH);
    std::printf("VmRSS after malloc_trim at the end: %ld KiB\n", rss_trimmed);
    // The peak covers the whole process, including the threads that encoded the photos, so it can
    // lie well above the lap figures.
    std::printf("VmHWM (peak):         %ld KiB\n", bench::status_kib("VmHWM:"));
    checks.expect(ratio <= MAX_GROWTH,
                  QStringLiteral("resident memory grew by %1 %").arg((ratio - 1.0) * 100.0));

    const StreamSummary out = summarise("stdout", out_lines);
    const StreamSummary err = summarise("stderr", err_lines);
    std::printf("stdout: %d own lines, %d other; stderr: %d own lines, %d other\n", out.own, out.foreign,
                err.own, err.foreign);
    // Only foreign lines on stderr fail the run. Those on stdout are printed and counted but have
    // no effect on the result.
    checks.expect(err.foreign == 0,
                  QStringLiteral("%1 stderr lines are not the program's own").arg(err.foreign));

    for (const QString& failure : checks.failures)
        std::printf("FAILED: %s\n", qPrintable(failure));
    std::printf("%s\n", checks.failures.isEmpty() ? "soak passed" : "soak FAILED");
    return checks.failures.isEmpty() ? 0 : 1;
}
