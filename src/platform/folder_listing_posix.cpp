/*
 * Answers questions about paths through POSIX calls, passing the bytes of names through unchanged.
 * The functions share no state and report trouble in their results: a path that cannot be looked
 * at counts as missing, a folder that cannot be opened gives an empty list. The absolute form is
 * worked out on the text, with the system asked for nothing but the current folder.
 */
#include "platform/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace platform {

PathKind path_kind(const std::string& path) {
    struct stat st {};
    // c_str() would end at an embedded NUL and name a different file, so such a path is turned
    // away before stat sees it.
    if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0)
        return PathKind::Missing;
    if (S_ISREG(st.st_mode))
        return PathKind::RegularFile;
    if (S_ISDIR(st.st_mode))
        return PathKind::Folder;
    return PathKind::Other;
}

std::vector<FolderEntry> list_folder(const std::string& path) {
    std::vector<FolderEntry> entries;
    if (path.find('\0') != std::string::npos)
        return entries;
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(path.c_str()), ::closedir);
    if (!folder)
        return entries;
    // The descriptor belongs to the stream: closedir ends it, so it must not be closed here.
    const int fd = ::dirfd(folder.get());
    while (const dirent* entry = ::readdir(folder.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        FolderEntry out{name, FolderEntry::Kind::Other};
        struct stat st {};
        // Looked up relative to the open folder, without following links, so a link is told from a
        // real folder; the second lookup follows it. An entry that vanishes in between stays in
        // the list as Other.
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISDIR(st.st_mode)) {
                out.kind = FolderEntry::Kind::Folder;
            } else if (S_ISLNK(st.st_mode) && ::fstatat(fd, entry->d_name, &st, 0) == 0 &&
                       S_ISDIR(st.st_mode)) {
                out.kind = FolderEntry::Kind::LinkToFolder;
            }
        }
        entries.push_back(std::move(out));
    }
    return entries;
}

std::string absolute_path(const std::string& path) {
    std::string joined = path;
    if (path.empty() || path[0] != '/') {
        std::string here(4096, '\0');
        while (!::getcwd(here.data(), here.size()) && here.size() < (std::size_t(1) << 20))
            here.resize(here.size() * 2);
        here.resize(here.find('\0'));
        joined = here + "/" + path;
    }
    // "." and empty steps dropped, ".." taking the step before it away; the root stays.
    std::vector<std::string> steps;
    std::size_t start = 0;
    // The bound is inclusive so that the last step, which no slash ends, is still taken.
    // "/a/./b/../c" leaves the steps a and c and gives "/a/c"; a ".." at the root finds nothing to
    // remove.
    while (start <= joined.size()) {
        const std::size_t end = std::min(joined.find('/', start), joined.size());
        const std::string step = joined.substr(start, end - start);
        if (step == "..") {
            if (!steps.empty())
                steps.pop_back();
        } else if (!step.empty() && step != ".") {
            steps.push_back(step);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& step : steps)
        out += "/" + step;
    return out.empty() ? "/" : out;
}

} // namespace platform
