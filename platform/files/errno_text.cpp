#include "platform/files/errno_text.h"

#include "platform/text/utf16.h"
#include "system/errno_reason.h"

namespace platform::files {

std::u16string ErrnoText(int errnoValue) {
    // FileError carries 0 for a name that is no path at all (see file_functions.h).
    if (errnoValue == 0) return u"文件名无效";
    return text::FromUtf8(sys::ErrnoReason(errnoValue));
}

}  // namespace platform::files
