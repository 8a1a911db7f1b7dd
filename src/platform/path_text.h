// Paths shown to the user. A path is the bytes the system gave or takes; those that are no UTF-8 are shown
// escaped, so that a message names the file it is about and never another one.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// The path as UTF-8 text: valid UTF-8 as it is, each byte of anything else as \xHH and a lone UTF-16
// surrogate carried in WTF-8 (from a Windows name) as \uDXXX.
std::string shown_path(const std::string& path);

// The length of the valid UTF-8 sequence that starts at `at`, 0 when none does (a surrogate's three
// bytes included). For callers with escapes of their own.
std::size_t utf8_sequence_length(const std::string& bytes, std::size_t at);

} // namespace platform
