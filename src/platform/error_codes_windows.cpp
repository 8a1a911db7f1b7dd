/*
 * Turns a Windows error code into Chinese text by a linear search of one table, with a numeric
 * fallback for codes that have no row. The table also holds codes that the file layer makes
 * itself; those are negative, so they do not collide with the system's.
 */
#include "platform/error_codes.h"

#include <windows.h>

#include <cstdio>

namespace platform {

namespace {

struct CodeText {
    int code;
    const char* text;
};

// Different codes may share a text where the user sees the same problem, such as ERROR_DISK_FULL
// and ERROR_HANDLE_DISK_FULL.
const CodeText TEXTS[] = {
    {NOT_A_REGULAR_FILE, "不是普通文件"},
    {INVALID_FILE_NAME, "文件名无效"},
    {ERROR_FILE_NOT_FOUND, "文件或文件夹不存在"},
    {ERROR_PATH_NOT_FOUND, "文件或文件夹不存在"},
    {ERROR_TOO_MANY_OPEN_FILES, "打开的文件过多"},
    {ERROR_ACCESS_DENIED, "没有权限"},
    {ERROR_INVALID_HANDLE, "文件句柄无效"},
    {ERROR_NOT_ENOUGH_MEMORY, "内存不足"},
    {ERROR_OUTOFMEMORY, "内存不足"},
    {ERROR_INVALID_DRIVE, "驱动器不存在"},
    {ERROR_NOT_SAME_DEVICE, "不能跨磁盘移动文件"},
    {ERROR_WRITE_PROTECT, "文件系统为只读"},
    {ERROR_NOT_READY, "设备未就绪"},
    {ERROR_CRC, "磁盘读写错误"},
    {ERROR_SHARING_VIOLATION, "文件正被其他程序占用"},
    {ERROR_LOCK_VIOLATION, "文件正被其他程序占用"},
    {ERROR_HANDLE_DISK_FULL, "磁盘空间不足"},
    {ERROR_HANDLE_EOF, "文件比预期的短"},
    {ERROR_NOT_SUPPORTED, "不支持此操作"},
    {ERROR_BAD_NETPATH, "找不到网络路径"},
    {ERROR_NETNAME_DELETED, "网络连接已断开"},
    {ERROR_FILE_EXISTS, "文件已存在"},
    {ERROR_INVALID_PARAMETER, "参数无效"},
    {ERROR_BROKEN_PIPE, "读取的一方已关闭"},
    {ERROR_NO_DATA, "读取的一方已关闭"},
    {ERROR_DISK_FULL, "磁盘空间不足"},
    {ERROR_INVALID_NAME, "文件名无效"},
    {ERROR_DIR_NOT_EMPTY, "文件夹不为空"},
    {ERROR_BUSY, "文件正被其他程序占用"},
    {ERROR_ALREADY_EXISTS, "文件已存在"},
    {ERROR_FILENAME_EXCED_RANGE, "文件名过长"},
    {ERROR_FILE_TOO_LARGE, "文件过大"},
    {ERROR_DIRECTORY, "路径中有一项不是文件夹"},
    {ERROR_IO_DEVICE, "磁盘读写错误"},
    {ERROR_UNABLE_TO_REMOVE_REPLACED, "无法替换文件"},
    {ERROR_UNABLE_TO_MOVE_REPLACEMENT, "无法替换文件"},
    {ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, "无法替换文件"},
    {ERROR_USER_MAPPED_FILE, "文件正被其他程序占用"},
    {ERROR_PRIVILEGE_NOT_HELD, "没有所需的权限"},
    {ERROR_CANT_ACCESS_FILE, "无法访问文件"},
};

} // namespace

// Windows has no names for its codes: one outside the table shows its number in decimal and hex.
std::string error_code_text(int code) {
    for (const CodeText& entry : TEXTS) {
        if (entry.code == code)
            return entry.text;
    }
    // Enough for "0x", eight digits and the terminating NUL, 11 bytes in all.
    char hex[16];
    // The cast gives %X the unsigned value it expects: 1234 becomes "0x000004D2", and a negative
    // code shows its 32-bit pattern, so -5 becomes "0xFFFFFFFB".
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
    return "系统错误 " + std::to_string(code) + "（" + hex + "）";
}

} // namespace platform
