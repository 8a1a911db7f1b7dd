// Reads JSON text into an ordered JsonValue with RapidJSON: NaN and Infinity accepted, numbers
// correctly rounded, strings checked as UTF-8; a repeated name keeps its first position and its
// last value. A leading byte-order mark is passed over; any byte that is not UTF-8 is refused. The value
// costs a few times the text's size at most.
#pragma once

#include "utils/json_value.h"

#include <string>
#include <string_view>

struct JsonReadResult {
    bool ok = false;
    std::string message; // why the text was refused, when ok is false
    JsonValue value;
};

JsonReadResult read_json_text(std::string_view text);
