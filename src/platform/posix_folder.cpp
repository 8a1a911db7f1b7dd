/*
 * Keeps hold of a file's folder as an open descriptor plus the name inside it, so that later steps
 * work in that same folder even if its path is renamed. A path is split and its folder opened
 * first; following links then moves the pair, link by link, to the final target. Place owns its
 * descriptor, with -1 for none, and its operations return 0 or an errno value. Temporary files are
 * created relative to a folder descriptor too.
 */
#include "platform/posix_folder.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform::posix {

namespace {

// As many links as the system follows in one lookup before it gives ELOOP.
constexpr int MAX_LINK_STEPS = 40;

} // namespace

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
Place::Place(Place&& other) noexcept
    : _folder(std::exchange(other._folder, -1)), _name(std::move(other._name)) {}

Place& Place::operator=(Place&& other) noexcept {
    if (this != &other) {
        if (_folder >= 0)
            ::close(_folder);
        _folder = std::exchange(other._folder, -1);
        _name = std::move(other._name);
    }
    return *this;
}

Place::~Place() {
    if (_folder >= 0)
        ::close(_folder);
}

// Splits at the last slash: "a/b" gives "a" and "b", "/b" gives "/" and "b", and "b" gives "." and
// "b". A path ending in a slash names no file and gives EISDIR. On an error the old folder and
// name stay as they were.
int Place::open_relative(int base, const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return EISDIR;
    // Opened before the old descriptor is closed, because resolve_links passes that very
    // descriptor as the base.
    const int fd = ::openat(base, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    if (_folder >= 0)
        ::close(_folder);
    _folder = fd;
    _name = std::move(name);
    return 0;
}

int Place::open(const std::string& path) {
    return open_relative(AT_FDCWD, path);
}

int Place::resolve_links() {
    for (int step = 0; step < MAX_LINK_STEPS; ++step) {
        struct stat st {};
        if (::fstatat(_folder, _name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno;
        if (!S_ISLNK(st.st_mode))
            return 0;
        // Some links, such as those in /proc, report size 0, so PATH_MAX stands in. The extra byte
        // shows a link that grew: a result that fills the buffer may have been cut.
        std::string target(std::size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
        const ssize_t length = ::readlinkat(_folder, _name.c_str(), &target[0], target.size());
        if (length < 0)
            return errno;
        if (std::size_t(length) >= target.size())
            return EAGAIN; // the link was changed while it was read
        // readlinkat adds no terminator, so its count alone marks the end.
        target.resize(std::size_t(length));
        // A relative target counts from the link's own folder.
        if (const int error = open_relative(target[0] == '/' ? AT_FDCWD : _folder, target); error != 0)
            return error;
    }
    return ELOOP;
}

// Returns a descriptor the caller must close, with the chosen name in `name`, or -1 with errno
// set.
int create_temporary(int folder, std::string& name, mode_t mode) {
    static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    // The bounds are inclusive and sizeof counts the terminating NUL: 62 letters make 63 bytes, so
    // the last index is 61.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof LETTERS - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = ".vellmark-";
        for (int i = 0; i < 8; ++i)
            name.push_back(LETTERS[pick(random)]);
        // O_EXCL makes the check and the creation one step; a name already there, even a dangling
        // link, gives EEXIST and another try.
        const int fd = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace platform::posix
