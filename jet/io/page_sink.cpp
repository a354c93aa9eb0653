#include "jet/io/page_sink.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "jet/core/error.h"
#include "jet/io/file_calls.h"
#include "system/errno_reason.h"

namespace jet {
namespace {

void CheckPageArgs(size_t pageSize, std::span<const uint8_t> data, const std::string& name) {
    if (data.size() != pageSize)
        throw Error(ErrorKind::InvalidArgument, "写入文件“" + name + "”时页大小不正确");
}

// The vector ends at the highest page written, so what this finds is gaps: pages 0 and 2 give a
// size of 3, and page 1 is reported. With no pages at all it passes.
void CheckComplete(const std::vector<bool>& written, const std::string& name) {
    for (size_t i = 0; i < written.size(); ++i)
        if (!written[i])
            throw Error(ErrorKind::Damaged, "写入文件“" + name + "”时第 " + std::to_string(i) + " 页未写入");
}

// Writes pages through a second thread: the writer hands over batches of
// pages and goes on building the next while the copy into the file cache
// happens there. Batches are written in order, so a page written twice ends
// with its last bytes. A write failure stops the writing and is reported by
// the next hand-over (at the latest by Finish()).
class FilePageSink final : public PageSink {
public:
    FilePageSink(std::string path, size_t pageSize, Durability durability)
        : path_(std::move(path)), pageSize_(pageSize), durability_(durability) {
        fd_ = os::CreateExclusive(path_);
        if (fd_ < 0) {
            const int err = errno;
            if (err == EEXIST) throw Error(ErrorKind::Exists, "数据库已存在：" + path_);
            if (err == ENOSPC) throw Error(ErrorKind::DiskFull, "磁盘已满，无法创建文件“" + path_ + "”");
            throw Error(ErrorKind::Io, "无法创建文件“" + path_ + "”：" + sys::ErrnoReason(err));
        }
        writer_ = std::thread([this] { WriteBatches(); });
    }

    ~FilePageSink() override {
        // The thread uses fd_, so it must be joined before the descriptor is closed.
        StopWriter();
        if (fd_ >= 0) os::Close(fd_);
        if (!finished_) os::Remove(path_);
    }

    size_t PageSize() const noexcept override { return pageSize_; }
    PageNumber PageCount() const noexcept override { return static_cast<PageNumber>(written_.size()); }

    void WritePage(PageNumber number, std::span<const uint8_t> data) override {
        CheckPageArgs(pageSize_, data, path_);
        filling_.numbers.push_back(number);
        filling_.bytes.insert(filling_.bytes.end(), data.begin(), data.end());
        // A failed hand-over leaves filling_ as it is, so the test is >= and not ==: after an
        // error at 64 pages, the next call arrives with 65 and throws again.
        if (filling_.numbers.size() >= kPagesPerBatch) HandOver();
        if (number >= written_.size()) written_.resize(size_t{number} + 1, false);
        written_[number] = true;
    }

    void Finish() override {
        CheckComplete(written_, path_);
        HandOver();
        StopWriter();
        if (writeError_ != 0) Fail(writeError_);
        if (durability_ == Durability::SyncOnFinish && os::Sync(fd_) != 0) Fail(errno);
        const int fd = fd_;
        // Cleared before the close, so that the destructor does not close the descriptor again if
        // Close() fails. finished_ is still false then, and the destructor removes the file.
        fd_ = -1;
        if (os::Close(fd) != 0) Fail(errno);
        finished_ = true;
    }

private:
    static constexpr size_t kPagesPerBatch = 64;
    static constexpr size_t kQueuedBatches = 4;
    static constexpr uint64_t kWritebackEvery = uint64_t{8} << 20;  // bytes

    struct Batch {
        std::vector<PageNumber> numbers;
        std::vector<uint8_t> bytes;
    };

    void HandOver() {
        std::unique_lock lock(mutex_);
        if (writeError_ != 0) {
            const int err = writeError_;
            lock.unlock();
            Fail(err);
        }
        if (filling_.numbers.empty()) return;
        // An error also ends the wait; the batch is queued all the same, dropped by
        // WriteBatches(), and the error is thrown by the next hand-over or by Finish().
        room_.wait(lock, [&] { return queue_.size() < kQueuedBatches || writeError_ != 0; });
        queue_.push_back(std::move(filling_));
        filling_ = {};
        if (!spare_.empty()) {
            filling_ = std::move(spare_.back());
            spare_.pop_back();
            filling_.numbers.clear();
            filling_.bytes.clear();
        }
        work_.notify_one();
    }

    void WriteBatches() {
        std::unique_lock lock(mutex_);
        while (true) {
            work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            Batch batch = std::move(queue_.front());
            queue_.pop_front();
            const bool failed = writeError_ != 0;
            lock.unlock();
            const int err = failed ? 0 : WriteAll(batch);
            if (err == 0 && !failed) HintWriteback(batch);
            lock.lock();
            if (err != 0 && writeError_ == 0) writeError_ = err;
            if (spare_.size() < 2) spare_.push_back(std::move(batch));
            room_.notify_one();
        }
    }

    // Consecutive pages of a batch go out in one call.
    int WriteAll(const Batch& batch) const {
        size_t i = 0;
        while (i < batch.numbers.size()) {
            // Page numbers 5, 6, 7, 3 give two runs: three pages at offset 5 * pageSize_, then one
            // at 3 * pageSize_.
            size_t j = i + 1;
            while (j < batch.numbers.size() && batch.numbers[j] == batch.numbers[j - 1] + 1) ++j;
            const uint8_t* data = batch.bytes.data() + i * pageSize_;
            const size_t length = (j - i) * pageSize_;
            const auto offset = static_cast<uint64_t>(batch.numbers[i]) * pageSize_;
            size_t done = 0;
            // A write may be short, so the loop continues from done; a result of 0 is reported as
            // ENOSPC, as retrying it could loop without end.
            while (done < length) {
                const ssize_t n = os::WriteAt(fd_, data + done, length - done, offset + done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) return n < 0 ? errno : ENOSPC;
                done += static_cast<size_t>(n);
            }
            i = j;
        }
        return 0;
    }

    // Every file written through a sink is synced once complete, here or by
    // the caller. Writing back what has been written so far, as it goes,
    // overlaps the disk's work with the compaction's instead of leaving all
    // of it to that last wait. Called on the writer thread only.
    void HintWriteback(const Batch& batch) {
        // A batch is never empty: HandOver() sends none.
        const auto [low, high] = std::minmax_element(batch.numbers.begin(), batch.numbers.end());
        const uint64_t start = uint64_t{*low} * pageSize_, end = (uint64_t{*high} + 1) * pageSize_;
        pendingStart_ = pendingBytes_ == 0 ? start : std::min(pendingStart_, start);
        pendingEnd_ = pendingBytes_ == 0 ? end : std::max(pendingEnd_, end);
        pendingBytes_ += batch.numbers.size() * pageSize_;
        if (pendingBytes_ < kWritebackEvery) return;
        os::StartWriteback(fd_, pendingStart_, pendingEnd_ - pendingStart_);
        pendingBytes_ = 0;
    }

    void StopWriter() {
        if (!writer_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            // Set under the lock, otherwise the thread could test its condition just before the
            // change, miss the notification and sleep on.
            stopping_ = true;
        }
        work_.notify_one();
        writer_.join();
    }

    [[noreturn]] void Fail(int err) const {
        if (err == ENOSPC || err == EDQUOT)
            throw Error(ErrorKind::DiskFull, "磁盘已满，无法写入文件“" + path_ + "”");
        throw Error(ErrorKind::Io, "无法写入文件“" + path_ + "”：" + sys::ErrnoReason(err));
    }

    std::string path_;
    size_t pageSize_;
    Durability durability_;
    int fd_ = -1;
    bool finished_ = false;
    std::vector<bool> written_;
    Batch filling_;
    std::mutex mutex_;
    std::condition_variable work_, room_;
    std::deque<Batch> queue_;
    std::vector<Batch> spare_;  // emptied batches, to reuse their buffers
    // Written since writeback was last started: the span of the file and
    // how many bytes (the writer thread's own).
    uint64_t pendingStart_ = 0, pendingEnd_ = 0, pendingBytes_ = 0;
    bool stopping_ = false;
    int writeError_ = 0;
    std::thread writer_;
};

}  // namespace

std::unique_ptr<PageSink> CreateFilePageSink(const std::string& path, size_t pageSize, Durability durability) {
    return std::make_unique<FilePageSink>(path, pageSize, durability);
}

void SyncFinishedFile(const std::string& path) {
    const int fd = os::OpenForSync(path);
    int err = fd < 0 ? errno : (os::Sync(fd) != 0 ? errno : 0);
    if (fd >= 0 && os::Close(fd) != 0 && err == 0) err = errno;
    if (err == 0) return;
    if (err == ENOSPC || err == EDQUOT) throw Error(ErrorKind::DiskFull, "磁盘已满，无法写入文件“" + path + "”");
    throw Error(ErrorKind::Io, "无法写入文件“" + path + "”：" + sys::ErrnoReason(err));
}

void MemoryPageSink::WritePage(PageNumber number, std::span<const uint8_t> data) {
    CheckPageArgs(pageSize_, data, "memory");
    const size_t end = (size_t{number} + 1) * pageSize_;
    // Skipped pages are zero-filled for now: with 4096-byte pages, writing page 2 first grows the
    // buffer to 12288 bytes, and written_ still marks pages 0 and 1 as missing.
    if (bytes_.size() < end) bytes_.resize(end, 0);
    std::copy(data.begin(), data.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(size_t{number} * pageSize_));
    if (number >= written_.size()) written_.resize(size_t{number} + 1, false);
    written_[number] = true;
}

void MemoryPageSink::Finish() { CheckComplete(written_, "memory"); }

}  // namespace jet
