#include "utils/photo_files.h"

#include "platform/file_ops.h"
#include "platform/folder_listing.h"
#include "utils/lower_case.h"

#include <algorithm>

const std::vector<std::string> SUPPORTED_EXTENSIONS = {".jpg", ".jpeg"};

namespace {

// The text from the last dot to the end, when something other than a dot stands before it.
std::string_view extension_of(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    if (name.find_first_not_of('.') < dot)
        return name.substr(dot);
    return {};
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// Appends the images of `root`'s tree, top-down, each folder's files in listing order before its subfolders.
void walk_folder(const std::string& root, std::vector<std::string>& out) {
    std::vector<std::string> pending{root};
    while (!pending.empty()) {
        const std::string folder = pending.back();
        pending.pop_back();
        std::vector<std::string> subfolders;
        for (const platform::FolderEntry& entry : platform::list_folder(folder)) {
            const std::string joined = folder + "/" + entry.name;
            if (entry.kind == platform::FolderEntry::Kind::Folder)
                subfolders.push_back(joined);
            else if (entry.kind == platform::FolderEntry::Kind::Other && is_image_file(joined))
                out.push_back(platform::absolute_path(joined));
        }
        pending.insert(pending.end(), subfolders.rbegin(), subfolders.rend());
    }
}

} // namespace

std::string path_file_name(std::string_view path) {
    const std::size_t cut = path.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

bool is_image_file(std::string_view path) {
    // The supported extensions are ASCII, and no other letter has an ASCII one as its case partner.
    const std::string name = path_file_name(path);
    const std::string_view ext = extension_of(name);
    return std::any_of(
        SUPPORTED_EXTENSIONS.begin(), SUPPORTED_EXTENSIONS.end(),
        [&](const std::string& supported) { return equal_ignoring_ascii_case(ext, supported); });
}

std::vector<std::string> collect_image_paths(const std::string& path) {
    std::vector<std::string> found;
    if (path.empty())
        return found;
    switch (platform::path_kind(path)) {
    case platform::PathKind::RegularFile:
        if (is_image_file(path))
            found.push_back(platform::absolute_path(path));
        return found;
    case platform::PathKind::Folder:
        walk_folder(path, found);
        break;
    default:
        return found;
    }

    struct Keyed {
        std::u32string key;
        std::string path;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(found.size());
    for (std::string& p : found) {
        // A byte-order mark that opens a name does not count, as the viewer's text of it has none.
        std::string name = path_file_name(p);
        if (name.compare(0, 3, "\xEF\xBB\xBF") == 0)
            name.erase(0, 3);
        keyed.push_back({lower_case_code_points(name), std::move(p)});
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    std::vector<std::string> sorted;
    sorted.reserve(keyed.size());
    for (Keyed& k : keyed)
        sorted.push_back(std::move(k.path));
    return sorted;
}
