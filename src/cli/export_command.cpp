/*
 * Turns the operands into a list of photo paths and writes one EXIF JSON document for each.
 * Options are checked first, then the operands are expanded, and the number of photos is checked
 * before the first write. With "-o -" the document's text goes straight to the output stream;
 * otherwise export_exif_json writes each file and its message is printed. A photo that fails is
 * reported on the error stream and the loop goes on to the next.
 */
#include "cli/export_command.h"

#include "cli/options.h"
#include "cli/photo_paths.h"
#include "platform/console.h"
#include "platform/file_ops.h"
#include "utils/exif_json.h"

namespace {

int usage(std::FILE* err, const std::string& problem) {
    write_text(err, "export: " + problem + "\n\n" + EXPORT_COMMAND.help);
    return EXIT_USAGE;
}

int run(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    const ParsedArguments parsed = parse_arguments(args, {{"-o", true}});
    if (const OptionEvent* event = parsed.first_event()) {
        // An event without a problem is the request for help, which counts as success and goes to
        // the output stream.
        if (!event->problem.empty())
            return usage(err, event->problem);
        write_text(out, EXPORT_COMMAND.help);
        return EXIT_ALL_READ;
    }
    const bool has_output = parsed.has("-o");
    const std::string output = has_output ? native_form(parsed.value("-o")) : std::string();
    if (parsed.operands.empty())
        return usage(err, "no photo given");
    const NamedPaths named = expand_arguments(parsed.operands);
    report_unmatched(named, err);
    if (named.paths.empty())
        return EXIT_SOME_FAILED;
    const std::vector<std::string>& photos = named.paths;
    // Counted after the expansion, so one argument that stands for two photos is refused too,
    // before anything is written.
    if (has_output && photos.size() > 1)
        return usage(err, "-o takes exactly one photo");

    if (has_output && output == "-") {
        const ExifJsonText document = export_exif_json_text(photos.front());
        if (!document.ok) {
            write_text(err, shown(photos.front()) + ": " + document.message + "\n");
            return EXIT_SOME_FAILED;
        }
        platform::write_utf8(out, document.text.data(), document.text.size());
        return EXIT_ALL_READ;
    }
    // Written into a device, FIFO or terminal (/dev/stdout), the document is all that goes there.
    const bool into_stream =
        has_output && platform::check_regular_file(output).code == platform::NOT_A_REGULAR_FILE;
    // An argument that matched nothing makes the run a failure from the start; the loop below may
    // set that status again but never clears it.
    int status = named.unmatched.empty() ? EXIT_ALL_READ : EXIT_SOME_FAILED;
    for (const std::string& photo : photos) {
        // Without -o the output is empty, and export_exif_json then picks the path itself.
        const ExifJsonResult result = export_exif_json(photo, output);
        if (result.ok) {
            if (!into_stream)
                write_text(out, result.message + "\n");
        } else {
            write_text(err, shown(photo) + ": " + result.message + "\n");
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
