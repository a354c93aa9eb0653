#include "jet/io/page_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "jet/core/error.h"

namespace jet {
namespace {

void CheckPageArgs(size_t pageSize, std::span<const uint8_t> data, const std::string& name) {
    if (data.size() != pageSize)
        throw Error(ErrorKind::InvalidArgument, "写入文件“" + name + "”时页大小不正确");
}

void CheckComplete(const std::vector<bool>& written, const std::string& name) {
    for (size_t i = 0; i < written.size(); ++i)
        if (!written[i])
            throw Error(ErrorKind::Damaged, "写入文件“" + name + "”时第 " + std::to_string(i) + " 页未写入");
}

class FilePageSink final : public PageSink {
public:
    FilePageSink(std::string path, size_t pageSize) : path_(std::move(path)), pageSize_(pageSize) {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
        if (fd_ < 0) {
            const int err = errno;
            if (err == EEXIST) throw Error(ErrorKind::Exists, "数据库已存在：" + path_);
            if (err == ENOSPC) throw Error(ErrorKind::DiskFull, "磁盘已满，无法创建文件“" + path_ + "”");
            throw Error(ErrorKind::Io, "无法创建文件“" + path_ + "”：" + std::strerror(err));
        }
    }

    ~FilePageSink() override {
        if (fd_ >= 0) ::close(fd_);
        if (!finished_) ::unlink(path_.c_str());
    }

    size_t PageSize() const noexcept override { return pageSize_; }
    PageNumber PageCount() const noexcept override { return static_cast<PageNumber>(written_.size()); }

    void WritePage(PageNumber number, std::span<const uint8_t> data) override {
        CheckPageArgs(pageSize_, data, path_);
        const auto offset = static_cast<off_t>(number) * static_cast<off_t>(pageSize_);
        size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = ::pwrite(fd_, data.data() + done, data.size() - done, offset + static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) Fail(n < 0 ? errno : ENOSPC);
            done += static_cast<size_t>(n);
        }
        if (number >= written_.size()) written_.resize(size_t{number} + 1, false);
        written_[number] = true;
    }

    void Finish() override {
        CheckComplete(written_, path_);
        if (::fsync(fd_) != 0) Fail(errno);
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) Fail(errno);
        finished_ = true;
    }

private:
    [[noreturn]] void Fail(int err) const {
        if (err == ENOSPC || err == EDQUOT)
            throw Error(ErrorKind::DiskFull, "磁盘已满，无法写入文件“" + path_ + "”");
        throw Error(ErrorKind::Io, "无法写入文件“" + path_ + "”：" + std::strerror(err));
    }

    std::string path_;
    size_t pageSize_;
    int fd_ = -1;
    bool finished_ = false;
    std::vector<bool> written_;
};

}  // namespace

std::unique_ptr<PageSink> CreateFilePageSink(const std::string& path, size_t pageSize) {
    return std::make_unique<FilePageSink>(path, pageSize);
}

void MemoryPageSink::WritePage(PageNumber number, std::span<const uint8_t> data) {
    CheckPageArgs(pageSize_, data, "memory");
    const size_t end = (size_t{number} + 1) * pageSize_;
    if (bytes_.size() < end) bytes_.resize(end, 0);
    std::copy(data.begin(), data.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(size_t{number} * pageSize_));
    if (number >= written_.size()) written_.resize(size_t{number} + 1, false);
    written_[number] = true;
}

void MemoryPageSink::Finish() { CheckComplete(written_, "memory"); }

}  // namespace jet
