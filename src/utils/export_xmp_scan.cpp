#include "utils/export_xmp_scan.h"

#include "utils/number_parse.h"
#include "utils/text_pattern.h"
#include "utils/utf8_text.h"
#include "utils/xmp_text_search.h"

#include <string>
#include <unordered_map>

namespace exif_json {

std::optional<double> read_decimal_number(std::string_view text) {
    const std::optional<std::string> ascii = ascii_number_form(text);
    if (!ascii)
        return std::nullopt;
    return parse_real(*ascii, NumberSyntax{true, true});
}

bool _is_number(std::string_view text) {
    return read_decimal_number(text).has_value();
}

namespace {

// The fields found, with an index by name so that a packet of many fields costs time in proportion.
class FoundFields {
public:
    bool contains(std::string_view name) const { return _index.count(std::string(name)) > 0; }
    // A number when the text is one; a name found again keeps its place and takes the new value.
    void store(std::string_view name, std::string_view value) {
        const std::optional<double> number = read_decimal_number(value);
        JsonValue stored = number ? JsonValue::real(*number) : JsonValue::string(std::string(value));
        std::string key(name);
        const auto found = _index.find(key);
        if (found != _index.end()) {
            _fields.value_at(found->second) = std::move(stored);
            return;
        }
        _index.emplace(key, _fields.size());
        _fields.append(std::move(key), std::move(stored));
    }
    JsonObject take() { return std::move(_fields); }

private:
    JsonObject _fields;
    std::unordered_map<std::string, std::size_t> _index;
};

void element_pass(std::string_view packet, FoundFields& fields) {
    static const char* const PREFIXES[] = {"drone-dji", "dji", "GPano"};
    for (const char* prefix : PREFIXES) {
        for_each_simple_element(packet, prefix, [&fields](std::string_view name, std::string_view value) {
            fields.store(name, value);
        });
    }
}

void attribute_pass(std::string_view packet, FoundFields& fields) {
    static const TextPattern description("<rdf:Description[^>]*>");
    // Possessive runs, and no start inside a word run (from there the match fails as it did at the run's
    // start): the same matches as the plain pattern, in time linear in the tag.
    PatternOptions words_of_any_script;
    words_of_any_script.unicode_classes = true;
    static const TextPattern attribute(R"re((?<!\w)(\w++):(\w++)\s*+=\s*+"([^"]*+)")re", words_of_any_script);
    PatternMatch tag;
    if (!description.match(packet, tag))
        return;
    attribute.for_each_match(tag.groups[0], [&fields](const PatternMatch& m) {
        const std::string_view name = m.groups[2];
        const std::string_view value = m.groups[3];
        if (!name.empty() && !value.empty() && !fields.contains(name))
            fields.store(name, value);
    });
}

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
    const std::string packet = drop_invalid_utf8(bytes);
    FoundFields fields;
    element_pass(packet, fields);
    attribute_pass(packet, fields);
    return fields.take();
}

} // namespace

JsonObject export_xmp_of_bytes(std::string_view bytes) {
    return scan_packet(MemoryBytes(bytes.data(), bytes.size()));
}

JsonObject export_xmp_of_file(const platform::InputFile& file) {
    return scan_packet(FileBytes(file));
}

JsonObject _extract_xmp_raw(const std::string& path) {
    platform::InputFile file;
    return file.open(path).ok ? export_xmp_of_file(file) : JsonObject();
}

} // namespace exif_json
