/*
 * Reads whole files, reads open files piecemeal, replaces and renames files, and gets or sets
 * their times, using POSIX and Linux calls. Both readers open through open_regular, so they refuse
 * the same paths and describe failures alike. A stamp taken when a file is read can be handed to
 * write_file_atomically, which compares it with the file just before a finished temporary takes
 * the name. Failure text is built from errno, so it has to be made before any cleanup call can
 * overwrite that value.
 */
#include "platform/file_ops.h"
#include "platform/path_text.h"
#include "platform/posix_folder.h"
#include "platform/rename_by_link.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace platform {

namespace {

RenameNoReplaceResult rename_failure(int code) {
    // Marks failures of permission or of a file in use, so a caller can tell them from others:
    // EEXIST, for example, comes back with denied false.
    const bool denied = code == EACCES || code == EPERM || code == EBUSY || code == ETXTBSY;
    return {false, denied, error_code_text(code), code};
}

// A NUL would cut the path short at the system call, naming some other file.
bool has_nul(const std::string& path) {
    return path.find('\0') != std::string::npos;
}

// "无法打开 /a/b.jpg: 没有权限": the step, the file and the reason for `code`.
FileResult failure(const char* step, const std::string& path, int code) {
    FileResult r;
    r.error = std::string(step) + " " + shown_path(path) + ": " + error_code_text(code);
    r.code = code;
    return r;
}

FileResult system_failure(const char* step, const std::string& path) {
    // Reads errno itself, so it must run straight after the failed call, before a close or unlink
    // can change the value.
    return failure(step, path, errno);
}

FileResult invalid_name(const std::string& path) {
    // Shows only the part before the NUL: "a.jpg", NUL, "x" is reported as "a.jpg".
    return failure("无法使用", path.substr(0, path.find('\0')), INVALID_FILE_NAME);
}

FileResult not_regular(const std::string& path) {
    return failure("无法使用", path, NOT_A_REGULAR_FILE);
}

// Each written stretch is handed to the disk at once, so that most of a large file is already on its way
// when the fsync comes; the fsync still decides.
constexpr std::size_t WRITEBACK_CHUNK = std::size_t(1) << 20;

// Writes the parts one after another as one stream. `done` restarts with each part while `offset`
// runs on through the file, which is right only for a descriptor that starts at position 0, such
// as a new temporary. On false, errno still holds the reason from write.
bool write_all(int fd, const std::vector<ByteView>& parts) {
    off_t offset = 0;
    for (const ByteView& part : parts) {
        std::size_t done = 0;
        while (done < part.size) {
            // A part of 2.5 MiB goes out as 1 MiB, 1 MiB and 0.5 MiB. A short write only advances
            // `done` by what was taken, and the loop sends the rest.
            const std::size_t want = std::min(part.size - done, WRITEBACK_CHUNK);
            const ssize_t n = ::write(fd, part.data + done, want);
            if (n < 0) {
                // A signal interrupted the call before anything was written, so the same stretch
                // is tried again.
                if (errno == EINTR)
                    continue;
                return false;
            }
            ::sync_file_range(fd, offset, n, SYNC_FILE_RANGE_WRITE);
            done += std::size_t(n);
            offset += n;
        }
    }
    return true;
}

FileStamp stamp_of(const struct stat& st) {
    FileStamp stamp;
    stamp.ok = true;
    stamp.size = std::uint64_t(st.st_size);
    // Seconds and the remainder become one number: 2 s and 5 ns give 2000000005.
    stamp.modified_ns = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.volume = std::uint64_t(st.st_dev);
    stamp.file_id = std::uint64_t(st.st_ino);
    return stamp;
}

// Opens a regular file for reading without waiting on a FIFO's writer; -1 with `failed` set otherwise.
int open_regular(const std::string& path, struct stat& st, FileResult& failed) {
    if (has_nul(path)) {
        failed = invalid_name(path);
        return -1;
    }
    // The type is checked on the open descriptor rather than on the path, so `st` describes the
    // very file that will be read even if the name is given to another one meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        failed = system_failure("无法打开", path);
        return -1;
    }
    if (::fstat(fd, &st) != 0) {
        failed = system_failure("无法读取", path);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        failed = not_regular(path);
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

ReadFileResult read_regular_file(const std::string& path) {
    ReadFileResult r;
    struct stat st {};
    FileResult failed;
    const int fd = open_regular(path, st, failed);
    if (fd < 0) {
        r.error = failed.error;
        r.code = failed.code;
        return r;
    }
    // Taken before the first byte is read, so a change of size or time during the reading makes a
    // later comparison with this stamp fail.
    r.stamp = stamp_of(st);
    // To the size it has now, then on while there is more: a file cut short meanwhile gives fewer bytes,
    // not a fault, and one of unchanged size is held once, never in a buffer grown past it.
    const auto read_failed = [&] {
        // The error is captured before the close, which may overwrite errno. The bytes read so far
        // are dropped, so a failed result carries no partial content.
        const FileResult failed_read = system_failure("无法读取", path);
        r.error = failed_read.error;
        r.code = failed_read.code;
        r.bytes = {};
        ::close(fd);
        return r;
    };
    r.bytes.resize(std::size_t(st.st_size));
    std::size_t done = 0;
    // With a recorded size of 100 and a file since cut to 60, the first read gives 60, the next
    // gives 0, and the buffer is trimmed to 60.
    while (done < r.bytes.size()) {
        const ssize_t n = ::pread(fd, r.bytes.data() + done, r.bytes.size() - done, off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return read_failed();
        if (n == 0)
            break;
        done += std::size_t(n);
    }
    r.bytes.resize(done);
    std::uint8_t more[64 * 1024];
    // Reads on from the end of what is held until a read returns 0. A file that reports size 0 but
    // still has content is read entirely here.
    for (;;) {
        const ssize_t n = ::pread(fd, more, sizeof more, off_t(r.bytes.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return read_failed();
        if (n == 0)
            break;
        r.bytes.insert(r.bytes.end(), more, more + n);
    }
    ::close(fd);
    r.ok = true;
    return r;
}

InputFile::~InputFile() {
    close();
}

void InputFile::close() {
    if (_handle >= 0)
        ::close(int(_handle));
    // A handle of -1 means closed, which makes a second close harmless. The path and error code go
    // too, so read_failure must be asked before closing.
    _handle = -1;
    _size = 0;
    _path.clear();
    _read_error = 0;
}

FileResult InputFile::open(const std::string& path) {
    // Whatever was open is closed first, so after a failed open the object is closed and does not
    // still read the former file.
    close();
    struct stat st {};
    FileResult failed;
    const int fd = open_regular(path, st, failed);
    if (fd < 0)
        return failed;
    _handle = fd;
    _size = std::uint64_t(st.st_size);
    _path = path;
    return {true, {}};
}

// Makes one successful read from the descriptor's own position and moves it on. The count may be
// below `capacity` before the end of the file; 0 means the end and -1 a failure.
std::int64_t InputFile::read(std::uint8_t* buffer, std::size_t capacity) {
    if (_handle < 0)
        return -1;
    for (;;) {
        const ssize_t n = ::read(int(_handle), buffer, capacity);
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

// Fills the buffer unless the file ends first, so a short count means the end: 32 bytes asked at
// offset 90 of a 100-byte file give 10. pread leaves the position used by read alone. On failure
// the result is -1, even if some bytes had already arrived, and the code is kept for read_failure.
std::int64_t InputFile::read_at(std::uint64_t offset, std::uint8_t* buffer, std::size_t capacity) const {
    if (_handle < 0) {
        _read_error = EBADF;
        return -1;
    }
    std::size_t done = 0;
    while (done < capacity) {
        const ssize_t n = ::pread(int(_handle), buffer + done, capacity - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            _read_error = errno;
            return -1;
        }
        if (n == 0)
            break;
        done += std::size_t(n);
    }
    return std::int64_t(done);
}

FileResult InputFile::read_failure() const {
    return failure("无法读取", _path, _read_error);
}

// Lists the stretches that hold data, each from its first byte up to but not including its end.
// For 12288 bytes with a hole from 4096 to 8192 the result is 0 to 4096 and 8192 to 12288. A file
// that is all hole gives an empty list; a closed or empty one gives the single range 0 to 0. The
// lseek calls move the position that read uses.
std::vector<DataRange> InputFile::data_ranges() const {
    const auto whole = std::vector<DataRange>{DataRange{0, std::size_t(_size)}};
    if (_handle < 0 || _size == 0)
        return whole;
#ifdef SEEK_DATA
    const int fd = int(_handle);
    const auto size = off_t(_size);
    std::vector<DataRange> ranges;
    off_t pos = 0;
    while (pos < size) {
        const off_t data = ::lseek(fd, pos, SEEK_DATA);
        // ENXIO is an answer, not a fault. After another error the whole file is named as data,
        // which costs time but misses nothing.
        if (data < 0) {
            if (errno == ENXIO) // nothing but a hole up to the end
                return ranges;
            return whole;
        }
        off_t hole = ::lseek(fd, data, SEEK_HOLE);
        // The file may have grown since open, so the end is held to the size recorded then.
        if (hole < 0 || hole > size)
            hole = size;
        ranges.push_back(DataRange{std::size_t(data), std::size_t(hole)});
        pos = hole;
    }
    return ranges;
#else
    return whole;
#endif
}

FileResult check_regular_file(const std::string& path) {
    if (has_nul(path))
        return invalid_name(path);
    struct stat st {};
    // stat follows links and opens nothing, so a FIFO cannot block here and read permission on the
    // file itself is not needed.
    if (::stat(path.c_str(), &st) != 0)
        return system_failure("无法打开", path);
    if (!S_ISREG(st.st_mode))
        return not_regular(path);
    return {true, {}};
}

FileResult write_file_atomically(const std::string& path, const std::vector<ByteView>& parts,
                                 const FileStamp* unchanged_since) {
    if (has_nul(path))
        return invalid_name(path);
    // The path as given, through its folder: its absolute form may be longer than any path the system
    // takes in one piece.
    posix::Place target;
    if (const int error = target.open(path); error != 0)
        return failure("找不到", path, error);
    // renameat would replace a symbolic link itself rather than the file behind it, so links are
    // resolved before the folder and name are taken.
    if (const int error = target.resolve_links(); error != 0)
        return failure("找不到", path, error);
    const int folder = target.folder();
    const char* name = target.name().c_str();
    struct stat st {};
    if (::fstatat(folder, name, &st, 0) != 0)
        return system_failure("无法查看", path);
    if (!S_ISREG(st.st_mode))
        return not_regular(path);
    // rename(2) would replace a read-only file too; the file's own permission decides. A file without
    // any write bit counts as read-only even for root, like the read-only attribute elsewhere.
    const bool denied = ::faccessat(folder, name, W_OK, AT_EACCESS) != 0;
    if (denied || (st.st_mode & 0222) == 0)
        return failure("无法写入", path, denied ? errno : EACCES);
    std::string temp;
    // The temporary sits in the target's own folder because a rename cannot cross file systems.
    // Mode 0600 keeps the content private until the target's mode is applied.
    const int fd = posix::create_temporary(folder, temp, 0600);
    if (fd < 0)
        return system_failure("无法在旁边创建临时文件:", path);
    // The argument is built before this body runs, so its message holds the errno of the failed
    // step and not that of the close or unlink.
    const auto abandon = [&](const FileResult& failed) {
        ::close(fd);
        ::unlinkat(folder, temp.c_str(), 0);
        return failed;
    };
    if (!write_all(fd, parts) || ::fsync(fd) != 0)
        return abandon(system_failure("无法写入", path));
    if (::fchmod(fd, st.st_mode & 07777) != 0)
        return abandon(system_failure("无法设置权限:", path));
    if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) && ::fchown(fd, st.st_uid, st.st_gid) != 0)
        return abandon(system_failure("无法保留文件所有者:", path));
    // Not sent through abandon, which would close the descriptor a second time; by then its number
    // could belong to another file.
    if (::close(fd) != 0) {
        const FileResult failed = system_failure("无法写入", path);
        ::unlinkat(folder, temp.c_str(), 0);
        return failed;
    }
    if (unchanged_since) {
        struct stat now {};
        // Compared after all the writing, so changes made during it are noticed as well. A target
        // that has vanished or cannot be examined counts as changed.
        if (::fstatat(folder, name, &now, 0) != 0 || stamp_of(now) != *unchanged_since) {
            ::unlinkat(folder, temp.c_str(), 0);
            FileResult refused;
            refused.error = "读取之后已被其他程序修改: " + shown_path(path);
            refused.changed_meanwhile = true;
            return refused;
        }
    }
    // The name passes from the old file to the new one in a single step, so another program
    // opening it finds either the old content or the new, not a mixture.
    if (::renameat(folder, temp.c_str(), folder, name) != 0) {
        const FileResult failed = system_failure("无法替换", path);
        ::unlinkat(folder, temp.c_str(), 0);
        return failed;
    }
    // The rename is only durable once the folder's entry is on disk.
    ::fsync(folder);
    return {true, {}};
}

RenameNoReplaceResult rename_by_link(const std::string& from, const std::string& to) {
    // link fails when `to` already exists, which is what keeps this route from replacing a file.
    // Both names exist for a moment; if the old one cannot be removed, the new one is taken away
    // again, with errno saved first.
    if (::link(from.c_str(), to.c_str()) != 0)
        return rename_failure(errno);
    if (::unlink(from.c_str()) != 0) {
        const int code = errno;
        ::unlink(to.c_str());
        return rename_failure(code);
    }
    return {true, false, {}, 0};
}

RenameNoReplaceResult rename_no_replace(const std::string& from, const std::string& to) {
    if (has_nul(from) || has_nul(to))
        return rename_failure(INVALID_FILE_NAME);
    if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return {true, false, {}, 0};
    const int code = errno;
    // EINVAL comes from a file system without support for the flag and ENOSYS from a kernel
    // without the call. Only these lead to the link route; others, such as EEXIST, are final
    // answers.
    if (code != EINVAL && code != ENOSYS)
        return rename_failure(code);
    return rename_by_link(from, to);
}

FileTimes file_times(const std::string& path) {
    FileTimes times;
    const auto failed = [&](const FileResult& r) {
        times.error = r.error;
        times.code = r.code;
        return times;
    };
    if (has_nul(path))
        return failed(invalid_name(path));
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return failed(system_failure("无法查看", path));
    const auto ns = [](const timespec& t) { return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; };
    times.ok = true;
    times.accessed_ns = ns(st.st_atim);
    times.modified_ns = ns(st.st_mtim);
    return times;
}

FileResult set_file_times(const std::string& path, const FileTimes& times) {
    if (has_nul(path))
        return invalid_name(path);
    const auto to_timespec = [](std::int64_t ns) {
        timespec t{};
        t.tv_sec = time_t(ns / 1000000000);
        t.tv_nsec = long(ns % 1000000000);
        // Division rounds toward zero, but tv_nsec may not be negative. For -1500000000 it gives
        // -1 s and -500000000 ns, which becomes -2 s and 500000000 ns.
        if (t.tv_nsec < 0) {
            t.tv_nsec += 1000000000;
            --t.tv_sec;
        }
        return t;
    };
    // utimensat takes the access time first, then the modification time.
    const timespec both[2] = {to_timespec(times.accessed_ns), to_timespec(times.modified_ns)};
    if (::utimensat(AT_FDCWD, path.c_str(), both, 0) != 0)
        return system_failure("无法设置时间:", path);
    return {true, {}};
}

FileStamp file_stamp(const std::string& path) {
    struct stat st {};
    // The reason for the failure is not kept; the caller gets a default stamp.
    if (has_nul(path) || ::stat(path.c_str(), &st) != 0)
        return {};
    return stamp_of(st);
}

void release_free_heap() {
#ifdef __GLIBC__
    // Asks glibc to return unused heap memory to the system. With another C library the function
    // does nothing.
    malloc_trim(0);
#endif
}

} // namespace platform
