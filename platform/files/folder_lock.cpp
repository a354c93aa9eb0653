#include "platform/files/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/files/errno_text.h"
#include "platform/files/file_functions.h"
#include "platform/text/utf16.h"

namespace platform::files {
namespace {

[[noreturn]] void Refuse(const std::u16string& folder, int errnoValue) {
    std::u16string message = u"无法锁定文件夹“";
    message += folder;
    message += u"”：";
    message += ErrnoText(errnoValue);
    throw FileError(std::move(message), errnoValue);
}

}  // namespace

FolderLock::FolderLock(const std::u16string& folder) {
    const std::optional<std::string> native = folder.find(u'\0') == std::u16string::npos
                                                  ? text::ToUtf8Strict(folder.empty() ? u"." : folder)
                                                  : std::nullopt;
    if (!native) Refuse(folder, 0);
    fd_ = ::open(native->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) Refuse(folder, errno);
    // flock, unlike fcntl locks, belongs to this descriptor alone, so a second
    // lock on the same folder inside one process is refused too.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int reason = errno;
        ::close(fd_);
        fd_ = -1;
        Refuse(folder, reason);
    }
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace platform::files
