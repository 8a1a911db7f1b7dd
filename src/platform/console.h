// Text out to the standard streams, as UTF-8 whatever the system's code page. Plain C++.
#pragma once

#include <cstddef>
#include <cstdio>

namespace platform {

// Writes `size` bytes of UTF-8 to `stream` unchanged: no line-end translation. A console window gets the
// text as characters, so that it shows Chinese whatever its code page.
void write_utf8(std::FILE* stream, const char* data, std::size_t size);

} // namespace platform
