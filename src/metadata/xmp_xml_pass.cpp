#include "metadata/xmp_xml_pass.h"

#include <expat.h>

#include <cstring>
#include <memory>

namespace {

// Namespace URIs never hold this character: the cleaning below drops it.
constexpr char NS_SEPARATOR = '\x01';

// The white space of Unicode: C0 tab to carriage return, NEL, and the space, line and paragraph separators.
bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// One code point of valid UTF-8 starting at `i`, or 0xFFFD for a byte that starts none; `length` is set to
// the bytes it took.
char32_t decode_at(const std::string& s, std::size_t i, std::size_t& length) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    length = 1;
    if (b0 < 0x80)
        return b0;
    std::size_t n = 0;
    char32_t c = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        n = 2, c = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3, c = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        return 0xFFFD;
    }
    if (i + n > s.size())
        return 0xFFFD;
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0xFFFD;
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0xFFFD;
    length = n;
    return c;
}

std::string cleaned(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t length = 1;
        const char32_t c = decode_at(text, i, length);
        if ((c >= 0x20 && c <= 0x7E) || is_space(c))
            out.append(text, i, length);
        i += length;
    }
    return out;
}

const char* local_name(const char* name) {
    const char* sep = std::strchr(name, NS_SEPARATOR);
    return sep ? sep + 1 : name;
}

struct PassState {
    XML_Parser parser = nullptr;
    std::vector<XmpAttribute> found;
};

void on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* state = static_cast<PassState*>(data);
    if (std::strcmp(local_name(name), "Description") != 0)
        return;
    for (const XML_Char** a = attributes; a[0]; a += 2) {
        const char* attribute = local_name(a[0]);
        if (*attribute && *a[1])
            state->found.push_back(XmpAttribute{attribute, a[1]});
    }
}

// A document that declares entities is refused rather than expanded: real packets declare none, and
// expansion is how a small packet grows without bound.
void on_entity_declaration(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                           const XML_Char*, const XML_Char*, const XML_Char*) {
    XML_StopParser(static_cast<PassState*>(data)->parser, XML_FALSE);
}

struct ParserFree {
    void operator()(XML_Parser p) const { XML_ParserFree(p); }
};

} // namespace

XmpDescriptionAttributes description_attributes(const std::string& text) {
    const std::string document = cleaned(text);
    std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreateNS("UTF-8", NS_SEPARATOR));
    XmpDescriptionAttributes result;
    if (!parser)
        return result;
    PassState state;
    state.parser = parser.get();
    XML_SetUserData(parser.get(), &state);
    XML_SetStartElementHandler(parser.get(), on_start);
    XML_SetEntityDeclHandler(parser.get(), on_entity_declaration);
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    if (document.size() > std::size_t(INT32_MAX))
        return result;
    if (XML_Parse(parser.get(), document.data(), int(document.size()), XML_TRUE) != XML_STATUS_OK)
        return result;
    result.parsed = true;
    result.attributes = std::move(state.found);
    return result;
}
