// Letter case of any script, for sorting names the way people read them.
#pragma once

#include <string>
#include <string_view>

// The code points of the UTF-8 `text` in lower case (the Unicode mapping: "İ" gives "i̇"), each byte that
// starts no valid sequence as U+FFFD.
std::u32string lower_case_code_points(std::string_view text);
