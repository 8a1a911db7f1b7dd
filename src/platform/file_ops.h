// The file system calls that the photo codec and the file commands need: atomic replacement, renames that
// never replace, and reads that another program cannot fault. Plain C++ with standard types; paths are UTF-8.
// A failure carries the system's error code and a text for the user in Chinese (the step, the file and the
// reason from the code), never the system's own message.
#pragma once

#include "platform/error_codes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct FileResult {
    bool ok = false;
    std::string error;              // for the user, when ok is false
    int code = 0;                   // errno (GetLastError on Windows), or one of error_codes.h's own
    bool changed_meanwhile = false; // refused: another program changed the file since it was read
};

// What tells one state of a file from another without reading it: its size, last change and identity on
// its volume. A file rewritten in place changes its time, one replaced by another its identity.
struct FileStamp {
    bool ok = false; // false when the file cannot be looked at
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    std::uint64_t volume = 0;
    std::uint64_t file_id = 0;

    bool operator==(const FileStamp& other) const {
        return ok == other.ok && size == other.size && modified_ns == other.modified_ns &&
               volume == other.volume && file_id == other.file_id;
    }
    bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

struct ReadFileResult {
    bool ok = false;
    std::string error; // for the user, naming the file, when ok is false
    int code = 0;      // as in FileResult
    std::vector<std::uint8_t> bytes;
    FileStamp stamp; // as the read began
};

// The whole file at `path` read into memory with positional reads, never mapped, so that another
// program that shortens the file meanwhile cannot fault the reader. Opens without blocking and refuses
// anything but a regular file (a FIFO, a device) at once.
ReadFileResult read_regular_file(const std::string& path);

// A stretch of a file, [begin, end) in bytes.
struct DataRange {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// A regular file open for reading, from start to end or at any offset, shared so that other programs may
// still write, rename or delete it meanwhile. Opens without blocking and refuses a FIFO, a device or a
// folder at once. Every read is a positional read into the caller's buffer, never a mapping: a file cut
// short meanwhile reads shorter, it cannot fault the reader.
class InputFile {
public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    FileResult open(const std::string& path);
    // The size when it was opened.
    std::uint64_t size() const { return _size; }
    // Up to `capacity` bytes from where the last read ended: 0 at the end, -1 on a failure.
    std::int64_t read(std::uint8_t* buffer, std::size_t capacity);
    // Up to `capacity` bytes from `offset`, fewer only at the end as it is now; -1 on a failure.
    std::int64_t read_at(std::uint64_t offset, std::uint8_t* buffer, std::size_t capacity) const;
    // What the last failed read_at met, naming the file.
    FileResult read_failure() const;
    // The stretches that may hold non-zero bytes: a sparse file's holes read as zeros and are left out, so a
    // search for text need not make the system fill them in. The whole file where holes cannot be found.
    std::vector<DataRange> data_ranges() const;
    void close();

private:
    std::intptr_t _handle = -1;
    std::uint64_t _size = 0;
    std::string _path;
    mutable int _read_error = 0;
};

// Refuses at once, without opening it, anything at `path` but a regular file (a FIFO, a device, a folder);
// links are followed. For readers that open the file themselves.
FileResult check_regular_file(const std::string& path);

struct RenameNoReplaceResult {
    bool ok = false;
    bool access_denied = false; // no permission, or another program holds the file
    std::string error;          // the reason for the user when ok is false: error_code_text(code)
    int code = 0;               // as in FileResult
};

// Bytes owned by the caller.
struct ByteView {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// Replaces the contents of the file at `path` (a link: its target) by `parts`, written one after another,
// so that readers, and a crash, see the old file or the new one, never a mix: a temporary file in the
// target's folder, flushed, given the file's permissions and owner, put in place in one step, then the
// folder flushed. Refuses a file the user may not write. On failure the file is unchanged and no
// temporary file is left. Given `unchanged_since`, the replace is refused (changed_meanwhile) when the file's
// stamp differs from it just before the replace, and the file stays as the other program left it.
FileResult write_file_atomically(const std::string& path, const std::vector<ByteView>& parts,
                                 const FileStamp* unchanged_since = nullptr);

// Renames `from` to `to` in one step, and never replaces a file that exists at `to`,
// also one that appears after the caller looked.
RenameNoReplaceResult rename_no_replace(const std::string& from, const std::string& to);

// A file's access and modification times in nanoseconds since 1970 (UTC), to the system's own precision.
struct FileTimes {
    bool ok = false;
    std::string error; // for the user, when ok is false
    int code = 0;      // as in FileResult
    std::int64_t accessed_ns = 0;
    std::int64_t modified_ns = 0;
};

// The times of the file at `path` (a link: its target).
FileTimes file_times(const std::string& path);

// Gives the file at `path` (a link: its target) the access and modification times of `times`.
FileResult set_file_times(const std::string& path, const FileTimes& times);

// The stamp of the file at `path` (a link: its target).
FileStamp file_stamp(const std::string& path);

// Hands memory that the process freed back to the system, where the allocator keeps it otherwise.
void release_free_heap();

} // namespace platform
