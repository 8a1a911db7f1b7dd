// Chinese wording for the failure texts of the JPEG decoder, which speaks English whatever the system's
// language. The system's own failures are worded from their codes (platform/error_codes.h).
#pragma once

#include <string>

// The Chinese text of a known failure ("Empty input file" gives "文件为空"), with the variable detail of the
// original (bytes, sizes) kept in parentheses. "what: failure" with a known failure after the last ": "
// gives the Chinese text with "what" in parentheses. Any other English text gives `fallback` with the
// original in parentheses; a text that already holds Chinese comes back unchanged.
// All texts are UTF-8.
std::string chinese_error_text(const std::string& text, const std::string& fallback = "系统错误");
