/*
 * Passes bytes through as they are: arguments are copied from argv, and output goes through the
 * stream's own buffer.
 */
#include "platform/console.h"

namespace platform {

std::vector<std::string> arguments(int argc, char** argv) {
    std::vector<std::string> out;
    for (int i = 1; i < argc; ++i)
        out.emplace_back(argv[i]);
    return out;
}

void write_utf8(std::FILE* stream, const char* data, std::size_t size) {
    std::fwrite(data, 1, size, stream);
}

} // namespace platform
