// The EXIF JSON export's XMP scan on any bytes as a photo's contents, and its number test on the
// values it found.
#include "utils/export_xmp_scan.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const JsonObject fields =
        exif_json::export_xmp_of_bytes(std::string_view(reinterpret_cast<const char*>(data), size));
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields.value_at(i).is_string())
            exif_json::_is_number(fields.value_at(i).as_string());
    return 0;
}
