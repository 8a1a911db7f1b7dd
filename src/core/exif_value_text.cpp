/*
 * Turns a tagged metadata value into display text, a number or a list of items, switching on its
 * kind each time. Text and bytes lose invalid UTF-8 before display, but go to the number parsers
 * unfiltered, so a stray byte cannot vanish and leave a valid number. Failed conversions return
 * nullopt. Callers walking a list check is_sequence_like, then take indexes below sequence_length
 * to sequence_item; a rational passes as a list of two.
 */
#include "core/exif_value_text.h"

#include "utils/number_parse.h"
#include "utils/number_text.h"
#include "utils/utf8_text.h"

#include <QStringList>

#include <climits>
#include <cmath>
#include <string_view>

namespace {

QString text_of(const std::string& s) {
    return QString::fromStdString(drop_invalid_utf8(s));
}

// Text and bytes as the number reader sees them: any byte outside ASCII makes them no number.
std::string_view ascii_of(const ExifValue& value) {
    if (value.kind == ExifValue::Kind::Text)
        return value.text;
    // The view borrows the value's storage, so it must not outlive the value. Kinds other than
    // Text land here, so callers pass only Text or Bytes.
    return std::string_view(reinterpret_cast<const char*>(value.bytes.data()), value.bytes.size());
}

// Quotes mark strings only inside a sequence, and nested sequences recurse through value_text:
// ('a', (1, 2)).
QString element_text(const ExifValue& item) {
    if (item.kind == ExifValue::Kind::Text)
        return QLatin1Char('\'') + text_of(item.text) + QLatin1Char('\'');
    return value_text(item);
}

} // namespace

QString bytes_text(const std::vector<uint8_t>& bytes) {
    QString s = QString::fromStdString(
        drop_invalid_utf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    // Only trailing NULs, as in padded fixed-size fields, are cut; one between characters stays.
    while (s.endsWith(QChar(0)))
        s.chop(1);
    return s;
}

QString value_text(const ExifValue& value) {
    switch (value.kind) {
    case ExifValue::Kind::Null:
        return QStringLiteral("(无)");
    case ExifValue::Kind::Integer:
        return QString::number(value.integer);
    case ExifValue::Kind::Real:
        return QString::fromStdString(shortest_real_text(value.real));
    case ExifValue::Kind::Text:
        return text_of(value.text);
    case ExifValue::Kind::Bytes:
        return bytes_text(value.bytes);
    case ExifValue::Kind::Rational:
        return QLatin1Char('(') + QString::number(value.rational.num) + QStringLiteral(", ") +
               QString::number(value.rational.den) + QLatin1Char(')');
    case ExifValue::Kind::Sequence: {
        QStringList parts;
        for (const ExifValue& item : value.items)
            parts.append(element_text(item));
        return QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    }
    return QString();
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
        // The limit is 2^63, which a double holds exactly while LLONG_MAX it cannot. Casting a
        // value at or past it would be undefined, so such values and infinities clamp; others
        // truncate toward zero, -2.7 to -2.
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
    // A rational ends here too: 4/2 has a real value through value_to_real but no integer one.
    default:
        return std::nullopt;
    }
}

bool is_sequence_like(const ExifValue& value) {
    return value.kind == ExifValue::Kind::Sequence || value.kind == ExifValue::Kind::Rational;
}

qsizetype sequence_length(const ExifValue& value) {
    if (value.kind == ExifValue::Kind::Rational)
        return 2;
    if (value.kind == ExifValue::Kind::Sequence)
        return static_cast<qsizetype>(value.items.size());
    return 0;
}

ExifValue sequence_item(const ExifValue& value, qsizetype i) {
    // For a rational, 0 gives the numerator and any other index the denominator. Sequence indexes
    // are not checked, so i must lie in [0, sequence_length).
    if (value.kind == ExifValue::Kind::Rational)
        return ExifValue::from_integer(i == 0 ? value.rational.num : value.rational.den);
    return value.items[static_cast<std::size_t>(i)];
}
