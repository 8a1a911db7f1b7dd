// The photos that command-line arguments name: files as given (made absolute), folders searched. Paths
// are the system's bytes throughout, so that a name that is no UTF-8 still names its own file.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// The path with the platform's own separator: on Windows a slash becomes a backslash, so that every
// path the companion prints reads one way.
std::string native_form(std::string path);

struct NamedPaths {
    std::vector<std::string> paths;
    std::vector<std::string> unmatched; // the patterns that named no file
};

// On Windows, whose shells pass `*` and `?` through, each argument with them stands for the paths it
// matches; every other argument, and every argument elsewhere, stands for itself.
NamedPaths expand_arguments(const std::vector<std::string>& args);

// Folders are searched for .jpg/.jpeg files, subfolders included.
NamedPaths photos_of(const std::vector<std::string>& args);

// "vellmark-meta: PATTERN: no file matches" for each pattern, to `err`.
void report_unmatched(const NamedPaths& named, std::FILE* err);
