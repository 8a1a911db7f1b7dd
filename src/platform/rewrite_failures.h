// The failures of a rewrite as its callers show them, the same on every system.
#pragma once

#include "platform/file_rewrite.h"

#include <string>

namespace platform::rewrite_failures {

// "无法写入 /a/b.jpg: 磁盘空间不足": the step, the file and the reason for `code`.
RewriteResult failure(const std::string& what, const std::string& path, long long code);
// The same, marked as the backup's failure.
RewriteResult backup_failure(const std::string& what, const std::string& path, long long code);
// Refused: another program changed the file at `path` since it was opened.
RewriteResult changed(const std::string& path);

} // namespace platform::rewrite_failures
