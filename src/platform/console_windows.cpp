/*
 * Converts between the system's UTF-16 and the program's UTF-8. Output takes one of two routes,
 * chosen at each call by whether the stream is a console.
 */
#include "platform/console.h"
#include "platform/windows_paths.h"

#include <windows.h>

#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cwchar>
#include <string>

namespace platform {

std::vector<std::string> arguments(int argc, char** argv) {
    std::vector<std::string> out;
    int count = 0;
    wchar_t** wide_args = CommandLineToArgvW(GetCommandLineW(), &count);
    // Falls back to the narrow arguments when the command line cannot be split.
    if (!wide_args) {
        for (int i = 1; i < argc; ++i)
            out.emplace_back(argv[i]);
        return out;
    }
    for (int i = 1; i < count; ++i)
        out.push_back(windows_paths::utf8(wide_args[i], static_cast<int>(std::wcslen(wide_args[i]))));
    // The pointers and strings are one allocation, so a single call frees them, after the last
    // conversion.
    LocalFree(wide_args);
    return out;
}

void write_utf8(std::FILE* stream, const char* data, std::size_t size) {
    const int fd = _fileno(stream);
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD mode = 0;
    // GetConsoleMode fails for files and pipes, which makes it the console test.
    if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        // WriteConsoleW bypasses the stream's buffer; without the flush, earlier text would appear
        // later.
        std::fflush(stream);
        const std::wstring text = windows_paths::wide(std::string(data, size));
        DWORD written = 0;
        WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    // A file or pipe gets the bytes as they are, with LF line ends as on other systems.
    std::fflush(stream);
    // The stream stays in binary mode after the call.
    _setmode(fd, _O_BINARY);
    std::fwrite(data, 1, size, stream);
}

} // namespace platform
