// The program's one reader of numbers written as text: decimal reals and whole numbers from photos'
// metadata, EXIF JSON documents and the program's own number texts. No locale; any input length.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct NumberSyntax {
    bool underscores = false; // single underscores between digits, as in 1_000
    bool words = true;        // inf, infinity and nan in any letter case
};

// ASCII white space around, an optional sign, digits with or without a point (5, 5.0, .5, 5.) and an
// optional exponent (1e3), or one of the words. Correctly rounded: what lies beyond the doubles gives
// infinity or zero, however long the digits or the exponent.
std::optional<double> parse_real(std::string_view text, NumberSyntax syntax = {});

struct WholeNumber {
    std::int64_t value = 0;
    bool saturated = false; // beyond 64 bits: the nearest end of the range
};

// ASCII white space around, an optional sign and a run of digits.
std::optional<WholeNumber> parse_whole_number(std::string_view text, NumberSyntax syntax = {});

// The UTF-8 text trimmed of white space with decimal digits of any script as 0-9; empty when any other
// character lies outside ASCII or a sequence is invalid.
std::optional<std::string> ascii_number_form(std::string_view text);
