#include "core/exif_value_text.h"

#include "utils/number_text.h"
#include "utils/utf8_text.h"

#include <QRegularExpression>

#include <charconv>
#include <climits>
#include <cmath>

namespace {

QString text_of(const std::string& s) {
    return decode_utf8_dropping_invalid(s.data(), s.size());
}

QString ascii_of(const ExifValue& value) {
    if (value.kind == ExifValue::Kind::Text)
        return text_of(value.text);
    return QString::fromLatin1(reinterpret_cast<const char*>(value.bytes.data()),
                               static_cast<qsizetype>(value.bytes.size()));
}

// The power of ten of the first significant digit of a decimal text, for values from_chars cannot hold.
int leading_power(const std::string& mantissa, int exponent) {
    const std::size_t point = mantissa.find('.');
    const std::size_t int_digits = point == std::string::npos ? mantissa.size() : point;
    int index = 0;
    for (char c : mantissa) {
        if (c == '.')
            continue;
        if (c != '0')
            return static_cast<int>(int_digits) - 1 - index + exponent;
        ++index;
    }
    return INT_MIN;
}

std::optional<double> parse_real(const QString& input) {
    static const QRegularExpression NUMBER(
        QStringLiteral(R"(\A\s*+([+-]?)((?:\d++\.?+\d*+|\.\d++)(?:[eE][+-]?+\d++)?+)\s*+\z)"));
    static const QRegularExpression WORD(QStringLiteral(R"(\A\s*+([+-]?)(inf|infinity|nan)\s*+\z)"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch w = WORD.match(input); w.hasMatch()) {
        const bool negative = w.captured(1) == QLatin1String("-");
        const double v = w.captured(2).toLower() == QLatin1String("nan") ? NAN : INFINITY;
        return negative ? -v : v;
    }
    const QRegularExpressionMatch m = NUMBER.match(input);
    if (!m.hasMatch())
        return std::nullopt;
    const bool negative = m.captured(1) == QLatin1String("-");
    const std::string body = m.captured(2).toStdString();
    double v = 0.0;
    const auto res = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        const std::size_t e = body.find_first_of("eE");
        const std::string mantissa = body.substr(0, e);
        const int exponent = e == std::string::npos ? 0 : std::atoi(body.c_str() + e + 1);
        v = leading_power(mantissa, exponent) > 0 ? INFINITY : 0.0;
    } else if (res.ec != std::errc()) {
        return std::nullopt;
    }
    return negative ? -v : v;
}

std::optional<long long> parse_integer(const QString& input) {
    static const QRegularExpression INTEGER(QStringLiteral(R"(\A\s*+([+-]?)(\d++)\s*+\z)"));
    const QRegularExpressionMatch m = INTEGER.match(input);
    if (!m.hasMatch())
        return std::nullopt;
    const std::string digits = m.captured(2).toStdString();
    const bool negative = m.captured(1) == QLatin1String("-");
    long long v = 0;
    const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (res.ec == std::errc::result_out_of_range)
        return negative ? LLONG_MIN : LLONG_MAX;
    return negative ? -v : v;
}

QString element_text(const ExifValue& item) {
    if (item.kind == ExifValue::Kind::Text)
        return QLatin1Char('\'') + text_of(item.text) + QLatin1Char('\'');
    return value_text(item);
}

} // namespace

QString bytes_text(const std::vector<uint8_t>& bytes) {
    QString s = decode_utf8_dropping_invalid(reinterpret_cast<const char*>(bytes.data()), bytes.size());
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
        return real_text(value.real);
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
        if (t >= 9.2233720368547758e18)
            return LLONG_MAX;
        if (t <= -9.2233720368547758e18)
            return LLONG_MIN;
        return static_cast<long long>(t);
    }
    case ExifValue::Kind::Text:
    case ExifValue::Kind::Bytes:
        return parse_integer(ascii_of(value));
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
    if (value.kind == ExifValue::Kind::Rational)
        return ExifValue::from_integer(i == 0 ? value.rational.num : value.rational.den);
    return value.items[static_cast<std::size_t>(i)];
}
