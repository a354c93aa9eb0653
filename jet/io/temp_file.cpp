#include "jet/io/temp_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "jet/core/error.h"

namespace jet {
namespace {

bool IsNoSpace(int err) { return err == ENOSPC || err == EDQUOT; }

[[noreturn]] void FailCreate(int err, const std::string& folder) {
    if (IsNoSpace(err)) throw Error(ErrorKind::DiskFull, "磁盘已满，无法在目录“" + folder + "”中创建临时文件");
    throw Error(ErrorKind::Io, "无法在目录“" + folder + "”中创建临时文件：" + std::strerror(err));
}

// Errors by which open(O_TMPFILE) says the kernel or the file system lacks
// the feature, rather than that the folder itself is unusable.
bool TmpFileUnsupported(int err) { return err == EOPNOTSUPP || err == EISDIR || err == EINVAL; }

int OpenUnnamed(const std::string& folder) {
#ifdef O_TMPFILE
    // O_EXCL: the file can never be given a name later through linkat().
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_EXCL | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0) return fd;
    if (!TmpFileUnsupported(errno)) FailCreate(errno, folder);
#endif
    // A unique name (created exclusively, owner-only) that exists only until
    // the unlink below; if that fails the file must not survive either.
    std::string pattern = folder + "/.jet-scratch-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named < 0) FailCreate(errno, folder);
    if (::unlink(name.data()) != 0) {
        const int err = errno;
        ::close(named);
        FailCreate(err, folder);
    }
    return named;
}

}  // namespace

TempFile TempFile::Create(const std::string& folder) { return TempFile(OpenUnnamed(folder), folder); }

TempFile::TempFile(TempFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), folder_(std::move(other.folder_)), size_(std::exchange(other.size_, 0)) {}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        folder_ = std::move(other.folder_);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

TempFile::~TempFile() {
    if (fd_ >= 0) ::close(fd_);
}

void TempFile::Append(std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(size_ + done));
        if (n < 0 && errno == EINTR) continue;
        // A write that makes no progress means the device is full.
        if (n <= 0) FailWrite(n < 0 ? errno : ENOSPC);
        done += static_cast<size_t>(n);
    }
    size_ += bytes.size();
}

void TempFile::ReadAt(uint64_t offset, std::span<uint8_t> out) const {
    if (offset > size_ || out.size() > size_ - offset)
        throw Error(ErrorKind::Io, "读取临时文件（目录“" + folder_ + "”）越过了文件末尾");
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            throw Error(ErrorKind::Io, "无法读取临时文件（目录“" + folder_ + "”）：" + std::strerror(errno));
        if (n == 0) throw Error(ErrorKind::Io, "临时文件（目录“" + folder_ + "”）比写入的内容短");
        done += static_cast<size_t>(n);
    }
}

void TempFile::FailWrite(int err) const {
    if (IsNoSpace(err)) throw Error(ErrorKind::DiskFull, "磁盘已满，无法写入临时文件（目录“" + folder_ + "”）");
    throw Error(ErrorKind::Io, "无法写入临时文件（目录“" + folder_ + "”）：" + std::strerror(err));
}

}  // namespace jet
