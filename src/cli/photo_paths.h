// The photos that command-line arguments name: files as given (made absolute), folders searched. Paths
// are the system's bytes throughout, so that a name that is no UTF-8 still names its own file.
#pragma once

#include <string>
#include <vector>

// Folders are searched for .jpg/.jpeg files, subfolders included.
std::vector<std::string> photos_of(const std::vector<std::string>& paths);
