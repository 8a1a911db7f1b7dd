// vellmark-meta: batch metadata commands for many photos at once, beside the viewer.
#include "cli/export_command.h"
#include "cli/geojson_command.h"
#include "cli/info_command.h"
#include "cli/subcommand.h"
#include "cli/writeback_command.h"
#include "platform/console.h"
#include "platform/folder_listing.h"
#include "platform/path_text.h"
#include "platform/wildcard.h"

#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace {

// The command and its arguments for one photo: "export PHOTO -o OUT".
constexpr std::size_t MAX_ARGS_INTERPRETED = 4;

// A run on a photo or two: few arguments, none of them a folder or a pattern (either may stand for hundreds).
bool names_few_photos(const std::vector<std::string>& args) {
    if (args.size() > MAX_ARGS_INTERPRETED)
        return false;
    return std::none_of(args.cbegin(), args.cend(), [](const std::string& arg) {
        return platform::has_wildcards(arg) || platform::path_kind(arg) == platform::PathKind::Folder;
    });
}

// Every subcommand, in the order the overview lists them.
const Subcommand* const SUBCOMMANDS[] = {&INFO_COMMAND, &EXPORT_COMMAND, &WRITEBACK_COMMAND,
                                         &GEOJSON_COMMAND};

const Subcommand* find_subcommand(const std::string& name) {
    for (const Subcommand* command : SUBCOMMANDS) {
        if (name == command->name)
            return command;
    }
    return nullptr;
}

QString overview() {
    QString text = QStringLiteral("usage: vellmark-meta COMMAND [OPTIONS] ARGS...\n\ncommands:\n");
    for (const Subcommand* command : SUBCOMMANDS)
        text += QStringLiteral("  %1  %2\n")
                    .arg(QString::fromUtf8(command->name), -10)
                    .arg(QString::fromUtf8(command->summary));
    text += QStringLiteral("\n'vellmark-meta COMMAND --help' explains one command.\n\n");
    for (const Subcommand* command : SUBCOMMANDS)
        text += QStringLiteral("--- %1 ---\n%2\n")
                    .arg(QString::fromUtf8(command->name), QString::fromUtf8(command->help));
    return text;
}

} // namespace

void write_text(std::FILE* stream, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    platform::write_utf8(stream, utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

QString shown(const std::string& path) {
    return QString::fromStdString(platform::shown_path(path));
}

// No QCoreApplication: nothing here needs an event loop or the environment's C locale, and setting that
// locale alone opens a dozen locale files, a good part of a one-photo run.
int main(int argc, char** argv) {
    std::vector<std::string> args = platform::arguments(argc, argv);
    // The XMP scans match a few patterns over short packets. Compiling a pattern to machine code costs
    // about what interpreting it over three or four photos does, so a run on a photo or two interprets;
    // longer lists keep the compiled form. A setting of the user's own is kept.
    if (names_few_photos(args) && !qEnvironmentVariableIsSet("QT_ENABLE_REGEXP_JIT"))
        qputenv("QT_ENABLE_REGEXP_JIT", "0");
    if (args.empty()) {
        write_text(stderr, overview());
        return EXIT_USAGE;
    }
    const std::string name = args.front();
    args.erase(args.begin());
    if (name == "--help" || name == "-h" || name == "help") {
        write_text(stdout, overview());
        return EXIT_ALL_READ;
    }
    const Subcommand* command = find_subcommand(name);
    if (!command) {
        write_text(stderr,
                   QStringLiteral("vellmark-meta: unknown command %1\n\n").arg(shown(name)) + overview());
        return EXIT_USAGE;
    }
    int status = EXIT_SOME_FAILED;
    try {
        status = command->run(args, stdout, stderr);
    } catch (const std::exception& e) {
        // The modules return their failures; this only keeps the command from aborting.
        std::fprintf(stderr, "vellmark-meta: %s\n", e.what());
    }
    std::fflush(stdout);
    return status;
}
