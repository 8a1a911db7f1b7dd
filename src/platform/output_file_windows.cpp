/*
 * Writes an output by first finding out what the path names. An existing target is opened for
 * writing: if it is no disk file, the bytes go straight into that handle. Otherwise the handle is
 * closed and the attributes decide between refusing a folder, creating a new file through a
 * temporary one, and handing an existing file to write_file_atomically. Error codes are read
 * before any cleanup call that could replace them.
 */
#include "platform/output_file.h"
#include "platform/path_text.h"
#include "platform/windows_paths.h"
#include "platform/windows_writes.h"

#include <windows.h>

#include <algorithm>
#include <string>

namespace platform {

using namespace windows_paths;

namespace {

FileResult failure(const std::string& path, long long code) {
    FileResult r;
    r.code = static_cast<int>(code);
    r.error = "无法写入 " + shown_path(path) + ": " + error_code_text(r.code);
    return r;
}

// A name not taken yet (or one another program takes meanwhile): a new file under a temporary name
// beside it, flushed, then moved to `full` in one step.
FileResult write_new(const std::string& path, const std::wstring& full, const std::vector<ByteView>& parts) {
    // Shared by all calls in the process; the interlocked increment gives threads different
    // numbers, and the process id keeps other programs' names apart.
    static LONG counter = 0;
    // Keeps the trailing backslash: "C:\out\a.json" gives "C:\out\". The temporary file must be in
    // the same folder for the move to be a rename.
    const std::wstring folder = full.substr(0, full.rfind(L'\\') + 1);
    std::wstring temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temp = folder + L".vm-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(InterlockedIncrement(&counter)) + L"-" + std::to_wstring(GetTickCount64());
        file =
            CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        // CREATE_NEW refuses a name already in use, and just that failure is worth another name;
        // others, such as a missing folder, would repeat.
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            return failure(path, GetLastError());
    }
    if (file == INVALID_HANDLE_VALUE)
        return failure(path, ERROR_FILE_EXISTS);
    const bool written = windows_writes::write_parts(file, parts) && FlushFileBuffers(file);
    // Saved at once, because CloseHandle may change the last error.
    const DWORD code = GetLastError();
    const bool closed = CloseHandle(file) != FALSE;
    // The handle must be closed before the move: it was opened with no sharing, which would block
    // the rename. The tests run in order, so an incomplete file is never moved into place.
    if (!written || !closed ||
        !MoveFileExW(temp.c_str(), full.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // The message is built before DeleteFileW, which may set an error of its own.
        const FileResult failed = failure(path, !written ? code : GetLastError());
        DeleteFileW(temp.c_str());
        return failed;
    }
    return {true, {}};
}

} // namespace

FileResult write_output_file(const std::string& path, const std::vector<ByteView>& parts) {
    if (has_nul(path))
        return failure(path.substr(0, path.find('\0')), INVALID_FILE_NAME);
    const std::wstring full = full_path(path);
    // A pipe is opened once only: opening it just to look would take a connection from its server.
    HANDLE opened = CreateFileW(full.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A failed open settles nothing: a folder or a read-only file fails here too, and the
    // attributes below tell them apart.
    if (opened != INVALID_HANDLE_VALUE) {
        if (GetFileType(opened) != FILE_TYPE_DISK) {
            const bool written = windows_writes::write_parts(opened, parts);
            const DWORD code = GetLastError();
            CloseHandle(opened);
            return written ? FileResult{true, {}} : failure(path, code);
        }
        CloseHandle(opened);
    }
    const DWORD attributes = GetFileAttributesW(full.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        // A missing parent folder gives ERROR_PATH_NOT_FOUND instead, and is reported rather than
        // created.
        if (code != ERROR_FILE_NOT_FOUND)
            return failure(path, code);
        return write_new(path, full, parts);
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return failure(path, NOT_A_REGULAR_FILE);
    return write_file_atomically(path, parts);
}

} // namespace platform
