/*
 * Carries out the shell hand-offs through Win32: SHFileOperationW for the trash, CreateProcessW
 * for Explorer and ShellExecuteW for web addresses. Text arrives as UTF-8 and is made wide for
 * these calls. The operation values and Explorer's command line come from the windows_record
 * helpers, whose constants are checked here against the Windows headers.
 */
#include "platform/windows_paths.h"
#include "platform/windows_shell_record.h"
#include "shell/shell.h"

#include <windows.h>

#include <shellapi.h>

#include <string>

namespace platform {

using namespace windows_paths;
namespace record = windows_record;

static_assert(record::FUNC_DELETE == FO_DELETE);
static_assert(record::FLAG_ALLOWUNDO == FOF_ALLOWUNDO && record::FLAG_NOCONFIRMATION == FOF_NOCONFIRMATION);
static_assert(record::FLAG_NOERRORUI == FOF_NOERRORUI && record::FLAG_SILENT == FOF_SILENT);
// The four flags above add up to this: 1024 + 64 + 16 + 4 = 1108.
static_assert(record::TRASH_FLAGS == 1108);

bool send_to_trash(const std::string& path) {
    if (has_nul(path))
        return false;
    const record::TrashOperation values = record::trash_operation(utf16(full_path(path)));
    // Must outlive the call, since pFrom only points into it. SHFileOperationW reads a list ended
    // by two NULs and c_str() adds just one, so values.from has to bring the other.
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

bool reveal_in_file_manager(const std::string& path) {
    // Not const, because CreateProcessW may write into the command line buffer.
    std::wstring command_line = wide(record::explorer_command_line(utf16(full_path(path))));

    wchar_t windows_folder[MAX_PATH];
    const UINT length = GetWindowsDirectoryW(windows_folder, MAX_PATH);
    // When the buffer is too small the call returns the size it needs, so a length of MAX_PATH or
    // more means there is no usable path.
    if (length == 0 || length >= MAX_PATH)
        return false;
    const std::wstring program = std::wstring(windows_folder, length) + L"\\explorer.exe";

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return false;
    // Explorer is started and left alone, whatever becomes of it.
    CloseHandle(process.hThread);
    // Closing the handles does not end the process; keeping them open would leak two on each call.
    CloseHandle(process.hProcess);
    return true;
}

void open_url(const std::string& url) {
    ShellExecuteW(nullptr, L"open", wide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

} // namespace platform
