/*
 * Does the same file work through the Win32 API: reading, replacing, renaming, stamping and
 * setting times. UTF-16 paths go to the system, while messages use displayable text and carry the
 * system's code. Handles are held by a scoped owner, except inside InputFile, which stores its
 * handle as an integer and closes it itself. Replacing a file is the longest path: resolve the
 * real file, check that it may be written, fill a temporary beside it, match the owner, compare
 * the stamp, then swap with a backup name in reserve. GetLastError is read before cleanup calls
 * can change it.
 */
#include "platform/file_ops.h"
#include "platform/path_text.h"
#include "platform/windows_paths.h"
#include "platform/windows_writes.h"

#include <windows.h>

#include <aclapi.h>

#include <algorithm>
#include <string>
#include <vector>

namespace platform {

using namespace windows_paths;

namespace {

// "无法打开 C:\a\b.jpg: 没有权限": the step, the file and the reason for `code`.
// One signature for GetLastError's DWORD, the SDK's long constants and the layer's own int codes.
FileResult failure(const char* step, const std::string& path, long long code) {
    FileResult r;
    // The code is narrowed once, here, so the number stored and the text made from it agree.
    r.code = static_cast<int>(code);
    r.error = std::string(step) + " " + shown_path(path) + ": " + error_code_text(r.code);
    return r;
}

FileResult invalid_name(const std::string& path) {
    return failure("无法使用", path.substr(0, path.find('\0')), INVALID_FILE_NAME);
}

FileResult not_regular(const std::string& path) {
    return failure("无法使用", path, NOT_A_REGULAR_FILE);
}

// Closes the handle when it goes out of scope.
class Handle {
public:
    explicit Handle(HANDLE value) : _value(value) {}
    // A copy would close the same handle a second time, so the handle can only be moved out
    // through release.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { close(); }

    HANDLE get() const { return _value; }
    // Hands the handle over; this object no longer closes it.
    HANDLE release() {
        const HANDLE value = _value;
        _value = INVALID_HANDLE_VALUE;
        return value;
    }
    // Win32 calls report failure with either INVALID_HANDLE_VALUE or null, so both count as
    // holding nothing.
    bool valid() const { return _value != INVALID_HANDLE_VALUE && _value != nullptr; }
    // Returns true when there is nothing to close. The value is forgotten even if CloseHandle
    // fails, so cleanup code and the destructor may call this again without closing twice.
    bool close() {
        if (!valid())
            return true;
        const BOOL closed = CloseHandle(_value);
        _value = INVALID_HANDLE_VALUE;
        return closed != FALSE;
    }

private:
    HANDLE _value;
};

// The owner of a file; `sid` points into `descriptor`, which GetSecurityInfo allocated.
struct Owner {
    PSID sid = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;

    Owner() = default;
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;
    // Frees the memory `sid` points into, so an Owner must outlive each use of its sid. LocalFree
    // accepts null, which covers an owner that was not read.
    ~Owner() { LocalFree(descriptor); }
};

// Returns the error code directly, so callers test it instead of GetLastError. The handle needs
// READ_CONTROL access.
DWORD read_owner(HANDLE file, Owner& owner) {
    return GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner.sid, nullptr, nullptr,
                           nullptr, &owner.descriptor);
}

// The path of the file itself, links and junctions resolved; empty on failure.
std::wstring final_path(HANDLE file) {
    const DWORD flags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
    // The first call returns the size with the closing null, the second the length without it: for
    // \\?\C:\a that is 9, then 8. A length not below the size means that the path grew between the
    // calls.
    const DWORD size = GetFinalPathNameByHandleW(file, nullptr, 0, flags);
    if (size == 0)
        return {};
    std::vector<wchar_t> buffer(size);
    const DWORD length = GetFinalPathNameByHandleW(file, buffer.data(), size, flags);
    if (length == 0 || length >= size)
        return {};
    return std::wstring(buffer.data(), length);
}

std::wstring folder_of(const std::wstring& path) {
    // For \\?\C:\a.jpg the cut leaves \\?\C: and the backslash is put back; for \\?\C:\x\a.jpg the
    // result is \\?\C:\x.
    std::wstring folder = path.substr(0, path.rfind(L'\\'));
    // "C:" alone names the volume, not its root folder.
    if (!folder.empty() && folder.back() == L':')
        folder.push_back(L'\\');
    return folder;
}

// Plain data that does not close its handle; the receiver must take that over. `error` counts only
// when `handle` is invalid, since a success after a retry leaves the earlier code in place.
struct Temporary {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::wstring name;
    DWORD error = ERROR_SUCCESS;
};

// A new, empty file beside `target`, under a short name that no other file has: a name made from the
// target's could pass the longest name the folder takes.
Temporary create_temporary(const std::wstring& target) {
    // Shared by all threads of the process. The interlocked increment gives each attempt its own
    // number, and the process id keeps programs running at the same time apart.
    static LONG counter = 0;
    const std::wstring stem = target.substr(0, target.rfind(L'\\') + 1) + L".vellmark-";
    Temporary temp;
    // A name can still be taken, for instance by a file left from an earlier process with the same
    // id, so the next number is tried. Other errors would only repeat and end the loop.
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp.name = stem + std::to_wstring(GetCurrentProcessId()) + L"-" +
                    std::to_wstring(InterlockedIncrement(&counter));
        // CREATE_NEW refuses an existing file, so nothing is overwritten. The owner rights are
        // asked for now because the owner is read and perhaps set through this same handle. Share
        // mode 0 keeps others from opening it meanwhile.
        temp.handle = CreateFileW(temp.name.c_str(), GENERIC_WRITE | READ_CONTROL | WRITE_OWNER, 0, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (temp.handle != INVALID_HANDLE_VALUE)
            return temp;
        temp.error = GetLastError();
        if (temp.error != ERROR_FILE_EXISTS && temp.error != ERROR_ALREADY_EXISTS)
            break;
    }
    temp.name.clear();
    return temp;
}

FileStamp stamp_of(const BY_HANDLE_FILE_INFORMATION& info) {
    FileStamp stamp;
    stamp.ok = true;
    // Joins two 32-bit halves: a high part of 1 and a low part of 5 give 4294967301.
    stamp.size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    const std::uint64_t ticks =
        (std::uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
    stamp.modified_ns = std::int64_t(ticks) * 100; // FILETIME counts 100 ns steps
    stamp.volume = info.dwVolumeSerialNumber;
    stamp.file_id = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return stamp;
}

// The stamp of the file at `path` now; false when it cannot be read.
bool current_stamp(const std::wstring& path, FileStamp& stamp) {
    // Asks for attributes only and shares everything, so the look succeeds beside programs that
    // have the file open for reading or writing.
    const Handle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.valid() || !GetFileInformationByHandle(file.get(), &info))
        return false;
    stamp = stamp_of(info);
    return true;
}

// Opens a regular file for reading, shared with every other program; INVALID_HANDLE_VALUE with `failed`
// set otherwise.
HANDLE open_regular(const std::string& path, BY_HANDLE_FILE_INFORMATION& info, FileResult& failed) {
    if (has_nul(path)) {
        failed = invalid_name(path);
        return INVALID_HANDLE_VALUE;
    }
    Handle file(CreateFileW(full_path(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid()) {
        failed = failure("无法打开", path, GetLastError());
        return INVALID_HANDLE_VALUE;
    }
    // GetFileType comes first to turn away consoles and pipes, which have no file information to
    // read. A disk file whose information cannot be read is refused with the same answer.
    if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        failed = not_regular(path);
        return INVALID_HANDLE_VALUE;
    }
    // Without the release, the local Handle would close the file on return and the caller would
    // receive a dead handle.
    return file.release();
}

} // namespace

ReadFileResult read_regular_file(const std::string& path) {
    ReadFileResult r;
    BY_HANDLE_FILE_INFORMATION info{};
    FileResult failed;
    Handle file(open_regular(path, info, failed));
    // Turns any failure into the result and drops the bytes read so far, so that partial content
    // is not passed on. The file is closed by its Handle.
    const auto fail = [&](const FileResult& why) {
        r.error = why.error;
        r.code = why.code;
        r.bytes.clear();
        return r;
    };
    if (!file.valid())
        return fail(failed);
    r.stamp = stamp_of(info);
    // Matters where size_t has 32 bits: a 5 GiB file cannot be held there, and the cast below
    // would cut its size to 1 GiB.
    if (r.stamp.size > SIZE_MAX)
        return fail(failure("无法读取", path, ERROR_NOT_ENOUGH_MEMORY));
    // To the size it has now, then on while there is more: a file of unchanged size is held once, never
    // in a buffer grown past it.
    const auto read_some = [&](std::uint8_t* into, std::size_t capacity, DWORD& got) {
        // ReadFile takes a 32-bit count, so a request is capped at 1 GiB before the cast; 4 GiB
        // cast directly would become 0 and look like the end of the file. A 2.5 GiB file takes at
        // least three reads.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(capacity, DWORD(1) << 30));
        got = 0;
        // With no offset given, each read continues where the last one stopped, so both loops
        // below share the handle's position and must run in this order.
        return ReadFile(file.get(), into, chunk, &got, nullptr) != 0;
    };
    r.bytes.resize(std::size_t(r.stamp.size));
    std::size_t done = 0;
    while (done < r.bytes.size()) {
        DWORD got = 0;
        if (!read_some(r.bytes.data() + done, r.bytes.size() - done, got))
            return fail(failure("无法读取", path, GetLastError()));
        if (got == 0)
            break;
        done += got;
    }
    // A file cut short while being read leaves fewer bytes than planned; the unused tail must go
    // before more is appended.
    r.bytes.resize(done);
    std::uint8_t more[64 * 1024];
    // Picks up what was added since the size was taken. For an unchanged file the first read here
    // returns 0 and the buffer does not grow.
    for (;;) {
        DWORD got = 0;
        if (!read_some(more, sizeof more, got))
            return fail(failure("无法读取", path, GetLastError()));
        if (got == 0)
            break;
        r.bytes.insert(r.bytes.end(), more, more + got);
    }
    r.ok = true;
    return r;
}

InputFile::~InputFile() {
    close();
}

void InputFile::close() {
    // INVALID_HANDLE_VALUE is -1 as an integer, so -1 marks a closed object and closing again does
    // nothing. The path and error code are cleared too, so read_failure must be asked first.
    if (_handle != -1)
        CloseHandle(reinterpret_cast<HANDLE>(_handle));
    _handle = -1;
    _size = 0;
    _path.clear();
    _read_error = 0;
}

FileResult InputFile::open(const std::string& path) {
    // Closing first means that a failed open leaves the object closed instead of still attached to
    // the former file.
    close();
    BY_HANDLE_FILE_INFORMATION info{};
    FileResult failed;
    const HANDLE file = open_regular(path, info, failed);
    if (file == INVALID_HANDLE_VALUE)
        return failed;
    _handle = reinterpret_cast<std::intptr_t>(file);
    // The size as it was at opening; later growth does not change it.
    _size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    _path = path;
    return {true, {}};
}

// Makes one read of at most 1 GiB from the current position, so a larger request returns less than
// asked and the caller has to loop. 0 means the end and -1 a failure.
std::int64_t InputFile::read(std::uint8_t* buffer, std::size_t capacity) {
    if (_handle == -1)
        return -1;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(capacity, DWORD(1) << 30));
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(_handle), buffer, chunk, &got, nullptr))
        return -1;
    return got;
}

// The offset travels with each read; it also moves the handle's own position, so a reader keeps to
// read_at or to read.
std::int64_t InputFile::read_at(std::uint64_t offset, std::uint8_t* buffer, std::size_t capacity) const {
    if (_handle == -1) {
        _read_error = ERROR_INVALID_HANDLE;
        return -1;
    }
    std::size_t done = 0;
    while (done < capacity) {
        OVERLAPPED at{};
        // The position is recomputed for each round and split in two: 4294967301 becomes Offset 5
        // and OffsetHigh 1.
        const std::uint64_t from = offset + done;
        at.Offset = DWORD(from & 0xFFFFFFFFu);
        at.OffsetHigh = DWORD(from >> 32);
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(capacity - done, DWORD(1) << 30));
        DWORD got = 0;
        if (!ReadFile(reinterpret_cast<HANDLE>(_handle), buffer + done, chunk, &got, &at)) {
            // With an explicit offset, a read that starts at or past the end fails with this code
            // instead of succeeding with 0 bytes. It is treated as the end, so the bytes gathered
            // so far are returned.
            if (GetLastError() == ERROR_HANDLE_EOF)
                break;
            // Kept for read_failure, because GetLastError may have changed by the time the caller
            // asks for the message.
            _read_error = int(GetLastError());
            return -1;
        }
        if (got == 0)
            break;
        done += got;
    }
    return std::int64_t(done);
}

FileResult InputFile::read_failure() const {
    return failure("无法读取", _path, DWORD(_read_error));
}

std::vector<DataRange> InputFile::data_ranges() const {
    // Names the whole file as one data range without looking for holes, which read as zeros
    // anyway. A closed or empty file gives 0 to 0.
    return {DataRange{0, std::size_t(_size)}};
}

FileResult check_regular_file(const std::string& path) {
    if (has_nul(path))
        return invalid_name(path);
    // Backup semantics let a folder open, so it is refused below as not a regular file rather than
    // with an error about opening. Asking only for attributes means that the content need not be
    // readable.
    const Handle file(CreateFileW(full_path(path).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid())
        return failure("无法打开", path, GetLastError());
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
        return not_regular(path);
    return {true, {}};
}

// Puts the new content in a temporary beside the real file and swaps it in only when it is
// complete, flushed and closed. Until ReplaceFileW runs, a failure deletes the temporary and
// leaves the file as it was. `unchanged_since` may be null, which skips the comparison.
FileResult write_file_atomically(const std::string& path, const std::vector<ByteView>& parts,
                                 const FileStamp* unchanged_since) {
    if (has_nul(path))
        return invalid_name(path);
    // Opening follows links and junctions, so the handle names the file itself; backup semantics let a
    // folder open too, to be refused below with a clear message.
    Handle photo(CreateFileW(full_path(path).c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!photo.valid())
        return failure("找不到", path, GetLastError());
    // From here on the resolved path is used, both for the work and in messages, so that a link
    // stays a link and the file behind it is the one replaced.
    const std::wstring target = final_path(photo.get());
    if (target.empty())
        return failure("找不到", path, GetLastError());
    const std::string target_text = shown(target);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return failure("无法查看", target_text, GetLastError());
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
        return not_regular(target_text);
    // ReplaceFileW needs rights on the folder only; the file's own attribute and ACL decide.
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return failure("无法写入", target_text, ERROR_ACCESS_DENIED);
    {
        // Opens for writing only to let the system check the ACL; nothing is written. The block
        // closes the probe at once, so it is not held during the replace.
        const Handle probe(CreateFileW(target.c_str(), FILE_WRITE_DATA,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!probe.valid())
            return failure("无法写入", target_text, GetLastError());
    }
    // Read while the file is still open. The descriptor is memory of its own, so the sid stays
    // usable after the close below.
    Owner owner;
    if (const DWORD code = read_owner(photo.get(), owner); code != ERROR_SUCCESS)
        return failure("无法读取文件所有者:", target_text, code);
    photo.close();

    const Temporary created = create_temporary(target);
    if (created.handle == INVALID_HANDLE_VALUE)
        return failure("无法在此文件夹中创建临时文件:", shown(folder_of(target)), created.error);
    // Takes ownership from the plain struct, so each return from here on closes the temporary.
    Handle temp(created.handle);
    const std::wstring& temp_name = created.name;
    // The close must come before the delete, because the temporary was opened without sharing and
    // could not be deleted while open. The message was built by the caller beforehand, so it keeps
    // the original error code.
    const auto abandon = [&](const FileResult& failed) {
        temp.close();
        DeleteFileW(temp_name.c_str());
        return failed;
    };
    // The content is flushed before the swap, so the file's name is not given to data that exists
    // only in the cache.
    if (!windows_writes::write_parts(temp.get(), parts) || !FlushFileBuffers(temp.get()))
        return abandon(failure("无法写入", target_text, GetLastError()));
    Owner temp_owner;
    if (const DWORD code = read_owner(temp.get(), temp_owner); code != ERROR_SUCCESS)
        return abandon(failure("无法保留文件所有者:", target_text, code));
    // A new file belongs to whoever created it. The owner is set only when it differs, since
    // giving a file to someone else can need a privilege that an ordinary user lacks.
    if (!EqualSid(owner.sid, temp_owner.sid)) {
        const DWORD code = SetSecurityInfo(temp.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, owner.sid,
                                           nullptr, nullptr, nullptr);
        if (code != ERROR_SUCCESS)
            return abandon(failure("无法保留文件所有者:", target_text, code));
    }
    // ReplaceFileW opens the temporary itself, which the unshared handle would prevent. A failed
    // close has already forgotten the handle, so abandon does not close it again.
    if (!temp.close())
        return abandon(failure("无法写入", target_text, GetLastError()));

    // ReplaceFileW gives the new file the photo's attributes and ACL. With a backup name, a replace that
    // fails half-way leaves the photo under a name we know, so it can be put back.
    const std::wstring backup = temp_name + L".old";
    if (unchanged_since) {
        FileStamp now;
        // Done after all the slow work, so changes made during it are caught too. A file that can
        // no longer be opened counts as changed.
        if (!current_stamp(target, now) || now != *unchanged_since) {
            temp.close();
            DeleteFileW(temp_name.c_str());
            FileResult refused;
            refused.error = "读取之后已被其他程序修改: " + shown_path(target_text);
            refused.changed_meanwhile = true;
            return refused;
        }
    }
    if (!ReplaceFileW(target.c_str(), temp_name.c_str(), backup.c_str(), 0, nullptr, nullptr)) {
        // The message is made first because the calls after it replace the last error.
        FileResult failed = failure("无法替换", target_text, GetLastError());
        // A replace can fail after the original was moved to the backup name but before the new
        // file took its place. Nothing is then at the target path, and the backup is moved back;
        // if that fails too, the message tells the user where the original is.
        const bool photo_gone = GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES;
        DeleteFileW(temp_name.c_str());
        if (photo_gone && !MoveFileExW(backup.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
            failed.error += "；原文件保存为 " + shown_path(shown(backup));
        return failed;
    }
    // The backup holds the old content and is removed only once the new file is in place.
    DeleteFileW(backup.c_str());
    // Best effort, as on other systems: the replace has happened either way.
    const Handle folder(CreateFileW(folder_of(target).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (folder.valid())
        FlushFileBuffers(folder.get());
    return {true, {}};
}

RenameNoReplaceResult rename_no_replace(const std::string& from, const std::string& to) {
    if (has_nul(from) || has_nul(to))
        return {false, false, error_code_text(INVALID_FILE_NAME), INVALID_FILE_NAME};
    // Without the flag for replacing, the move fails if `to` exists; without the flag for copying,
    // it also fails across volumes instead of turning into a copy and delete.
    if (MoveFileExW(full_path(from).c_str(), full_path(to).c_str(), MOVEFILE_WRITE_THROUGH))
        return {true, false, {}, 0};
    const DWORD code = GetLastError();
    // Denied covers missing rights and files held by another program. An existing target,
    // ERROR_ALREADY_EXISTS, leaves it false.
    const bool denied =
        code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
    return {false, denied, error_code_text(static_cast<int>(code)), static_cast<int>(code)};
}

namespace {

// FILETIME counts 100 ns steps from 1601; the layer speaks nanoseconds from 1970.
constexpr std::int64_t FILETIME_1970 = 116444736000000000;

std::int64_t nanoseconds(const FILETIME& time) {
    const std::int64_t ticks = std::int64_t((std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    // One tick after the start of 1970 gives 100; earlier times come out negative.
    return (ticks - FILETIME_1970) * 100;
}

FILETIME filetime(std::int64_t ns) {
    // Parts below 100 ns are lost: 250 becomes 2 ticks and reads back as 200. Times that came from
    // file_times are multiples of 100 and survive unchanged.
    const auto ticks = std::uint64_t(ns / 100 + FILETIME_1970);
    return {DWORD(ticks & 0xFFFFFFFF), DWORD(ticks >> 32)};
}

} // namespace

FileTimes file_times(const std::string& path) {
    FileTimes times;
    const auto failed = [&](const FileResult& r) {
        times.error = r.error;
        times.code = r.code;
        return times;
    };
    if (has_nul(path))
        return failed(invalid_name(path));
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(full_path(path).c_str(), GetFileExInfoStandard, &data))
        return failed(failure("无法查看", path, GetLastError()));
    times.ok = true;
    times.accessed_ns = nanoseconds(data.ftLastAccessTime);
    times.modified_ns = nanoseconds(data.ftLastWriteTime);
    return times;
}

FileResult set_file_times(const std::string& path, const FileTimes& times) {
    if (has_nul(path))
        return invalid_name(path);
    // Only the right to write attributes is requested, so the content need not be writable. Backup
    // semantics let this work on folders as well.
    const Handle file(CreateFileW(full_path(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid())
        return failure("无法设置时间:", path, GetLastError());
    const FILETIME accessed = filetime(times.accessed_ns);
    const FILETIME modified = filetime(times.modified_ns);
    // The null leaves the creation time as it is.
    if (!SetFileTime(file.get(), nullptr, &accessed, &modified))
        return failure("无法设置时间:", path, GetLastError());
    return {true, {}};
}

FileStamp file_stamp(const std::string& path) {
    if (has_nul(path))
        return {};
    // Attributes only, sharing everything: looking must not get in the way of a program writing the file.
    const Handle file(CreateFileW(full_path(path).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    // A failure gives a default stamp without a reason.
    if (!file.valid() || !GetFileInformationByHandle(file.get(), &info))
        return {};
    return stamp_of(info);
}

void release_free_heap() {
    // Merges free blocks of the default process heap and releases large free ones to the system;
    // other heaps are not touched.
    HeapCompact(GetProcessHeap(), 0);
}

} // namespace platform
