/*
 * Turns command-line arguments into lists of paths. Each argument goes through named_by, which
 * expands wildcards on Windows and otherwise gives one entry; expand_arguments keeps the entries
 * as they are, while photos_of searches folders and makes files absolute. An argument that yields
 * no entry goes to `unmatched`, which the caller has to look at as well as the paths.
 */
#include "cli/photo_paths.h"

#include "cli/subcommand.h"
#include "platform/folder_listing.h"
#include "platform/wildcard.h"
#include "utils/photo_files.h"

#include <algorithm>

namespace {

// An argument's paths, each with what it names when the expansion already knows.
struct Named {
    std::string path;
    bool known = false;
    bool folder = false;
};

std::vector<Named> named_by(const std::string& arg) {
#ifdef _WIN32
    if (platform::has_wildcards(arg)) {
        std::vector<Named> named;
        for (const platform::WildcardMatch& match : platform::expand_wildcards(arg))
            named.push_back({match.path, true, match.kind != platform::FolderEntry::Kind::Other});
        return named;
    }
#endif
    // One entry of unknown kind: `known` being false makes photos_of ask the file system, and an
    // argument without wildcards never counts as unmatched, even if no such file exists.
    return {{native_form(arg), false, false}};
}

} // namespace

std::string native_form(std::string path) {
#ifdef _WIN32
    std::replace(path.begin(), path.end(), '/', '\\');
#endif
    return path;
}

NamedPaths expand_arguments(const std::vector<std::string>& args) {
    NamedPaths out;
    for (const std::string& arg : args) {
        const std::vector<Named> named = named_by(arg);
        if (named.empty())
            out.unmatched.push_back(native_form(arg));
        for (const Named& n : named)
            out.paths.push_back(n.path);
    }
    return out;
}

NamedPaths photos_of(const std::vector<std::string>& args) {
    NamedPaths out;
    for (const std::string& arg : args) {
        const std::vector<Named> named = named_by(arg);
        if (named.empty())
            out.unmatched.push_back(native_form(arg));
        for (const Named& n : named) {
            // A match of a wildcard is known from its folder's listing: no second look at it.
            const bool folder =
                n.known ? n.folder : platform::path_kind(n.path) == platform::PathKind::Folder;
            if (folder) {
                const std::vector<std::string> found = collect_image_paths(n.path);
                // Paths are appended in argument order and duplicates stay, so a photo named both
                // directly and through its folder can appear twice.
                out.paths.insert(out.paths.end(), found.begin(), found.end());
            } else {
                out.paths.push_back(platform::absolute_path(n.path));
            }
        }
    }
    return out;
}

void report_unmatched(const NamedPaths& named, std::FILE* err) {
    for (const std::string& pattern : named.unmatched)
        write_text(err, "vellmark-meta: " + shown(pattern) + ": no file matches\n");
}
