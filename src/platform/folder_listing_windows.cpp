/*
 * Answers the same path questions through the Win32 wide-character calls. Each path is first
 * checked for NUL characters where it is looked up, then turned into its full wide form, and names
 * go back to the caller as bytes through utf8. Failures are not reported apart: they show as a
 * missing path or an empty list.
 */
#include "platform/folder_listing.h"
#include "platform/windows_paths.h"

#include <windows.h>

namespace platform {

using namespace windows_paths;

PathKind path_kind(const std::string& path) {
    if (has_nul(path))
        return PathKind::Missing;
    const std::wstring full = full_path(path);
    // A plain file or folder is told by its attributes, without opening it: the reader opens it next.
    // Links and junctions are opened, to follow them; device paths too, which attributes describe badly.
    const bool device_path = full.rfind(L"\\\\.\\", 0) == 0 || full.rfind(L"\\\\?\\", 0) == 0;
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    // A failed query is not yet an answer: it falls through to the open below, which decides
    // whether the path is missing.
    if (!device_path && GetFileAttributesExW(full.c_str(), GetFileExInfoStandard, &attributes) &&
        (attributes.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0)
        return (attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Folder
                                                                             : PathKind::RegularFile;
    // Backup semantics are needed to open a folder at all, and asking for attributes alone avoids
    // needing read access to the contents. Without FILE_FLAG_OPEN_REPARSE_POINT the open follows
    // links to their target.
    const HANDLE file = CreateFileW(full.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return PathKind::Missing;
    BY_HANDLE_FILE_INFORMATION info{};
    // The file information is asked for only on a disk handle; a device or pipe, or a disk handle
    // whose query fails, ends as Other.
    const bool disk = GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    if (!disk || (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0)
        return PathKind::Other;
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Folder : PathKind::RegularFile;
}

std::vector<FolderEntry> list_folder(const std::string& path) {
    std::vector<FolderEntry> entries;
    if (has_nul(path))
        return entries;
    std::wstring pattern = full_path(path);
    // The search takes a pattern, not a folder: "C:\docs" becomes "C:\docs\*", while "C:\" already
    // ends in a backslash and becomes "C:\*".
    if (!pattern.empty() && pattern.back() != L'\\')
        pattern.push_back(L'\\');
    pattern.push_back(L'*');
    WIN32_FIND_DATAW data{};
    const HANDLE find =
        FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE)
        return entries;
    // The first find has already filled data, so the body runs before the next one is asked for. A
    // continue still goes through the FindNextFileW condition.
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        FolderEntry entry{utf8(name.c_str(), static_cast<int>(name.size())), FolderEntry::Kind::Other};
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            entry.kind = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
                             ? FolderEntry::Kind::LinkToFolder
                             : FolderEntry::Kind::Folder;
        entries.push_back(std::move(entry));
    } while (FindNextFileW(find, &data));
    // A search handle is closed with FindClose, not CloseHandle.
    FindClose(find);
    return entries;
}

std::string absolute_path(const std::string& path) {
    const std::wstring full = full_path(path);
    return utf8(full.c_str(), static_cast<int>(full.size()));
}

} // namespace platform
