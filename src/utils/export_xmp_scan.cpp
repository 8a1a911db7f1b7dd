#include "utils/export_xmp_scan.h"

#include "utils/mapped_file.h"
#include "utils/number_parse.h"
#include "utils/utf8_text.h"

#include <QRegularExpression>

#include <string>

namespace exif_json {

std::optional<double> read_decimal_number(const QString& text) {
    const std::optional<std::string> ascii = ascii_number_form(text);
    if (!ascii)
        return std::nullopt;
    return parse_real(*ascii, NumberSyntax{true, true});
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
