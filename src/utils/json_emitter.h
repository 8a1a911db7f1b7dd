// Writes a JsonValue as the exact text of an EXIF JSON document: two-space indent, CR LF line
// breaks, non-ASCII characters as themselves, NaN/Infinity as bare tokens, no final line break.
#pragma once

#include "utils/json_value.h"

#include <string>

std::string emit_json(const JsonValue& value);
