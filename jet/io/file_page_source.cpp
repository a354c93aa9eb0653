#include "jet/io/file_page_source.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <list>
#include <unordered_map>
#include <utility>

#include "jet/core/error.h"
#include "jet/io/damage.h"
#include "jet/io/file_calls.h"
#include "jet/format/byte_order.h"
#include "jet/io/rc4.h"
#include "system/errno_reason.h"

namespace jet {
namespace {

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of(os::kPathSeparators);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void DecodePage(const PageEncoding& encoding, PageNumber number, std::span<uint8_t> page) {
    if (encoding.databaseKey == 0 || number == 0) return;
    const uint32_t k = encoding.databaseKey ^ number;
    std::array<uint8_t, 4> key{};
    PutLe32(key, 0, k);
    Rc4Apply(key, page);
}

[[noreturn]] void ThrowMissingPage(const std::string& name, PageNumber number, PageNumber count) {
    ThrowDamaged(name, {}, number,
                 "页号超出文件范围（文件只有 " + std::to_string(count) + " 页，可能被截断）");
}

// Keeps the most recently used pages; the file itself is read page by page.
class FilePageSource final : public PageSource {
public:
    FilePageSource(std::FILE* file, std::string path, size_t pageSize, PageNumber count, PageEncoding encoding)
        : file_(file), path_(std::move(path)), pageSize_(pageSize), count_(count), encoding_(encoding) {}
    ~FilePageSource() override { std::fclose(file_); }

    size_t PageSize() const noexcept override { return pageSize_; }
    PageNumber PageCount() const noexcept override { return count_; }
    std::string DisplayName() const override { return BaseName(path_); }

    std::span<const uint8_t> Page(PageNumber number) override {
        if (number >= count_) ThrowMissingPage(DisplayName(), number, count_);
        if (auto it = index_.find(number); it != index_.end()) {
            lru_.splice(lru_.begin(), lru_, it->second);
            return it->second->second;
        }
        std::vector<uint8_t> buffer;
        if (lru_.size() >= kCachePages) {
            buffer = std::move(lru_.back().second);
            index_.erase(lru_.back().first);
            lru_.pop_back();
        }
        buffer.resize(pageSize_);
        // One positioned read per page: no seek call, no copy through a stdio buffer.
        const auto offset = static_cast<uint64_t>(number) * pageSize_;
        size_t done = 0;
        while (done < pageSize_) {
            const ssize_t n = os::ReadAt(::fileno(file_), buffer.data() + done, pageSize_ - done, offset + done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                throw Error(ErrorKind::Io, "无法读取数据库“" + DisplayName() + "”的第 " + std::to_string(number) +
                                               " 页：" + (n == 0 ? std::string("文件在这一页之前就结束了") : sys::ErrnoReason(errno)));
            }
            done += static_cast<size_t>(n);
        }
        DecodePage(encoding_, number, buffer);
        lru_.emplace_front(number, std::move(buffer));
        index_[number] = lru_.begin();
        return lru_.front().second;
    }

private:
    static constexpr size_t kCachePages = 64;
    using Entry = std::pair<PageNumber, std::vector<uint8_t>>;

    std::FILE* file_;
    std::string path_;
    size_t pageSize_;
    PageNumber count_;
    PageEncoding encoding_;
    std::list<Entry> lru_;
    std::unordered_map<PageNumber, std::list<Entry>::iterator> index_;
};

class MemoryPageSource final : public PageSource {
public:
    MemoryPageSource(std::vector<uint8_t> bytes, size_t pageSize, PageEncoding encoding, std::string name)
        : bytes_(std::move(bytes)), pageSize_(pageSize), encoding_(encoding), name_(std::move(name)) {
        count_ = static_cast<PageNumber>(bytes_.size() / pageSize_);
        page_.resize(pageSize_);
    }

    size_t PageSize() const noexcept override { return pageSize_; }
    PageNumber PageCount() const noexcept override { return count_; }
    std::string DisplayName() const override { return name_; }

    std::span<const uint8_t> Page(PageNumber number) override {
        if (number >= count_) ThrowMissingPage(name_, number, count_);
        const auto* start = bytes_.data() + static_cast<size_t>(number) * pageSize_;
        if (encoding_.databaseKey == 0 || number == 0) return {start, pageSize_};
        // Encoded pages are decoded into a scratch buffer so the stored bytes stay intact.
        std::memcpy(page_.data(), start, pageSize_);
        DecodePage(encoding_, number, page_);
        return page_;
    }

private:
    std::vector<uint8_t> bytes_;
    size_t pageSize_;
    PageEncoding encoding_;
    std::string name_;
    PageNumber count_ = 0;
    std::vector<uint8_t> page_;
};

std::FILE* OpenForReading(const std::string& path) {
    std::FILE* file = os::OpenStream(path, "rb");
    if (file == nullptr) {
        throw Error(ErrorKind::Io, "无法打开数据库“" + BaseName(path) + "”：" + sys::ErrnoReason(errno));
    }
    return file;
}

}  // namespace

std::unique_ptr<PageSource> OpenFilePages(const std::string& path, size_t pageSize, PageEncoding encoding) {
    std::FILE* file = OpenForReading(path);
    if (fseeko(file, 0, SEEK_END) != 0) {
        std::fclose(file);
        throw Error(ErrorKind::Io, "无法读取数据库“" + BaseName(path) + "”的大小");
    }
    const off_t size = ftello(file);
    const unsigned long long pages = size < 0 ? 0ULL : static_cast<unsigned long long>(size) / pageSize;
    const auto count = static_cast<PageNumber>(pages > 0xFFFFFFULL ? 0xFFFFFFULL : pages);
    return std::make_unique<FilePageSource>(file, path, pageSize, count, encoding);
}

std::unique_ptr<PageSource> MemoryPages(std::vector<uint8_t> bytes, size_t pageSize, PageEncoding encoding,
                                        std::string displayName) {
    return std::make_unique<MemoryPageSource>(std::move(bytes), pageSize, encoding, std::move(displayName));
}

uint64_t FileSize(const std::string& path) {
    std::FILE* file = OpenForReading(path);
    const bool ok = fseeko(file, 0, SEEK_END) == 0;
    const off_t size = ok ? ftello(file) : -1;
    std::fclose(file);
    if (size < 0) throw Error(ErrorKind::Io, "无法读取数据库“" + BaseName(path) + "”的大小");
    return static_cast<uint64_t>(size);
}

std::vector<uint8_t> ReadFilePrefix(const std::string& path, size_t count) {
    std::FILE* file = OpenForReading(path);
    std::vector<uint8_t> bytes(count);
    const size_t got = std::fread(bytes.data(), 1, count, file);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) throw Error(ErrorKind::Io, "无法读取数据库“" + BaseName(path) + "”：" + sys::ErrnoReason(errno));
    bytes.resize(got);
    return bytes;
}

}  // namespace jet
