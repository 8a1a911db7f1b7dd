/*
 * Turns doubles into text and rounds them by way of text. Finite values go through std::to_chars:
 * the shortest form takes its scientific output apart and lays the digits out again, while the
 * fixed form is returned as printed. Rounding prints the fixed form and reads it back with
 * parse_real, so it agrees with that text. Non-finite values are turned aside before any
 * formatting.
 */
#include "utils/number_text.h"

#include "utils/number_parse.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace {

std::string non_finite_text(double value) {
    if (std::isnan(value))
        return "nan";
    return value < 0 ? "-inf" : "inf";
}

} // namespace

std::string shortest_real_text(double value) {
    if (!std::isfinite(value))
        return non_finite_text(value);

    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string sci(buf, res.ptr);

    // sci is "[-]d[.ddd]e±xx": split it into sign, significant digits and the exponent.
    const std::size_t e = sci.find('e');
    std::string mantissa = sci.substr(0, e);
    // The scientific format always writes an exponent, so the 'e' is found and the optional holds
    // a value; for 1e-05 the text read is "-05".
    const int exponent = static_cast<int>(parse_whole_number(std::string_view(sci).substr(e + 1))->value);
    std::string sign;
    if (!mantissa.empty() && mantissa[0] == '-') {
        sign = "-";
        mantissa.erase(0, 1);
    }
    std::string digits;
    for (char c : mantissa) {
        if (c != '.')
            digits += c;
    }

    if (exponent < -4 || exponent > 15) {
        std::string out = sign + digits.substr(0, 1);
        if (digits.size() > 1)
            out += "." + digits.substr(1);
        out += exponent < 0 ? "e-" : "e+";
        const int magnitude = std::abs(exponent);
        if (magnitude < 10)
            out += '0';
        out += std::to_string(magnitude);
        return out;
    }

    std::string integer_part;
    std::string fraction_part;
    if (exponent < 0) {
        integer_part = "0";
        // 0.00123 arrives as digits 123 with exponent -3, so two zeros go in front of them.
        fraction_part = std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else {
        const std::size_t int_len = static_cast<std::size_t>(exponent) + 1;
        // 1500 has digits 15 and exponent 3: four integer places, the last two filled with zeros.
        // 12.5 has digits 125 and exponent 1, and is split after two.
        if (digits.size() <= int_len) {
            integer_part = digits + std::string(int_len - digits.size(), '0');
        } else {
            integer_part = digits.substr(0, int_len);
            fraction_part = digits.substr(int_len);
        }
    }
    if (fraction_part.empty())
        fraction_part = "0";
    return sign + integer_part + "." + fraction_part;
}

std::string fixed_real_text(double value, int decimals) {
    if (!std::isfinite(value))
        return non_finite_text(value);
    // 1.8e308 with 20 decimals needs about 330 characters.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (res.ec != std::errc())
        return shortest_real_text(value);
    return std::string(buf, res.ptr);
}

double round_to_decimals(double value, int decimals) {
    if (!std::isfinite(value))
        return value;
    return parse_real(fixed_real_text(value, decimals)).value_or(value);
}
