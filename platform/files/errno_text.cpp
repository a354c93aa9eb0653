#include "platform/files/errno_text.h"

#include <cerrno>
#include <cstring>

#include "platform/text/utf16.h"

namespace platform::files {

std::u16string ErrnoText(int errnoValue) {
    switch (errnoValue) {
        case 0: return u"文件名无效";
        case EACCES:
        case EPERM: return u"拒绝访问";
        case ENOENT: return u"文件或文件夹不存在";
        case ENOTDIR: return u"路径中的某一部分不是文件夹";
        case EISDIR: return u"目标是一个文件夹";
        case EROFS: return u"文件系统是只读的";
        case ENOSPC: return u"磁盘空间不足";
        case EDQUOT: return u"超出磁盘配额";
        case EXDEV: return u"不能跨文件系统移动文件";
        case EBUSY:
        case ETXTBSY: return u"文件正被使用";
        case ENAMETOOLONG: return u"文件名太长";
        case ELOOP: return u"符号链接层次太多";
        case EIO: return u"输入/输出错误";
        case ENOMEM: return u"内存不足";
        case EMFILE:
        case ENFILE: return u"打开的文件太多";
        case EINVAL: return u"参数无效";
        default: break;
    }
    std::u16string text = text::FromUtf8(std::strerror(errnoValue));
    text += u"（errno ";
    text += text::FromUtf8(std::to_string(errnoValue));
    text += u"）";
    return text;
}

}  // namespace platform::files
