#include "geo/photo_geo.h"

#include "metadata/gps_position.h"
#include "utils/gps_converter.h"
#include "utils/number_parse.h"
#include "utils/photo_files.h"

#include <QRegularExpression>

#include <cmath>

namespace {

std::optional<double> finite_real(const ExifRecord& record, const char* name) {
    const ExifValue* v = record.find(name);
    if (!v)
        return std::nullopt;
    const std::optional<double> real = value_to_real(*v);
    if (!real || !std::isfinite(*real))
        return std::nullopt;
    return real;
}

QString text_of(const ExifRecord& record, const char* name) {
    const ExifValue* v = record.find(name);
    return v ? QString::fromStdString(value_text(*v)).trimmed() : QString();
}

// On the globe, and not 0, 0, which is what receivers without a fix write.
bool plausible(const std::optional<double>& lat, const std::optional<double>& lon) {
    return lat && lon && std::isfinite(*lat) && std::isfinite(*lon) && std::fabs(*lat) <= 90.0 &&
           std::fabs(*lon) <= 180.0 && !(*lat == 0.0 && *lon == 0.0);
}

// The EXIF GPS directory's position, else the coordinate fields as XMP left them (its text form), else the
// drone maker's decimal GpsLatitude/GpsLongitude.
std::optional<geo::LatLon> position_of(const ExifRecord& record) {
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
        const bool below = ref && ((ref->kind == ExifValue::Kind::Integer && ref->integer == 1) ||
                                   (ref->kind == ExifValue::Kind::Real && std::trunc(ref->real) == 1.0));
        return below ? -*alt : *alt;
    }
    return finite_real(record, "AbsoluteAltitude");
}

// "+08:00" or "-05:30" as seconds east of UTC; "Z" is 0.
std::optional<int> utc_offset_seconds(const QString& zone) {
    if (zone == QLatin1String("Z"))
        return 0;
    static const QRegularExpression OFFSET(QStringLiteral("^([+-])(\\d\\d):(\\d\\d)$"));
    const QRegularExpressionMatch m = OFFSET.match(zone);
    if (!m.hasMatch())
        return std::nullopt;
    const auto part = [&m](int i) { return parse_whole_number(m.captured(i).toStdString())->value; };
    const int seconds = int(part(2) * 60 + part(3)) * 60;
    return m.captured(1) == QLatin1String("-") ? -seconds : seconds;
}

// DateTimeOriginal in the EXIF form ("2024:05:01 10:20:30", the offset in OffsetTimeOriginal) or in XMP's
// ISO 8601 form ("2024-05-01T10:20:30Z", "2024-05-01T10:20:30.25+08:00").
void read_time(const ExifRecord& record, PhotoGeo& g) {
    const QString raw = text_of(record, "DateTimeOriginal");
    QDateTime local = QDateTime::fromString(raw.left(19), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    QString zone = text_of(record, "OffsetTimeOriginal");
    if (!local.isValid()) {
        local = QDateTime::fromString(raw.left(19), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        if (!local.isValid())
            return;
        qsizetype end = 19;
        if (end < raw.size() && raw[end] == QLatin1Char('.')) {
            ++end;
            while (end < raw.size() && raw[end].isDigit())
                ++end;
        }
        zone = raw.mid(end);
        if (!zone.isEmpty() && !utc_offset_seconds(zone))
            return;
    }
    local.setTimeSpec(Qt::UTC);
    g.time_text = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    g.time = local;
    if (const std::optional<int> offset = utc_offset_seconds(zone)) {
        g.time_text += zone == QLatin1String("Z") ? QStringLiteral("+00:00") : zone;
        g.time = g.time.addSecs(-*offset);
    }
}

} // namespace

std::optional<PhotoHeading> photo_heading(const ExifRecord& record) {
    if (std::optional<double> pose = finite_real(record, "PoseHeadingDegrees"))
        return PhotoHeading{geo::normalize_degrees(*pose), false};
    if (std::optional<double> direction = finite_real(record, "GPSImgDirection")) {
        const bool magnetic = text_of(record, "GPSImgDirectionRef").toUpper() == QLatin1String("M");
        return PhotoHeading{geo::normalize_degrees(*direction), magnetic};
    }
    return std::nullopt;
}

PhotoGeo photo_geo(const QString& path, const ExifRecord& record) {
    PhotoGeo g;
    g.path = path;
    g.name = QString::fromStdString(path_file_name(path.toStdString()));
    g.position = position_of(record);
    g.altitude = altitude_of(record);
    read_time(record, g);
    g.heading = photo_heading(record);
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
