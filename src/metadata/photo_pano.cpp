/*
 * Picks the photo-sphere crop and pose values out of a metadata record by name. Each field is
 * looked up and converted on its own, so an absent one leaves its member empty without affecting
 * the others.
 */
#include "metadata/photo_pano.h"

#include "metadata/exif_value_text.h"

namespace {

// An absent field and a value that value_to_real cannot convert both come back empty.
std::optional<double> real_field(const ExifRecord& record, const char* name) {
    const ExifValue* value = record.find(name);
    return value ? value_to_real(*value) : std::nullopt;
}

} // namespace

GPanoFields gpano_fields(const ExifRecord& record) {
    GPanoFields f;
    f.full_width = real_field(record, "FullPanoWidthPixels");
    f.full_height = real_field(record, "FullPanoHeightPixels");
    f.cropped_width = real_field(record, "CroppedAreaImageWidthPixels");
    f.cropped_height = real_field(record, "CroppedAreaImageHeightPixels");
    f.cropped_left = real_field(record, "CroppedAreaLeftPixels");
    f.cropped_top = real_field(record, "CroppedAreaTopPixels");
    f.pitch = real_field(record, "PosePitchDegrees");
    f.roll = real_field(record, "PoseRollDegrees");
    return f;
}
