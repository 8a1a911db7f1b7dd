/*
 * Finds the XMP packet in a file or memory buffer and collects its properties as name and value
 * pairs. The scan_xmp_bytes() and scan_xmp_file() entry points wrap their input as a ByteSource
 * for scan_packet(), which locates the packet, reads it, cleans its UTF-8 and calls
 * scan_xmp_text(). That runs two plain text passes and then an XML pass over the same XmpFields,
 * so damaged XML can still yield fields. Failures along the way give an empty XmpFields, without a
 * reason.
 */
#include "core/xmp_scan.h"

#include "utils/utf8_text.h"
#include "utils/xmp_text_search.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

// <prefix:NAME>VALUE</prefix: — the name runs to the first ">", the value to the first "<".
void element_pass(const QString& text, XmpFields& out) {
    static const char* const PREFIXES[] = {"drone-dji", "dji", "GPano", "exif", "xmp", "tiff"};
    const std::string utf8 = text.toStdString();
    // The text is searched once per prefix. The views handed to the callback point into utf8, and
    // fromUtf8() copies them before it goes away.
    for (const char* prefix : PREFIXES) {
        for_each_simple_element(utf8, prefix, [&out](std::string_view name, std::string_view value) {
            out.set(QString::fromUtf8(name.data(), qsizetype(name.size())),
                    QString::fromUtf8(value.data(), qsizetype(value.size())));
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
        // A bare "<rdf:Description>" has its ">" right after the name, so the search moves on to
        // the next start tag.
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
    // Only the tag itself is matched, so quoted text elsewhere in the packet is not taken for an
    // attribute.
    const QString tag = text.mid(tag_begin, tag_end - tag_begin);
    auto it = ATTRIBUTE.globalMatch(tag);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // The prefix in group 1 is ignored. In drone-dji:RelativeAltitude="+50.1" the match starts
        // at "dji", and the field is RelativeAltitude with value +50.1.
        const QString name = m.captured(2);
        const QString value = m.captured(3);
        if (!name.isEmpty() && !value.isEmpty())
            out.set(name, value);
    }
}

// Every Description element's attributes by local name; nothing is added unless the whole document parses.
void xml_pass(const QString& text, XmpFields& out) {
    QString cleaned;
    cleaned.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Just printable ASCII and white space reach the parser, since a character such as NUL
        // would make it fail.
        if ((u >= 0x20 && u <= 0x7E) || c.isSpace())
            cleaned.append(c);
    }
    QXmlStreamReader xml(cleaned);
    XmpFields found;
    // atEnd() also turns true on a parse error, so the loop ends there and hasError() tells the
    // two cases apart.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() != QLatin1String("Description"))
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        for (const QXmlStreamAttribute& a : attributes) {
            const QString name = a.name().toString();
            const QString value = a.value().toString();
            // Names from the two earlier passes win over this one, and within the document the
            // first non-empty value wins.
            if (name.isEmpty() || value.isEmpty() || out.contains(name) || found.contains(name))
                continue;
            found.set(name, value);
        }
    }
    // The fields sit in `found` until now, so that a document breaking off halfway, or using an
    // undeclared prefix, adds none of them.
    if (xml.hasError())
        return;
    for (const auto& field : found)
        out.set(field.name, field.value);
}

} // namespace

XmpPacketBounds find_xmp_packet(const ByteSource& source) {
    XmpPacketBounds bounds;
    const std::vector<platform::DataRange> ranges = source.data_ranges();
    const std::vector<std::int64_t> starts =
        first_markers(source, ranges, 0, {"<x:xmpmeta", "<?xpacket begin"});
    // A negative offset means the marker was not found. The xmpmeta element is preferred, even if
    // the xpacket header comes earlier.
    const qsizetype start = starts[0] >= 0 ? starts[0] : starts[1];
    if (start < 0)
        return bounds;

    static const std::string_view META_END("</x:xmpmeta>");
    static const std::string_view RDF_END("</rdf:RDF>");
    // Searched from the start marker onwards, so a closing tag before it cannot end the packet.
    const std::vector<std::int64_t> ends =
        first_markers(source, ranges, start, {META_END, "<?xpacket end", RDF_END});
    qsizetype end = -1;
    // The end is exclusive. "</x:xmpmeta>" at 5000 has 12 characters and gives 5012, while
    // "<?xpacket end" at 5000 gives 5000, as that marker is not part of the packet.
    if (ends[0] >= 0)
        end = ends[0] + std::int64_t(META_END.size());
    else if (ends[1] >= 0)
        end = ends[1];
    else if (ends[2] >= 0)
        end = ends[2] + std::int64_t(RDF_END.size());
    else
        return bounds;
    bounds.found = true;
    bounds.begin = start;
    bounds.end = end;
    return bounds;
}

XmpPacketBounds find_xmp_packet(QByteArrayView bytes, const std::vector<platform::DataRange>& data) {
    return find_xmp_packet(MemoryBytes(bytes.data(), std::size_t(bytes.size()), data));
}

XmpFields scan_xmp_text(const QString& packet) {
    XmpFields fields;
    element_pass(packet, fields);
    attribute_pass(packet, fields);
    xml_pass(packet, fields);
    return fields;
}

namespace {

XmpFields scan_packet(const ByteSource& source) {
    const XmpPacketBounds packet = find_xmp_packet(source);
    // The length is checked before the read, which bounds the memory taken; a packet of exactly
    // the maximum is still read.
    if (!packet.found || packet.end - packet.begin > MAX_XMP_PACKET_BYTES)
        return XmpFields();
    std::string bytes;
    if (!source.read(std::uint64_t(packet.begin), std::size_t(packet.end - packet.begin), bytes))
        return XmpFields();
    return scan_xmp_text(QString::fromStdString(drop_invalid_utf8(bytes)));
}

} // namespace

XmpFields scan_xmp_bytes(QByteArrayView bytes, const std::vector<platform::DataRange>& data) {
    return scan_packet(MemoryBytes(bytes.data(), std::size_t(bytes.size()), data));
}

// toStdString() turns the path into UTF-8 for the overload that opens the file.
XmpFields scan_xmp_file(const QString& path) {
    return scan_xmp_file(path.toStdString());
}

XmpFields scan_xmp_file(const std::string& path) {
    platform::InputFile file;
    if (!file.open(path).ok)
        return XmpFields();
    return scan_xmp_file(file);
}

// Works on a file the caller has already opened.
XmpFields scan_xmp_file(const platform::InputFile& file) {
    return scan_packet(FileBytes(file));
}
