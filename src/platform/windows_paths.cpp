/*
 * Converts paths between UTF-8 and the UTF-16 of the Windows calls, expands them to full form and
 * strips them for display, leaning on `windows_record` for the encoding work.
 */
#include "platform/windows_paths.h"
#include "platform/windows_shell_record.h"

#include <windows.h>

#include <vector>

namespace platform::windows_paths {

namespace record = windows_record;

// The string copies below go unit by unit and rely on equal sizes.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring wide(const std::string& utf8) {
    const std::u16string utf16 = record::utf8_to_utf16(utf8);
    return std::wstring(utf16.begin(), utf16.end());
}

std::wstring wide(const std::u16string& utf16) {
    return std::wstring(utf16.begin(), utf16.end());
}

std::u16string utf16(const std::wstring& text) {
    return std::u16string(text.begin(), text.end());
}

std::string utf8(const wchar_t* text, int length) {
    return record::utf16_to_utf8(std::u16string(text, text + length));
}

bool has_nul(const std::string& path) {
    return path.find('\0') != std::string::npos;
}

std::wstring full_path(const std::string& path) {
    const std::wstring native = wide(record::with_backslashes(record::utf8_to_utf16(path)));
    // This size includes the terminator; the length returned by the second call leaves it out.
    const DWORD size = GetFullPathNameW(native.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return native;
    std::vector<wchar_t> buffer(size);
    const DWORD length = GetFullPathNameW(native.c_str(), size, buffer.data(), nullptr);
    if (length == 0 || length >= size)
        return native;
    return std::wstring(buffer.data(), length);
}

std::string shown(const std::wstring& path) {
    std::wstring plain = path;
    // Tested first, since the shorter prefix matches these paths too: \\?\UNC\server\share becomes
    // \\server\share, where dropping four characters would leave UNC\server\share.
    if (plain.rfind(L"\\\\?\\UNC\\", 0) == 0)
        plain = L"\\\\" + plain.substr(8);
    else if (plain.rfind(L"\\\\?\\", 0) == 0)
        plain = plain.substr(4);
    return utf8(plain.c_str(), static_cast<int>(plain.size()));
}

} // namespace platform::windows_paths
