/*
 * Keeps one shared read handle on the source file together with a snapshot of its identity, size
 * and times, and holds every later step against that snapshot. open() fills the State, read_head()
 * extends the bytes held in memory, and commit() takes up reading where they end. Everything is
 * first written to temporaries in the destination folders, flushed, read back and compared; only
 * then do moves by path touch existing names. The source handle is shared with all programs, so
 * changes are detected by comparing snapshots, not prevented by locking. commit() closes that
 * handle before the moves, so once it has come that far another open() is needed.
 */
#include "platform/file_rewrite.h"
#include "platform/path_text.h"
#include "platform/windows_paths.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace platform {

using namespace windows_paths;

namespace {

// Bounds a single ReadFile or WriteFile, whose lengths are 32-bit, and is also the buffer size for
// streaming and comparing: 1048576 bytes.
constexpr DWORD CHUNK = DWORD(1) << 20;
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// "无法写入 /a/b.jpg: 磁盘空间不足": the step, the file and the reason for `code`.
RewriteResult failure(const std::string& what, const std::string& path, long long code) {
    RewriteResult r;
    r.code = static_cast<int>(code);
    r.error = what + " " + shown_path(path) + ": " + error_code_text(r.code);
    return r;
}

// For failures on the backup's side, so that a caller can tell them from a file that cannot be
// written itself.
RewriteResult backup_failure(const std::string& what, const std::string& path, long long code) {
    RewriteResult r = failure(what, path, code);
    r.backup_failed = true;
    return r;
}

// code stays 0 here, as no system call failed; changed_meanwhile is what tells this refusal apart.
RewriteResult changed(const std::string& path) {
    RewriteResult r;
    r.error = "读取或回写期间已被其他程序修改: " + shown_path(path);
    r.changed_meanwhile = true;
    return r;
}

// The \\?\ form, which the W calls take past MAX_PATH.
std::wstring long_form(const std::wstring& full) {
    // This test has to come first: a path already in this form also starts with two backslashes
    // and would otherwise be taken for a network path.
    if (full.rfind(L"\\\\?\\", 0) == 0)
        return full;
    // \\server\share\a.jpg becomes \\?\UNC\server\share\a.jpg, while C:\p\a.jpg becomes
    // \\?\C:\p\a.jpg. The prefix switches off the system's own path clean-up, so the argument must
    // already be a full path.
    if (full.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// The result has no backslash at its end; callers add one before a file name.
std::wstring folder_of(const std::wstring& path) {
    return path.substr(0, path.rfind(L'\\'));
}

std::wstring name_of(const std::wstring& path) {
    return path.substr(path.rfind(L'\\') + 1);
}

// What tells one state of a file from another: identity, size, last write and last change (which moves
// also when a program puts the write time back).
struct Snapshot {
    // Stays false when the file could not be opened or queried, and such a snapshot equals
    // nothing, not even another failed one. An unreadable state therefore counts as changed.
    bool ok = false;
    BY_HANDLE_FILE_INFORMATION info{};
    LARGE_INTEGER change{};

    bool operator==(const Snapshot& o) const {
        return ok && o.ok && info.dwVolumeSerialNumber == o.info.dwVolumeSerialNumber &&
               info.nFileIndexHigh == o.info.nFileIndexHigh && info.nFileIndexLow == o.info.nFileIndexLow &&
               info.nFileSizeHigh == o.info.nFileSizeHigh && info.nFileSizeLow == o.info.nFileSizeLow &&
               info.ftLastWriteTime.dwHighDateTime == o.info.ftLastWriteTime.dwHighDateTime &&
               info.ftLastWriteTime.dwLowDateTime == o.info.ftLastWriteTime.dwLowDateTime &&
               change.QuadPart == o.change.QuadPart;
    }
    // The high half counts units of 4 GiB: high 1 and low 5 give 4294967301.
    std::uint64_t size() const { return (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow; }
};

// Both queries must succeed, since the change time comes only from the second one.
Snapshot state_of(HANDLE file) {
    Snapshot s;
    FILE_BASIC_INFO basic{};
    s.ok = GetFileInformationByHandle(file, &s.info) &&
           GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic);
    s.change = basic.ChangeTime;
    return s;
}

// Looks at whatever now stands at the path, without following a link there: a link put in the
// file's place shows its own identity and so differs from the snapshot taken at open. Asking for
// attributes alone needs no right to read the data.
Snapshot state_at(const std::wstring& path) {
    const HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    const Snapshot s = state_of(file);
    CloseHandle(file);
    return s;
}

// The offset travels in the OVERLAPPED structure, so no call depends on where the handle's file
// pointer stands. The loop finishes short writes, a write of nothing ends it as a failure instead
// of repeating forever, and size 0 succeeds at once.
bool put(HANDLE file, std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        OVERLAPPED at{};
        at.Offset = DWORD(offset);
        at.OffsetHigh = DWORD(offset >> 32);
        const DWORD chunk = DWORD(std::min<std::size_t>(size, CHUNK));
        DWORD written = 0;
        if (!WriteFile(file, data, chunk, &written, &at) || written == 0)
            return false;
        data += written;
        size -= written;
        offset += written;
    }
    return true;
}

// Up to `size` bytes at `offset`; fewer only at the end of the file, -1 on a failure.
std::int64_t get(HANDLE file, std::uint64_t offset, std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        OVERLAPPED at{};
        at.Offset = DWORD(offset + done);
        at.OffsetHigh = DWORD((offset + done) >> 32);
        DWORD got = 0;
        if (!ReadFile(file, data + done, DWORD(std::min<std::size_t>(size - done, CHUNK)), &got, &at)) {
            // With an explicit offset, a read that starts at the end of the file fails with this
            // code rather than returning zero bytes; both forms mean the end here.
            if (GetLastError() == ERROR_HANDLE_EOF)
                break;
            return -1;
        }
        if (got == 0)
            break;
        done += got;
    }
    return std::int64_t(done);
}

// Checks that the parts stand one after another from `offset`. A read that fails or comes up short
// counts as a difference.
bool holds(HANDLE file, std::uint64_t offset, const std::vector<ByteView>& parts) {
    std::vector<std::uint8_t> buffer;
    for (const ByteView& part : parts) {
        buffer.resize(part.size);
        if (get(file, offset, buffer.data(), part.size) != std::int64_t(part.size) ||
            std::memcmp(buffer.data(), part.data, part.size) != 0)
            return false;
        offset += part.size;
    }
    return true;
}

// The two offsets are separate because the same rest of the file starts at different places in the
// files compared. A length of 0 is equal without any read.
bool same_bytes(HANDLE a, std::uint64_t at_a, HANDLE b, std::uint64_t at_b, std::uint64_t length) {
    std::vector<std::uint8_t> left(CHUNK);
    std::vector<std::uint8_t> right(CHUNK);
    for (std::uint64_t done = 0; done < length;) {
        const std::size_t want = std::size_t(std::min<std::uint64_t>(CHUNK, length - done));
        if (get(a, at_a + done, left.data(), want) != std::int64_t(want) ||
            get(b, at_b + done, right.data(), want) != std::int64_t(want) ||
            std::memcmp(left.data(), right.data(), want) != 0)
            return false;
        done += want;
    }
    return true;
}

// A new file with a short name of its own in `folder`, removed unless it was moved into place.
struct Temporary {
    HANDLE handle = INVALID_HANDLE_VALUE;
    // Outlives the handle: after close() the file still belongs to this object and is deleted with
    // it, until placed() empties the path.
    std::wstring path;

    Temporary() = default;
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    ~Temporary() {
        // The file is opened without sharing, so it could not be deleted while this handle is
        // open.
        close();
        if (!path.empty()) {
            // A backup may carry the photo's read-only attribute.
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(path.c_str());
        }
    }
    // The counter is shared by the whole process and raised atomically, so two threads get
    // different names; process 4321 with counter 7 gives a name ending in -4321-7. CREATE_NEW
    // never opens an existing file: a name already taken just costs one of the 100 attempts.
    DWORD create(const std::wstring& folder) {
        static LONG counter = 0;
        for (int attempt = 0; attempt < 100; ++attempt) {
            path = folder + L"\\.vellmark-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                   std::to_wstring(InterlockedIncrement(&counter));
            handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | FILE_WRITE_ATTRIBUTES, 0,
                                 nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle != INVALID_HANDLE_VALUE)
                return ERROR_SUCCESS;
            const DWORD code = GetLastError();
            if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
                // With the path emptied, the destructor cannot delete a file that this object did
                // not create.
                path.clear();
                return code;
            }
        }
        path.clear();
        return ERROR_FILE_EXISTS;
    }
    // May be called repeatedly: commit() closes before the moves and the destructor closes again.
    void close() {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
    }
    // Call once the file has its final name, or when it must be kept where it is.
    void placed() { path.clear(); }
};

bool set_size(HANDLE file, std::uint64_t size) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = LONGLONG(size);
    return SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end) != FALSE;
}

// Whether a new file may be made in the folder: one is made and goes again at once.
DWORD folder_writable(const std::wstring& folder) {
    const std::wstring probe = folder + L"\\.vellmark-probe-" + std::to_wstring(GetCurrentProcessId());
    // Deletion is tied to the handle, so the probe also goes when the process ends before
    // CloseHandle.
    const HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    CloseHandle(file);
    return ERROR_SUCCESS;
}

} // namespace

// Belongs to one opened file and is replaced as a whole by the next open(), so no bytes or stamp
// of an earlier file carry over.
struct FileRewrite::State {
    std::string path;
    // When invalid, read_head(), check() and commit() refuse to work.
    HANDLE file = INVALID_HANDLE_VALUE;
    // Taken before the first read; commit() compares the file against it after the last read and
    // again before the moves.
    Snapshot opened;
    std::wstring target; // the file itself, links resolved, in the \\?\ form
    // Starts at offset 0 without gaps, so its size is also the offset of the next byte to read.
    std::vector<std::uint8_t> head;
    bool whole = false;

    ~State() { close(); }
    void close() {
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
    }

    // Shared by check() and commit(), so commit() repeats the tests instead of relying on an
    // earlier check(). Only identity is compared here; changed content or times are caught by the
    // full comparisons in commit(). `backup` is filled in only when a backup path is given.
    RewriteResult locate(const std::string* backup_path, bool replacing, std::wstring& backup) const {
        const Snapshot now = state_at(target);
        if (!now.ok || now.info.dwVolumeSerialNumber != opened.info.dwVolumeSerialNumber ||
            now.info.nFileIndexHigh != opened.info.nFileIndexHigh ||
            now.info.nFileIndexLow != opened.info.nFileIndexLow)
            return changed(path);
        if (replacing) {
            // ReplaceFileW needs rights on the folder only; the file's own attribute and ACL decide.
            if ((opened.info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0)
                return failure("无法写入", path, ERROR_ACCESS_DENIED);
            // Opening for write lets the system apply the ACL, and nothing is written. It also
            // fails when another program holds the file without sharing writes.
            const HANDLE probe =
                CreateFileW(target.c_str(), FILE_WRITE_DATA, SHARE_ALL, nullptr, OPEN_EXISTING, 0, nullptr);
            if (probe == INVALID_HANDLE_VALUE)
                return failure("无法写入", path, GetLastError());
            CloseHandle(probe);
            if (const DWORD code = folder_writable(folder_of(target)); code != ERROR_SUCCESS)
                return failure("无法在旁边创建临时文件:", path, code);
        }
        if (!backup_path)
            return {true, {}};
        backup = long_form(full_path(*backup_path));
        // The long form lifts the limit on the whole path but not on one name: MAX_PATH is 260, so
        // 255 characters pass and 256 are refused.
        if (name_of(backup).size() > MAX_PATH - 5)
            return backup_failure("无法写入", *backup_path, ERROR_FILENAME_EXCED_RANGE);
        // A name that does not exist yet passes this test, and so does a folder that is a link.
        const DWORD there = GetFileAttributesW(backup.c_str());
        if (there != INVALID_FILE_ATTRIBUTES && (there & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
            (there & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
            return backup_failure("无法写入", *backup_path, ERROR_DIRECTORY);
        if (const DWORD code = folder_writable(folder_of(backup)); code != ERROR_SUCCESS)
            return backup_failure("无法写入", *backup_path, code);
        return {true, {}};
    }
};

// A State exists from the start, so head() and whole() can be called before open() and give an
// empty head and false.
FileRewrite::FileRewrite() : _state(std::make_unique<State>()) {}

// Defined here because the unique_ptr needs the complete State to delete it.
FileRewrite::~FileRewrite() = default;

RewriteResult FileRewrite::open(const std::string& path) {
    // Dropping the former State also closes its handle.
    _state = std::make_unique<State>();
    State& s = *_state;
    s.path = path;
    // A C string ends at its first NUL, so the system call would see a shorter path than the one
    // given; the message shows the part before it.
    if (has_nul(path))
        return failure("无法使用", path.substr(0, path.find('\0')), INVALID_FILE_NAME);
    // Shared with every other program, which may go on writing, renaming or deleting it.
    s.file = CreateFileW(long_form(full_path(path)).c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (s.file == INVALID_HANDLE_VALUE)
        return failure("无法打开", path, GetLastError());
    s.opened = state_of(s.file);
    // The disk type rules out pipes and consoles, the attributes rule out folders and devices.
    // Closing the handle makes later calls refuse as well.
    if (GetFileType(s.file) != FILE_TYPE_DISK || !s.opened.ok ||
        (s.opened.info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        s.close();
        return failure("无法使用", path, NOT_A_REGULAR_FILE);
    }
    // The path as given names the file itself unless it is a link; a link is replaced at its target.
    s.target = long_form(full_path(path));
    const DWORD attributes = GetFileAttributesW(s.target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        const DWORD flags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
        const DWORD size = GetFinalPathNameByHandleW(s.file, nullptr, 0, flags);
        std::vector<wchar_t> buffer(std::size_t(size) + 1);
        const DWORD length = size == 0 ? 0 : GetFinalPathNameByHandleW(s.file, buffer.data(), size, flags);
        if (length == 0 || length >= size)
            return failure("找不到", path, GetLastError());
        s.target = long_form(std::wstring(buffer.data(), length));
    }
    return {true, {}};
}

RewriteResult FileRewrite::read_head(std::size_t size) {
    State& s = *_state;
    if (s.file == INVALID_HANDLE_VALUE)
        return failure("无法读取", s.path, ERROR_INVALID_HANDLE);
    while (!s.whole && s.head.size() < size) {
        const std::size_t done = s.head.size();
        // Reads at least 64 KiB at a time, so head() may hold more than asked for: a request for
        // 100 bytes reads up to 65536, and a later one for 200000 reads the missing 134464.
        const std::size_t want = std::max(size - done, std::size_t(64) << 10);
        s.head.resize(done + want);
        const std::int64_t n = get(s.file, done, s.head.data() + done, want);
        if (n < 0) {
            // Cuts off the space that was never filled, so that head() still holds only bytes of
            // the file and commit() goes on at the right offset.
            s.head.resize(done);
            return failure("无法读取", s.path, GetLastError());
        }
        s.head.resize(done + std::size_t(n));
        // get() returns fewer bytes than wanted only at the end of the file. A file of 1000 bytes
        // is whole after the first read; one of exactly 65536 is not yet known to be, and the next
        // read finds 0 bytes.
        s.whole = std::size_t(n) < want;
    }
    return {true, {}};
}

// The reference and pointers into it last only until the next open() or a read_head() that reads
// more, which may move the bytes. Views into it passed to commit() must be taken after the last
// such call.
const std::vector<std::uint8_t>& FileRewrite::head() const {
    return _state->head;
}

bool FileRewrite::whole() const {
    return _state->whole;
}

RewriteResult FileRewrite::check(const std::string* backup_path, bool replacing) const {
    if (_state->file == INVALID_HANDLE_VALUE)
        return failure("无法读取", _state->path, ERROR_INVALID_HANDLE);
    std::wstring backup;
    return _state->locate(backup_path, replacing, backup);
}

// Up to the point where the source is closed, a failure leaves the State as it was and only
// temporaries have been made, which their destructors remove. After that, the moves run backup
// first, then the file, so that a failed replacement can still undo the backup.
RewriteResult FileRewrite::commit(const std::string* backup_path, const std::vector<ByteView>* replacement) {
    State& s = *_state;
    if (s.file == INVALID_HANDLE_VALUE)
        return failure("无法读取", s.path, ERROR_INVALID_HANDLE);
    if (!backup_path && !replacement)
        return {true, {}};
    std::wstring backup;
    if (RewriteResult located = s.locate(backup_path, replacement != nullptr, backup); !located.ok)
        return located;
    const std::string backup_name = backup_path ? *backup_path : std::string();

    Temporary backup_copy;
    if (backup_path) {
        // Made in the backup's own folder, so that moving it into place is a rename within one
        // folder and not a copy.
        if (const DWORD code = backup_copy.create(folder_of(backup)); code != ERROR_SUCCESS)
            return backup_failure("无法写入", backup_name, code);
    }
    Temporary new_file;
    if (replacement) {
        if (const DWORD code = new_file.create(folder_of(s.target)); code != ERROR_SUCCESS)
            return failure("无法在旁边创建临时文件:", s.path, code);
    }
    const std::uint64_t head_size = s.head.size();
    std::uint64_t replacement_size = 0;
    // The head goes to the backup alone; in the new file the replacement's parts take its place.
    if (backup_path && !put(backup_copy.handle, 0, s.head.data(), s.head.size()))
        return backup_failure("无法写入", backup_name, GetLastError());
    if (replacement) {
        for (const ByteView& part : *replacement) {
            if (!put(new_file.handle, replacement_size, part.data, part.size))
                return failure("无法写入", s.path, GetLastError());
            // After the loop this is the offset at which the rest begins in the new file.
            replacement_size += part.size;
        }
    }

    // The rest, read once and written to both.
    std::vector<std::uint8_t> buffer(CHUNK);
    // Counts in offsets of the source. With a head of 65536 bytes and a replacement of 70000,
    // source byte 65536 goes to 65536 in the backup and to 70000 in the new file; a rest of
    // 1000000 bytes makes them 1065536 and 1070000 long.
    std::uint64_t read_to = head_size;
    for (;;) {
        const std::int64_t n = s.whole ? 0 : get(s.file, read_to, buffer.data(), buffer.size());
        if (n < 0)
            return failure("无法读取", s.path, GetLastError());
        if (n == 0)
            break;
        if (backup_path && !put(backup_copy.handle, read_to, buffer.data(), std::size_t(n)))
            return backup_failure("无法写入", backup_name, GetLastError());
        if (replacement &&
            !put(new_file.handle, replacement_size + (read_to - head_size), buffer.data(), std::size_t(n)))
            return failure("无法写入", s.path, GetLastError());
        read_to += std::uint64_t(n);
    }
    // The stamp is taken from the handle after the last read, so a write during the read shows up;
    // the byte count also catches a read that ended early or ran past the size at open.
    if (!(state_of(s.file) == s.opened) || read_to != s.opened.size())
        return changed(s.path);

    const std::uint64_t rest = read_to - head_size;
    // Flushed before any move, so that a final name is not given to data still waiting in the
    // cache.
    if (backup_path && (!set_size(backup_copy.handle, read_to) || !FlushFileBuffers(backup_copy.handle)))
        return backup_failure("无法写入", backup_name, GetLastError());
    if (replacement &&
        (!set_size(new_file.handle, replacement_size + rest) || !FlushFileBuffers(new_file.handle)))
        return failure("无法写入", s.path, GetLastError());
    const bool backup_head =
        !backup_path || holds(backup_copy.handle, 0, {ByteView{s.head.data(), s.head.size()}});
    const bool new_head = !replacement || holds(new_file.handle, 0, *replacement);
    // With both files, their rests are compared with each other, in the example above from 65536
    // and from 70000. With only one, the rest is compared with the source, which is why the source
    // handle is still open here.
    const HANDLE first = backup_path ? backup_copy.handle : new_file.handle;
    const std::uint64_t first_at = backup_path ? head_size : replacement_size;
    const HANDLE second = backup_path && replacement ? new_file.handle : s.file;
    const std::uint64_t second_at = backup_path && replacement ? replacement_size : head_size;
    if (!backup_head || !new_head || !same_bytes(first, first_at, second, second_at, rest)) {
        RewriteResult r{false, "the copy read back differs from the file as it was read: " + s.path};
        // A difference in the rest does not show which file is wrong, so only a wrong head marks
        // the backup as failed.
        r.backup_failed = !backup_head;
        return r;
    }
    if (backup_path) {
        // The times last, as reading the copy back may move the access time; the read-only attribute too.
        FILE_BASIC_INFO basic{};
        basic.LastAccessTime.LowPart = s.opened.info.ftLastAccessTime.dwLowDateTime;
        basic.LastAccessTime.HighPart = LONG(s.opened.info.ftLastAccessTime.dwHighDateTime);
        basic.LastWriteTime.LowPart = s.opened.info.ftLastWriteTime.dwLowDateTime;
        basic.LastWriteTime.HighPart = LONG(s.opened.info.ftLastWriteTime.dwHighDateTime);
        // Creation and change time stay zero in the structure, which tells the system to leave
        // them alone. Attributes of zero would mean the same, so a file that is not read-only
        // needs the explicit normal value.
        basic.FileAttributes = (s.opened.info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0
                                   ? FILE_ATTRIBUTE_READONLY
                                   : FILE_ATTRIBUTE_NORMAL;
        if (!SetFileInformationByHandle(backup_copy.handle, FileBasicInfo, &basic, sizeof basic))
            return backup_failure("无法写入", backup_name, GetLastError());
    }
    // Both were opened without sharing, and the moves by path would fail while these handles are
    // open.
    backup_copy.close();
    new_file.close();
    // ReplaceFileW wants the photo closed by us.
    s.close();
    // The last look before any existing name is touched: up to here, returning leaves the earlier
    // backup and the file in place.
    if (!(state_at(s.target) == s.opened))
        return changed(s.path);

    // An earlier backup steps aside, to come back if the photo cannot be replaced; if even that fails it
    // stays under its temporary name, never removed.
    Temporary earlier;
    const bool had_backup = backup_path && GetFileAttributesW(backup.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (had_backup) {
        // The empty file reserves a free name, which the earlier backup then takes over; that is
        // why the move must be allowed to replace. If the move fails, the destructor removes the
        // placeholder.
        if (const DWORD code = earlier.create(folder_of(backup)); code != ERROR_SUCCESS)
            return backup_failure("无法写入", backup_name, code);
        earlier.close();
        if (!MoveFileExW(backup.c_str(), earlier.path.c_str(), MOVEFILE_REPLACE_EXISTING))
            return backup_failure("无法写入", backup_name, GetLastError());
    }
    const auto put_back_earlier = [&] {
        MoveFileExW(earlier.path.c_str(), backup.c_str(), MOVEFILE_REPLACE_EXISTING);
        // Called whether or not the move worked, because the destructor would otherwise delete the
        // earlier backup.
        earlier.placed();
    };
    if (backup_path) {
        // A link at the backup's name is replaced, not followed.
        if (!MoveFileExW(backup_copy.path.c_str(), backup.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            // Saved first, since putting the earlier backup back may overwrite the last error.
            const DWORD code = GetLastError();
            if (had_backup)
                put_back_earlier();
            return backup_failure("无法写入", backup_name, code);
        }
        backup_copy.placed();
    }
    if (replacement) {
        // Compared again because moving the backup took time in which another program could have
        // written the file.
        const bool unchanged = state_at(s.target) == s.opened;
        // ReplaceFileW gives the new file the photo's attributes, owner and ACL.
        const DWORD code =
            !unchanged ? ERROR_SUCCESS
            : ReplaceFileW(s.target.c_str(), new_file.path.c_str(), nullptr, 0, nullptr, nullptr)
                ? ERROR_SUCCESS
                : GetLastError();
        // ERROR_SUCCESS in `code` also stands for a replacement that was not tried, so both
        // conditions are needed. With an earlier backup the move back overwrites the new one;
        // without one the new backup is deleted.
        if (!unchanged || code != ERROR_SUCCESS) {
            if (had_backup)
                put_back_earlier();
            else if (backup_path)
                DeleteFileW(backup.c_str());
            return !unchanged ? changed(s.path) : failure("无法替换", s.path, code);
        }
        new_file.placed();
    }
    // The path in `earlier` is still set on success, so its destructor now deletes the backup that
    // was replaced.
    return {true, {}};
}

} // namespace platform
