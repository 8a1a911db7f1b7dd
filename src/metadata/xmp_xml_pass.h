// The XML pass of the XMP scan: every Description element's attributes, read by a namespace-aware parser
// that never expands or fetches entities.
#pragma once

#include <string>
#include <vector>

struct XmpAttribute {
    std::string name; // local name, without the namespace
    std::string value;
};

struct XmpDescriptionAttributes {
    bool parsed = false; // false when the text is no well-formed document; then `attributes` is empty
    std::vector<XmpAttribute> attributes;
};

// `text` is UTF-8. Characters other than printable ASCII and white space are dropped before parsing, so
// stray binary bytes around a packet do not spoil it. Attributes with an empty name or value are left out;
// the rest come in document order, repeated names included.
XmpDescriptionAttributes description_attributes(const std::string& text);
