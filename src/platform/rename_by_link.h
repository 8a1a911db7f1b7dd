// The rename that never replaces, for file systems that refuse the kernel's no-replace flag.
#pragma once

#include "platform/file_ops.h"

#include <string>

namespace platform {

// Gives the file the name `to` as a second hard link (which fails if `to` exists), then drops `from`.
// If `from` can't be dropped, the new link is removed again so the file keeps its old name only.
RenameNoReplaceResult rename_by_link(const std::string& from, const std::string& to);

} // namespace platform
