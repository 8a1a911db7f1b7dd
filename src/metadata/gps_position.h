// A metadata record's GPS coordinates as signed decimal degrees, from either form they come in: the EXIF
// directory's degrees, minutes and seconds signed by the reference field, or the text that photo tools
// write into XMP ("42,16.604666N").
#pragma once

#include "core/exif_manager.h"

#include <optional>
#include <string>

// The name under which the record keeps an EXIF coordinate that an XMP field of the same name replaced.
std::string exif_coordinate_name(bool latitude);

// `value` as a latitude (or longitude): a sequence of three values that all convert to real numbers, or a
// text of the XMP coordinate form; the record's GPSLatitudeRef (GPSLongitudeRef) signs a coordinate that
// carries no hemisphere letter. Empty for any other value.
std::optional<double> coordinate_decimal(const ExifValue& value, const ExifRecord& record, bool latitude);

// The record's GPSLatitude (GPSLongitude) field through coordinate_decimal; empty when it is absent.
std::optional<double> record_coordinate(const ExifRecord& record, bool latitude);

// The coordinate as the EXIF GPS directory held it, also when XMP replaced the field; empty without one.
std::optional<double> exif_directory_coordinate(const ExifRecord& record, bool latitude);
