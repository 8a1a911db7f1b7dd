// UTF-8 checks on raw bytes: where the first invalid sequence is, and the text with invalid
// sequences dropped (surrogates, overlong forms and code points above U+10FFFF are invalid).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Length of the valid sequence that starts at `pos` (1 to 4), or 0 when none does.
std::size_t utf8_sequence_length_at(std::string_view bytes, std::size_t pos);
// The code point of the valid sequence of `length` bytes at `pos`.
char32_t utf8_code_point_at(std::string_view bytes, std::size_t pos, std::size_t length);

// Offset of the first byte that does not start a valid sequence, or npos when all is valid.
std::size_t first_invalid_utf8(std::string_view bytes);

// The valid sequences of `bytes` in order, every invalid byte left out.
std::string drop_invalid_utf8(std::string_view bytes);
// The same, each invalid byte replaced by `replacement`.
std::string replace_invalid_utf8(std::string_view bytes, std::string_view replacement);

// The code points of `bytes`; empty when any sequence is invalid.
std::optional<std::u32string> decode_utf8(std::string_view bytes);

// `text` without the white space of any script at either end (tabs, line breaks, no-break and ideographic
// spaces, line and paragraph separators).
std::string_view trim_space(std::string_view text);
