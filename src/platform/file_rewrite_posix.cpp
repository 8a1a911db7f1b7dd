#include "platform/file_rewrite.h"
#include "platform/path_text.h"
#include "platform/posix_folder.h"
#include "platform/rewrite_failures.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace platform {

using posix::Place;
using namespace rewrite_failures;

namespace {

constexpr std::size_t CHUNK = std::size_t(1) << 20;

// A rewrite in place keeps the identity and may put the modification time back; the change time
// still moves.
bool same_state(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

bool put(int fd, off_t offset, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
        offset += n;
    }
    return true;
}

// A stretch of zeros is left a hole: a sparse photo's copies stay sparse. The size is set at the end.
bool put_or_skip(int fd, off_t offset, const std::uint8_t* data, std::size_t size) {
    if (size > 0 && data[0] == 0 && std::memcmp(data, data + 1, size - 1) == 0)
        return true;
    return put(fd, offset, data, size);
}

// Up to `size` bytes at `offset`; fewer only at the end of the file, -1 on a failure.
ssize_t get(int fd, off_t offset, std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, data + done, size - done, offset + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += std::size_t(n);
    }
    return ssize_t(done);
}

bool holds(int fd, off_t offset, const std::vector<ByteView>& parts) {
    std::vector<std::uint8_t> buffer;
    for (const ByteView& part : parts) {
        buffer.resize(part.size);
        if (get(fd, offset, buffer.data(), part.size) != ssize_t(part.size) ||
            std::memcmp(buffer.data(), part.data, part.size) != 0)
            return false;
        offset += off_t(part.size);
    }
    return true;
}

// Whether `length` bytes of `a` from `at_a` equal those of `b` from `at_b`.
bool same_bytes(int a, off_t at_a, int b, off_t at_b, std::uint64_t length) {
    std::vector<std::uint8_t> left(CHUNK);
    std::vector<std::uint8_t> right(CHUNK);
    for (std::uint64_t done = 0; done < length;) {
        const std::size_t want = std::size_t(std::min<std::uint64_t>(CHUNK, length - done));
        if (get(a, at_a + off_t(done), left.data(), want) != ssize_t(want) ||
            get(b, at_b + off_t(done), right.data(), want) != ssize_t(want) ||
            std::memcmp(left.data(), right.data(), want) != 0)
            return false;
        done += want;
    }
    return true;
}

std::size_t parts_size(const std::vector<ByteView>& parts) {
    std::size_t total = 0;
    for (const ByteView& part : parts)
        total += part.size;
    return total;
}

// A temporary file that is removed unless it was moved into place.
struct Temporary {
    int folder = -1;
    int fd = -1;
    std::string name;

    Temporary() = default;
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    ~Temporary() {
        if (fd >= 0)
            ::close(fd);
        if (!name.empty())
            ::unlinkat(folder, name.c_str(), 0);
    }
    bool create(int in_folder) {
        folder = in_folder;
        fd = posix::create_temporary(folder, name, 0600);
        if (fd < 0)
            name.clear();
        return fd >= 0;
    }
    // Moved into place: nothing left to remove.
    void placed() { name.clear(); }
};

// Mode and owner of the original, the size set, then everything flushed.
int finish(int fd, const struct stat& original, off_t size) {
    if (::ftruncate(fd, size) != 0 || ::fchmod(fd, original.st_mode & 07777) != 0)
        return errno;
    if ((original.st_uid != ::geteuid() || original.st_gid != ::getegid()) &&
        ::fchown(fd, original.st_uid, original.st_gid) != 0)
        return errno;
    return ::fsync(fd) == 0 ? 0 : errno;
}

// The original's access and modification times; set last, as reading the copy back may move the first.
int keep_times(int fd, const struct stat& original) {
    const timespec times[2] = {original.st_atim, original.st_mtim};
    return ::futimens(fd, times) == 0 && ::fsync(fd) == 0 ? 0 : errno;
}

void flush_folder(int folder) {
    ::fsync(folder);
}

// A writer stopped in the middle of a write leaves a cut file whose size and times hold still while it
// is read: a file changed less than this before it was opened gets this long to change again before the
// read counts as whole.
constexpr std::int64_t SETTLE_NS = 100 * 1000 * 1000;

void let_settle(const struct stat& opened) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto ns = [](const timespec& t) { return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; };
    const std::int64_t age = ns(now) - ns(opened.st_ctim);
    if (age >= SETTLE_NS)
        return;
    // A change time ahead of the clock (another machine's, over a network) waits the whole time.
    std::this_thread::sleep_for(std::chrono::nanoseconds(age < 0 ? SETTLE_NS : SETTLE_NS - age));
}

} // namespace

struct FileRewrite::State {
    std::string path;
    int fd = -1;
    struct stat opened {};
    std::vector<std::uint8_t> head;
    bool whole = false;

    ~State() {
        if (fd >= 0)
            ::close(fd);
    }

    // The file's own place (links followed) and the backup's, checked as check() describes.
    RewriteResult locate(const std::string* backup_path, bool replacing, Place& target, Place& backup) const {
        if (const int error = target.open(path); error != 0)
            return failure("找不到", path, error);
        if (const int error = target.resolve_links(); error != 0)
            return failure("找不到", path, error);
        struct stat now {};
        if (::fstatat(target.folder(), target.name().c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
            now.st_dev != opened.st_dev || now.st_ino != opened.st_ino)
            return changed(path);
        if (replacing) {
            // rename(2) would replace a read-only file too; the file's own permission decides. A file
            // without any write bit counts as read-only even for root, like the read-only attribute
            // elsewhere.
            if ((opened.st_mode & 0222) == 0)
                return failure("无法写入", path, EACCES);
            if (::faccessat(target.folder(), target.name().c_str(), W_OK, AT_EACCESS) != 0)
                return failure("无法写入", path, errno);
            if (::faccessat(target.folder(), ".", W_OK | X_OK, AT_EACCESS) != 0)
                return failure("无法在旁边创建临时文件:", path, errno);
        }
        if (!backup_path)
            return {true, {}};
        if (const int error = backup.open(*backup_path); error != 0)
            return backup_failure("无法写入", *backup_path, error);
        const long longest = ::fpathconf(backup.folder(), _PC_NAME_MAX);
        if (longest > 0 && backup.name().size() > std::size_t(longest))
            return backup_failure("无法写入", *backup_path, ENAMETOOLONG);
        struct stat there {};
        if (::fstatat(backup.folder(), backup.name().c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(there.st_mode))
            return backup_failure("无法写入", *backup_path, EISDIR);
        if (::faccessat(backup.folder(), ".", W_OK | X_OK, AT_EACCESS) != 0)
            return backup_failure("无法写入", *backup_path, errno);
        return {true, {}};
    }

    // The file at its place is the one read, untouched since.
    bool unchanged_at(const Place& target) const {
        struct stat now {};
        return ::fstatat(target.folder(), target.name().c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
               same_state(now, opened);
    }
};

FileRewrite::FileRewrite() : _state(std::make_unique<State>()) {}

FileRewrite::~FileRewrite() = default;

RewriteResult FileRewrite::open(const std::string& path) {
    _state = std::make_unique<State>();
    State& s = *_state;
    s.path = path;
    if (path.find('\0') != std::string::npos)
        return failure("无法使用", path.substr(0, path.find('\0')), INVALID_FILE_NAME);
    // Without O_NONBLOCK a FIFO would wait here for a writer that never comes.
    s.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (s.fd < 0)
        return failure("无法打开", path, errno);
    if (::fstat(s.fd, &s.opened) != 0)
        return failure("无法读取", path, errno);
    if (!S_ISREG(s.opened.st_mode)) {
        ::close(s.fd);
        s.fd = -1;
        return failure("无法使用", path, NOT_A_REGULAR_FILE);
    }
    return {true, {}};
}

RewriteResult FileRewrite::read_head(std::size_t size) {
    State& s = *_state;
    if (s.fd < 0)
        return failure("无法读取", s.path, EBADF);
    while (!s.whole && s.head.size() < size) {
        const std::size_t done = s.head.size();
        const std::size_t want = std::max(size - done, std::size_t(64) << 10);
        s.head.resize(done + want);
        const ssize_t n = get(s.fd, off_t(done), s.head.data() + done, want);
        if (n < 0) {
            s.head.resize(done);
            return failure("无法读取", s.path, errno);
        }
        s.head.resize(done + std::size_t(n));
        s.whole = std::size_t(n) < want;
    }
    return {true, {}};
}

const std::vector<std::uint8_t>& FileRewrite::head() const {
    return _state->head;
}

bool FileRewrite::whole() const {
    return _state->whole;
}

RewriteResult FileRewrite::check(const std::string* backup_path, bool replacing) const {
    Place target;
    Place backup;
    return _state->locate(backup_path, replacing, target, backup);
}

RewriteResult FileRewrite::commit(const std::string* backup_path, const std::vector<ByteView>* replacement) {
    State& s = *_state;
    if (s.fd < 0)
        return failure("无法读取", s.path, EBADF);
    if (!backup_path && !replacement)
        return {true, {}};
    Place target;
    Place backup;
    if (RewriteResult located = s.locate(backup_path, replacement != nullptr, target, backup); !located.ok)
        return located;
    const std::string backup_name = backup_path ? *backup_path : std::string();

    Temporary backup_copy;
    if (backup_path && !backup_copy.create(backup.folder()))
        return backup_failure("无法写入", backup_name, errno);
    Temporary new_file;
    if (replacement && !new_file.create(target.folder()))
        return failure("无法在旁边创建临时文件:", s.path, errno);
    const off_t head_size = off_t(s.head.size());
    const off_t replacement_size = replacement ? off_t(parts_size(*replacement)) : 0;
    if (backup_path && !put(backup_copy.fd, 0, s.head.data(), s.head.size()))
        return backup_failure("无法写入", backup_name, errno);
    if (replacement) {
        off_t at = 0;
        for (const ByteView& part : *replacement) {
            if (!put(new_file.fd, at, part.data, part.size))
                return failure("无法写入", s.path, errno);
            at += off_t(part.size);
        }
    }

    // The rest, read once and written to both.
    std::vector<std::uint8_t> buffer(CHUNK);
    off_t read_to = head_size;
    for (;;) {
        const ssize_t n = s.whole ? 0 : get(s.fd, read_to, buffer.data(), buffer.size());
        if (n < 0)
            return failure("无法读取", s.path, errno);
        if (n == 0)
            break;
        if (backup_path && !put_or_skip(backup_copy.fd, read_to, buffer.data(), std::size_t(n)))
            return backup_failure("无法写入", backup_name, errno);
        if (replacement && !put_or_skip(new_file.fd, replacement_size + (read_to - head_size), buffer.data(),
                                        std::size_t(n)))
            return failure("无法写入", s.path, errno);
        read_to += n;
    }
    struct stat after {};
    if (::fstat(s.fd, &after) != 0)
        return failure("无法读取", s.path, errno);
    if (!same_state(after, s.opened) || read_to != s.opened.st_size)
        return changed(s.path);

    const off_t rest = read_to - head_size;
    if (backup_path) {
        if (const int error = finish(backup_copy.fd, s.opened, read_to); error != 0)
            return backup_failure("无法写入", backup_name, error);
    }
    if (replacement) {
        if (const int error = finish(new_file.fd, s.opened, replacement_size + rest); error != 0)
            return failure("无法写入", s.path, error);
    }
    // Read back: the backup holds exactly the bytes read, the new file its parts and the same rest. With
    // both, their rests are held against each other; with one, against the file, still unchanged.
    const bool backup_head =
        !backup_path || holds(backup_copy.fd, 0, {ByteView{s.head.data(), s.head.size()}});
    const bool new_head = !replacement || holds(new_file.fd, 0, *replacement);
    const int first = backup_path ? backup_copy.fd : new_file.fd;
    const off_t first_at = backup_path ? head_size : replacement_size;
    const int second = backup_path && replacement ? new_file.fd : s.fd;
    const off_t second_at = backup_path && replacement ? replacement_size : head_size;
    if (!backup_head || !new_head || !same_bytes(first, first_at, second, second_at, std::uint64_t(rest))) {
        RewriteResult r{false, "the copy read back differs from the file as it was read: " + s.path};
        r.backup_failed = !backup_head;
        return r;
    }
    if (backup_path) {
        if (const int error = keep_times(backup_copy.fd, s.opened); error != 0)
            return backup_failure("无法写入", backup_name, error);
    }
    let_settle(s.opened);
    if (!s.unchanged_at(target))
        return changed(s.path);

    // An earlier backup steps aside, to come back if the file cannot be replaced; if even that fails it
    // stays under its temporary name, never removed.
    Temporary earlier;
    bool had_backup = false;
    if (backup_path) {
        struct stat there {};
        had_backup = ::fstatat(backup.folder(), backup.name().c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0;
        if (had_backup) {
            if (!earlier.create(backup.folder()))
                return backup_failure("无法写入", backup_name, errno);
            ::close(std::exchange(earlier.fd, -1));
            if (::renameat(backup.folder(), backup.name().c_str(), backup.folder(), earlier.name.c_str()) !=
                0)
                return backup_failure("无法写入", backup_name, errno);
        }
        if (::renameat(backup.folder(), backup_copy.name.c_str(), backup.folder(), backup.name().c_str()) !=
            0) {
            const int error = errno;
            if (had_backup) {
                ::renameat(backup.folder(), earlier.name.c_str(), backup.folder(), backup.name().c_str());
                earlier.placed();
            }
            return backup_failure("无法写入", backup_name, error);
        }
        backup_copy.placed();
    }
    if (replacement) {
        const bool unchanged = s.unchanged_at(target);
        int error = 0;
        if (unchanged &&
            ::renameat(target.folder(), new_file.name.c_str(), target.folder(), target.name().c_str()) != 0)
            error = errno;
        if (!unchanged || error != 0) {
            // The new backup goes again, so that the backup and the file stay as they were.
            if (had_backup) {
                ::renameat(backup.folder(), earlier.name.c_str(), backup.folder(), backup.name().c_str());
                earlier.placed();
            } else if (backup_path) {
                ::unlinkat(backup.folder(), backup.name().c_str(), 0);
            }
            return !unchanged ? changed(s.path) : failure("无法替换", s.path, error);
        }
        new_file.placed();
        flush_folder(target.folder());
    }
    if (backup_path)
        flush_folder(backup.folder());
    return {true, {}};
}

} // namespace platform
