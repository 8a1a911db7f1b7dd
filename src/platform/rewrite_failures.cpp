/*
 * Builds the result of a rewrite that did not go through, joining the message text and the flags
 * callers branch on.
 */
#include "platform/rewrite_failures.h"

#include "platform/error_codes.h"
#include "platform/path_text.h"

namespace platform::rewrite_failures {

RewriteResult failure(const std::string& what, const std::string& path, long long code) {
    RewriteResult r;
    r.code = static_cast<int>(code);
    r.error = what + " " + shown_path(path) + ": " + error_code_text(r.code);
    return r;
}

RewriteResult backup_failure(const std::string& what, const std::string& path, long long code) {
    // Built on `failure` so that the code and wording stay identical; the flag alone tells the two
    // apart.
    RewriteResult r = failure(what, path, code);
    r.backup_failed = true;
    return r;
}

RewriteResult changed(const std::string& path) {
    RewriteResult r;
    r.error = "读取或回写期间已被其他程序修改: " + shown_path(path);
    r.changed_meanwhile = true;
    return r;
}

} // namespace platform::rewrite_failures
