/*
 * Builds the EXIF block of a saved view as one list of tag edits: first the values taken over from
 * the source photo, then the view's own facts. A single build_tiff call turns the list and the
 * pixel size into bytes. The source itself is not handed to build_tiff, so its other tags do not
 * carry over.
 */
#include "metadata/view_exif.h"

#include "exif/exif_writer.h"
#include "geometry/angles.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint16_t TAG_IMAGE_DESCRIPTION = 270;
constexpr uint16_t TAG_MAKE = 271;
constexpr uint16_t TAG_MODEL = 272;
constexpr uint16_t TAG_SOFTWARE = 305;
constexpr uint16_t TAG_DATE_TIME_ORIGINAL = 36867;
constexpr uint16_t TAG_FOCAL_LENGTH_35MM = 41989;
constexpr uint16_t TAG_GPS_IMG_DIRECTION_REF = 16;
constexpr uint16_t TAG_GPS_IMG_DIRECTION = 17;
// Latitude and longitude with their references, altitude with its reference.
constexpr uint16_t GPS_POSITION_TAGS[] = {1, 2, 3, 4, 5, 6};

// Adds at most one edit: the first non-null entry with the tag wins, and a missing source, block
// or tag adds nothing.
void copy(const exif::ExifData* source, exif::IfdKind ifd, uint16_t tag, std::vector<exif::TagEdit>& edits) {
    if (!source || !source->present)
        return;
    for (const exif::Entry& entry : source->ifd(ifd).entries) {
        if (entry.tag == tag && entry.value.kind != exif::Value::Kind::Null) {
            edits.push_back({ifd, tag, entry.value});
            return;
        }
    }
}

} // namespace

int focal_length_35mm(double horizontal_fov) {
    // Half the frame width over the tangent of half the angle: 90 degrees gives 18 / tan 45° = 18
    // mm.
    const double f = 18.0 / std::tan(horizontal_fov * DEGREE / 2.0);
    // The tag is a 16-bit number. A view of 179 degrees gives about 0.16, which rounds to 0 and is
    // raised to 1.
    return std::clamp(static_cast<int>(std::lround(f)), 1, 65535);
}

ViewExifResult view_exif(const exif::ExifData* source, const ViewFacts& facts) {
    using exif::IfdKind;
    using exif::Value;
    std::vector<exif::TagEdit> edits;
    copy(source, IfdKind::Zeroth, TAG_MAKE, edits);
    copy(source, IfdKind::Zeroth, TAG_MODEL, edits);
    copy(source, IfdKind::Exif, TAG_DATE_TIME_ORIGINAL, edits);
    for (uint16_t tag : GPS_POSITION_TAGS)
        copy(source, IfdKind::Gps, tag, edits);
    edits.push_back({IfdKind::Zeroth, TAG_IMAGE_DESCRIPTION, Value::from_text(facts.description)});
    edits.push_back({IfdKind::Zeroth, TAG_SOFTWARE, Value::from_text("Vellmark")});
    if (facts.horizontal_fov)
        edits.push_back({IfdKind::Exif, TAG_FOCAL_LENGTH_35MM,
                         Value::from_integer(focal_length_35mm(*facts.horizontal_fov))});
    if (facts.heading) {
        // fmod keeps the sign of its input, hence the second round: -90 becomes 270, and 370
        // becomes 10, then 370, then 10 again.
        const double heading = std::fmod(std::fmod(*facts.heading, 360.0) + 360.0, 360.0);
        edits.push_back(
            {IfdKind::Gps, TAG_GPS_IMG_DIRECTION_REF, Value::from_text(facts.magnetic ? "M" : "T")});
        // Stored in hundredths of a degree. Rounding can reach a full turn, so the remainder is
        // taken after it: 359.996 rounds to 36000 and is written as 0/100, not 360.00.
        edits.push_back({IfdKind::Gps, TAG_GPS_IMG_DIRECTION,
                         Value::from_rational(std::lround(heading * 100.0) % 36000, 100)});
    }
    const exif::PixelSize size{true, {}, facts.width, facts.height};
    exif::BuildResult built = exif::build_tiff(nullptr, edits, nullptr, &size);
    if (!built.ok)
        return {false, built.error, {}};
    return {true, {}, std::move(built.tiff)};
}
