/*
 * Reads the photos one after another, keeps those with a GPS position, and writes them as a single
 * GeoJSON FeatureCollection. Depending on --path, the collection holds a point for each located
 * photo or one line through them all. The document is built whole in memory and leaves in one
 * write at the end, so the messages about single photos reach the error stream before it. The
 * writing functions rely on run having dropped the photos without a position.
 */
#include "cli/geojson_command.h"

#include "cli/options.h"
#include "cli/photo_paths.h"
#include "geo/flight_map_model.h"
#include "geo/geo_antimeridian.h"
#include "geo/photo_geo.h"
#include "platform/console.h"
#include "platform/output_file.h"
#include "utils/number_text.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

namespace {

using JsonWriter = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

int usage(std::FILE* err, const std::string& problem) {
    write_text(err, "vellmark-meta geojson: " + problem + "\n" + GEOJSON_COMMAND.help);
    return EXIT_USAGE;
}

// The length is passed along, so a NUL byte inside the text does not end the string early.
void json_string(JsonWriter& w, const std::string& s) {
    w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
}

// Longitude comes first, as GeoJSON wants it. Both optionals are read unchecked: the position must
// be set, and with_altitude may be true only when the altitude is set.
void position(JsonWriter& w, const PhotoGeo& p, bool with_altitude) {
    w.StartArray();
    w.Double(p.position->lon);
    w.Double(p.position->lat);
    if (with_altitude)
        w.Double(*p.altitude);
    w.EndArray();
}

// An absent value leaves out its key as well, unlike the time, which is written as null.
void optional_real(JsonWriter& w, const char* key, const std::optional<double>& value) {
    if (!value)
        return;
    w.Key(key);
    w.Double(*value);
}

// Holds the photo's geography together with the panorama verdict, so that both outlast the
// manager's cache entry for the photo.
struct PhotoEntry {
    PhotoGeo geo;
    bool panorama = false;
};

// Writes one photo as a Point. The coordinates have three numbers when the altitude is known and
// two when it is not, and each photo decides this for itself, unlike the points of a flight line.
void point_feature(JsonWriter& w, const PhotoEntry& e) {
    const PhotoGeo& p = e.geo;
    w.StartObject();
    w.Key("type");
    w.String("Feature");
    w.Key("geometry");
    w.StartObject();
    w.Key("type");
    w.String("Point");
    w.Key("coordinates");
    position(w, p, p.altitude.has_value());
    w.EndObject();
    w.Key("properties");
    w.StartObject();
    w.Key("file");
    json_string(w, p.path);
    w.Key("name");
    json_string(w, p.name);
    w.Key("time");
    if (p.time_text.empty())
        w.Null();
    else
        json_string(w, p.time_text);
    w.Key("width");
    w.Int64(p.width);
    w.Key("height");
    w.Int64(p.height);
    w.Key("panorama");
    w.Bool(e.panorama);
    if (p.heading) {
        w.Key("heading");
        w.Double(p.heading->degrees);
        w.Key("heading_ref");
        w.String(p.heading->magnetic ? "M" : "T");
    }
    const DroneFields& d = p.drone;
    optional_real(w, "gimbal_yaw", d.gimbal_yaw);
    optional_real(w, "gimbal_pitch", d.gimbal_pitch);
    optional_real(w, "gimbal_roll", d.gimbal_roll);
    optional_real(w, "flight_yaw", d.flight_yaw);
    optional_real(w, "flight_pitch", d.flight_pitch);
    optional_real(w, "flight_roll", d.flight_roll);
    optional_real(w, "relative_altitude", d.relative_altitude);
    if (d.rtk_flag) {
        w.Key("rtk_flag");
        w.Int64(*d.rtk_flag);
    }
    w.EndObject();
    w.EndObject();
}

void time_or_null(JsonWriter& w, const char* key, const std::string& time) {
    w.Key(key);
    if (time.empty())
        w.Null();
    else
        json_string(w, time);
}

// Writes the coordinate array of one line. It serves as the whole geometry of a LineString and as
// one element of a MultiLineString, so it must write no key of its own.
void line_coordinates(JsonWriter& w, const geo::LinePart& part) {
    w.StartArray();
    for (const geo::LinePoint& p : part) {
        w.StartArray();
        w.Double(p.lon);
        w.Double(p.lat);
        if (p.alt)
            w.Double(*p.alt);
        w.EndArray();
    }
    w.EndArray();
}

// The flight in the order taken, the one feature of its file so that GIS tools see one layer of lines;
// 3D only when every photo on it has an altitude. Cut where it crosses the antimeridian.
void path_feature(JsonWriter& w, const std::vector<PhotoGeo>& photos) {
    // The order is a list of indexes into photos, which itself stays unsorted; every neighbour and
    // end point below must therefore be looked up through it.
    const std::vector<int> order = flight_order(photos);
    bool all_altitudes = true;
    // One photo without an altitude takes the third number from all points, so a line never mixes
    // 2D and 3D positions.
    for (const int i : order)
        all_altitudes = all_altitudes && photos[i].altitude.has_value();
    geo::LinePart line;
    double length = 0.0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const PhotoGeo& p = photos[order[k]];
        line.push_back(
            {p.position->lon, p.position->lat, all_altitudes ? p.altitude : std::optional<double>()});
        // The length is summed over the photos' own positions, before the line is cut, so points
        // added at the antimeridian have no part in it. Three photos give two legs, k = 1 and k =
        // 2; the first photo has none.
        if (k > 0)
            length += geo::distance_m(*photos[order[k - 1]].position, *p.position);
    }
    const std::vector<geo::LinePart> parts = geo::split_at_antimeridian(line);
    w.StartObject();
    w.Key("type");
    w.String("Feature");
    w.Key("geometry");
    w.StartObject();
    w.Key("type");
    // A flight that stays on one side is a single part and a plain LineString. One leg from
    // longitude 179.9 to -179.9 crosses the antimeridian, so the line comes back in two parts and
    // needs the MultiLineString, whose coordinates are an array of such lines.
    if (parts.size() == 1) {
        w.String("LineString");
        w.Key("coordinates");
        line_coordinates(w, parts.front());
    } else {
        w.String("MultiLineString");
        w.Key("coordinates");
        w.StartArray();
        for (const geo::LinePart& part : parts)
            line_coordinates(w, part);
        w.EndArray();
    }
    w.EndObject();
    w.Key("properties");
    w.StartObject();
    w.Key("name");
    w.String("flight");
    w.Key("photos");
    w.Int64(static_cast<std::int64_t>(order.size()));
    // Taking front and back needs a list that is not empty; run calls this function only with two
    // photos or more.
    time_or_null(w, "start", photos[order.front()].time_text);
    time_or_null(w, "end", photos[order.back()].time_text);
    w.Key("length_m");
    // Rounded to centimetres: 1234.5678 is written as 1234.57.
    w.Double(round_to_decimals(length, 2));
    w.EndObject();
    w.EndObject();
}

int run(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    const ParsedArguments parsed = parse_arguments(args, {{"--path"}, {"-o", true}});
    if (const OptionEvent* event = parsed.first_event()) {
        if (!event->problem.empty())
            return usage(err, event->problem);
        write_text(out, GEOJSON_COMMAND.help);
        return EXIT_ALL_READ;
    }
    const std::vector<std::string>& paths = parsed.operands;
    const std::string output = native_form(parsed.value("-o"));
    const bool with_path = parsed.has("--path");
    if (paths.empty())
        return usage(err, "no photo or folder given");

    ExifManager manager;
    bool all_read = true;
    std::vector<PhotoEntry> located;
    const NamedPaths named = photos_of(paths);
    report_unmatched(named, err);
    if (!named.unmatched.empty())
        all_read = false;
    for (const std::string& path : named.paths) {
        const ExifRecord& record = manager.read_exif(path);
        // A photo that cannot be read makes the exit status a failure, while one that merely has
        // no GPS is named on the error stream and leaves the status alone. Neither stops the run.
        if (const ExifValue* error = record.find("_error")) {
            all_read = false;
            write_text(err, "vellmark-meta: " + shown(path) + ": " + value_text(*error) + "\n");
        } else {
            PhotoEntry entry{photo_geo(shown(path), record), manager.is_panorama(path).is_panorama};
            if (entry.geo.position)
                located.push_back(entry);
            else
                write_text(err, "vellmark-meta: " + shown(path) + ": no GPS\n");
        }
        // The record is a reference obtained from the manager, so the entry is dropped only after
        // its last use. Clearing it for each photo keeps a large folder from piling up in memory.
        manager.clear_cache(path);
    }

    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.SetIndent(' ', 2);
    // Keeps a position on one line; with plain indentation, three numbers and two brackets would
    // take five.
    w.SetFormatOptions(rapidjson::kFormatSingleLineArray);
    w.StartObject();
    w.Key("type");
    w.String("FeatureCollection");
    w.Key("features");
    w.StartArray();
    if (with_path) {
        std::vector<PhotoGeo> photos;
        photos.reserve(located.size());
        for (const PhotoEntry& e : located)
            photos.push_back(e.geo);
        // A line needs two points. With fewer, the features array stays empty, the document is
        // still a valid collection, and the exit status does not change.
        if (photos.size() >= 2)
            path_feature(w, photos);
        else
            write_text(err, "vellmark-meta geojson: no flight: fewer than two photos with GPS\n");
    } else {
        for (const PhotoEntry& e : located)
            point_feature(w, e);
    }
    w.EndArray();
    w.EndObject();
    // Put into the buffer directly, since the JSON value is complete. It must come before
    // GetString and GetSize below, so that the line end is counted in what is written.
    buffer.Put('\n');

    if (output.empty() || output == "-") {
        platform::write_utf8(out, buffer.GetString(), buffer.GetSize());
    } else {
        const platform::FileResult written = platform::write_output_file(
            output, {{reinterpret_cast<const std::uint8_t*>(buffer.GetString()), buffer.GetSize()}});
        // The only failure that ends the run early; the photos were all read by then, but their
        // document did not reach its place.
        if (!written.ok) {
            write_text(err, "vellmark-meta geojson: " + written.error + "\n");
            return EXIT_SOME_FAILED;
        }
    }
    return all_read ? EXIT_ALL_READ : EXIT_SOME_FAILED;
}

} // namespace

const Subcommand GEOJSON_COMMAND = {
    "geojson",
    "write the photos' positions as GeoJSON for GIS tools",
    "usage: vellmark-meta geojson [--path] [-o OUT.geojson] PHOTO_OR_FOLDER...\n"
    "\n"
    "Writes an RFC 7946 FeatureCollection (WGS84 longitude, latitude, altitude in metres): one Point\n"
    "feature per photo with GPS, properties file, name, time (ISO 8601, null when unknown), width,\n"
    "height, panorama, heading and heading_ref (T true, M magnetic) when known, and the drone fields\n"
    "gimbal_yaw, gimbal_pitch, gimbal_roll, flight_yaw, flight_pitch, flight_roll, relative_altitude,\n"
    "rtk_flag when present. Photos without GPS are named on standard error. A folder is searched for\n"
    ".jpg/.jpeg files, subfolders included.\n"
    "\n"
    "options:\n"
    "  --path    write the flight instead: one LineString feature through the photos in the order\n"
    "            they were taken (DateTimeOriginal when every photo has it, else the order given),\n"
    "            cut into a MultiLineString where it crosses the antimeridian, with properties\n"
    "            photos, start and end (times of its first and last photo, null when unknown) and\n"
    "            length_m (great-circle metres)\n"
    "  -o OUT    write to OUT instead of standard output (- is standard output); a device, FIFO or\n"
    "            terminal is written into as it is, never replaced\n"
    "  --help    show this help\n"
    "\n"
    "exit status: 0 when every photo was read, 1 when any could not be read (the reason goes to\n"
    "standard error) or OUT could not be written, 2 for a usage error.\n",
    run,
};
