/*
 * Turns an error code into Chinese text by a linear search of one table, and falls back to the
 * number, with the symbolic name where the C library can supply it.
 */
#include "platform/error_codes.h"

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

struct CodeText {
    int code;
    const char* text;
};

// The file layer's own codes are negative and errno values positive, so both can share the table
// without clashing.
const CodeText TEXTS[] = {
    {NOT_A_REGULAR_FILE, "不是普通文件"},
    {INVALID_FILE_NAME, "文件名无效"},
    {NO_READER, "没有程序在读取这个管道"},
    {EPERM, "没有权限"},
    {EACCES, "没有权限"},
    {ENOENT, "文件或文件夹不存在"},
    {EEXIST, "文件已存在"},
    {ENOSPC, "磁盘空间不足"},
    {EDQUOT, "超出磁盘配额"},
    {EROFS, "文件系统为只读"},
    {EXDEV, "不能跨磁盘移动文件"},
    {EISDIR, "这是一个文件夹"},
    {ENOTDIR, "路径中有一项不是文件夹"},
    {ENOTEMPTY, "文件夹不为空"},
    {EBUSY, "文件正被其他程序占用"},
    {ETXTBSY, "文件正被其他程序占用"},
    {ENAMETOOLONG, "文件名过长"},
    {ELOOP, "符号链接层数过多"},
    {EIO, "磁盘读写错误"},
    {ENOMEM, "内存不足"},
    {EMFILE, "打开的文件过多"},
    {ENFILE, "打开的文件过多"},
    {EFBIG, "文件过大"},
    {EINVAL, "参数无效"},
    {EBADF, "文件句柄无效"},
    {ENXIO, "设备不存在"},
    {ENODEV, "设备不存在"},
    {EPIPE, "读取的一方已关闭"},
    {EAGAIN, "资源暂时不可用，请稍后重试"},
    {EINTR, "操作被中断"},
    {ENOTSUP, "不支持此操作"},
    {ENOSYS, "系统不支持此操作"},
};

// "ENOSPC" for 28; empty where the C library has no names.
std::string code_name(int code) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
    // A GNU extension that came with glibc 2.32, hence the guard; it returns null for an unknown
    // number, which then gets an empty name.
    if (const char* name = ::strerrorname_np(code))
        return name;
#endif
    return {};
}

} // namespace

std::string error_code_text(int code) {
    for (const CodeText& entry : TEXTS) {
        if (entry.code == code)
            return entry.text;
    }
    const std::string name = code_name(code);
    // The brackets appear only with a name: an unknown 99999 gives "系统错误 99999" alone.
    return "系统错误 " + std::to_string(code) + (name.empty() ? std::string() : "（" + name + "）");
}

} // namespace platform
