/*
 * Reads real and whole numbers from text without regard to locale, and rewrites digits of other
 * scripts as ASCII. Both parsers trim the text, take a sign, collect digits without underscores
 * and refuse it if anything is left over. parse_real then rebuilds the number in one plain form
 * for std::from_chars and settles overflow and underflow itself, while parse_whole_number holds
 * values at the 64-bit limits and marks them as saturated. They know ASCII digits only, so text in
 * other scripts has to pass through ascii_number_form first.
 */
#include "utils/number_parse.h"

#include "utils/utf8_text.h"

#include <algorithm>
#include <iterator>

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace {

// Beyond this distance from the decimal point every double is zero or infinite.
constexpr long long MAGNITUDE_LIMIT = 400;

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && is_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_space(s.back()))
        s.remove_suffix(1);
    return s;
}

// `lower` must already be in lower case; only the ASCII letters of `a` are folded.
bool equals_ignoring_case(std::string_view a, std::string_view lower) {
    if (a.size() != lower.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char c = (a[i] >= 'A' && a[i] <= 'Z') ? char(a[i] - 'A' + 'a') : a[i];
        if (c != lower[i])
            return false;
    }
    return true;
}

// A run of digits starting at `pos` (with single underscores between digits when allowed), appended
// to `out` without the underscores. False when no digit stands at `pos`.
bool take_digits(std::string_view s, std::size_t& pos, bool underscores, std::string& out) {
    if (pos >= s.size() || !is_digit(s[pos]))
        return false;
    out += s[pos++];
    while (pos < s.size()) {
        // An underscore is passed over only with a digit right after it. In "1__2" or "1_" the run
        // stops at the first underscore, and the caller then refuses the text for what is left.
        if (is_digit(s[pos]))
            out += s[pos++];
        else if (underscores && s[pos] == '_' && pos + 1 < s.size() && is_digit(s[pos + 1]))
            ++pos;
        else
            break;
    }
    return true;
}

// Moves past either sign but returns true for '-' alone, so '+' and no sign look the same to the
// caller.
bool take_sign(std::string_view s, std::size_t& pos) {
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-'))
        return s[pos++] == '-';
    return false;
}

// The digits' value, held at MAGNITUDE_LIMIT's reach: a longer exponent changes nothing.
long long bounded_value(const std::string& digits) {
    long long value = 0;
    for (const char c : digits) {
        value = value * 10 + (c - '0');
        // Checked after each digit, so `value` never exceeds 10000000009 and cannot overflow
        // however long the exponent is.
        if (value > 1000000000LL)
            return 1000000000LL;
    }
    return value;
}

// The zeros of the decimal digit runs outside ASCII (Unicode category Nd): each run holds 0-9 in order.
constexpr char32_t DIGIT_ZEROS[] = {
    0x660,   0x6F0,   0x7C0,   0x966,   0x9E6,   0xA66,   0xAE6,   0xB66,   0xBE6,   0xC66,   0xCE6,
    0xD66,   0xDE6,   0xE50,   0xED0,   0xF20,   0x1040,  0x1090,  0x17E0,  0x1810,  0x1946,  0x19D0,
    0x1A80,  0x1A90,  0x1B50,  0x1BB0,  0x1C40,  0x1C50,  0xA620,  0xA8D0,  0xA900,  0xA9D0,  0xA9F0,
    0xAA50,  0xABF0,  0xFF10,  0x104A0, 0x10D30, 0x11066, 0x110F0, 0x11136, 0x111D0, 0x112F0, 0x11450,
    0x114D0, 0x11650, 0x116C0, 0x11730, 0x118E0, 0x11950, 0x11C50, 0x11D50, 0x11DA0, 0x16A60, 0x16AC0,
    0x16B50, 0x1D7CE, 0x1D7D8, 0x1D7E2, 0x1D7EC, 0x1D7F6, 0x1E140, 0x1E2F0, 0x1E950, 0x1FBF0,
};

// The value of a decimal digit outside ASCII, or -1.
int digit_value(char32_t c) {
    const auto* after = std::upper_bound(std::begin(DIGIT_ZEROS), std::end(DIGIT_ZEROS), c);
    if (after == std::begin(DIGIT_ZEROS))
        return -1;
    // With the nearest zero at or below `c`, 0x665 gives 0x665 - 0x660 = 5, while 0x66A gives 10
    // and is no digit.
    const char32_t offset = c - *(after - 1);
    return offset < 10 ? int(offset) : -1;
}

} // namespace

std::optional<double> parse_real(std::string_view text, NumberSyntax syntax) {
    const std::string_view s = trimmed(text);
    std::size_t pos = 0;
    const bool negative = take_sign(s, pos);
    if (syntax.words) {
        // The word must be all that follows the sign; "inf1" matches none and fails later for want
        // of digits.
        const std::string_view word = s.substr(pos);
        if (equals_ignoring_case(word, "inf") || equals_ignoring_case(word, "infinity"))
            return negative ? -HUGE_VAL : HUGE_VAL;
        if (equals_ignoring_case(word, "nan")) {
            const double nan = std::numeric_limits<double>::quiet_NaN();
            return negative ? -nan : nan;
        }
    }
    std::string integer_digits;
    std::string fraction_digits;
    const bool has_integer = take_digits(s, pos, syntax.underscores, integer_digits);
    bool has_fraction = false;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        has_fraction = take_digits(s, pos, syntax.underscores, fraction_digits);
    }
    // One side of the point is enough: "5." and ".5" pass, "." does not.
    if (!has_integer && !has_fraction)
        return std::nullopt;
    long long exponent = 0;
    if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
        ++pos;
        const bool exponent_negative = take_sign(s, pos);
        std::string exponent_digits;
        if (!take_digits(s, pos, syntax.underscores, exponent_digits))
            return std::nullopt;
        exponent = bounded_value(exponent_digits);
        if (exponent_negative)
            exponent = -exponent;
    }
    if (pos != s.size())
        return std::nullopt;

    const std::string digits = integer_digits + fraction_digits;
    // With no significant digit the result is zero whatever the exponent, and it keeps its sign.
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return negative ? -0.0 : 0.0;
    // The value is 0.d1d2… × 10^magnitude, d1 being the first significant digit.
    const long long magnitude =
        static_cast<long long>(integer_digits.size()) - static_cast<long long>(first) + exponent;
    double value = 0.0;
    if (magnitude > MAGNITUDE_LIMIT) {
        value = HUGE_VAL;
    } else if (magnitude >= -MAGNITUDE_LIMIT) {
        // "12.5e3" has digits "125" and magnitude 2 - 0 + 3 = 5, so it becomes "125e2". "0.0012"
        // has digits "00012" and magnitude 1 - 3 = -2, so it becomes "12e-4".
        const std::string significant = digits.substr(first);
        const std::string normal =
            significant + "e" + std::to_string(magnitude - static_cast<long long>(significant.size()));
        const std::from_chars_result r = std::from_chars(normal.data(), normal.data() + normal.size(), value);
        // from_chars leaves `value` alone here and does not say which way it went, so the
        // magnitude decides: "1e309" has 310 and gives infinity.
        if (r.ec == std::errc::result_out_of_range)
            value = magnitude > 0 ? HUGE_VAL : 0.0;
        else if (r.ec != std::errc())
            return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<WholeNumber> parse_whole_number(std::string_view text, NumberSyntax syntax) {
    const std::string_view s = trimmed(text);
    std::size_t pos = 0;
    const bool negative = take_sign(s, pos);
    std::string digits;
    if (!take_digits(s, pos, syntax.underscores, digits) || pos != s.size())
        return std::nullopt;
    // Accumulated below zero, where the range reaches one further.
    WholeNumber number;
    std::int64_t value = 0;
    constexpr std::int64_t LOWEST = std::numeric_limits<std::int64_t>::min();
    for (const char c : digits) {
        const int digit = c - '0';
        // Tests that value * 10 - digit stays in range before computing it. The division rounds
        // toward zero, so at -922337203685477580 a further 8 still fits, giving exactly LOWEST,
        // and a 9 saturates.
        if (value < (LOWEST + digit) / 10) {
            number.saturated = true;
            break;
        }
        value = value * 10 - digit;
    }
    // LOWEST has no positive counterpart, so 9223372036854775808 is exact with a minus sign but
    // saturates at the maximum without one.
    if (number.saturated)
        number.value = negative ? LOWEST : std::numeric_limits<std::int64_t>::max();
    else if (negative)
        number.value = value;
    else if (value == LOWEST)
        number = {std::numeric_limits<std::int64_t>::max(), true};
    else
        number.value = -value;
    return number;
}

// ASCII characters pass unchanged, whether or not they belong in a number, so the result still
// needs parsing. U+0663, a point and U+0665 give "3.5"; any other character outside ASCII, or text
// that fails to decode, gives no result.
std::optional<std::string> ascii_number_form(std::string_view text) {
    const std::optional<std::u32string> code_points = decode_utf8(trim_space(text));
    if (!code_points)
        return std::nullopt;
    std::string out;
    out.reserve(code_points->size());
    for (const char32_t c : *code_points) {
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        const int digit = digit_value(c);
        if (digit < 0)
            return std::nullopt;
        out += static_cast<char>('0' + digit);
    }
    return out;
}
