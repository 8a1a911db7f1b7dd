// UTF-8 checks on raw bytes: where the first invalid sequence is, and the text with invalid
// sequences dropped (surrogates, overlong forms and code points above U+10FFFF are invalid).
#pragma once

#include <QString>
#include <cstddef>

#include <string>
#include <string_view>

// Offset of the first byte that does not start a valid sequence, or npos when all is valid.
std::size_t first_invalid_utf8(std::string_view bytes);

// The valid sequences of `bytes` in order, every invalid byte left out.
std::string drop_invalid_utf8(std::string_view bytes);

// The same, decoded to text.
QString decode_utf8_dropping_invalid(const char* data, std::size_t size);
