#include "cli/info_command.h"

#include "cli/options.h"
#include "cli/photo_paths.h"
#include "core/exif_manager.h"
#include "platform/console.h"
#include "platform/path_text.h"

#include <QByteArray>
#include <QString>

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

namespace {

struct PhotoReport {
    std::string path;
    GroupedExif groups;
    QString gps;
    PanoramaCheck panorama;
    QString error;   // empty when the read succeeded
    QString warning; // what of a damaged EXIF block was left out
};

PhotoReport report_of(ExifManager& manager, const std::string& path) {
    PhotoReport r;
    r.path = path;
    const ExifRecord& record = manager.read_exif(path);
    if (const ExifValue* error = record.find("_error"))
        r.error = QString::fromStdString(value_text(*error));
    if (const ExifValue* warning = record.find("_warning"))
        r.warning = QString::fromStdString(value_text(*warning));
    r.groups = manager.get_grouped_exif(path);
    r.gps = QString::fromStdString(manager.get_gps_summary(path));
    r.panorama = manager.is_panorama(path);
    return r;
}

// Backslash, tab, line feed and carriage return as \\, \t, \n and \r, every other control character
// (C0 and DEL) as \xHH, so that a row stays one line of plain text on any terminal.
QString escape_field(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

// A path's field: the same escapes, and each byte that is no UTF-8 as \xHH. The backslash that separates
// Windows folders stays one: no Windows name holds one.
QString escape_path(const std::string& path) {
    QString out;
    std::size_t i = 0;
    while (i < path.size()) {
#ifdef _WIN32
        if (path[i] == '\\') {
            out += QLatin1Char('\\');
            ++i;
            continue;
        }
#endif
        const std::size_t length = platform::utf8_sequence_length(path, i);
        if (length == 0) {
            out += QStringLiteral("\\x%1").arg(static_cast<unsigned char>(path[i]), 2, 16, QLatin1Char('0'));
            ++i;
            continue;
        }
        out += escape_field(QString::fromUtf8(path.data() + i, qsizetype(length)));
        i += length;
    }
    return out;
}

QString escape_field(const std::string& text) {
    return escape_field(QString::fromStdString(text));
}

QString bool_text(bool b) {
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

void print_text(const PhotoReport& r, std::FILE* out) {
    const QChar tab = QLatin1Char('\t');
    QString text = QStringLiteral("# ") + escape_path(r.path) + QLatin1Char('\n');
    for (const ExifGroup& group : r.groups) {
        for (const ExifRow& row : group.rows) {
            text += escape_field(group.key) + tab + escape_field(row.name) + tab + escape_field(row.label) +
                    tab + escape_field(row.text) + QLatin1Char('\n');
        }
    }
    text += QStringLiteral("gps") + tab + escape_field(r.gps) + QLatin1Char('\n');
    text += QStringLiteral("panorama") + tab + bool_text(r.panorama.is_panorama) + tab +
            escape_field(r.panorama.reason) + QLatin1Char('\n');
    write_text(out, text.toStdString());
}

using JsonWriter = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

void json_string(JsonWriter& w, const QString& s) {
    const QByteArray utf8 = s.toUtf8();
    w.String(utf8.constData(), static_cast<rapidjson::SizeType>(utf8.size()));
}

void json_string(JsonWriter& w, const std::string& s) {
    json_string(w, QString::fromStdString(s));
}

void json_report(JsonWriter& w, const PhotoReport& r) {
    w.StartObject();
    w.Key("path");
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
    if (!r.error.isEmpty()) {
        w.Key("error");
        json_string(w, r.error);
    }
    if (!r.warning.isEmpty()) {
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
    if (as_json)
        json.StartArray();
    const NamedPaths photos = photos_of(parsed.operands);
    report_unmatched(photos, err);
    if (!photos.unmatched.empty())
        all_read = false;
    for (const std::string& path : photos.paths) {
        const PhotoReport report = report_of(manager, path);
        if (!report.error.isEmpty()) {
            all_read = false;
            write_text(err, "vellmark-meta: " + shown(path) + ": " + report.error.toStdString() + "\n");
        }
        if (!report.warning.isEmpty())
            write_text(err,
                       "vellmark-meta: " + shown(path) + ": warning: " + report.warning.toStdString() + "\n");
        if (as_json)
            json_report(json, report);
        else
            print_text(report, out);
        manager.clear_cache(path);
    }
    if (as_json) {
        json.EndArray();
        platform::write_utf8(out, buffer.GetString(), buffer.GetSize());
        platform::write_utf8(out, "\n", 1);
    }
    return all_read ? EXIT_ALL_READ : EXIT_SOME_FAILED;
}

} // namespace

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
