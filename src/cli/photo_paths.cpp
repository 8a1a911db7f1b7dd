#include "cli/photo_paths.h"

#include "platform/folder_listing.h"
#include "utils/file_utils.h"

std::vector<std::string> photos_of(const std::vector<std::string>& paths) {
    std::vector<std::string> photos;
    for (const std::string& path : paths) {
        if (platform::path_kind(path) == platform::PathKind::Folder) {
            const std::vector<std::string> found = collect_image_paths(path);
            photos.insert(photos.end(), found.begin(), found.end());
        } else {
            photos.push_back(platform::absolute_path(path));
        }
    }
    return photos;
}
