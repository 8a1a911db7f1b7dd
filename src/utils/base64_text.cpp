/*
 * Turns bytes into padded base64 text and back. The encoder joins three bytes into one 24-bit
 * number and cuts it into four 6-bit indexes into ALPHABET; the decoder reverses that through a
 * table built from the same ALPHABET, so the two always agree. A decode that fails returns with ok
 * false, a message and no bytes.
 */
#include "utils/base64_text.h"

#include <array>
#include <cstdint>

namespace {

const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::int8_t NOT_IN_ALPHABET = -1;
constexpr std::int8_t PAD = -2;

std::array<std::int8_t, 256> make_decode_table() {
    std::array<std::int8_t, 256> table{};
    table.fill(NOT_IN_ALPHABET);
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(ALPHABET[i])] = static_cast<std::int8_t>(i);
    table['='] = PAD;
    return table;
}

} // namespace

std::string base64_encode(std::string_view bytes) {
    std::string out;
    // Whole groups, rounded up: 4 bytes take (4 + 2) / 3 * 4 = 8 characters, the exact final
    // length.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    const auto at = [&](std::size_t k) {
        // Without the step through unsigned char a negative char would sign-extend and set the
        // bits of its neighbours in n.
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k]));
    };
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        out += ALPHABET[n >> 18 & 63];
        out += ALPHABET[n >> 12 & 63];
        out += ALPHABET[n >> 6 & 63];
        out += ALPHABET[n & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        const std::uint32_t n = at(i) << 16;
        out += ALPHABET[n >> 18 & 63];
        out += ALPHABET[n >> 12 & 63];
        out += "==";
    } else if (rest == 2) {
        const std::uint32_t n = at(i) << 16 | at(i + 1) << 8;
        out += ALPHABET[n >> 18 & 63];
        out += ALPHABET[n >> 12 & 63];
        out += ALPHABET[n >> 6 & 63];
        out += '=';
    }
    return out;
}

Base64DecodeResult base64_decode(std::string_view text) {
    static const std::array<std::int8_t, 256> TABLE = make_decode_table();
    Base64DecodeResult result;
    result.bytes.reserve(text.size() / 4 * 3 + 3);
    std::uint32_t accumulator = 0;
    std::size_t data_count = 0;
    std::size_t pad_count = 0;
    for (const char c : text) {
        const std::int8_t code = TABLE[static_cast<unsigned char>(c)];
        if (code == NOT_IN_ALPHABET)
            continue;
        if (code == PAD) {
            ++pad_count;
            continue;
        }
        if (pad_count > 0) {
            result.bytes.clear();
            result.message = "Incorrect padding: data after '='";
            return result;
        }
        accumulator = accumulator << 6 | static_cast<std::uint32_t>(code);
        if (++data_count % 4 == 0) {
            result.bytes += static_cast<char>(accumulator >> 16 & 0xFF);
            result.bytes += static_cast<char>(accumulator >> 8 & 0xFF);
            result.bytes += static_cast<char>(accumulator & 0xFF);
            accumulator = 0;
        }
    }
    const std::size_t tail = data_count % 4;
    // A single left-over character carries 6 bits, too few for a byte, so no padding could
    // complete it.
    if (tail == 1) {
        result.bytes.clear();
        result.message = "Invalid base64-encoded string: number of data characters (" +
                         std::to_string(data_count) + ") cannot be 1 more than a multiple of 4";
        return result;
    }
    // Two left-over characters need two '=', three need one, and a whole number of groups none.
    const std::size_t expected_pad = tail == 0 ? 0 : 4 - tail;
    if (pad_count != expected_pad) {
        result.bytes.clear();
        result.message = "Incorrect padding";
        return result;
    }
    // The accumulator now holds 12 or 18 bits, of which the last 4 or 2 are filler and are shifted
    // out. "TWE=" leaves 18 bits, and the shifts by 10 and 2 give "Ma".
    if (tail == 2) {
        result.bytes += static_cast<char>(accumulator >> 4 & 0xFF);
    } else if (tail == 3) {
        result.bytes += static_cast<char>(accumulator >> 10 & 0xFF);
        result.bytes += static_cast<char>(accumulator >> 2 & 0xFF);
    }
    result.ok = true;
    return result;
}
