/*
 * Prints what the viewer's metadata code finds in each photo, as tab-separated lines or as a JSON
 * array. For each path, run_info has report_of gather everything into a PhotoReport, sends its
 * error and warning to the error stream, and hands it to print_text or json_report. Text reports
 * are written photo by photo, while the JSON is collected in a buffer and written after the last
 * one. The escaping functions in between keep arbitrary bytes from a photo or a file name from
 * breaking either format.
 */
#include "cli/info_command.h"

#include "cli/options.h"
#include "cli/photo_paths.h"
#include "core/exif_manager.h"
#include "platform/console.h"
#include "platform/path_text.h"
#include "utils/utf8_text.h"

#include <cstdio>
#include <string_view>

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

namespace {

// Everything the two output forms need from one photo, gathered so that neither has to ask the
// manager again.
struct PhotoReport {
    std::string path;
    GroupedExif groups;
    std::string gps;
    PanoramaCheck panorama;
    std::string error;   // empty when the read succeeded
    std::string warning; // what of a damaged EXIF block was left out
};

// The groups, GPS summary and panorama check are asked for even when the read failed, so a report
// has the same parts for every photo. The error and warning texts are copied out of the record
// before the manager is called again.
PhotoReport report_of(ExifManager& manager, const std::string& path) {
    PhotoReport r;
    r.path = path;
    const ExifRecord& record = manager.read_exif(path);
    if (const ExifValue* error = record.find("_error"))
        r.error = value_text(*error);
    if (const ExifValue* warning = record.find("_warning"))
        r.warning = value_text(*warning);
    r.groups = manager.get_grouped_exif(path);
    r.gps = manager.get_gps_summary(path);
    r.panorama = manager.is_panorama(path);
    return r;
}

// The position may equal the text's length, which just compares unequal, but not exceed it, as
// compare would then throw. A tail shorter than three bytes is no mark.
bool is_byte_order_mark(std::string_view text, std::size_t at) {
    return text.compare(at, 3, "\xEF\xBB\xBF") == 0;
}

// A text as the report shows it: each byte that starts no UTF-8 sequence as U+FFFD, and no byte-order
// mark at its start.
std::string shown_text(std::string_view text) {
    return replace_invalid_utf8(is_byte_order_mark(text, 0) ? text.substr(3) : text, "\xEF\xBF\xBD");
}

// The buffer holds a backslash, an x, two digits and the closing NUL. The parameter is unsigned so
// that byte 0x80 prints as 80 and is not sign-extended to ffffff80.
std::string hex_escape(unsigned char byte) {
    char buf[5];
    std::snprintf(buf, sizeof buf, "\\x%02x", byte);
    return buf;
}

// Backslash, tab, line feed and carriage return as \\, \t, \n and \r, every other control character
// (C0 and DEL) as \xHH, so that a row stays one line of plain text on any terminal. Appended to `out`, the
// plain stretches between them copied whole.
void append_field(std::string& out, std::string_view text) {
    const std::string shown = shown_text(text);
    std::size_t copied = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const char c = shown[i];
        const char* escape = nullptr;
        switch (c) {
        case '\\':
            escape = "\\\\";
            break;
        case '\t':
            escape = "\\t";
            break;
        case '\n':
            escape = "\\n";
            break;
        case '\r':
            escape = "\\r";
            break;
        default:
            // The test for c >= 0 matters where char is signed: the bytes of a Chinese character
            // are negative there and would otherwise count as control characters. The continue
            // moves on to the next byte and leaves it in the pending plain stretch.
            if (!((c >= 0 && c < 0x20) || c == 0x7F))
                continue;
        }
        // Copies the plain stretch before the escaped character. For a, tab, b the loop stops at i
        // = 1, appends a and then \t, and sets copied to 2; the b is appended after the loop.
        out.append(shown, copied, i - copied);
        if (escape)
            out += escape;
        else
            out += hex_escape(static_cast<unsigned char>(c));
        copied = i + 1;
    }
    // When the text ends in an escaped character, copied equals the size and nothing is added.
    out.append(shown, copied, std::string::npos);
}

std::string escape_field(std::string_view text) {
    std::string out;
    append_field(out, text);
    return out;
}

// A path's field: the same escapes, and each byte that is no UTF-8 as \xHH. The backslash that separates
// Windows folders stays one: no Windows name holds one. A byte-order mark in a name is left out.
std::string escape_path(const std::string& path) {
    std::string out;
    std::size_t i = 0;
    while (i < path.size()) {
#ifdef _WIN32
        if (path[i] == '\\') {
            out += '\\';
            ++i;
            continue;
        }
#endif
        const std::size_t length = utf8_sequence_length_at(path, i);
        // Advancing by one byte here keeps the loop moving when no sequence starts at i. The name
        // bad, byte 0xFF, .jpg comes out as bad\xff.jpg, so the byte stays readable where
        // shown_text would put U+FFFD.
        if (length == 0) {
            out += hex_escape(static_cast<unsigned char>(path[i]));
            ++i;
            continue;
        }
        if (!is_byte_order_mark(path, i))
            out += escape_field(std::string_view(path).substr(i, length));
        i += length;
    }
    return out;
}

// Each row has exactly three tabs, because append_field turns those inside a field into \t; a
// reader can split on tabs. The error and warning are not in this text, only on the error stream.
void print_text(const PhotoReport& r, std::FILE* out) {
    std::string text = "# " + escape_path(r.path) + "\n";
    for (const ExifGroup& group : r.groups) {
        for (const ExifRow& row : group.rows) {
            append_field(text, group.key);
            text += '\t';
            append_field(text, row.name);
            text += '\t';
            append_field(text, row.label);
            text += '\t';
            append_field(text, row.text);
            text += '\n';
        }
    }
    text += "gps\t" + escape_field(r.gps) + "\n";
    text += std::string("panorama\t") + (r.panorama.is_panorama ? "true" : "false") + "\t" +
            escape_field(r.panorama.reason) + "\n";
    write_text(out, text);
}

using JsonWriter = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

// RapidJSON escapes quotes and control characters itself, so escape_field is not used here; the
// text only has to be made valid UTF-8 first.
void json_string(JsonWriter& w, std::string_view s) {
    const std::string text = shown_text(s);
    w.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

void json_report(JsonWriter& w, const PhotoReport& r) {
    w.StartObject();
    w.Key("path");
    // The path skips json_string and is written in the form that the messages use, so the two can
    // be matched.
    const std::string path = shown(r.path);
    w.String(path.data(), static_cast<rapidjson::SizeType>(path.size()));
    w.Key("groups");
    w.StartObject();
    for (const ExifGroup& group : r.groups) {
        json_string(w, group.key);
        w.StartArray();
        for (const ExifRow& row : group.rows) {
            w.StartArray();
            json_string(w, row.name);
            json_string(w, row.label);
            json_string(w, row.text);
            w.EndArray();
        }
        w.EndArray();
    }
    w.EndObject();
    w.Key("gps");
    json_string(w, r.gps);
    w.Key("panorama");
    w.Bool(r.panorama.is_panorama);
    w.Key("reason");
    json_string(w, r.panorama.reason);
    // The error and warning keys exist only when there is something to say, so a reader can test
    // for the key alone.
    if (!r.error.empty()) {
        w.Key("error");
        json_string(w, r.error);
    }
    if (!r.warning.empty()) {
        w.Key("warning");
        json_string(w, r.warning);
    }
    w.EndObject();
}

int run_info(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    // The help wins wherever it stands; of several unknown options the last is named.
    const ParsedArguments parsed = parse_arguments(args, {{"--json"}});
    if (parsed.help_asked()) {
        write_text(out, INFO_COMMAND.help);
        return EXIT_ALL_READ;
    }
    const OptionEvent* problem = parsed.last_problem();
    // A wrong option is named before a lack of operands, when both apply.
    if (problem || parsed.operands.empty()) {
        write_text(err, "vellmark-meta info: " + (problem ? problem->problem : "no photo or folder given") +
                            "\n" + INFO_COMMAND.help);
        return EXIT_USAGE;
    }
    const bool as_json = parsed.has("--json");

    ExifManager manager;
    bool all_read = true;
    rapidjson::StringBuffer buffer;
    JsonWriter json(buffer);
    json.SetIndent(' ', 2);
    // Opened before the loop and closed after it, so that a run that finds no photos still prints
    // a valid, empty array.
    if (as_json)
        json.StartArray();
    const NamedPaths photos = photos_of(parsed.operands);
    report_unmatched(photos, err);
    if (!photos.unmatched.empty())
        all_read = false;
    for (const std::string& path : photos.paths) {
        const PhotoReport report = report_of(manager, path);
        if (!report.error.empty()) {
            all_read = false;
            write_text(err, "vellmark-meta: " + shown(path) + ": " + shown_text(report.error) + "\n");
        }
        if (!report.warning.empty())
            write_text(err,
                       "vellmark-meta: " + shown(path) + ": warning: " + shown_text(report.warning) + "\n");
        if (as_json)
            json_report(json, report);
        else
            print_text(report, out);
        // The report holds its own data and has been printed by now, so the cached entry can go;
        // otherwise a folder of hundreds of photos would stay in memory.
        manager.clear_cache(path);
    }
    if (as_json) {
        json.EndArray();
        platform::write_utf8(out, buffer.GetString(), buffer.GetSize());
        platform::write_utf8(out, "\n", 1);
    }
    // Only failed reads and unmatched arguments count here; a warning about damaged EXIF leaves
    // the status at success.
    return all_read ? EXIT_ALL_READ : EXIT_SOME_FAILED;
}

} // namespace

// The initialisers follow the order name, summary, help, function, which main uses to find, list,
// explain and run the command.
const Subcommand INFO_COMMAND = {
    "info",
    "print each photo's metadata rows, GPS summary and panorama check",
    "usage: vellmark-meta info [--json] PATH...\n"
    "\n"
    "Prints, for each photo (a folder is searched for .jpg/.jpeg files, subfolders included):\n"
    "  # PATH\n"
    "  GROUP<TAB>NAME<TAB>LABEL<TAB>TEXT   one line per displayed metadata row, groups in order\n"
    "  gps<TAB>SUMMARY                     \"No GPS\" when the photo has no usable coordinates\n"
    "  panorama<TAB>true|false<TAB>REASON\n"
    "Inside a field, a backslash is written \\\\, a tab \\t, a line feed \\n, a carriage return \\r,\n"
    "and every other control character as \\x and two hexadecimal digits (a NUL is \\x00), as is\n"
    "each byte of a path that is no UTF-8 (a name like bad\\xff.jpg). JSON and messages show such a\n"
    "byte the same way.\n"
    "\n"
    "options:\n"
    "  --json    print a JSON array with one object per photo: path, groups, gps, panorama,\n"
    "            reason, error when the photo could not be read, and warning when its EXIF was\n"
    "            damaged and read only in part\n"
    "  --help    show this help\n"
    "\n"
    "exit status: 0 when every photo was read, 1 when any could not be read (the reason goes to\n"
    "standard error), 2 for a usage error. Damaged EXIF is read as far as it goes; what was left\n"
    "out goes to standard error as a warning.\n",
    run_info,
};
