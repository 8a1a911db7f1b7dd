// Writing a caller's bytes to an open Windows file, shared by the Windows file layer's writers.
#pragma once

#include "platform/file_ops.h"

#include <windows.h>

#include <vector>

namespace platform::windows_writes {

// Writes `parts` one after another at the file's position; false at the first failure (GetLastError
// tells why).
bool write_parts(HANDLE file, const std::vector<ByteView>& parts);

} // namespace platform::windows_writes
