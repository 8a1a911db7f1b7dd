// Texts of metadata values and their conversions to numbers, as the presentation rules use them.
#pragma once

#include "exif/exif_types.h"

#include <cstddef>
#include <optional>
#include <string>

using ExifValue = exif::Value;

// UTF-8. Integer digits, the shortest text of a real, the text itself, "(num, den)" for a rational, and
// "(a, 'b', (1, 2))" for a sequence. Bytes are shown as their UTF-8 text without trailing NULs.
std::string value_text(const ExifValue& value);

// The bytes decoded as UTF-8 with invalid sequences dropped, then trailing NUL characters removed.
std::string bytes_text(const std::vector<uint8_t>& bytes);

// Integers and reals as they are; a rational with a non-zero denominator as its quotient; text (and bytes
// read as ASCII) holding a decimal number or inf/infinity/nan. Nothing else converts.
std::optional<double> value_to_real(const ExifValue& value);

// Integers as they are, reals truncated toward zero, text (and bytes) holding an optionally signed run of
// digits. Integers beyond 64 bits saturate.
std::optional<long long> value_to_integer(const ExifValue& value);

// A rational passes as the sequence (numerator, denominator).
bool is_sequence_like(const ExifValue& value);
std::size_t sequence_length(const ExifValue& value);
ExifValue sequence_item(const ExifValue& value, std::size_t i);
