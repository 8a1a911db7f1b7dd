#include "exif/exif_writer.h"

#include "platform/shell.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace exif {

namespace {

std::string sys_error(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

bool write_all(int fd, const std::vector<uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

} // namespace

WriteResult write_jpeg_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    WriteResult r;
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved)) {
        r.error = sys_error("cannot find", path);
        return r;
    }
    const std::string target = resolved;
    struct stat st;
    if (::stat(target.c_str(), &st) != 0) {
        r.error = sys_error("cannot stat", target);
        return r;
    }
    if (!S_ISREG(st.st_mode)) {
        r.error = "not a regular file: " + target;
        return r;
    }
    // rename(2) would replace a read-only photo too; the photo's own permission decides.
    if (::access(target.c_str(), W_OK) != 0) {
        r.error = sys_error("no permission to write", target);
        return r;
    }
    const std::size_t slash = target.rfind('/');
    const std::string folder = target.substr(0, slash == 0 ? 1 : slash);
    std::string temp = folder + "/." + target.substr(slash + 1) + ".vellmark-XXXXXX";
    const int fd = ::mkstemp(&temp[0]);
    if (fd < 0) {
        r.error = sys_error("cannot create a temporary file in", folder);
        return r;
    }
    const auto abandon = [&](const std::string& message) {
        ::close(fd);
        ::unlink(temp.c_str());
        r.error = message;
        return r;
    };
    if (!write_all(fd, bytes) || ::fsync(fd) != 0) {
        return abandon(sys_error("cannot write", temp));
    }
    if (::fchmod(fd, st.st_mode & 07777) != 0) {
        return abandon(sys_error("cannot set the mode of", temp));
    }
    if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) && ::fchown(fd, st.st_uid, st.st_gid) != 0) {
        return abandon(sys_error("cannot keep the owner of", target));
    }
    if (::close(fd) != 0) {
        ::unlink(temp.c_str());
        r.error = sys_error("cannot write", temp);
        return r;
    }
    const platform::ShellResult replaced = platform::replace_file(temp, target);
    if (!replaced.ok) {
        ::unlink(temp.c_str());
        r.error = replaced.error;
        return r;
    }
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    r.ok = true;
    return r;
}

WriteResult write_jpeg_exif(const std::string& path, const std::vector<uint8_t>& tiff) {
    WriteResult r;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        r.error = sys_error("cannot open", path);
        return r;
    }
    const std::vector<uint8_t> jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        r.error = "cannot read " + path;
        return r;
    }
    const InsertResult inserted = insert_exif(jpeg, tiff);
    if (!inserted.ok) {
        r.error = inserted.error;
        return r;
    }
    return write_jpeg_file(path, inserted.jpeg);
}

} // namespace exif
