/*
 * Turns coordinates between signed decimal degrees and degrees, minutes and seconds, and writes
 * both as text. Text input is split at its commas, each piece is read by a strict number parser,
 * and the parts go through dms_to_decimal, the step that applies the hemisphere sign. In the other
 * direction the sign becomes a letter first and the rest works on the magnitude. The functions
 * share no state, but a decimal from an unchecked source has to pass dms_convertible before
 * decimal_to_dms.
 */
#include "utils/gps_converter.h"

#include "utils/number_text.h"
#include "utils/utf8_text.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Digits with an optional fraction, nothing else: the numbers of the XMP coordinate form carry no sign.
std::optional<double> plain_decimal(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    const std::size_t last = text.find_last_not_of(' ');
    if (first == std::string::npos)
        return std::nullopt;
    // Spaces inside the number stay in this piece, so "4 2" fails in the loop below.
    const std::string number = text.substr(first, last - first + 1);
    bool digit = false;
    bool point = false;
    for (const char c : number) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c == '.' && !point)
            point = true;
        else
            return std::nullopt;
    }
    if (!digit)
        return std::nullopt;
    double value = 0.0;
    // The loop has already refused signs, exponents and words such as "inf", which from_chars
    // would partly accept. What can still fail here is a value outside the range of double.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size())
        return std::nullopt;
    return value;
}

} // namespace

double dms_to_decimal(double degrees, double minutes, double seconds, const std::string& ref) {
    double sum = degrees + minutes / 60.0;
    sum = sum + seconds / 3600.0;
    if (ref == "S" || ref == "W")
        sum = -sum;
    return round_to_decimals(sum, 8);
}

std::optional<double> coordinate_text_to_decimal(const std::string& text, bool is_latitude,
                                                 const std::string& ref) {
    std::string body(trim_space(text));
    std::string sign = ref;
    if (!body.empty()) {
        // The cast matters because toupper is undefined for negative char values, which UTF-8
        // bytes can be.
        const char letter = char(std::toupper(static_cast<unsigned char>(body.back())));
        if (letter >= 'A' && letter <= 'Z') {
            const bool fits =
                is_latitude ? (letter == 'N' || letter == 'S') : (letter == 'E' || letter == 'W');
            if (!fits)
                return std::nullopt;
            // A letter in the text wins over the `ref` argument.
            sign = std::string(1, letter);
            body.pop_back();
        }
    }
    std::vector<double> parts;
    std::size_t from = 0;
    // Reading goes on to a fourth part only so that the check after the loop can refuse it. An
    // empty piece, as in "42,", fails in plain_decimal.
    while (parts.size() < 4) {
        const std::size_t comma = body.find(',', from);
        const std::optional<double> part = plain_decimal(body.substr(from, comma - from));
        if (!part)
            return std::nullopt;
        parts.push_back(*part);
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    if (parts.size() > 3)
        return std::nullopt;
    // Missing minutes and seconds count as zero: "42,16.604666N" becomes 42, 16.604666, 0 and then
    // 42.27674443.
    parts.resize(3, 0.0);
    if (parts[1] >= 60.0 || parts[2] >= 60.0)
        return std::nullopt;
    return dms_to_decimal(parts[0], parts[1], parts[2], sign);
}

bool dms_convertible(double decimal) {
    // The cast to long long in decimal_to_dms is undefined from 2^63, about 9.22e18, so the limit
    // stays just below that.
    return std::isfinite(decimal) && std::fabs(decimal) < 9.2e18;
}

DmsCoordinate decimal_to_dms(double decimal, bool is_latitude) {
    DmsCoordinate out;
    const bool positive = decimal >= 0;
    if (is_latitude)
        out.ref = positive ? "N" : "S";
    else
        out.ref = positive ? "E" : "W";

    const double a = std::fabs(decimal);
    const double whole_degrees = std::trunc(a);
    const double minutes_real = (a - whole_degrees) * 60;
    const double whole_minutes = std::trunc(minutes_real);
    // Rounding comes before the carries because it can itself produce 60: 10.99999999 gives 10, 59
    // and 59.999964, which rounds to 60.00 and carries through to 11, 0, 0.
    double seconds = round_to_decimals((minutes_real - whole_minutes) * 60, 2);

    out.degrees = static_cast<long long>(whole_degrees);
    out.minutes = static_cast<long long>(whole_minutes);
    if (seconds >= 60) {
        seconds -= 60;
        out.minutes += 1;
    }
    if (out.minutes >= 60) {
        out.minutes -= 60;
        out.degrees += 1;
    }
    out.seconds = seconds;
    return out;
}

std::string format_dms(long long degrees, long long minutes, double seconds, const std::string& ref) {
    return std::to_string(degrees) + "\u00B0" + std::to_string(minutes) + '\'' + fixed_real_text(seconds, 2) +
           '"' + ref;
}

std::string format_dms_with_decimal(long long degrees, long long minutes, double seconds,
                                    const std::string& ref, double decimal) {
    return format_dms(degrees, minutes, seconds, ref) + " (" + fixed_real_text(decimal, 8) + "\u00B0)";
}
