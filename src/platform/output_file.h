// Writing a file the user named as an output (an exported document, a GeoJSON file): a regular file
// is replaced in one step, while a device, a FIFO or a terminal, or a link to one, is written into as it
// is and never replaced.
#pragma once

#include "platform/file_ops.h"

#include <string>
#include <vector>

namespace platform {

// `parts`, one after another, as the whole content of the output at `path`. A regular file (a link: its
// target) or a name not yet taken gets a temporary file in its folder, flushed and put in place in one
// step, so that readers and a crash see the old content or the new, never a mix; an existing file keeps
// its permissions and owner, a new one gets the usual permissions less the umask. Anything else that
// exists at `path` gets the bytes written into it: a FIFO must already have a reader (no waiting for one).
FileResult write_output_file(const std::string& path, const std::vector<ByteView>& parts);

} // namespace platform
