#include "cli/writeback_command.h"

#include "utils/exif_json.h"
#include "utils/file_backup.h"

namespace {

int run(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        write_text(out, QString::fromUtf8(WRITEBACK_COMMAND.help));
        return EXIT_ALL_READ;
    }
    if (args.size() != 2 || args[0].empty() || args[1].empty()) {
        write_text(err, QStringLiteral("writeback: needs PHOTO and JSON\n\n") +
                            QString::fromUtf8(WRITEBACK_COMMAND.help));
        return EXIT_USAGE;
    }
    const std::string& photo = args[0];
    const ParsedExifJson parsed = parse_json_for_writeback(args[1]);
    if (!parsed.ok) {
        write_text(err, QStringLiteral("JSON 解析失败: %1\n").arg(parsed.message));
        return EXIT_SOME_FAILED;
    }
    // Refused before the backup, so that a refusal leaves no stray copy.
    if (const QString refusal = check_writeback(photo, parsed.document); !refusal.isEmpty()) {
        write_text(err, refusal + QLatin1Char('\n'));
        return EXIT_SOME_FAILED;
    }
    const BackupResult backup = make_backup(photo);
    if (!backup.ok) {
        write_text(err, QStringLiteral("备份失败: %1\n").arg(backup.message));
        return EXIT_SOME_FAILED;
    }
    const ExifJsonResult written = write_exif_json(photo, parsed.document);
    if (!written.ok) {
        write_text(err, written.message + QLatin1Char('\n'));
        return EXIT_SOME_FAILED;
    }
    write_text(out, written.message + QLatin1Char('\n'));
    return EXIT_ALL_READ;
}

} // namespace

const Subcommand WRITEBACK_COMMAND = {
    "writeback",
    "write an EXIF JSON document back into a photo, after a .bak copy",
    "usage: vellmark-meta writeback PHOTO JSON\n"
    "\n"
    "Copies PHOTO to PHOTO.bak (content, mode and times kept), then overwrites the EXIF fields\n"
    "that the document names and prints the summary. Every other byte of the photo is kept.\n"
    "\n"
    "The document and the photo are checked before the copy: a document of the wrong shape, a\n"
    "photo that is no JPEG or whose EXIF is damaged is refused and no PHOTO.bak is made. When\n"
    "another program changes the photo during the write-back, the write-back is given up.\n"
    "\n"
    "exit status: 0 when written (also when no field changed), 1 when the document, the backup\n"
    "or the write failed (the reason goes to standard error; the photo is unchanged), 2 for a\n"
    "usage error.\n",
    run,
};
