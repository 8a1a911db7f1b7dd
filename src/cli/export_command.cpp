#include "cli/export_command.h"

#include "cli/photo_paths.h"
#include "platform/console.h"
#include "platform/file_ops.h"
#include "utils/exif_json.h"

namespace {

int usage(std::FILE* err, const QString& problem) {
    write_text(err, QStringLiteral("export: %1\n\n%2").arg(problem, QString::fromUtf8(EXPORT_COMMAND.help)));
    return EXIT_USAGE;
}

int run(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    std::vector<std::string> given;
    std::string output;
    bool has_output = false;
    bool only_paths = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!only_paths && arg == "--") {
            only_paths = true;
        } else if (!only_paths && (arg == "--help" || arg == "-h")) {
            write_text(out, QString::fromUtf8(EXPORT_COMMAND.help));
            return EXIT_ALL_READ;
        } else if (!only_paths && arg == "-o") {
            if (has_output)
                return usage(err, QStringLiteral("-o given twice"));
            if (i + 1 >= args.size() || args[i + 1].empty())
                return usage(err, QStringLiteral("-o needs a file name"));
            output = native_form(args[++i]);
            has_output = true;
        } else if (!only_paths && arg.size() > 1 && arg[0] == '-') {
            return usage(err, QStringLiteral("unknown option %1").arg(shown(arg)));
        } else {
            given.push_back(arg);
        }
    }
    if (given.empty())
        return usage(err, QStringLiteral("no photo given"));
    const NamedPaths named = expand_arguments(given);
    report_unmatched(named, err);
    if (named.paths.empty())
        return EXIT_SOME_FAILED;
    const std::vector<std::string>& photos = named.paths;
    if (has_output && photos.size() > 1)
        return usage(err, QStringLiteral("-o takes exactly one photo"));

    if (has_output && output == "-") {
        const ExifJsonText document = export_exif_json_text(photos.front());
        if (!document.ok) {
            write_text(err, QStringLiteral("%1: %2\n").arg(shown(photos.front()), document.message));
            return EXIT_SOME_FAILED;
        }
        platform::write_utf8(out, document.text.data(), document.text.size());
        return EXIT_ALL_READ;
    }
    // Written into a device, FIFO or terminal (/dev/stdout), the document is all that goes there.
    const bool into_stream =
        has_output && platform::check_regular_file(output).code == platform::NOT_A_REGULAR_FILE;
    int status = named.unmatched.empty() ? EXIT_ALL_READ : EXIT_SOME_FAILED;
    for (const std::string& photo : photos) {
        const ExifJsonResult result = export_exif_json(photo, output);
        if (result.ok) {
            if (!into_stream)
                write_text(out, result.message + QLatin1Char('\n'));
        } else {
            write_text(err, QStringLiteral("%1: %2\n").arg(shown(photo), result.message));
            status = EXIT_SOME_FAILED;
        }
    }
    return status;
}

} // namespace

const Subcommand EXPORT_COMMAND = {
    "export",
    "write each photo's EXIF JSON document",
    "usage: vellmark-meta export PHOTO... [-o OUT]\n"
    "\n"
    "Writes each photo's EXIF directories and XMP fields as an EXIF JSON document, by default\n"
    "beside the photo as EXIF_{name}_{yyyyMMdd_HHmmss}.json, and prints the path written.\n"
    "\n"
    "  -o OUT    write to OUT instead (one photo only); - is standard output. A device, FIFO or\n"
    "            terminal is written into as it is, never replaced\n"
    "  --help    show this help\n"
    "\n"
    "exit status: 0 when every document was written, 1 when any photo failed (the reason goes to\n"
    "standard error), 2 for a usage error.\n",
    run,
};
