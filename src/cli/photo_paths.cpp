#include "cli/photo_paths.h"

#include "platform/folder_listing.h"
#include "utils/file_utils.h"

#include <algorithm>

namespace {

// A photo named on the command line reads with forward slashes, as Qt writes absolute paths; the folder
// search gives the native form.
std::string given_form(std::string path) {
#ifdef _WIN32
    std::replace(path.begin(), path.end(), '\\', '/');
#endif
    return path;
}

} // namespace

std::vector<std::string> photos_of(const std::vector<std::string>& paths) {
    std::vector<std::string> photos;
    for (const std::string& path : paths) {
        if (platform::path_kind(path) == platform::PathKind::Folder) {
            const std::vector<std::string> found = collect_image_paths(path);
            photos.insert(photos.end(), found.begin(), found.end());
        } else {
            photos.push_back(given_form(platform::absolute_path(path)));
        }
    }
    return photos;
}
