// What a path names and what a folder holds, with names as the system's bytes (WTF-8 on Windows), so that
// a name that is no UTF-8 still names its own file.
#pragma once

#include <string>
#include <vector>

namespace platform {

enum class PathKind {
    Missing,     // nothing there, or it cannot be looked at
    RegularFile, // links followed
    Folder,      // links followed
    Other,       // a device, a FIFO, a socket
};

PathKind path_kind(const std::string& path);

struct FolderEntry {
    enum class Kind {
        Folder,       // a folder itself, not a link to one
        LinkToFolder, // a symbolic link (or junction) that leads to a folder
        Other,        // anything else: files, links to files, broken links, devices
    };
    std::string name;
    Kind kind = Kind::Other;
};

// The entries of the folder at `path` in the order the file system lists them, "." and ".." left out.
// Empty when the folder cannot be listed.
std::vector<FolderEntry> list_folder(const std::string& path);

// The absolute form of `path` in the platform's native form, "." and ".." steps resolved by the text:
// relative paths are taken from the current folder.
std::string absolute_path(const std::string& path);

} // namespace platform
