// Reads and caches each photo's metadata (EXIF directories, XMP fields, file name, pixel size) as one named
// record per path, and turns records into grouped display rows, a GPS summary and a panorama verdict.
#pragma once

#include "metadata/exif_value_text.h"
#include "metadata/grouped_exif.h"
#include "metadata/ordered_fields.h"
#include "metadata/xmp_scan.h"

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// Field name → value in first-insertion order; names starting with "_" are internal: "_error" for a file
// that could not be read, "_warning" for EXIF that was read only in part.
using ExifRecord = OrderedFields<ExifValue>;

struct ExifGroupDef {
    std::string key;
    std::vector<std::string> members;
};

// "Image", "Exif", "GPS", "XMP", "Thumbnail", each with its members in display order. Built on first use,
// so that commands which never present a photo do not pay for the tables at start.
const std::vector<ExifGroupDef>& exif_groups();
// The 80 Chinese labels of the first four groups' members, in the same order.
const OrderedFields<std::string>& exif_cn_map();

// Longest display text, in code points, that a row may have.
constexpr std::size_t MAX_DISPLAY_TEXT = 200;

struct PanoramaCheck {
    bool is_panorama = false;
    std::string reason;
};

class ExifManager {
public:
    ExifManager() = default;
    ExifManager(const ExifManager&) = delete;
    ExifManager& operator=(const ExifManager&) = delete;

    // Each call takes the path as text (UTF-8) or as the system's bytes, for names that are no UTF-8;
    // the two forms of one valid UTF-8 path are one cache entry. Texts given back are UTF-8.

    // The cached record of the path (read on first use). A failed read holds only "_error"; damaged EXIF
    // gives the rest of the record and "_warning". The reference stays valid until the path's entry is
    // cleared.
    const ExifRecord& read_exif(const std::string& filepath);
    // The XMP fields found in the file's bytes; whatever went wrong, what was found so far.
    XmpFields _read_xmp(const std::string& filepath) const;
    // An empty path empties the whole cache.
    void clear_cache(const std::string& filepath = std::string());

    GroupedExif get_grouped_exif(const std::string& filepath);
    static std::string _format_field(const std::string& field_name, const ExifValue& value,
                                     const ExifRecord& all_data);
    // "22.536250°N, 113.935347°E", or "No GPS".
    std::string get_gps_summary(const std::string& filepath);
    PanoramaCheck is_panorama(const std::string& filepath);

private:
    std::unordered_map<std::string, std::shared_ptr<const ExifRecord>> _cache;
};
