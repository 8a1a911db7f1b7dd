// Reads JSON text into an ordered JsonValue with RapidJSON: NaN and Infinity accepted, numbers
// correctly rounded, strings checked as UTF-8; a repeated name keeps its first position and its
// last value. A byte-order mark and any byte that is not UTF-8 are refused.
#pragma once

#include "utils/json_value.h"

#include <string>

struct JsonReadResult {
    bool ok = false;
    std::string message; // why the text was refused, when ok is false
    JsonValue value;
};

JsonReadResult read_json_text(const std::string& text);
