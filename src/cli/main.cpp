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
#include "utils/text_pattern.h"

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

std::string overview() {
    std::string text = "usage: vellmark-meta COMMAND [OPTIONS] ARGS...\n\ncommands:\n";
    for (const Subcommand* command : SUBCOMMANDS) {
        std::string name = command->name;
        name.resize(std::max<std::size_t>(name.size(), 10), ' ');
        text += "  " + name + "  " + command->summary + "\n";
    }
    text += "\n'vellmark-meta COMMAND --help' explains one command.\n\n";
    for (const Subcommand* command : SUBCOMMANDS)
        text += std::string("--- ") + command->name + " ---\n" + command->help + "\n";
    return text;
}

} // namespace

void write_text(std::FILE* stream, std::string_view text) {
    platform::write_utf8(stream, text.data(), text.size());
}

std::string shown(const std::string& path) {
    return platform::shown_path(path);
}

// No QCoreApplication: nothing here needs an event loop or the environment's C locale, and setting that
// locale alone opens a dozen locale files, a good part of a one-photo run.
int main(int argc, char** argv) {
    std::vector<std::string> args = platform::arguments(argc, argv);
    // The XMP scans match a few patterns over short packets. Compiling a pattern to machine code costs
    // about what interpreting it over three or four photos does, so a run on a photo or two interprets;
    // longer lists keep the compiled form.
    if (names_few_photos(args))
        TextPattern::set_machine_code(false);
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
        write_text(stderr, "vellmark-meta: unknown command " + shown(name) + "\n\n" + overview());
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
