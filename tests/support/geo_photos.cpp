/*
 * Builds a photo in memory from a base JPEG: the fields become EXIF tag edits, the edits a TIFF
 * block, and the block is inserted into the picture before an XMP segment goes in ahead of it.
 * Unset fields leave out their tags, while the Make tag and the XMP packet are written for every
 * photo. The flight writer derives position, heading, height and time from the photo's index and
 * makes one such photo per step.
 */
#include "support/geo_photos.h"

#include "exif/exif_writer.h"
#include "geometry/angles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cmath>
#include <vector>

namespace {

// Rounds to the nearest 1/den: 100.25 with den 100 becomes 10025/100.
exif::Value rational(double value, int64_t den) {
    return exif::Value::from_rational(std::llround(value * static_cast<double>(den)), den);
}

// Degrees, minutes, seconds of |decimal| as three rationals.
exif::Value dms(double decimal) {
    // The sign is dropped here, so the caller must write it as a reference tag. 22.5362 gives 22
    // degrees, 0.5362 × 60 = 32.172 and so 32 minutes, then 0.172 × 60 = 10.32 seconds, stored as
    // 103200/10000.
    const double a = std::fabs(decimal);
    const double degrees = std::floor(a);
    const double minutes = std::floor((a - degrees) * 60.0);
    const double seconds = ((a - degrees) * 60.0 - minutes) * 60.0;
    return exif::Value::from_sequence({rational(degrees, 1), rational(minutes, 1), rational(seconds, 10000)});
}

exif::Value text(const QString& s) {
    return exif::Value::from_text(s.toStdString());
}

std::vector<uint8_t> bytes_of(const QByteArray& b) {
    return std::vector<uint8_t>(b.cbegin(), b.cend());
}

QByteArray xmp_segment(const GeoPhotoFields& fields) {
    QByteArray attributes = fields.xmp_attributes.toUtf8();
    if (fields.pose_heading)
        attributes +=
            " GPano:PoseHeadingDegrees=\"" + QByteArray::number(*fields.pose_heading, 'g', 10) + "\"";
    // The NUL that ends the XMP identifier is appended as a single character, because a string
    // literal converted to QByteArray stops at its first NUL.
    const QByteArray payload =
        QByteArray("http://ns.adobe.com/xap/1.0/") + '\0' +
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
        "xmlns:drone-dji=\"http://www.dji.com/drone-dji/1.0/\" "
        "xmlns:GPano=\"http://ns.google.com/photos/1.0/panorama/\" "
        "GPano:ProjectionType=\"equirectangular\" " +
        attributes + "/></rdf:RDF></x:xmpmeta>";
    // The length counts its own two bytes but not the marker. It is stored in 16 bits, so the
    // payload may have 65533 bytes at most.
    const int length = static_cast<int>(payload.size()) + 2;
    QByteArray segment;
    segment.append(char(0xFF)).append(char(0xE1)).append(char(length >> 8)).append(char(length & 0xFF));
    return segment + payload;
}

} // namespace

QByteArray plain_panorama_jpeg() {
    QFile file(QStringLiteral(VELLMARK_TEST_DATA "/no_exif.jpg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool write_geo_photo(const QString& path, const GeoPhotoFields& fields, const QByteArray& jpeg) {
    using exif::IfdKind;
    const QByteArray picture = jpeg.isEmpty() ? plain_panorama_jpeg() : jpeg;
    if (picture.isEmpty())
        return false;
    std::vector<exif::TagEdit> edits = {{IfdKind::Zeroth, 271, text(QStringLiteral("DJI"))}};
    if (!fields.time.isEmpty())
        edits.push_back({IfdKind::Exif, 36867, text(fields.time)});
    // One coordinate without the other writes no position.
    if (fields.lat && fields.lon) {
        edits.push_back({IfdKind::Gps, 1, text(*fields.lat < 0 ? QStringLiteral("S") : QStringLiteral("N"))});
        edits.push_back({IfdKind::Gps, 2, dms(*fields.lat)});
        edits.push_back({IfdKind::Gps, 3, text(*fields.lon < 0 ? QStringLiteral("W") : QStringLiteral("E"))});
        edits.push_back({IfdKind::Gps, 4, dms(*fields.lon)});
    }
    if (fields.altitude) {
        // The rational holds only the size of the height, the reference its sign: −12.5 m becomes
        // 1 and 1250/100.
        edits.push_back({IfdKind::Gps, 5, exif::Value::from_integer(*fields.altitude < 0 ? 1 : 0)});
        edits.push_back({IfdKind::Gps, 6, rational(std::fabs(*fields.altitude), 100)});
    }
    if (!fields.direction_ref.isEmpty())
        edits.push_back({IfdKind::Gps, 16, text(fields.direction_ref)});
    if (fields.gps_direction)
        edits.push_back({IfdKind::Gps, 17, rational(*fields.gps_direction, 100)});

    const exif::BuildResult tiff = exif::build_tiff(nullptr, edits);
    if (!tiff.ok)
        return false;
    const std::vector<uint8_t> base = bytes_of(picture);
    const exif::InsertSpansResult inserted = exif::insert_exif(base.data(), base.size(), tiff.tiff);
    if (!inserted.ok)
        return false;
    const std::vector<uint8_t> photo = inserted.joined();
    QByteArray out(reinterpret_cast<const char*>(photo.data()), static_cast<qsizetype>(photo.size()));
    // Offset 2 lies just behind the two-byte start marker, so the XMP segment becomes the first
    // one in the file.
    out.insert(2, xmp_segment(fields));
    QFile file(path);
    // A short write counts as a failure too.
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}

QStringList write_flight(const QString& dir, int count, double lat, double lon, const QByteArray& jpeg) {
    constexpr double METRES_PER_DEGREE = 111320.0;
    constexpr int PER_ROW = 8;
    const QDateTime start(QDate(2024, 5, 1), QTime(10, 0, 0));
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const int row = i / PER_ROW;
        const int step = i % PER_ROW;
        const bool eastward = row % 2 == 0;
        // Odd rows count backwards, so each row starts due north of where the last one ended.
        // Photo index 7 is at 280 m east in row 0, index 8 at 280 m in row 1, and index 9 at 40 ×
        // (7 − 1) = 240 m.
        const double east = 40.0 * (eastward ? step : PER_ROW - 1 - step);
        const double north = 50.0 * row;
        GeoPhotoFields fields;
        fields.lat = lat + north / METRES_PER_DEGREE;
        // A degree of longitude shrinks with the cosine of the latitude: at 60°, 40 m take about
        // 0.00072° instead of 0.00036°. The starting latitude serves all rows, which keeps the
        // columns aligned; it must not be a pole, where the cosine vanishes.
        const double lon_here = lon + east / (METRES_PER_DEGREE * std::cos(lat * DEGREE));
        fields.lon = lon_here >= 180.0 ? lon_here - 360.0 : lon_here; // a flight may cross the antimeridian
        fields.altitude = 100.0 + (i % 3);
        fields.pose_heading = eastward ? 90.0 : 270.0;
        fields.time = start.addSecs(20 * i).toString(QStringLiteral("yyyy:MM:dd HH:mm:ss"));
        fields.xmp_attributes =
            QStringLiteral("drone-dji:RelativeAltitude=\"+%1\" drone-dji:GimbalPitchDegree=\"-0.00\"")
                .arg(100 + i % 3);
        const QString path =
            QDir(dir).filePath(QStringLiteral("DJI_%1.jpg").arg(i + 1, 4, 10, QLatin1Char('0')));
        // One failure gives an empty list, but the photos written before it stay in the directory.
        if (!write_geo_photo(path, fields, jpeg))
            return {};
        paths.append(path);
    }
    return paths;
}
