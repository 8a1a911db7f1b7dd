// The photos the programs take: the supported-image rule on a name, and the search of a folder for them.
// Paths are the system's bytes throughout, so that a name that is no UTF-8 still names its own file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Extensions of the photos the programs open, compared without regard to letter case.
extern const std::vector<std::string> SUPPORTED_EXTENSIONS;

// The last component of a path: what follows its last slash or backslash.
std::string path_file_name(std::string_view path);

// True when the last path component has a supported extension. Looks at the text only.
bool is_image_file(std::string_view path);

// Every supported image at or under `path` (a file, or a folder walked depth-first without following folder
// links), as absolute native paths sorted stably by lower-cased file name. Missing paths give an empty list.
std::vector<std::string> collect_image_paths(const std::string& path);
