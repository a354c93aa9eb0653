#include "jet/io/file_page_source.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdint>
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

// Keeps folders out of error messages: "/data/a.mdb" gives "a.mdb", and a path without a separator
// comes back whole.
std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of(os::kPathSeparators);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Works in place and relies on RC4 being its own inverse, so a second call on the same buffer
// would scramble it again. With databaseKey 0x01020304, page 5 gives k = 0x01020301 and the key
// bytes 01 03 02 01.
void DecodePage(const PageEncoding& encoding, PageNumber number, std::span<uint8_t> page) {
    if (encoding.databaseKey == 0 || number == 0) return;
    const uint32_t k = encoding.databaseKey ^ number;
    std::array<uint8_t, 4> key{};
    PutLe32(key, 0, k);
    Rc4Apply(key, page);
}

// For page 0, asked of a source with no whole page, ThrowDamaged leaves the page number out and
// the message carries just this detail.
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
        if (!FromWindow(number, buffer)) ReadAt(number, buffer.data(), pageSize_);
        lastMiss_ = number;
        DecodePage(encoding_, number, buffer);
        lru_.emplace_front(number, std::move(buffer));
        index_[number] = lru_.begin();
        return lru_.front().second;
    }

private:
    static constexpr size_t kCachePages = 64;
    // Pages read in one go once misses run on from page to page (a table
    // read in page order): one read call for many pages instead of one each.
    static constexpr PageNumber kWindowPages = 32;
    using Entry = std::pair<PageNumber, std::vector<uint8_t>>;

    // `size` bytes of the file from page `number` on; a short file or a
    // failed read is an Io error naming the page.
    void ReadAt(PageNumber number, uint8_t* into, size_t size) {
        // Positioned reads: no seek call, no copy through a stdio buffer.
        const auto offset = static_cast<uint64_t>(number) * pageSize_;
        size_t done = 0;
        while (done < size) {
            const ssize_t n = os::ReadAt(::fileno(file_), into + done, size - done, offset + done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                throw Error(ErrorKind::Io, "无法读取数据库“" + DisplayName() + "”的第 " +
                                               std::to_string(number + done / pageSize_) + " 页：" +
                                               (n == 0 ? std::string("文件在这一页之前就结束了") : sys::ErrnoReason(errno)));
            }
            done += static_cast<size_t>(n);
        }
    }

    // The stored bytes of `number` from the window, read anew when the
    // misses run on past it; false when the page is to be read alone.
    bool FromWindow(PageNumber number, std::vector<uint8_t>& into) {
        const bool inWindow = windowPages_ != 0 && number >= windowStart_ && number - windowStart_ < windowPages_;
        if (!inWindow) {
            if (number != lastMiss_ + 1) return false;
            const PageNumber pages = std::min<PageNumber>(kWindowPages, count_ - number);
            window_.resize(size_t{pages} * pageSize_);
            windowPages_ = 0;
            try {
                ReadAt(number, window_.data(), window_.size());
            } catch (const Error&) {
                return false;  // read alone, to name the page that fails
            }
            windowStart_ = number;
            windowPages_ = pages;
        }
        std::memcpy(into.data(), window_.data() + size_t{number - windowStart_} * pageSize_, pageSize_);
        return true;
    }

    std::FILE* file_;
    std::string path_;
    size_t pageSize_;
    PageNumber count_;
    PageEncoding encoding_;
    std::list<Entry> lru_;
    std::unordered_map<PageNumber, std::list<Entry>::iterator> index_;
    PageNumber lastMiss_ = UINT32_MAX;  // no miss yet (UINT32_MAX + 1 wraps to 0, which is read alone anyway)
    std::vector<uint8_t> window_;       // stored bytes of pages windowStart_.. (windowPages_ of them)
    PageNumber windowStart_ = 0;
    PageNumber windowPages_ = 0;
};

class MemoryPageSource final : public PageSource {
public:
    MemoryPageSource(std::vector<uint8_t> bytes, size_t pageSize, PageEncoding encoding, std::string name)
        : bytes_(std::move(bytes)), pageSize_(pageSize), encoding_(encoding), name_(std::move(name)) {
        // Counts from the member, since the parameter has been moved from. A partial last page is
        // dropped: 10000 bytes at 4096 per page give 2 pages.
        count_ = static_cast<PageNumber>(bytes_.size() / pageSize_);
        page_.resize(pageSize_);
    }

    size_t PageSize() const noexcept override { return pageSize_; }
    PageNumber PageCount() const noexcept override { return count_; }
    std::string DisplayName() const override { return name_; }

    // A plain page is a view straight into bytes_ and lasts as long as the source. An encoded page
    // lives in the one scratch buffer, so the next encoded page overwrites it.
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
    // Page numbers from 0xFFFFFF up are refused as out of range, however large the file is.
    const auto count = static_cast<PageNumber>(pages > 0xFFFFFFULL ? 0xFFFFFFULL : pages);
    // The source takes over the stream and closes it in its destructor. The position left at the
    // end does not matter, as page reads carry their own offset.
    return std::make_unique<FilePageSource>(file, path, pageSize, count, encoding);
}

std::unique_ptr<PageSource> MemoryPages(std::vector<uint8_t> bytes, size_t pageSize, PageEncoding encoding,
                                        std::string displayName) {
    return std::make_unique<MemoryPageSource>(std::move(bytes), pageSize, encoding, std::move(displayName));
}

uint64_t FileSize(const std::string& path) {
    std::FILE* file = OpenForReading(path);
    const bool ok = fseeko(file, 0, SEEK_END) == 0;
    // A failed seek and a failed tell both end up as a negative size, so one check after the close
    // covers them.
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
