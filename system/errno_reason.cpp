/*
 * Maps an errno value to a fixed Chinese phrase through one switch, in which values that mean the
 * same to the user share a phrase, and falls back to the C library for the rest.
 */
#include "system/errno_reason.h"

#include <cerrno>
#include <cstring>

namespace sys {

std::string ErrnoReason(int errnoValue) {
    switch (errnoValue) {
        case ENOENT: return "文件或文件夹不存在";
        case EACCES:
        case EPERM: return "拒绝访问";
        case ENOTDIR: return "路径中的某一部分不是文件夹";
        case EISDIR: return "这是一个文件夹";
        case EROFS: return "文件系统是只读的";
        case ENOSPC: return "磁盘空间不足";
        case EDQUOT: return "超出磁盘配额";
        case EEXIST: return "文件已存在";
        case EXDEV: return "不能跨文件系统移动文件";
        case EBUSY:
        case ETXTBSY: return "文件正被使用";
        case ENAMETOOLONG: return "文件名太长";
        case ELOOP: return "符号链接层次太多";
        case EIO: return "输入/输出错误";
        case ENOMEM: return "内存不足";
        case EMFILE:
        case ENFILE: return "打开的文件太多";
        case EINVAL: return "参数无效";
        default: break;
    }
    // With glibc's untranslated texts, EPIPE (32 on Linux) gives "Broken pipe（errno 32）".
    return std::string(std::strerror(errnoValue)) + "（errno " + std::to_string(errnoValue) + "）";
}

}  // namespace sys
