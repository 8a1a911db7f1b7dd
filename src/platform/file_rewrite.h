// A file rewritten in its place with a backup beside it, both from one read of it: the file is read once
// from start to end, held in memory only up to the head the caller asks for and streamed past it, and
// the backup and the new file are written as new files and moved into place, so that neither a planted
// link nor another program that rewrites the file meanwhile can make either of them a wrong copy.
#pragma once

#include "platform/file_ops.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct RewriteResult {
    bool ok = false;
    std::string error;              // what failed, naming the file, when ok is false
    int code = 0;                   // as in FileResult
    bool changed_meanwhile = false; // refused: another program changed the file since it was opened
    bool backup_failed = false;     // the failure was the backup's; the file itself could have been written
};

class FileRewrite {
public:
    FileRewrite();
    FileRewrite(const FileRewrite&) = delete;
    FileRewrite& operator=(const FileRewrite&) = delete;
    ~FileRewrite();

    // Opens the regular file at `path` (a link: its target) without blocking, and takes its stamp.
    RewriteResult open(const std::string& path);
    // Reads on until head() holds at least `size` bytes, or the whole file.
    RewriteResult read_head(std::size_t size);
    // The bytes read so far, from the start of the file.
    const std::vector<std::uint8_t>& head() const;
    // True when head() holds the file up to its end.
    bool whole() const;

    // Whether commit() could go ahead: the file is still the one opened, it and its folder may be written
    // (when `replacing`), and, given a backup path, the backup's folder may be written and its name fits
    // there and names no folder. Nothing is created.
    RewriteResult check(const std::string* backup_path, bool replacing) const;

    // Reads the rest of the file and writes, as new files in the folders, the backup when a path is given
    // (head() and the rest:
    // the file as it was read, with its mode, owner and times) and, given `replacement`, the new file (the
    // replacement's parts, then the rest, with the file's mode and owner). Both are flushed and read back
    // against what was read. Refused (changed_meanwhile) unless the read was whole and consistent (the
    // stamp at its end equal to the one at open, as many bytes as the size) and the file is unchanged just
    // before each move (on POSIX, a file changed just before it was opened is first given a tenth of a
    // second to change again: a writer stopped mid-write would otherwise pass for done). Then the backup replaces whatever is at `backup_path` (a link there is replaced,
    // never followed) and the new file replaces the file. On failure every file is as it was: an earlier
    // backup is put back, and no temporary file is left.
    RewriteResult commit(const std::string* backup_path, const std::vector<ByteView>* replacement);

private:
    struct State;
    std::unique_ptr<State> _state;
};

} // namespace platform
