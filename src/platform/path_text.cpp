/*
 * Turns path bytes into text that can be shown. The walk tries a strict UTF-8 sequence first, then
 * a surrogate in three-byte form, and last escapes a single byte. Each case moves forward by at
 * least one byte, so the loop ends on any input, and an empty path gives empty text.
 */
#include "platform/path_text.h"

#include <cstdint>

namespace platform {

// The index must be below s.size(): at the end, the string's terminating NUL would be read and
// counted as a sequence of length 1.
std::size_t utf8_sequence_length(const std::string& s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t b0 = byte(i);
    if (b0 < 0x80)
        return 1;
    std::size_t length = 0;
    // Bounds for the second byte alone; later bytes may span 80..BF. E0 and F0 raise the lower
    // bound to refuse overlong forms, ED lowers the upper one to refuse surrogates, and F4 does so
    // to stop at U+10FFFF.
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        if (b0 == 0xE0)
            low = 0xA0;
        if (b0 == 0xED)
            high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        if (b0 == 0xF0)
            low = 0x90;
        if (b0 == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // Must come before the continuation bytes are read, since a sequence cut off by the end of the
    // string has none there.
    if (i + length > s.size())
        return 0;
    if (byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    }
    return length;
}

namespace {

// A surrogate in WTF-8 form at `i`: ED A0..BF 80..BF.
bool surrogate_at(const std::string& s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    return i + 3 <= s.size() && byte(i) == 0xED && byte(i + 1) >= 0xA0 && byte(i + 1) <= 0xBF &&
           byte(i + 2) >= 0x80 && byte(i + 2) <= 0xBF;
}

// \xff as Python and C write bytes; \uD800 as UTF-16 units are usually written.
const char LOWER_HEX[] = "0123456789abcdef";
const char UPPER_HEX[] = "0123456789ABCDEF";

} // namespace

std::string shown_path(const std::string& path) {
    std::string out;
    out.reserve(path.size());
    std::size_t i = 0;
    while (i < path.size()) {
        if (const std::size_t length = utf8_sequence_length(path, i)) {
            out.append(path, i, length);
            i += length;
            continue;
        }
        if (surrogate_at(path, i)) {
            const unsigned unit = 0xD000u | ((static_cast<std::uint8_t>(path[i + 1]) & 0x3Fu) << 6) |
                                  (static_cast<std::uint8_t>(path[i + 2]) & 0x3Fu);
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += UPPER_HEX[(unit >> shift) & 0xF];
            i += 3;
            continue;
        }
        // Just one byte is consumed, so valid text right after a bad byte is kept: E2 41 shows as
        // \xe2A.
        const auto b = static_cast<std::uint8_t>(path[i]);
        out += "\\x";
        out += LOWER_HEX[b >> 4];
        out += LOWER_HEX[b & 0xF];
        ++i;
    }
    return out;
}

} // namespace platform
