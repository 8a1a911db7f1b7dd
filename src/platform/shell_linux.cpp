#include "platform/shell.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

ShellResult replace_file(const std::string& source, const std::string& target) {
    if (std::rename(source.c_str(), target.c_str()) != 0)
        return {false, std::strerror(errno)};
    return {true, {}};
}

} // namespace platform
