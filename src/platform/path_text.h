// Paths shown to the user. A path is the bytes the system gave or takes; those that are no UTF-8 are shown
// escaped, so that a message names the file it is about and never another one.
#pragma once

#include <string>

namespace platform {

// The path as UTF-8 text: valid UTF-8 as it is, each byte of anything else as \xHH and a lone UTF-16
// surrogate carried in WTF-8 (from a Windows name) as \uDXXX. Outside Windows, where a backslash is no
// separator and may stand in a name, it is shown as \\ so that no name reads like an escaped one.
std::string shown_path(const std::string& path);

// True when the bytes are valid UTF-8 (no surrogates, no overlong forms).
bool is_utf8(const std::string& bytes);

} // namespace platform
