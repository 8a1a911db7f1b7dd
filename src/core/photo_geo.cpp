/*
 * Turns a photo's metadata record into a PhotoGeo: position, altitude, capture time, heading,
 * pixel size and drone readings. photo_geo calls one helper per group, and photo_heading can also
 * be called alone. The helpers look tags up by name and yield an empty value for a tag that is
 * missing or unusable, so one bad tag doesn't stop the rest from being read. Where two sources
 * exist, the helper fixes which one wins.
 */
#include "core/photo_geo.h"

#include "utils/file_utils.h"
#include "utils/gps_converter.h"
#include "utils/number_parse.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// NaN and infinity count as missing, so callers need only test for presence before doing
// arithmetic.
std::optional<double> finite_real(const ExifRecord& record, const char* name) {
    const ExifValue* v = record.find(QLatin1String(name));
    if (!v)
        return std::nullopt;
    const std::optional<double> real = value_to_real(*v);
    if (!real || !std::isfinite(*real))
        return std::nullopt;
    return real;
}

// A missing tag gives an empty string, which matches neither the "M" reference nor the offset
// pattern below.
QString text_of(const ExifRecord& record, const char* name) {
    const ExifValue* v = record.find(QLatin1String(name));
    return v ? value_text(*v).trimmed() : QString();
}

// A coordinate of three components (degrees, minutes, seconds) that all convert.
std::optional<double> dms_coordinate(const ExifRecord& record, const char* name, const char* ref_name) {
    const ExifValue* v = record.find(QLatin1String(name));
    if (!v || !is_sequence_like(*v) || sequence_length(*v) != 3)
        return std::nullopt;
    double parts[3];
    for (int i = 0; i < 3; ++i) {
        const std::optional<double> part = value_to_real(sequence_item(*v, i));
        if (!part || !std::isfinite(*part))
            return std::nullopt;
        parts[i] = *part;
    }
    return dms_to_decimal(parts[0], parts[1], parts[2], text_of(record, ref_name));
}

std::optional<geo::LatLon> position_of(const ExifRecord& record) {
    std::optional<double> lat = dms_coordinate(record, "GPSLatitude", "GPSLatitudeRef");
    std::optional<double> lon = dms_coordinate(record, "GPSLongitude", "GPSLongitudeRef");
    // Both values are replaced even if only one is missing, so a position never mixes a latitude
    // from one pair of tags with a longitude from the other.
    if (!lat || !lon) {
        lat = finite_real(record, "GpsLatitude");
        // Some drone firmware spells the longitude field this way.
        lon = finite_real(record, "GpsLongitude");
        if (!lon)
            lon = finite_real(record, "GpsLongtitude");
    }
    if (!lat || !lon || std::fabs(*lat) > 90.0 || std::fabs(*lon) > 180.0)
        return std::nullopt;
    // 0, 0 is what receivers without a fix write.
    if (*lat == 0.0 && *lon == 0.0)
        return std::nullopt;
    return geo::LatLon{*lat, *lon};
}

std::optional<double> altitude_of(const ExifRecord& record) {
    if (std::optional<double> alt = finite_real(record, "GPSAltitude")) {
        const ExifValue* ref = record.find(QStringLiteral("GPSAltitudeRef"));
        // The reference counts as 1 whether stored as an integer or a real. An altitude of 12.5
        // with reference 1 becomes -12.5; without a reference it stays 12.5.
        const bool below = ref && ((ref->kind == ExifValue::Kind::Integer && ref->integer == 1) ||
                                   (ref->kind == ExifValue::Kind::Real && std::trunc(ref->real) == 1.0));
        return below ? -*alt : *alt;
    }
    return finite_real(record, "AbsoluteAltitude");
}

void read_time(const ExifRecord& record, PhotoGeo& g) {
    const QString raw = text_of(record, "DateTimeOriginal");
    // Only the first 19 characters are parsed, so a suffix such as fractions of a second doesn't
    // spoil the match.
    QDateTime local = QDateTime::fromString(raw.left(19), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    if (!local.isValid())
        return;
    // This relabels the clock reading as UTC without shifting it. With no usable offset, g.time
    // keeps that reading.
    local.setTimeSpec(Qt::UTC);
    g.time_text = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    g.time = local;
    const QString offset = text_of(record, "OffsetTimeOriginal");
    static const QRegularExpression OFFSET(QStringLiteral("^([+-])(\\d\\d):(\\d\\d)$"));
    const QRegularExpressionMatch m = OFFSET.match(offset);
    if (m.hasMatch()) {
        const auto part = [&m](int i) { return parse_whole_number(m.captured(i).toStdString())->value; };
        const int seconds = int(part(2) * 60 + part(3)) * 60;
        g.time_text += offset;
        // Local time ahead of UTC must move back: 14:00:00 with +02:00 gives 7200 seconds and a
        // g.time of 12:00:00, while time_text keeps 14:00:00 and gains the offset.
        g.time = g.time.addSecs(m.captured(1) == QLatin1String("-") ? seconds : -seconds);
    }
}

} // namespace

std::optional<PhotoHeading> photo_heading(const ExifRecord& record) {
    if (std::optional<double> pose = finite_real(record, "PoseHeadingDegrees"))
        return PhotoHeading{geo::normalize_degrees(*pose), false};
    if (std::optional<double> direction = finite_real(record, "GPSImgDirection")) {
        // Any reference other than M, or none, leaves the heading marked as not magnetic.
        const bool magnetic = text_of(record, "GPSImgDirectionRef").toUpper() == QLatin1String("M");
        return PhotoHeading{geo::normalize_degrees(*direction), magnetic};
    }
    return std::nullopt;
}

PhotoGeo photo_geo(const QString& path, const ExifRecord& record) {
    PhotoGeo g;
    g.path = path;
    g.name = path_file_name(path);
    g.position = position_of(record);
    g.altitude = altitude_of(record);
    read_time(record, g);
    g.heading = photo_heading(record);
    if (const ExifValue* w = record.find(QStringLiteral("ImageWidth"));
        w && w->kind == ExifValue::Kind::Integer)
        g.width = w->integer;
    if (const ExifValue* h = record.find(QStringLiteral("ImageHeight"));
        h && h->kind == ExifValue::Kind::Integer)
        g.height = h->integer;
    DroneFields& d = g.drone;
    // These stay optional so that a reading of 0 differs from no reading.
    d.gimbal_yaw = finite_real(record, "GimbalYawDegree");
    d.gimbal_pitch = finite_real(record, "GimbalPitchDegree");
    d.gimbal_roll = finite_real(record, "GimbalRollDegree");
    d.flight_yaw = finite_real(record, "FlightYawDegree");
    d.flight_pitch = finite_real(record, "FlightPitchDegree");
    d.flight_roll = finite_real(record, "FlightRollDegree");
    d.relative_altitude = finite_real(record, "RelativeAltitude");
    if (const ExifValue* rtk = record.find(QStringLiteral("RtkFlag")))
        d.rtk_flag = value_to_integer(*rtk);
    return g;
}
