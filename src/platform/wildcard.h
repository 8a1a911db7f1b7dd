// Wildcards in command-line arguments, expanded by the program itself as Windows programs do: a Windows
// shell passes `*.jpg` through unchanged. Plain C++ over the folder listing, so that it runs anywhere.
#pragma once

#include "platform/folder_listing.h"

#include <string>
#include <vector>

namespace platform {

// True when `text` holds a `*` or a `?`.
bool has_wildcards(const std::string& text);

// Whether the name `name` matches `pattern`: `*` stands for any run of characters (none included), `?`
// for exactly one, every other character for itself, letters in either case. Both are UTF-8 (WTF-8 on
// Windows) and compared in UTF-16 units, as the Windows file system compares names.
bool wildcard_match(const std::string& pattern, const std::string& name);

struct WildcardMatch {
    std::string path;
    FolderEntry::Kind kind = FolderEntry::Kind::Other;
};

// The paths that `pattern` names, each component with wildcards matched against its folder's entries
// (only folders, for a component that is not the last), sorted by name within each folder and joined
// with the platform's separator. Empty when nothing matches.
std::vector<WildcardMatch> expand_wildcards(const std::string& pattern);

} // namespace platform
