/*
 * Locates the XMP packet by its text markers, reads just that range into memory, drops invalid
 * UTF-8 and runs three passes that fill one shared map of fields. Bytes in memory and files take
 * the same path through ByteSource. The order of the passes decides which value a name ends up
 * with: the attribute pass overwrites what the element pass set, while the XML pass only adds
 * names still absent. A missing or overlong packet and a failed read all give an empty map.
 */
#include "metadata/xmp_scan.h"

#include "metadata/xmp_xml_pass.h"
#include "utils/text_pattern.h"
#include "utils/utf8_text.h"
#include "utils/xmp_text_search.h"

namespace {

// <prefix:NAME>VALUE</prefix: — the name runs to the first ">", the value to the first "<".
void element_pass(const std::string& text, XmpFields& out) {
    // The order matters: fields are stored without their prefix and set() replaces, so a name
    // found under both exif and tiff ends with the tiff value.
    static const char* const PREFIXES[] = {"drone-dji", "dji", "GPano", "exif", "xmp", "tiff"};
    for (const char* prefix : PREFIXES) {
        for_each_simple_element(text, prefix, [&out](std::string_view name, std::string_view value) {
            out.set(std::string(name), std::string(value));
        });
    }
}

// The attributes of the first "<rdf:Description" start tag that has any.
void attribute_pass(const std::string& text, XmpFields& out) {
    static const std::string_view OPEN = "<rdf:Description";
    std::size_t pos = 0;
    std::size_t tag_begin = 0;
    std::size_t tag_end = 0;
    while (true) {
        const std::size_t start = text.find(OPEN, pos);
        if (start == std::string::npos)
            return;
        const std::size_t after = start + OPEN.size();
        const std::size_t gt = text.find('>', after);
        if (gt == std::string::npos)
            return;
        // A bare "<rdf:Description>" has its ">" right after the name and so holds no attributes;
        // the search then moves on to the next start tag.
        if (gt > after) {
            tag_begin = start;
            tag_end = gt + 1;
            break;
        }
        pos = start + 1;
    }
    // The look-behind only skips starts inside a word run; from there the match would fail as it did at the
    // run's start, so the matches are the same and the scan stays linear.
    static const TextPattern ATTRIBUTE(R"re((?<!\w)(\w++):(\w++)\s*+=\s*+"([^"]*+)")re",
                                       PatternOptions{false, true});
    // A view into `text`, not a copy; the matches are copied into strings before they are stored.
    const std::string_view tag = std::string_view(text).substr(tag_begin, tag_end - tag_begin);
    ATTRIBUTE.for_each_match(tag, [&out](const PatternMatch& m) {
        // Group 1, the prefix, is discarded. In drone-dji:Name="5" the match begins at "dji",
        // since the hyphen is no word character, and Name is stored with 5. An empty value is
        // skipped, so it cannot wipe out one from the element pass.
        if (!m.groups[2].empty() && !m.groups[3].empty())
            out.set(std::string(m.groups[2]), std::string(m.groups[3]));
    });
}

// Every Description element's attributes by local name; nothing is added unless the whole document parses.
void xml_pass(const std::string& text, XmpFields& out) {
    const XmpDescriptionAttributes found = description_attributes(text);
    for (const XmpAttribute& a : found.attributes) {
        // Checked for each attribute as it is added, so among repeated names in the document the
        // first one stays.
        if (!out.contains(a.name))
            out.set(a.name, a.value);
    }
}

} // namespace

XmpPacketBounds find_xmp_packet(const ByteSource& source) {
    XmpPacketBounds bounds;
    const std::vector<platform::DataRange> ranges = source.data_ranges();
    const std::vector<std::int64_t> starts =
        first_markers(source, ranges, 0, {"<x:xmpmeta", "<?xpacket begin"});
    // The x:xmpmeta element is preferred even when an xpacket header stands before it; the header
    // only serves when there is no such element.
    const std::int64_t start = starts[0] >= 0 ? starts[0] : starts[1];
    if (start < 0)
        return bounds;

    static const std::string_view META_END("</x:xmpmeta>");
    static const std::string_view RDF_END("</rdf:RDF>");
    // Searched from the start marker on, so that an end marker lying earlier in the file is not
    // paired with this start.
    const std::vector<std::int64_t> ends =
        first_markers(source, ranges, start, {META_END, "<?xpacket end", RDF_END});
    // The end is chosen by kind of marker, not by which comes first. Closing tags belong to the
    // packet, so their length is added: "</x:xmpmeta>" found at 5000 gives an end of 5012. The
    // xpacket trailer is left out, so its own position is the end.
    std::int64_t end = -1;
    if (ends[0] >= 0)
        end = ends[0] + std::int64_t(META_END.size());
    else if (ends[1] >= 0)
        end = ends[1];
    else if (ends[2] >= 0)
        end = ends[2] + std::int64_t(RDF_END.size());
    else
        return bounds;
    bounds.found = true;
    bounds.begin = std::size_t(start);
    bounds.end = std::size_t(end);
    return bounds;
}

XmpPacketBounds find_xmp_packet(std::string_view bytes, const std::vector<platform::DataRange>& data) {
    return find_xmp_packet(MemoryBytes(bytes.data(), bytes.size(), data));
}

XmpFields scan_xmp_text(const std::string& packet) {
    XmpFields fields;
    element_pass(packet, fields);
    attribute_pass(packet, fields);
    xml_pass(packet, fields);
    return fields;
}

namespace {

XmpFields scan_packet(const ByteSource& source) {
    const XmpPacketBounds packet = find_xmp_packet(source);
    // The length is checked before the read, so that a start and end marker far apart do not pull
    // a huge range into memory.
    if (!packet.found || packet.end - packet.begin > MAX_XMP_PACKET_BYTES)
        return XmpFields();
    std::string bytes;
    if (!source.read(std::uint64_t(packet.begin), packet.end - packet.begin, bytes))
        return XmpFields();
    return scan_xmp_text(drop_invalid_utf8(bytes));
}

} // namespace

XmpFields scan_xmp_bytes(std::string_view bytes, const std::vector<platform::DataRange>& data) {
    return scan_packet(MemoryBytes(bytes.data(), bytes.size(), data));
}

// A file that cannot be opened gives the same empty result as one without a packet; callers cannot
// tell the two apart.
XmpFields scan_xmp_file(const std::string& path) {
    platform::InputFile file;
    if (!file.open(path).ok)
        return XmpFields();
    return scan_xmp_file(file);
}

XmpFields scan_xmp_file(const platform::InputFile& file) {
    return scan_packet(FileBytes(file));
}
