// A command-line program's arguments in, and text out to the standard streams, as UTF-8 whatever the
// system's code page. Plain C++.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {

// The arguments after the program's name, as UTF-8. On Windows they come from the wide command line, as
// the narrow argv there is in the ANSI code page; elsewhere they are argv's bytes.
std::vector<std::string> arguments(int argc, char** argv);

// Writes `size` bytes of UTF-8 to `stream` unchanged: no line-end translation. A console window gets the
// text as characters, so that it shows Chinese whatever its code page.
void write_utf8(std::FILE* stream, const char* data, std::size_t size);

} // namespace platform
