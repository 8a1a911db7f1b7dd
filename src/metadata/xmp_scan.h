// Finds the XMP packet in a file's raw bytes and collects its fields by three passes: simple elements of
// known prefixes, the attributes of the first rdf:Description start tag, and a namespace-aware XML pass.
#pragma once

#include "metadata/ordered_fields.h"
#include "utils/xmp_text_search.h"

#include <cstddef>
#include <string>
#include <string_view>

// Names and values are UTF-8.
using XmpFields = OrderedFields<std::string>;

// Packets longer than this are ignored: real ones are a few kilobytes, and the passes hold the packet text
// in memory several times over.
constexpr std::size_t MAX_XMP_PACKET_BYTES = 64 * 1024 * 1024;

// The packet's bounds within `bytes`; found is false when a start or end marker is missing.
struct XmpPacketBounds {
    bool found = false;
    std::size_t begin = 0;
    std::size_t end = 0;
};

// The packet's bounds within `source`, searching only its data stretches.
XmpPacketBounds find_xmp_packet(const ByteSource& source);
// `data` lists the stretches worth searching (the others are known to be zeros); empty means all of `bytes`.
XmpPacketBounds find_xmp_packet(std::string_view bytes, const std::vector<platform::DataRange>& data = {});

// The three passes over packet text (already decoded).
XmpFields scan_xmp_text(const std::string& packet);

// Finds the packet in a file's bytes, decodes it (invalid UTF-8 dropped) and scans it.
XmpFields scan_xmp_bytes(std::string_view bytes, const std::vector<platform::DataRange>& data = {});

// Reads the file a window at a time and scans the packet found; never fails, returns what it found (a file
// cut short meanwhile gives what was there).
XmpFields scan_xmp_file(const std::string& path);
// The same over a file already open, for a reader that also wants its other bytes.
XmpFields scan_xmp_file(const platform::InputFile& file);
