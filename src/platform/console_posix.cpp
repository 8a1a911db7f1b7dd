#include "platform/console.h"

namespace platform {

void write_utf8(std::FILE* stream, const char* data, std::size_t size) {
    std::fwrite(data, 1, size, stream);
}

} // namespace platform
