// Where a photo was taken, when, and which way its centre column faces, read from its metadata record:
// what the compass, the flight map, the neighbour markers and the GeoJSON export work with.
#pragma once

#include "core/exif_manager.h"
#include "geo/geo.h"

#include <chrono>
#include <optional>
#include <string>

struct PhotoHeading {
    double degrees = 0.0; // [0, 360), clockwise from north
    bool magnetic = false;
};

// The drone maker's attitude and altitude fields, when the photo has them.
struct DroneFields {
    std::optional<double> gimbal_yaw, gimbal_pitch, gimbal_roll;
    std::optional<double> flight_yaw, flight_pitch, flight_roll;
    std::optional<double> relative_altitude;
    std::optional<long long> rtk_flag;
};

struct PhotoGeo {
    std::string path; // UTF-8
    std::string name;
    std::optional<geo::LatLon> position;
    std::optional<double> altitude; // metres, negative below the reference
    // DateTimeOriginal as ISO 8601 ("2024-05-01T10:20:30", with "+08:00" when the offset is recorded),
    // and the same moment for ordering (UTC when the offset is known, else taken as UTC).
    std::string time_text;
    std::optional<std::chrono::system_clock::time_point> time;
    std::optional<PhotoHeading> heading;
    long long width = 0;
    long long height = 0;
    DroneFields drone;
};

// XMP GPano:PoseHeadingDegrees, else EXIF GPSImgDirection (magnetic when GPSImgDirectionRef is "M").
std::optional<PhotoHeading> photo_heading(const ExifRecord& record);

// Position from the EXIF GPS coordinates, else the drone maker's XMP GpsLatitude/GpsLongitude; altitude
// from GPSAltitude signed by GPSAltitudeRef, else XMP AbsoluteAltitude.
PhotoGeo photo_geo(const std::string& path, const ExifRecord& record);
