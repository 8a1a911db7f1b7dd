// Encodes a Value into the bytes of one TIFF type, refusing what the type cannot hold exactly.
#pragma once

#include "exif/exif_types.h"

#include <string>
#include <vector>

namespace exif {

struct Encoded {
    bool ok = false;
    std::string error; // the reason, without the tag name
    std::vector<uint8_t> bytes;
    uint32_t count = 0;
};

Encoded encode_value(uint16_t type, const Value& value, bool little_endian);

} // namespace exif
