// The system's error codes (errno; GetLastError on Windows) as Chinese text for the user. The words come
// from the code, never from the system's own message, which is in whatever language the system speaks.
#pragma once

#include <string>

namespace platform {

// Refusals that the file layer makes itself, below every system's codes.
// The path names a folder, a device or a FIFO where a regular file is needed.
constexpr int NOT_A_REGULAR_FILE = -1;
// The path holds a NUL, which would cut it short at the system call and name another file.
constexpr int INVALID_FILE_NAME = -2;
// Output to a FIFO (a named pipe) that no program is reading.
constexpr int NO_READER = -3;

// "磁盘空间不足" for a full disk; a code without a text of its own gives its number and name,
// "系统错误 116（ESTALE）".
std::string error_code_text(int code);

} // namespace platform
