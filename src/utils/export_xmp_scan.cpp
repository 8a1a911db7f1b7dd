#include "utils/export_xmp_scan.h"

#include "utils/mapped_file.h"
#include "utils/utf8_text.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace exif_json {

namespace {

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// Digits with single underscores between them, starting at `pos`; advances `pos` past them and
// appends the digits alone to `out`. False when no digit stands at `pos` or an underscore is
// not followed by a digit.
bool take_digit_part(const std::string& s, std::size_t& pos, std::string& out) {
    if (pos >= s.size() || !is_ascii_digit(s[pos]))
        return false;
    out += s[pos++];
    while (pos < s.size()) {
        if (is_ascii_digit(s[pos])) {
            out += s[pos++];
        } else if (s[pos] == '_' && pos + 1 < s.size() && is_ascii_digit(s[pos + 1])) {
            ++pos;
        } else {
            break;
        }
    }
    return true;
}

bool equals_ignoring_case(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        const char lower = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (lower != b[i])
            return false;
    }
    return i == a.size() && b[i] == '\0';
}

// ASCII form of the stripped text: decimal digits of any script become 0-9; any other non-ASCII
// character makes the text non-numeric.
std::optional<std::string> ascii_form(const QString& text) {
    const QString trimmed = text.trimmed();
    std::string out;
    out.reserve(static_cast<std::size_t>(trimmed.size()));
    for (const char32_t c : trimmed.toUcs4()) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (QChar::isDigit(c)) {
            out += static_cast<char>('0' + QChar::digitValue(c));
        } else {
            return std::nullopt;
        }
    }
    return out;
}

} // namespace

std::optional<double> read_decimal_number(const QString& text) {
    const std::optional<std::string> ascii = ascii_form(text);
    if (!ascii)
        return std::nullopt;
    const std::string& s = *ascii;
    std::size_t pos = 0;
    bool negative = false;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-'))
        negative = s[pos++] == '-';

    const std::string word = s.substr(pos);
    if (equals_ignoring_case(word, "inf") || equals_ignoring_case(word, "infinity"))
        return negative ? -HUGE_VAL : HUGE_VAL;
    if (equals_ignoring_case(word, "nan"))
        return std::numeric_limits<double>::quiet_NaN();

    std::string integer_digits;
    std::string fraction_digits;
    const bool has_integer = take_digit_part(s, pos, integer_digits);
    bool has_fraction = false;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        has_fraction = take_digit_part(s, pos, fraction_digits);
    }
    if (!has_integer && !has_fraction)
        return std::nullopt;
    std::string exponent_digits;
    bool exponent_negative = false;
    if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
        ++pos;
        if (pos < s.size() && (s[pos] == '+' || s[pos] == '-'))
            exponent_negative = s[pos++] == '-';
        if (!take_digit_part(s, pos, exponent_digits))
            return std::nullopt;
    }
    if (pos != s.size())
        return std::nullopt;

    std::string plain = integer_digits.empty() ? "0" : integer_digits;
    if (!fraction_digits.empty())
        plain += "." + fraction_digits;
    if (!exponent_digits.empty())
        plain += (exponent_negative ? "e-" : "e") + exponent_digits;
    double value = 0.0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        // Overflow reads as infinity, underflow as zero, as a correctly rounded reader gives.
        const std::string digits = integer_digits + fraction_digits;
        const std::size_t first_nonzero = digits.find_first_not_of('0');
        long long magnitude = static_cast<long long>(integer_digits.size()) -
                              static_cast<long long>(first_nonzero == std::string::npos ? 0 : first_nonzero);
        const long long exponent = exponent_digits.size() > 9
                                       ? 1000000000LL
                                       : std::stoll(exponent_digits.empty() ? "0" : exponent_digits);
        magnitude += exponent_negative ? -exponent : exponent;
        value = magnitude > 0 ? HUGE_VAL : 0.0;
    } else if (error != std::errc()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

bool _is_number(const QString& text) {
    return read_decimal_number(text).has_value();
}

namespace {

void store(JsonObject& fields, const QString& name, const QString& value) {
    const std::optional<double> number = read_decimal_number(value);
    fields.set(name.toStdString(),
               number ? JsonValue::real(*number) : JsonValue::string(value.toStdString()));
}

void element_pass(const QString& packet, JsonObject& fields) {
    static const char* const PREFIXES[] = {"drone-dji", "dji", "GPano"};
    for (const char* prefix : PREFIXES) {
        const QString p = QRegularExpression::escape(QString::fromLatin1(prefix));
        const QRegularExpression element(QStringLiteral("<%1:([^>]+)>([^<]+)</%1:").arg(p));
        auto matches = element.globalMatch(packet);
        while (matches.hasNext()) {
            const QRegularExpressionMatch m = matches.next();
            const QString name = m.captured(1).trimmed();
            const QString value = m.captured(2).trimmed();
            if (!name.isEmpty() && !value.isEmpty())
                store(fields, name, value);
        }
    }
}

void attribute_pass(const QString& packet, JsonObject& fields) {
    static const QRegularExpression description(QStringLiteral("<rdf:Description[^>]*>"));
    static const QRegularExpression attribute(QStringLiteral("(\\w+):(\\w+)\\s*=\\s*\"([^\"]*)\""),
                                              QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch tag = description.match(packet);
    if (!tag.hasMatch())
        return;
    auto matches = attribute.globalMatch(tag.captured(0));
    while (matches.hasNext()) {
        const QRegularExpressionMatch m = matches.next();
        const QString name = m.captured(2);
        const QString value = m.captured(3);
        if (!name.isEmpty() && !value.isEmpty() && fields.find(name.toStdString()) == nullptr)
            store(fields, name, value);
    }
}

} // namespace

JsonObject scan_xmp_bytes(const QByteArray& bytes) {
    JsonObject fields;
    qsizetype start = bytes.indexOf("<x:xmpmeta");
    if (start < 0)
        start = bytes.indexOf("<?xpacket begin");
    if (start < 0)
        return fields;
    qsizetype end = bytes.indexOf("</x:xmpmeta>", start);
    if (end < 0)
        end = bytes.indexOf("<?xpacket end", start);
    if (end < 0)
        return fields;
    const std::string valid =
        drop_invalid_utf8(std::string_view(bytes.constData() + start, static_cast<std::size_t>(end - start)));
    const QString packet = QString::fromUtf8(valid.data(), static_cast<qsizetype>(valid.size()));
    element_pass(packet, fields);
    attribute_pass(packet, fields);
    return fields;
}

JsonObject _extract_xmp_raw(const QString& path) {
    MappedFile file(path);
    QString error;
    return file.open(error) ? scan_xmp_bytes(file.bytes()) : JsonObject();
}

} // namespace exif_json
