// The EXIF JSON export's own XMP scan: a text search of the photo's raw bytes for the drone
// maker's and the panorama fields, plus the number test that decides how a field is stored.
#pragma once

#include "platform/file_ops.h"
#include "utils/json_value.h"

#include <optional>
#include <string>
#include <string_view>

namespace exif_json {

// The decimal value of a text in the forms a Python float() call reads: surrounding white space,
// an optional sign, digits of any script with single underscores between them, a fraction, an
// exponent, or inf / infinity / nan in any letter case. Empty when the text is not such a number.
// UTF-8 text.
std::optional<double> read_decimal_number(std::string_view text);

bool _is_number(std::string_view text);

// The XMP fields of the photo at `path`, field name to number or string, in first-found order.
// Never fails: an unreadable file or a packet without an end gives an empty object.
JsonObject _extract_xmp_raw(const std::string& path);

// The scan itself, on bytes already in memory.
JsonObject export_xmp_of_bytes(std::string_view bytes);

// The scan of an open file, read a window at a time: only its data stretches are searched, and only the
// packet is held in memory.
JsonObject export_xmp_of_file(const platform::InputFile& file);

} // namespace exif_json
