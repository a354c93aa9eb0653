#include "jet/io/temp_file.h"

#include <cerrno>
#include <cstring>

#include "jet/core/error.h"
#include "jet/io/file_calls.h"
#include "system/errno_reason.h"

namespace jet {
namespace {

bool IsNoSpace(int err) { return err == ENOSPC || err == EDQUOT; }

[[noreturn]] void FailCreate(int err, const std::string& folder) {
    if (IsNoSpace(err)) throw Error(ErrorKind::DiskFull, "磁盘已满，无法在目录“" + folder + "”中创建临时文件");
    throw Error(ErrorKind::Io, "无法在目录“" + folder + "”中创建临时文件：" + sys::ErrnoReason(err));
}

int OpenUnnamed(const std::string& folder) {
    const int fd = os::OpenScratch(folder);
    if (fd < 0) FailCreate(errno, folder);
    return fd;
}

}  // namespace

TempFile TempFile::Create(const std::string& folder) { return TempFile(OpenUnnamed(folder), folder); }

TempFile::TempFile(TempFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), folder_(std::move(other.folder_)), size_(std::exchange(other.size_, 0)) {}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
    // Without this test, self-assignment would close the very descriptor it is about to keep.
    if (this != &other) {
        if (fd_ >= 0) os::Close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        folder_ = std::move(other.folder_);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

TempFile::~TempFile() {
    if (fd_ >= 0) os::Close(fd_);
}

void TempFile::Append(std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = os::WriteAt(fd_, bytes.data() + done, bytes.size() - done, size_ + done);
        if (n < 0 && errno == EINTR) continue;
        // A write that makes no progress means the device is full.
        if (n <= 0) FailWrite(n < 0 ? errno : ENOSPC);
        done += static_cast<size_t>(n);
    }
    // Advanced after the whole write, so the bytes of a failed append lie past the end and the
    // next append writes over them.
    size_ += bytes.size();
}

void TempFile::ReadAt(uint64_t offset, std::span<uint8_t> out) const {
    if (offset > size_ || out.size() > size_ - offset)
        throw Error(ErrorKind::Io, "读取临时文件（目录“" + folder_ + "”）越过了文件末尾");
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = os::ReadAt(fd_, out.data() + done, out.size() - done, offset + done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            throw Error(ErrorKind::Io, "无法读取临时文件（目录“" + folder_ + "”）：" + sys::ErrnoReason(errno));
        if (n == 0) throw Error(ErrorKind::Io, "临时文件（目录“" + folder_ + "”）比写入的内容短");
        done += static_cast<size_t>(n);
    }
}

void TempFile::FailWrite(int err) const {
    if (IsNoSpace(err)) throw Error(ErrorKind::DiskFull, "磁盘已满，无法写入临时文件（目录“" + folder_ + "”）");
    throw Error(ErrorKind::Io, "无法写入临时文件（目录“" + folder_ + "”）：" + sys::ErrnoReason(err));
}

}  // namespace jet
