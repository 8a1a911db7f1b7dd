// Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks). Decoding ignores characters
// outside the alphabet but insists on exactly the padding an encoder writes.
#pragma once

#include <string>
#include <string_view>

std::string base64_encode(std::string_view bytes);

struct Base64DecodeResult {
    bool ok = false;
    std::string bytes;
    std::string message; // why the text does not decode, when ok is false
};

Base64DecodeResult base64_decode(std::string_view text);
