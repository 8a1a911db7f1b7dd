#include "platform/output_file.h"
#include "platform/path_text.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

FileResult failure(const std::string& path, int code) {
    FileResult r;
    r.code = code;
    r.error = "无法写入 " + shown_path(path) + ": " + error_code_text(code);
    return r;
}

bool write_parts(int fd, const std::vector<ByteView>& parts) {
    for (const ByteView& part : parts) {
        std::size_t done = 0;
        while (done < part.size) {
            const ssize_t n = ::write(fd, part.data + done, part.size - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += std::size_t(n);
        }
    }
    return true;
}

// A reader that goes away gives EPIPE here, never the signal that would end the whole program.
bool write_parts_without_sigpipe(int fd, const std::vector<ByteView>& parts) {
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
    sigset_t old_mask;
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &old_mask);
    const bool written = write_parts(fd, parts);
    const int code = errno;
    if (!written && code == EPIPE && !was_pending) {
        const timespec now{0, 0};
        while (sigtimedwait(&pipe_signal, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    errno = code;
    return written;
}

// A device, FIFO or terminal takes the bytes as they are: no temporary file, no truncation, no flush.
FileResult write_into(const std::string& path, bool fifo, const std::vector<ByteView>& parts) {
    // Without O_NONBLOCK, a FIFO nobody reads would keep the open waiting for ever.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return failure(path, fifo && errno == ENXIO ? NO_READER : errno);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0 ||
        !write_parts_without_sigpipe(fd, parts)) {
        const FileResult failed = failure(path, errno);
        ::close(fd);
        return failed;
    }
    if (::close(fd) != 0 && errno != EINTR)
        return failure(path, errno);
    return {true, {}};
}

// A name beside `path` that no other file has; short, so that it fits wherever `path` does.
std::string temporary_name(const std::string& folder) {
    static std::atomic<unsigned> counter{0};
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    char name[48];
    std::snprintf(name, sizeof name, "/.vm-%x-%lx-%x", unsigned(::getpid()), long(now.tv_nsec),
                  counter.fetch_add(1));
    return folder + name;
}

// A name not taken yet: a new file written under a temporary name, then moved to `path` in one step.
FileResult write_new(const std::string& path, const std::vector<ByteView>& parts) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = temporary_name(folder);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return failure(path, errno);
    }
    if (fd < 0)
        return failure(path, EEXIST);
    if (!write_parts(fd, parts) || ::fsync(fd) != 0) {
        const FileResult failed = failure(path, errno);
        ::close(fd);
        ::unlink(temp.c_str());
        return failed;
    }
    if (::close(fd) != 0 || std::rename(temp.c_str(), path.c_str()) != 0) {
        const FileResult failed = failure(path, errno);
        ::unlink(temp.c_str());
        return failed;
    }
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {true, {}};
}

} // namespace

FileResult write_output_file(const std::string& path, const std::vector<ByteView>& parts) {
    if (path.find('\0') != std::string::npos)
        return failure(path.substr(0, path.find('\0')), INVALID_FILE_NAME);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT)
            return failure(path, errno);
        return write_new(path, parts);
    }
    if (S_ISDIR(st.st_mode))
        return failure(path, EISDIR);
    if (!S_ISREG(st.st_mode))
        return write_into(path, S_ISFIFO(st.st_mode), parts);
    return write_file_atomically(path, parts);
}

} // namespace platform
