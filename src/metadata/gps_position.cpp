/*
 * Resolves a record's latitude or longitude to decimal degrees, pairing the value with its
 * reference field. Text goes to the coordinate parser; other values must be a sequence of three
 * numbers. A coordinate that is absent or does not convert gives an empty optional.
 */
#include "metadata/gps_position.h"

#include "utils/gps_converter.h"

namespace {

std::string reference_of(const ExifRecord& record, bool latitude) {
    const ExifValue* ref = record.find(latitude ? "GPSLatitudeRef" : "GPSLongitudeRef");
    return ref ? value_text(*ref) : std::string();
}

// Degrees, minutes and seconds, in that order. One part without a value, such as a rational with
// denominator 0, voids the whole coordinate.
std::optional<double> three_components(const ExifValue& value, const std::string& ref) {
    if (value.kind != ExifValue::Kind::Sequence || value.items.size() != 3)
        return std::nullopt;
    double parts[3];
    for (int i = 0; i < 3; ++i) {
        const std::optional<double> part = value_to_real(value.items[std::size_t(i)]);
        if (!part)
            return std::nullopt;
        parts[i] = *part;
    }
    return dms_to_decimal(parts[0], parts[1], parts[2], ref);
}

std::string field_name(bool latitude) {
    return latitude ? "GPSLatitude" : "GPSLongitude";
}

} // namespace

std::string exif_coordinate_name(bool latitude) {
    return "_exif_" + field_name(latitude);
}

std::optional<double> coordinate_decimal(const ExifValue& value, const ExifRecord& record, bool latitude) {
    const std::string ref = reference_of(record, latitude);
    if (value.kind == ExifValue::Kind::Text)
        return coordinate_text_to_decimal(value.text, latitude, ref);
    return three_components(value, ref);
}

std::optional<double> record_coordinate(const ExifRecord& record, bool latitude) {
    const ExifValue* value = record.find(field_name(latitude));
    return value ? coordinate_decimal(*value, record, latitude) : std::nullopt;
}

// Prefers the value under the "_exif_" name and falls back to the plain field. Text is refused
// under either name, so a position written as text gives nothing here although record_coordinate
// would try to parse it.
std::optional<double> exif_directory_coordinate(const ExifRecord& record, bool latitude) {
    const ExifValue* value = record.find(exif_coordinate_name(latitude));
    if (!value)
        value = record.find(field_name(latitude));
    if (!value || value->kind == ExifValue::Kind::Text)
        return std::nullopt;
    return three_components(*value, reference_of(record, latitude));
}
