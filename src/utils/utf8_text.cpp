/*
 * Checks, decodes, repairs and trims UTF-8 held as raw bytes. One function judges the sequence at
 * a given position, and the scans step through the text by the length it returns. They differ in
 * what a 0 makes them do: report the offset, give up, or drop or replace one byte and go on.
 * Decoding a single code point checks nothing itself, so a length must come from the judging
 * function first.
 */
#include "utils/utf8_text.h"

std::size_t utf8_sequence_length_at(std::string_view bytes, std::size_t pos) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // `pos` must lie inside `bytes`, as the lead byte is read before any bound is checked.
    const unsigned char lead = at(pos);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    // The range of the second byte, which some leads narrow. E0 80 80 fails because 80 is below
    // A0, and ED A0 80, which would be U+D800, because A0 is above 9F.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 could start only overlong forms and 80 to BF only continue a sequence, so they
    // fall through to 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong
        if (lead == 0xED)
            high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90; // overlong
        if (lead == 0xF4)
            high = 0x8F; // above U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid; this also keeps the reads below in
    // bounds.
    if (pos + length > bytes.size())
        return 0;
    if (at(pos + 1) < low || at(pos + 1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (at(pos + i) < 0x80 || at(pos + i) > 0xBF)
            return 0;
    }
    return length;
}

char32_t utf8_code_point_at(std::string_view bytes, std::size_t pos, std::size_t length) {
    // Indexed by sequence length, it keeps the lead's payload bits. E2 82 AC starts as 2, becomes
    // 0x82 and then 0x20AC.
    static constexpr unsigned char LEAD_MASK[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t c = static_cast<unsigned char>(bytes[pos]) & LEAD_MASK[length];
    for (std::size_t i = 1; i < length; ++i)
        c = (c << 6) | (static_cast<unsigned char>(bytes[pos + i]) & 0x3F);
    return c;
}

namespace {

bool is_space(char32_t c) {
    if (c == 0x20 || (c >= 0x09 && c <= 0x0D))
        return true;
    if (c < 0x80)
        return false;
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Length of the white-space character at `pos`, or 0 when none stands there.
std::size_t space_length_at(std::string_view text, std::size_t pos) {
    const std::size_t length = utf8_sequence_length_at(text, pos);
    // Every space that is_space knows fits in three bytes, so longer sequences need no decoding.
    if (length == 0 || length > 3)
        return 0;
    return is_space(utf8_code_point_at(text, pos, length)) ? length : 0;
}

} // namespace

std::size_t first_invalid_utf8(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t length = utf8_sequence_length_at(bytes, pos);
        if (length == 0)
            return pos;
        pos += length;
    }
    return std::string_view::npos;
}

std::string drop_invalid_utf8(std::string_view bytes) {
    return replace_invalid_utf8(bytes, {});
}

std::string replace_invalid_utf8(std::string_view bytes, std::string_view replacement) {
    std::string out;
    out.reserve(bytes.size());
    // Valid stretches are copied whole: texts are mostly ASCII, and a call per character costs more.
    std::size_t copied = 0;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const std::size_t length = utf8_sequence_length_at(bytes, pos);
        if (length == 0) {
            // Only the one bad byte is stepped over and the next is judged afresh: E2 82 41 gives
            // two replacements and then "A".
            out.append(bytes.substr(copied, pos - copied));
            out.append(replacement);
            copied = ++pos;
            continue;
        }
        pos += length;
    }
    out.append(bytes.substr(copied));
    return out;
}

std::optional<std::u32string> decode_utf8(std::string_view bytes) {
    std::u32string out;
    // Each code point takes at least one byte, so this is room enough.
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t length = utf8_sequence_length_at(bytes, pos);
        if (length == 0)
            return std::nullopt;
        out += utf8_code_point_at(bytes, pos, length);
        pos += length;
    }
    return out;
}

std::string_view trim_space(std::string_view text) {
    std::size_t begin = 0;
    std::size_t length = 0;
    while (begin < text.size() && (length = space_length_at(text, begin)) > 0)
        begin += length;
    std::size_t end = text.size();
    // Stopping at `begin` makes a text of nothing but white space an empty view.
    while (end > begin) {
        // A space ends here when its sequence (one to three bytes) does.
        std::size_t back = 0;
        // The length found must equal the distance to the end. For E3 80 80 the tries at one and
        // two bytes back hit continuation bytes and give 0; the third finds all three.
        for (std::size_t n = 1; n <= 3 && n <= end - begin; ++n) {
            if (space_length_at(text, end - n) == n) {
                back = n;
                break;
            }
        }
        if (back == 0)
            break;
        end -= back;
    }
    return text.substr(begin, end - begin);
}
