/*
 * Turns a JsonValue tree into text by walking it depth first and appending to one string that all
 * the helpers share. emit_value picks the form for each kind and calls itself for elements and
 * members, passing the nesting level that sets their indent. Member names and string values go
 * through the same escaping.
 */
#include "utils/json_emitter.h"

#include "utils/number_text.h"

#include <cmath>

namespace {

const char* const NEWLINE = "\r\n";

// Expects UTF-8 and copies bytes from 0x80 up unchanged, so multi-byte characters pass through
// whole.
void emit_string(const std::string& text, std::string& out) {
    static const char HEX[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += HEX[byte >> 4];
                out += HEX[byte & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void emit_real(double value, std::string& out) {
    // NaN and the infinities are handled first, so shortest_real_text gets finite values only.
    if (std::isnan(value))
        out += "NaN";
    else if (std::isinf(value))
        out += value > 0 ? "Infinity" : "-Infinity";
    else
        out += shortest_real_text(value);
}

void indent(int level, std::string& out) {
    out.append(static_cast<std::size_t>(level) * 2, ' ');
}

// `level` is the depth of the value itself. The caller has already written the indent or the
// member name before it, so only inner lines and the closing bracket are indented here.
void emit_value(const JsonValue& value, int level, std::string& out) {
    switch (value.kind()) {
    case JsonValue::Kind::Null:
        out += "null";
        break;
    case JsonValue::Kind::Bool:
        out += value.as_bool() ? "true" : "false";
        break;
    case JsonValue::Kind::Integer:
        out += std::to_string(value.as_integer());
        break;
    case JsonValue::Kind::Real:
        emit_real(value.as_real(), out);
        break;
    case JsonValue::Kind::String:
        emit_string(value.as_string(), out);
        break;
    case JsonValue::Kind::Array: {
        const auto& items = value.items();
        if (items.empty()) {
            out += "[]";
            break;
        }
        out += '[';
        for (std::size_t i = 0; i < items.size(); ++i) {
            // The comma goes before each element but the first, which leaves none after the last.
            out += i == 0 ? "" : ",";
            out += NEWLINE;
            indent(level + 1, out);
            emit_value(items[i], level + 1, out);
        }
        out += NEWLINE;
        indent(level, out);
        out += ']';
        break;
    }
    case JsonValue::Kind::Object: {
        const JsonObject& members = value.members();
        if (members.empty()) {
            out += "{}";
            break;
        }
        out += '{';
        // Members come out in the object's index order, without sorting.
        for (std::size_t i = 0; i < members.size(); ++i) {
            out += i == 0 ? "" : ",";
            out += NEWLINE;
            indent(level + 1, out);
            emit_string(members.name_at(i), out);
            out += ": ";
            emit_value(members.value_at(i), level + 1, out);
        }
        out += NEWLINE;
        indent(level, out);
        out += '}';
        break;
    }
    }
}

} // namespace

std::string emit_json(const JsonValue& value) {
    std::string out;
    emit_value(value, 0, out);
    return out;
}
