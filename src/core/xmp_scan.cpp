#include "core/xmp_scan.h"

#include "core/xmp_xml_pass.h"
#include "utils/utf8_text.h"
#include "utils/xmp_text_search.h"

#include <QRegularExpression>

namespace {

// <prefix:NAME>VALUE</prefix: — the name runs to the first ">", the value to the first "<".
void element_pass(const QString& text, XmpFields& out) {
    static const char* const PREFIXES[] = {"drone-dji", "dji", "GPano", "exif", "xmp", "tiff"};
    for (const char* prefix : PREFIXES) {
        for_each_simple_element(text, QLatin1String(prefix),
                                [&out](const QString& name, const QString& value) {
                                    out.set(name.toStdString(), value.toStdString());
                                });
    }
}

// The attributes of the first "<rdf:Description" start tag that has any.
void attribute_pass(const QString& text, XmpFields& out) {
    static const QString OPEN = QStringLiteral("<rdf:Description");
    qsizetype pos = 0;
    qsizetype tag_begin = -1;
    qsizetype tag_end = -1;
    while (true) {
        const qsizetype start = text.indexOf(OPEN, pos);
        if (start < 0)
            return;
        const qsizetype after = start + OPEN.size();
        const qsizetype gt = text.indexOf(QLatin1Char('>'), after);
        if (gt < 0)
            return;
        if (gt > after) {
            tag_begin = start;
            tag_end = gt + 1;
            break;
        }
        pos = start + 1;
    }
    // The look-behind only skips starts inside a word run; from there the match would fail as it did at the
    // run's start, so the matches are the same and the scan stays linear.
    static const QRegularExpression ATTRIBUTE(
        QStringLiteral(R"re((?<!\w)(\w++):(\w++)\s*+=\s*+"([^"]*+)")re"),
        QRegularExpression::UseUnicodePropertiesOption);
    const QString tag = text.mid(tag_begin, tag_end - tag_begin);
    auto it = ATTRIBUTE.globalMatch(tag);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(2);
        const QString value = m.captured(3);
        if (!name.isEmpty() && !value.isEmpty())
            out.set(name.toStdString(), value.toStdString());
    }
}

// Every Description element's attributes by local name; nothing is added unless the whole document parses.
void xml_pass(const std::string& text, XmpFields& out) {
    const XmpDescriptionAttributes found = description_attributes(text);
    for (const XmpAttribute& a : found.attributes) {
        if (!out.contains(a.name))
            out.set(a.name, a.value);
    }
}

} // namespace

XmpPacketBounds find_xmp_packet(const ByteSource& source) {
    XmpPacketBounds bounds;
    const std::vector<platform::DataRange> ranges = source.data_ranges();
    const QList<qsizetype> starts =
        first_markers(source, ranges, 0, {QByteArrayView("<x:xmpmeta"), QByteArrayView("<?xpacket begin")});
    const qsizetype start = starts[0] >= 0 ? starts[0] : starts[1];
    if (start < 0)
        return bounds;

    static const QByteArrayView META_END("</x:xmpmeta>");
    static const QByteArrayView RDF_END("</rdf:RDF>");
    const QList<qsizetype> ends =
        first_markers(source, ranges, start, {META_END, QByteArrayView("<?xpacket end"), RDF_END});
    qsizetype end = -1;
    if (ends[0] >= 0)
        end = ends[0] + META_END.size();
    else if (ends[1] >= 0)
        end = ends[1];
    else if (ends[2] >= 0)
        end = ends[2] + RDF_END.size();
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
    const QString text = QString::fromStdString(packet);
    element_pass(text, fields);
    attribute_pass(text, fields);
    xml_pass(packet, fields);
    return fields;
}

namespace {

XmpFields scan_packet(const ByteSource& source) {
    const XmpPacketBounds packet = find_xmp_packet(source);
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

XmpFields scan_xmp_file(const std::string& path) {
    platform::InputFile file;
    if (!file.open(path).ok)
        return XmpFields();
    return scan_xmp_file(file);
}

XmpFields scan_xmp_file(const platform::InputFile& file) {
    return scan_packet(FileBytes(file));
}
