// Photos that know where they were taken: a small picture with EXIF GPS, time and direction and an XMP
// packet with GPano heading and drone fields, written with the program's own EXIF writer.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

struct GeoPhotoFields {
    std::optional<double> lat; // none: no GPS at all
    std::optional<double> lon;
    std::optional<double> altitude;      // GPSAltitude with its reference (1 below sea level)
    std::optional<double> pose_heading;  // XMP GPano:PoseHeadingDegrees
    std::optional<double> gps_direction; // EXIF GPSImgDirection
    QString direction_ref;               // GPSImgDirectionRef, "T" or "M"; empty: none written
    QString time;                        // DateTimeOriginal "yyyy:MM:dd HH:mm:ss"; empty: none
    QString xmp_attributes;              // more attributes for the rdf:Description, e.g. drone-dji fields
};

// The picture of tests/data/no_exif.jpg: 64 × 32, so every photo counts as a panorama.
QByteArray plain_panorama_jpeg();

// Writes `jpeg` (the plain panorama when empty) with the fields's metadata to `path`; false on failure.
bool write_geo_photo(const QString& path, const GeoPhotoFields& fields,
                     const QByteArray& jpeg = QByteArray());

// A survey flight of `count` photos in `dir` (DJI_0001.jpg ...): rows of eight photos 40 m apart,
// rows 50 m apart, flown back and forth, heading along the track, 100 m up, 20 s apart. Each photo is
// `jpeg`, or the plain panorama when that is empty. East of 180° the longitudes go on from −180°.
QStringList write_flight(const QString& dir, int count, double lat = 22.5362, double lon = 113.9353,
                         const QByteArray& jpeg = QByteArray());
