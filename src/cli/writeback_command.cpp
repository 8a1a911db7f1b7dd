/*
 * Runs the write-back in stages: check the two arguments, expand them, parse the JSON document,
 * and only then write to the photo. Each stage returns at once when it fails, so the write is
 * reached only with a document that parsed. The summary goes to `out` and each failure's message
 * to `err`.
 */
#include "cli/writeback_command.h"

#include "cli/photo_paths.h"
#include "utils/exif_json.h"

namespace {

int run(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    // Help is recognised only as the sole argument; beside a second one, "--help" is taken as a
    // path.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        write_text(out, WRITEBACK_COMMAND.help);
        return EXIT_ALL_READ;
    }
    if (args.size() != 2 || args[0].empty() || args[1].empty()) {
        write_text(err, std::string("writeback: needs PHOTO and JSON\n\n") + WRITEBACK_COMMAND.help);
        return EXIT_USAGE;
    }
    const NamedPaths named = expand_arguments(args);
    // Tested before the count, because a pattern without a match also changes the number of paths
    // and would get the wrong message.
    if (!named.unmatched.empty()) {
        report_unmatched(named, err);
        return EXIT_SOME_FAILED;
    }
    // With nothing unmatched, each argument gave at least one path, so exactly two means one each,
    // the photo first. A pattern that matches two files makes three.
    if (named.paths.size() != 2) {
        write_text(err, std::string("writeback: a pattern matches more than one file\n\n") +
                            WRITEBACK_COMMAND.help);
        return EXIT_USAGE;
    }
    const std::string& photo = named.paths[0];
    const ParsedExifJson parsed = parse_json_for_writeback(named.paths[1]);
    if (!parsed.ok) {
        write_text(err, "JSON 解析失败: " + parsed.message + "\n");
        return EXIT_SOME_FAILED;
    }
    const ExifJsonResult written = write_exif_json_with_backup(photo, parsed.document);
    if (!written.ok) {
        write_text(err, written.message + "\n");
        return EXIT_SOME_FAILED;
    }
    write_text(out, written.message + "\n");
    return EXIT_ALL_READ;
}

} // namespace

// The extern declaration in the header gives this const object external linkage; without it the
// definition would be local to this file.
const Subcommand WRITEBACK_COMMAND = {
    "writeback",
    "write an EXIF JSON document back into a photo, after a .bak copy",
    "usage: vellmark-meta writeback PHOTO JSON\n"
    "\n"
    "Overwrites the EXIF fields that the document names and prints the summary; every other\n"
    "byte of the photo is kept. PHOTO.bak receives the photo as it was (content, mode and times\n"
    "kept), replacing what was there, a link included, which is never followed.\n"
    "\n"
    "Everything is checked before any file is made: a document of the wrong shape or with a\n"
    "value its tag cannot take, a photo that is no JPEG, whose EXIF is damaged or that may not\n"
    "be replaced is refused, and every file, an earlier PHOTO.bak included, stays as it was.\n"
    "When another program changes the photo during the write-back, the write-back is given up.\n"
    "\n"
    "exit status: 0 when written (also when no field changed), 1 when the document, the backup\n"
    "or the write failed (the reason goes to standard error; the photo is unchanged), 2 for a\n"
    "usage error.\n",
    run,
};
