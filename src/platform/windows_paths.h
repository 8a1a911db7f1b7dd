// Path and text conversions shared by the Windows file layer and shell hand-off.
#pragma once

#include <string>

namespace platform::windows_paths {

// A NUL would cut the path short at the system call, naming some other file.
bool has_nul(const std::string& path);

// UTF-8 and UTF-16 as the W calls take them; never through the ANSI code page. Lone surrogates go
// through as WTF-8, so that every Windows name has its own bytes.
std::wstring wide(const std::string& utf8);
std::wstring wide(const std::u16string& utf16);
std::u16string utf16(const std::wstring& text);
std::string utf8(const wchar_t* text, int length);

// The fully qualified form of a path: drive or share, backslashes, no "." or ".." steps.
std::wstring full_path(const std::string& path);

// A path as the user knows it, without the \\?\ prefix the final-path call adds.
std::string shown(const std::wstring& path);

} // namespace platform::windows_paths
