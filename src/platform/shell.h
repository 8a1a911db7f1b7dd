// Calls into the operating system's shell and file system, one function per call.
// Standard types only, so that each OS implementation needs nothing but its own API.
#pragma once

#include <string>

namespace platform {

struct ShellResult {
    bool ok = false;
    std::string error; // the system's text when ok is false
};

// Replaces `target` by `source` in one step: readers see the old file or the new one, never a mix.
ShellResult replace_file(const std::string& source, const std::string& target);

} // namespace platform
