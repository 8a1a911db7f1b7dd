#include "platform/console.h"
#include "platform/windows_paths.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <string>

namespace platform {

void write_utf8(std::FILE* stream, const char* data, std::size_t size) {
    const int fd = _fileno(stream);
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        std::fflush(stream);
        const std::wstring text = windows_paths::wide(std::string(data, size));
        DWORD written = 0;
        WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    // A file or pipe gets the bytes as they are, with LF line ends as on other systems.
    std::fflush(stream);
    _setmode(fd, _O_BINARY);
    std::fwrite(data, 1, size, stream);
}

} // namespace platform
