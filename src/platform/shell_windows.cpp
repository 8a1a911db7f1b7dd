/*
 * Carries out the shell calls through the Win32 API. UTF-8 paths are made fully qualified UTF-16
 * before they reach a file call, and failures come back as the system's own message text. The
 * trash operation and the Explorer command line are built as plain values by `windows_record`; the
 * code here copies them into the system's structures and makes the call.
 */
#include "platform/shell.h"
#include "platform/windows_shell_record.h"

#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

namespace platform {

namespace record = windows_record;

// The record header spells these numbers out without the SDK; a mismatch stops the build here.
static_assert(record::FUNC_DELETE == FO_DELETE);
static_assert(record::FLAG_ALLOWUNDO == FOF_ALLOWUNDO && record::FLAG_NOCONFIRMATION == FOF_NOCONFIRMATION);
static_assert(record::FLAG_NOERRORUI == FOF_NOERRORUI && record::FLAG_SILENT == FOF_SILENT);
// 0x40 + 0x10 + 0x400 + 0x4, that is 64 + 16 + 1024 + 4.
static_assert(record::TRASH_FLAGS == 1108);
// The conversions below copy unit by unit, which keeps the text intact only while both types have
// the same size.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

namespace {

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
    // The first call only measures. With an explicit length no terminator is counted, so `size` is
    // exactly the text's bytes.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

std::string system_text(DWORD code) {
    wchar_t* buffer = nullptr;
    // The system allocates the buffer, hence the LocalFree below. Inserts are ignored because no
    // arguments are passed for placeholders such as %1.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = length > 0 ? utf8(buffer, static_cast<int>(length)) : std::string();
    LocalFree(buffer);
    // System messages usually end in a line break, which would spoil a message shown inline.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    if (text.empty())
        text = "error " + std::to_string(code);
    return text;
}

// A NUL would cut the path short at the system call, naming some other file.
bool has_nul(const std::string& path) {
    return path.find('\0') != std::string::npos;
}

// The fully qualified form of a path: drive or share, backslashes, no "." or ".." steps.
std::wstring full_path(const std::string& path) {
    const std::wstring native = wide(record::with_backslashes(record::utf8_to_utf16(path)));
    // The measuring call counts the terminator, the filling call does not: C:\a.jpg gives 9, then
    // 8.
    const DWORD size = GetFullPathNameW(native.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return native;
    std::vector<wchar_t> buffer(size);
    const DWORD length = GetFullPathNameW(native.c_str(), size, buffer.data(), nullptr);
    // A length of `size` or more means the buffer was too small after all, as when the current
    // folder changed between the calls; the unexpanded path is used instead.
    if (length == 0 || length >= size)
        return native;
    return std::wstring(buffer.data(), length);
}

} // namespace

ShellResult replace_file(const std::string& source, const std::string& target) {
    const std::wstring from = full_path(source);
    const std::wstring to = full_path(target);
    // The replaced file's attributes and access list carry over to the new one; failing to merge
    // them does not fail the replacement.
    if (ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
        return {true, {}};
    // Read at once, since the attribute query below sets the last error anew.
    const DWORD code = GetLastError();
    // ReplaceFileW needs a file to replace; a new target is a plain move.
    if (code == ERROR_FILE_NOT_FOUND && GetFileAttributesW(to.c_str()) == INVALID_FILE_ATTRIBUTES) {
        // Reached only when the target itself is absent; a missing source beside an existing
        // target keeps its error.
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return {true, {}};
        return {false, system_text(GetLastError())};
    }
    return {false, system_text(code)};
}

RenameResult rename_no_replace(const std::string& from, const std::string& to) {
    if (has_nul(from) || has_nul(to))
        return {false, false, system_text(ERROR_INVALID_NAME)};
    // Without the replace flag the call fails if `to` exists, and without the copy flag it won't
    // move a file to another volume.
    if (MoveFileExW(full_path(from).c_str(), full_path(to).c_str(), MOVEFILE_WRITE_THROUGH))
        return {true, false, {}};
    const DWORD code = GetLastError();
    const bool denied =
        code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
    return {false, denied, system_text(code)};
}

bool move_to_trash(const std::string& path) {
    if (has_nul(path))
        return false;
    const record::TrashOperation values = record::trash_operation(utf16(full_path(path)));
    // Holds the double NUL that ends the list, and must outlive the call because `operation` only
    // points into it.
    const std::wstring names = wide(values.from);
    SHFILEOPSTRUCTW operation{};
    operation.hwnd = nullptr;
    operation.wFunc = values.func;
    operation.pFrom = names.c_str();
    operation.pTo = nullptr;
    operation.fFlags = values.flags;
    operation.fAnyOperationsAborted = FALSE;
    operation.hNameMappings = nullptr;
    operation.lpszProgressTitle = nullptr;
    return SHFileOperationW(&operation) == 0;
}

void reveal_in_file_manager(const std::string& path) {
    // Not const: CreateProcessW may write into the command line buffer.
    std::wstring command_line = wide(record::explorer_command_line(utf16(full_path(path))));

    wchar_t windows_folder[MAX_PATH];
    const UINT length = GetWindowsDirectoryW(windows_folder, MAX_PATH);
    // On a buffer that is too small the call returns the size needed, not a length.
    if (length == 0 || length >= MAX_PATH)
        return;
    // Naming the program in full keeps CreateProcessW from searching folders for it.
    const std::wstring program = std::wstring(windows_folder, length) + L"\\explorer.exe";

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &process)) {
        // Closing the handles doesn't end Explorer; it only releases this process's references to
        // it.
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
}

void open_url(const std::string& url) {
    ShellExecuteW(nullptr, L"open", wide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

} // namespace platform
