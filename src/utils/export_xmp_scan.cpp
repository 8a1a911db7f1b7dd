#include "utils/export_xmp_scan.h"

#include "utils/number_parse.h"
#include "utils/utf8_text.h"
#include "utils/xmp_text_search.h"

#include <QRegularExpression>

#include <string>
#include <unordered_map>

namespace exif_json {

std::optional<double> read_decimal_number(const QString& text) {
    const std::optional<std::string> ascii = ascii_number_form(text.toStdString());
    if (!ascii)
        return std::nullopt;
    return parse_real(*ascii, NumberSyntax{true, true});
}

bool _is_number(const QString& text) {
    return read_decimal_number(text).has_value();
}

namespace {

// The fields found, with an index by name so that a packet of many fields costs time in proportion.
class FoundFields {
public:
    bool contains(const std::string& name) const { return _index.count(name) > 0; }
    // A number when the text is one; a name found again keeps its place and takes the new value.
    void store(const QString& name, const QString& value) {
        const std::optional<double> number = read_decimal_number(value);
        JsonValue stored = number ? JsonValue::real(*number) : JsonValue::string(value.toStdString());
        const std::string key = name.toStdString();
        const auto found = _index.find(key);
        if (found != _index.end()) {
            _fields.value_at(found->second) = std::move(stored);
            return;
        }
        _index.emplace(key, _fields.size());
        _fields.append(key, std::move(stored));
    }
    JsonObject take() { return std::move(_fields); }

private:
    JsonObject _fields;
    std::unordered_map<std::string, std::size_t> _index;
};

void element_pass(const QString& packet, FoundFields& fields) {
    static const char* const PREFIXES[] = {"drone-dji", "dji", "GPano"};
    const std::string utf8 = packet.toStdString();
    for (const char* prefix : PREFIXES) {
        for_each_simple_element(utf8, prefix, [&fields](std::string_view name, std::string_view value) {
            fields.store(QString::fromUtf8(name.data(), qsizetype(name.size())),
                         QString::fromUtf8(value.data(), qsizetype(value.size())));
        });
    }
}

void attribute_pass(const QString& packet, FoundFields& fields) {
    static const QRegularExpression description(QStringLiteral("<rdf:Description[^>]*>"));
    // Possessive runs, and no start inside a word run (from there the match fails as it did at the run's
    // start): the same matches as the plain pattern, in time linear in the tag.
    static const QRegularExpression attribute(
        QStringLiteral(R"re((?<!\w)(\w++):(\w++)\s*+=\s*+"([^"]*+)")re"),
        QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch tag = description.match(packet);
    if (!tag.hasMatch())
        return;
    auto matches = attribute.globalMatch(tag.captured(0));
    while (matches.hasNext()) {
        const QRegularExpressionMatch m = matches.next();
        const QString name = m.captured(2);
        const QString value = m.captured(3);
        if (!name.isEmpty() && !value.isEmpty() && !fields.contains(name.toStdString()))
            fields.store(name, value);
    }
}

} // namespace

namespace {

JsonObject scan_packet(const ByteSource& source) {
    const std::vector<platform::DataRange> data = source.data_ranges();
    const std::vector<std::int64_t> starts =
        first_markers(source, data, 0, {"<x:xmpmeta", "<?xpacket begin"});
    const std::int64_t start = starts[0] >= 0 ? starts[0] : starts[1];
    if (start < 0)
        return JsonObject();
    const std::vector<std::int64_t> ends =
        first_markers(source, data, start, {"</x:xmpmeta>", "<?xpacket end"});
    const std::int64_t end = ends[0] >= 0 ? ends[0] : ends[1];
    if (end < 0)
        return JsonObject();
    std::string bytes;
    if (!source.read(std::uint64_t(start), static_cast<std::size_t>(end - start), bytes))
        return JsonObject();
    const std::string valid = drop_invalid_utf8(bytes);
    const QString packet = QString::fromUtf8(valid.data(), static_cast<qsizetype>(valid.size()));
    FoundFields fields;
    element_pass(packet, fields);
    attribute_pass(packet, fields);
    return fields.take();
}

} // namespace

JsonObject scan_xmp_bytes(const QByteArray& bytes) {
    return scan_packet(MemoryBytes(bytes.data(), std::size_t(bytes.size())));
}

JsonObject scan_xmp_file(const platform::InputFile& file) {
    return scan_packet(FileBytes(file));
}

JsonObject _extract_xmp_raw(const QString& path) {
    platform::InputFile file;
    return file.open(path.toStdString()).ok ? scan_xmp_file(file) : JsonObject();
}

} // namespace exif_json
