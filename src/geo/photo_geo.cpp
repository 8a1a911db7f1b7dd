/*
 * Condenses one photo's metadata record into a PhotoGeo: position, altitude, time, heading, size
 * and drone angles. Each value is tried from its preferred field first and then from fallbacks,
 * and one that is missing or unusable is left unset without affecting the others. The time goes
 * through a strict parse of the text, a calendar check and a day count to become a point in UTC.
 */
#include "geo/photo_geo.h"

#include "metadata/gps_position.h"
#include "utils/gps_converter.h"
#include "utils/number_parse.h"
#include "utils/photo_files.h"

#include "utils/text_pattern.h"
#include "utils/utf8_text.h"

#include <cmath>
#include <cstdio>

namespace {

// A missing field, a value that is no number and a NaN or infinity all come back as none, so
// callers choose a fallback with a single test.
std::optional<double> finite_real(const ExifRecord& record, const char* name) {
    const ExifValue* v = record.find(name);
    if (!v)
        return std::nullopt;
    const std::optional<double> real = value_to_real(*v);
    if (!real || !std::isfinite(*real))
        return std::nullopt;
    return real;
}

std::string text_of(const ExifRecord& record, const char* name) {
    const ExifValue* v = record.find(name);
    return v ? std::string(trim_space(value_text(*v))) : std::string();
}

// On the globe, and not 0, 0, which is what receivers without a fix write.
bool plausible(const std::optional<double>& lat, const std::optional<double>& lon) {
    return lat && lon && std::isfinite(*lat) && std::isfinite(*lon) && std::fabs(*lat) <= 90.0 &&
           std::fabs(*lon) <= 180.0 && !(*lat == 0.0 && *lon == 0.0);
}

// The EXIF GPS directory's position, else the coordinate fields as XMP left them (its text form), else the
// drone maker's decimal GpsLatitude/GpsLongitude.
std::optional<geo::LatLon> position_of(const ExifRecord& record) {
    // Each source supplies both coordinates or neither: when the pair fails the check both are
    // replaced, so a latitude is never combined with a longitude from another source.
    std::optional<double> lat = exif_directory_coordinate(record, true);
    std::optional<double> lon = exif_directory_coordinate(record, false);
    if (!plausible(lat, lon)) {
        lat = record_coordinate(record, true);
        lon = record_coordinate(record, false);
    }
    if (!plausible(lat, lon)) {
        lat = finite_real(record, "GpsLatitude");
        // Some drone firmware spells the longitude field this way.
        lon = finite_real(record, "GpsLongitude");
        if (!lon)
            lon = finite_real(record, "GpsLongtitude");
    }
    if (!plausible(lat, lon))
        return std::nullopt;
    return geo::LatLon{*lat, *lon};
}

std::optional<double> altitude_of(const ExifRecord& record) {
    if (std::optional<double> alt = finite_real(record, "GPSAltitude")) {
        const ExifValue* ref = record.find("GPSAltitudeRef");
        // A reference of 1 marks a height below sea level, stored as a positive number, so 12
        // becomes -12. The reference applies to GPSAltitude only; AbsoluteAltitude carries its own
        // sign.
        const bool below = ref && ((ref->kind == ExifValue::Kind::Integer && ref->integer == 1) ||
                                   (ref->kind == ExifValue::Kind::Real && std::trunc(ref->real) == 1.0));
        return below ? -*alt : *alt;
    }
    return finite_real(record, "AbsoluteAltitude");
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The number written by the digits at [at, at + count) of `text`, or -1 when any is not a digit.
int digits_at(const std::string& text, std::size_t at, std::size_t count) {
    // Running past the end counts as a failure too. Digits alone cannot give a negative number, so
    // -1 is unambiguous and fails the range checks in civil_time().
    if (at + count > text.size())
        return -1;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!is_digit(text[i]))
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// "+08:00" or "-05:30" as seconds east of UTC; "Z" is 0.
std::optional<int> utc_offset_seconds(const std::string& zone) {
    if (zone == "Z")
        return 0;
    static const TextPattern OFFSET("^([+-])(\\d\\d):(\\d\\d)$");
    PatternMatch m;
    if (!OFFSET.match(zone, m))
        return std::nullopt;
    // The pattern has already ensured two digits in each group, so the parsed value is used
    // without a check. "-05:30" gives (5 * 60 + 30) * 60 = 19800, returned as -19800.
    const auto part = [&m](int i) { return parse_whole_number(m.groups[i])->value; };
    const int seconds = int(part(2) * 60 + part(3)) * 60;
    return m.groups[1] == "-" ? -seconds : seconds;
}

// Days from 1970-01-01 to the proleptic Gregorian date (Howard Hinnant's days_from_civil).
long long days_from_civil(int year, int month, int day) {
    // Years are counted from March, which puts the leap day at the very end; January and February
    // belong to the year before. 1970-01-01 becomes year 1969, era 4, year_of_era 369 and
    // day_of_year 306, which adds up to 719468 and so to day 0.
    year -= month <= 2 ? 1 : 0;
    // Subtracting 399 makes the division round down for negative years, so January of year 0,
    // counted as year -1, falls in era -1 with year_of_era 399.
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const int year_of_era = year - int(era * 400);
    // The fraction 153 / 5 reproduces the 31 and 30 day pattern from March on: April, index 1,
    // gives 155 / 5 = 31 days before it.
    const int day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

int days_in_month(int year, int month) {
    static const int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month must be 1 to 12, or the index leaves the table; civil_time() checks it before
    // calling.
    return month == 2 && leap ? 29 : DAYS[month - 1];
}

struct CivilTime {
    int year, month, day, hour, minute, second;
};

// "yyyy?MM?dd?HH:mm:ss" with `date_mark` between the date's parts and `middle` before the hour, as a valid
// date and time of day.
std::optional<CivilTime> civil_time(const std::string& text, char date_mark, char middle) {
    // The length test comes first because the fixed positions after it need 19 characters.
    // Anything beyond them is ignored here and left to the caller.
    if (text.size() < 19 || text[4] != date_mark || text[7] != date_mark || text[10] != middle ||
        text[13] != ':' || text[16] != ':')
        return std::nullopt;
    const CivilTime t{digits_at(text, 0, 4),  digits_at(text, 5, 2),  digits_at(text, 8, 2),
                      digits_at(text, 11, 2), digits_at(text, 14, 2), digits_at(text, 17, 2)};
    // The order matters: the month is checked before days_in_month() uses it. A leap second
    // written as 60 is rejected.
    if (t.year < 0 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > days_in_month(t.year, t.month) ||
        t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 59)
        return std::nullopt;
    return t;
}

std::string iso_text(const CivilTime& t) {
    char out[32];
    std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return out;
}

// DateTimeOriginal in the EXIF form ("2024:05:01 10:20:30", the offset in OffsetTimeOriginal) or in XMP's
// ISO 8601 form ("2024-05-01T10:20:30Z", "2024-05-01T10:20:30.25+08:00").
void read_time(const ExifRecord& record, PhotoGeo& g) {
    const std::string raw = text_of(record, "DateTimeOriginal");
    std::optional<CivilTime> local = civil_time(raw, ':', ' ');
    std::string zone = text_of(record, "OffsetTimeOriginal");
    if (!local) {
        local = civil_time(raw, '-', 'T');
        if (!local)
            return;
        // Starts right after the seconds. In "2024-05-01T10:20:30.25+08:00" the fraction moves end
        // from 19 to 22, leaving "+08:00"; the fraction itself is not kept.
        std::size_t end = 19;
        if (end < raw.size() && raw[end] == '.') {
            ++end;
            while (end < raw.size() && is_digit(raw[end]))
                ++end;
        }
        // In this form the zone comes from the text itself and replaces OffsetTimeOriginal, even
        // when it is empty. An unknown ending means the text was misread, so no time is set at
        // all.
        zone = raw.substr(end);
        if (!zone.empty() && !utc_offset_seconds(zone))
            return;
    }
    g.time_text = iso_text(*local);
    long long seconds = days_from_civil(local->year, local->month, local->day) * 86400LL +
                        local->hour * 3600LL + local->minute * 60LL + local->second;
    // The text keeps the local clock time while the time point moves to UTC: 10:20:30 at +08:00
    // becomes 02:20:30. Without a readable offset the local time is counted as if it were UTC, so
    // such photos compare correctly only with others from the same zone.
    if (const std::optional<int> offset = utc_offset_seconds(zone)) {
        g.time_text += zone == "Z" ? std::string("+00:00") : zone;
        seconds -= *offset;
    }
    g.time = std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
}

} // namespace

std::optional<PhotoHeading> photo_heading(const ExifRecord& record) {
    // The panorama's own heading takes precedence over the camera direction and is reported as not
    // magnetic. A direction is marked magnetic only when its reference says M; a missing reference
    // counts as true north.
    if (std::optional<double> pose = finite_real(record, "PoseHeadingDegrees"))
        return PhotoHeading{geo::normalize_degrees(*pose), false};
    if (std::optional<double> direction = finite_real(record, "GPSImgDirection")) {
        const std::string ref = text_of(record, "GPSImgDirectionRef");
        const bool magnetic = ref == "M" || ref == "m";
        ;
        return PhotoHeading{geo::normalize_degrees(*direction), magnetic};
    }
    return std::nullopt;
}

PhotoGeo photo_geo(const std::string& path, const ExifRecord& record) {
    PhotoGeo g;
    g.path = path;
    g.name = path_file_name(path);
    g.position = position_of(record);
    g.altitude = altitude_of(record);
    read_time(record, g);
    g.heading = photo_heading(record);
    // Sizes are taken from integer values alone; a size stored as text or as a real number leaves
    // the field at its default.
    if (const ExifValue* w = record.find("ImageWidth"); w && w->kind == ExifValue::Kind::Integer)
        g.width = w->integer;
    if (const ExifValue* h = record.find("ImageHeight"); h && h->kind == ExifValue::Kind::Integer)
        g.height = h->integer;
    DroneFields& d = g.drone;
    d.gimbal_yaw = finite_real(record, "GimbalYawDegree");
    d.gimbal_pitch = finite_real(record, "GimbalPitchDegree");
    d.gimbal_roll = finite_real(record, "GimbalRollDegree");
    d.flight_yaw = finite_real(record, "FlightYawDegree");
    d.flight_pitch = finite_real(record, "FlightPitchDegree");
    d.flight_roll = finite_real(record, "FlightRollDegree");
    d.relative_altitude = finite_real(record, "RelativeAltitude");
    if (const ExifValue* rtk = record.find("RtkFlag"))
        d.rtk_flag = value_to_integer(*rtk);
    return g;
}
