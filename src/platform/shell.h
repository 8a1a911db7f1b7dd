// Calls into the operating system's shell and file system, one function per call.
// Standard types only, so that each OS implementation needs nothing but its own API.
// Paths are UTF-8 text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct ShellResult {
    bool ok = false;
    std::string error; // the system's text when ok is false
};

struct RenameResult {
    bool ok = false;
    bool access_denied = false; // no permission, or another program holds the file
    std::string error;          // the system's text when ok is false
};

// Bytes owned by the caller.
struct ByteView {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// Replaces the contents of the file at `path` (a link: its target) by `bytes` so that readers, and a
// crash, see the old file or the new one, never a mix: a temporary file in the target's folder, flushed,
// given the file's permissions and owner, put in place in one step, then the folder flushed.
// Refuses a file the user may not write. On failure the file is unchanged and no temporary file is left.
ShellResult write_file_atomically(const std::string& path, const std::vector<std::uint8_t>& bytes);

// As above, with the new contents given as pieces written one after another, so that a large file made
// mostly of another file's bytes need not be assembled in memory first.
ShellResult write_file_atomically(const std::string& path, const std::vector<ByteView>& parts);

// Renames `from` to `to` in one step, and never replaces a file that exists at `to`,
// also one that appears after the caller looked.
RenameResult rename_no_replace(const std::string& from, const std::string& to);

// Moves the file to the desktop's trash, from where the user can restore it. True only when the file is
// there; if the trash can't take it the file stays where it was.
bool move_to_trash(const std::string& path);

// Asks the file manager to show the file's folder with the file selected. Does not wait.
void reveal_in_file_manager(const std::string& path);

// Hands the address to the default web browser. Does not wait and reports nothing.
void open_url(const std::string& url);

} // namespace platform
