/*
 * Turns metadata values into display text and into numbers, choosing by the value's kind.
 * value_text and element_text call each other, so nested sequences are written out level by level.
 * A value that does not convert to a number gives an empty optional, which callers must check. The
 * sequence functions let them walk a rational and a real sequence with the same code.
 */
#include "metadata/exif_value_text.h"

#include "utils/number_parse.h"
#include "utils/number_text.h"
#include "utils/utf8_text.h"

#include <climits>
#include <cmath>
#include <string_view>

namespace {

std::string text_of(const std::string& s) {
    return drop_invalid_utf8(s);
}

// Text and bytes as the number reader sees them: any byte outside ASCII makes them no number.
std::string_view ascii_of(const ExifValue& value) {
    // The view points into the value and must not outlive it.
    if (value.kind == ExifValue::Kind::Text)
        return value.text;
    return std::string_view(reinterpret_cast<const char*>(value.bytes.data()), value.bytes.size());
}

// The quotes tell text from numbers inside a sequence: ('5', 5).
std::string element_text(const ExifValue& item) {
    if (item.kind == ExifValue::Kind::Text)
        return '\'' + text_of(item.text) + '\'';
    return value_text(item);
}

} // namespace

std::string bytes_text(const std::vector<uint8_t>& bytes) {
    std::string s =
        drop_invalid_utf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // Only trailing NULs go; one between other characters stays in the text.
    while (!s.empty() && s.back() == '\0')
        s.pop_back();
    return s;
}

std::string value_text(const ExifValue& value) {
    switch (value.kind) {
    case ExifValue::Kind::Null:
        return "(无)";
    case ExifValue::Kind::Integer:
        return std::to_string(value.integer);
    case ExifValue::Kind::Real:
        return shortest_real_text(value.real);
    case ExifValue::Kind::Text:
        return text_of(value.text);
    case ExifValue::Kind::Bytes:
        return bytes_text(value.bytes);
    case ExifValue::Kind::Rational:
        // The parts are shown as stored, not reduced: 10/20 gives "(10, 20)".
        return '(' + std::to_string(value.rational.num) + ", " + std::to_string(value.rational.den) + ')';
    case ExifValue::Kind::Sequence: {
        std::string text = "(";
        for (std::size_t i = 0; i < value.items.size(); ++i)
            text += (i > 0 ? ", " : "") + element_text(value.items[i]);
        return text + ')';
    }
    }
    return std::string();
}

std::optional<double> value_to_real(const ExifValue& value) {
    switch (value.kind) {
    case ExifValue::Kind::Integer:
        return static_cast<double>(value.integer);
    case ExifValue::Kind::Real:
        return value.real;
    case ExifValue::Kind::Rational:
        if (value.rational.den == 0)
            return std::nullopt;
        return static_cast<double>(value.rational.num) / static_cast<double>(value.rational.den);
    case ExifValue::Kind::Text:
    case ExifValue::Kind::Bytes:
        return parse_real(ascii_of(value));
    default:
        return std::nullopt;
    }
}

std::optional<long long> value_to_integer(const ExifValue& value) {
    switch (value.kind) {
    case ExifValue::Kind::Integer:
        return value.integer;
    case ExifValue::Kind::Real: {
        if (std::isnan(value.real))
            return std::nullopt;
        const double t = std::trunc(value.real);
        // The constant is 2^63, one more than LLONG_MAX, which a double cannot hold exactly.
        // Values from there on, infinity included, must saturate before the cast, which would be
        // undefined for them.
        if (t >= 9.2233720368547758e18)
            return LLONG_MAX;
        if (t <= -9.2233720368547758e18)
            return LLONG_MIN;
        return static_cast<long long>(t);
    }
    case ExifValue::Kind::Text:
    case ExifValue::Kind::Bytes:
        if (const std::optional<WholeNumber> number = parse_whole_number(ascii_of(value)))
            return number->value;
        return std::nullopt;
    // A rational gives nothing here, even 4/2, although value_to_real converts it.
    default:
        return std::nullopt;
    }
}

bool is_sequence_like(const ExifValue& value) {
    return value.kind == ExifValue::Kind::Sequence || value.kind == ExifValue::Kind::Rational;
}

std::size_t sequence_length(const ExifValue& value) {
    if (value.kind == ExifValue::Kind::Rational)
        return 2;
    if (value.kind == ExifValue::Kind::Sequence)
        return value.items.size();
    return 0;
}

// Returns a new value. `i` must be below sequence_length, as a sequence's items are indexed
// unchecked.
ExifValue sequence_item(const ExifValue& value, std::size_t i) {
    if (value.kind == ExifValue::Kind::Rational)
        return ExifValue::from_integer(i == 0 ? value.rational.num : value.rational.den);
    return value.items[i];
}
