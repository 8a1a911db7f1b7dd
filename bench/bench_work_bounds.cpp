// Memory and time of the companion's metadata reading against the size of the work, each beside a
// baseline measured in the same run: peak memory of `writeback` reading a 20 MB document beside one
// reading an empty document; time and peak memory of `export` on a 4 GB sparse photo beside `info` on the
// same photo, and whether the export succeeds under a 2 GB address-space limit; time of `export` on a 1 MB
// photo holding 200,000 "<dji:", and of one holding 200,000 distinct fields, beside photos holding as many
// plain bytes. Patterns run interpreted, as in the companion's Windows build.
//
// usage: bench_work_bounds [PATH-TO-vellmark-meta]   (default: the one beside this program)
#include "support/synthetic_jpeg.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Run {
    bool ok = false;
    double seconds = 0;
    double peak_mib = 0;
};

// The command with its output thrown away, optionally under an address-space limit.
Run run(const std::vector<std::string>& command, rlim_t address_limit = RLIM_INFINITY) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        if (address_limit != RLIM_INFINITY) {
            const rlimit limit{address_limit, address_limit};
            setrlimit(RLIMIT_AS, &limit);
        }
        std::vector<char*> argv;
        for (const std::string& arg : command)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        // The companion's Windows build has no pattern JIT; this one runs its patterns the same way.
        setenv("QT_ENABLE_REGEXP_JIT", "0", 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    Run r;
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
        r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        r.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return r;
}

bool write_text(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out.flush());
}

std::string rational_document(std::size_t bytes) {
    std::string doc = R"({"exif": {"Unlisted": {"Pairs": [)";
    while (doc.size() < bytes)
        doc += "[1,1],";
    doc.back() = ']';
    return doc + "}}}";
}

std::string integer_document(std::size_t bytes) {
    std::string doc = R"({"exif": {"Unlisted": {"Numbers": [)";
    while (doc.size() < bytes)
        doc += "0,";
    doc.back() = ']';
    return doc + "}}}";
}

void fail(const char* what) {
    std::fprintf(stderr, "bench: %s\n", what);
    std::exit(1);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::string meta = argc > 1 ? argv[1]
                                      : QDir(QCoreApplication::applicationDirPath())
                                            .filePath(QStringLiteral("vellmark-meta"))
                                            .toStdString();
    QTemporaryDir dir;
    const auto path = [&dir](const char* name) { return dir.filePath(QLatin1String(name)).toStdString(); };
    const std::vector<std::uint8_t> jpeg = bench::encode_jpeg(64, 32);
    if (!bench::write_file(path("photo.jpg"), jpeg))
        fail("cannot write the photo");

    std::printf("vellmark-meta: %s\n\n", meta.c_str());

    // The document reader.
    constexpr std::size_t DOC_BYTES = 20 * 1024 * 1024;
    if (!write_text(path("empty.json"), R"({"exif": {}})"))
        fail("cannot write a document");
    const Run floor = run({meta, "writeback", path("photo.jpg"), path("empty.json")});
    for (const auto& [name, text] :
         {std::pair<const char*, std::string>{"rationals", rational_document(DOC_BYTES)},
          {"integers", integer_document(DOC_BYTES)}}) {
        write_text(path("doc.json"), text);
        const Run read = run({meta, "writeback", path("photo.jpg"), path("doc.json")});
        std::printf("writeback, 20 MB document of %-9s %s  %.2f s  peak %.0f MiB (empty document %.0f MiB): "
                    "%.1f x the document\n",
                    name, read.ok ? "ok    " : "FAILED", read.seconds, read.peak_mib, floor.peak_mib,
                    (read.peak_mib - floor.peak_mib) * 1024 * 1024 / double(text.size()));
    }

    // A 4 GB sparse photo: the image, then a hole to 4 GB.
    {
        const std::string sparse = path("sparse.jpg");
        bench::write_file(sparse, jpeg);
        if (truncate(sparse.c_str(), off_t(4) << 30) != 0)
            fail("cannot make the sparse photo");
        const Run info = run({meta, "info", sparse});
        const Run exported = run({meta, "export", sparse, "-o", path("sparse.json")});
        const Run limited = run({meta, "export", sparse, "-o", path("limited.json")}, rlim_t(2) << 30);
        std::printf("\nexport, 4 GB sparse photo             %s  %.3f s  peak %.0f MiB\n",
                    exported.ok ? "ok    " : "FAILED", exported.seconds, exported.peak_mib);
        std::printf(
            "info, the same photo (baseline)       %s  %.3f s  peak %.0f MiB: export/info %.1f x time\n",
            info.ok ? "ok    " : "FAILED", info.seconds, info.peak_mib, exported.seconds / info.seconds);
        std::printf("export under a 2 GB address limit     %s\n", limited.ok ? "ok" : "FAILED");
    }

    // A 1 MB photo whose packet holds 200,000 "<dji:", against one holding as many plain bytes.
    {
        const std::string packed(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
        std::string starts;
        for (int i = 0; i < 200000; ++i)
            starts += "<dji:";
        write_text(path("starts.jpg"), packed + "<x:xmpmeta>" + starts + "</x:xmpmeta>");
        write_text(path("plain.jpg"),
                   packed + "<x:xmpmeta>" + std::string(starts.size(), 'd') + "</x:xmpmeta>");
        const Run plain = run({meta, "export", path("plain.jpg"), "-o", path("plain.json")});
        const Run hostile = run({meta, "export", path("starts.jpg"), "-o", path("starts.json")});
        std::printf("\nexport, 1 MB photo, 200,000 \"<dji:\"  %s  %.3f s\n", hostile.ok ? "ok    " : "FAILED",
                    hostile.seconds);
        std::printf("export, 1 MB photo, plain bytes       %s  %.3f s: %.1f x the plain photo's time\n",
                    plain.ok ? "ok    " : "FAILED", plain.seconds, hostile.seconds / plain.seconds);
    }

    // A packet of 200,000 distinct fields, against a photo of the same size.
    {
        const std::string packed(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
        std::string fields;
        for (int i = 0; i < 200000; ++i)
            fields += "<dji:F" + std::to_string(i) + ">1</dji:F" + std::to_string(i) + ">";
        write_text(path("fields.jpg"), packed + "<x:xmpmeta>" + fields + "</x:xmpmeta>");
        write_text(path("filler.jpg"),
                   packed + "<x:xmpmeta>" + std::string(fields.size(), 'd') + "</x:xmpmeta>");
        const Run filler = run({meta, "export", path("filler.jpg"), "-o", path("filler.json")});
        const Run many = run({meta, "export", path("fields.jpg"), "-o", path("fields.json")});
        std::printf("\nexport, 200,000 distinct fields      %s  %.3f s\n", many.ok ? "ok    " : "FAILED",
                    many.seconds);
        std::printf("export, as many plain bytes           %s  %.3f s: %.1f x the plain photo's time\n",
                    filler.ok ? "ok    " : "FAILED", filler.seconds, many.seconds / filler.seconds);
    }
    return 0;
}
