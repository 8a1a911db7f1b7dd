// The values the Windows shell calls are given, built in plain C++ so that they can be checked on any OS.
#pragma once

#include <cstdint>
#include <string>

namespace platform::windows_record {

// Shell file operation codes and flags as the Windows SDK numbers them.
constexpr unsigned int FUNC_DELETE = 3;
constexpr std::uint16_t FLAG_SILENT = 0x0004;
constexpr std::uint16_t FLAG_NOCONFIRMATION = 0x0010;
constexpr std::uint16_t FLAG_ALLOWUNDO = 0x0040;
constexpr std::uint16_t FLAG_NOERRORUI = 0x0400;

// To the recycle bin, with no confirmation, no progress window and no error dialog.
constexpr std::uint16_t TRASH_FLAGS = FLAG_ALLOWUNDO | FLAG_NOCONFIRMATION | FLAG_NOERRORUI | FLAG_SILENT;

// UTF-8 to UTF-16, WTF-8 included: the three bytes of a lone surrogate, as utf16_to_utf8 writes them
// for a Windows name that holds one, give that surrogate back, so that the name survives both ways.
// Any other malformed sequence becomes U+FFFD.
inline std::u16string utf8_to_utf16(const std::string& text) {
    std::u16string out;
    out.reserve(text.size());
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = byte(i);
        std::size_t length = 0;
        char32_t code = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            length = 1;
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1F;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0F;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07;
            minimum = 0x10000;
        }
        bool valid = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80)
                valid = false;
            else
                code = (code << 6) | (byte(i + k) & 0x3F);
        }
        if (valid && (code < minimum || code > 0x10FFFF))
            valid = false;
        if (!valid) {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        i += length;
    }
    return out;
}

// UTF-16 to UTF-8 without loss: a surrogate without its partner (Windows names may hold one) is written
// as its own three bytes (WTF-8), not replaced.
inline std::string utf16_to_utf8(const std::u16string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return out;
}

inline std::u16string with_backslashes(std::u16string path) {
    for (char16_t& c : path) {
        if (c == u'/')
            c = u'\\';
    }
    return path;
}

// The list of names a shell file operation takes: each name ends with a NUL, the list with one more.
inline std::u16string name_list(const std::u16string& path) {
    std::u16string list = path;
    list.push_back(u'\0');
    list.push_back(u'\0');
    return list;
}

// The fields of the shell operation that moves one file to the recycle bin; the others are null or false.
struct TrashOperation {
    unsigned int func;
    std::u16string from; // pFrom: the fully qualified native path, then a double NUL
    std::uint16_t flags;
};

inline TrashOperation trash_operation(const std::u16string& full_path) {
    return {FUNC_DELETE, name_list(full_path), TRASH_FLAGS};
}

// One argument of a command line, quoted so that the usual Windows parsing gives it back unchanged.
// Explorer also splits its arguments at commas, so a comma is quoted too.
inline std::u16string quoted_argument(const std::u16string& argument) {
    if (!argument.empty() && argument.find_first_of(u" \t\",") == std::u16string::npos)
        return argument;
    std::u16string out = u"\"";
    std::size_t backslashes = 0;
    for (const char16_t c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        if (c == u'"')
            out.append(backslashes * 2 + 1, u'\\');
        else
            out.append(backslashes, u'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, u'\\');
    out.push_back(u'"');
    return out;
}

// Explorer opens the folder of `full_path` with that file selected.
inline std::u16string explorer_command_line(const std::u16string& full_path) {
    return u"explorer /select, " + quoted_argument(full_path);
}

} // namespace platform::windows_record
