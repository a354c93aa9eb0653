#pragma once
// Page output: where the writer puts the pages of a new database. Pages may be
// written in any order and overwritten (definitions are finished last), but
// every page below PageCount() must have been written before Finish().
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "jet/io/page_source.h"

namespace jet {

class PageSink {
public:
    virtual ~PageSink() = default;
    virtual size_t PageSize() const noexcept = 0;
    // One past the highest page written so far.
    virtual PageNumber PageCount() const noexcept = 0;
    // Writes a whole page (data.size() == PageSize()).
    virtual void WritePage(PageNumber number, std::span<const uint8_t> data) = 0;
    // Makes the output complete and durable. Throws Error(Damaged) if a page
    // below PageCount() was never written (a writer fault, caught here rather
    // than shipped as a hole of zeros).
    virtual void Finish() = 0;
};

// A new file, created exclusively (O_CREAT|O_EXCL, never through an existing
// file or symbolic link) with owner-only permissions. Pages are written on
// a second thread, so a write failure is thrown by a later WritePage() or by
// Finish(), which also fsyncs the file. A sink destroyed before Finish() removes its partial file.
// Throws Error: Exists (the path exists), DiskFull (no space), Io (any other
// refusal), each naming the file.
// With CallerSyncs, Finish() leaves the fsync to the caller
// (SyncFinishedFile), who can then read the file back meanwhile.
enum class Durability { SyncOnFinish, CallerSyncs };
std::unique_ptr<PageSink> CreateFilePageSink(const std::string& path, size_t pageSize,
                                             Durability durability = Durability::SyncOnFinish);

// Makes a finished file durable. Throws Error: DiskFull, Io, naming the file.
void SyncFinishedFile(const std::string& path);

// Collects pages in memory (tests, and checks before anything touches disk).
class MemoryPageSink final : public PageSink {
public:
    explicit MemoryPageSink(size_t pageSize) : pageSize_(pageSize) {}
    size_t PageSize() const noexcept override { return pageSize_; }
    PageNumber PageCount() const noexcept override { return static_cast<PageNumber>(written_.size()); }
    void WritePage(PageNumber number, std::span<const uint8_t> data) override;
    void Finish() override;
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    std::vector<uint8_t> TakeBytes() { return std::move(bytes_); }

private:
    size_t pageSize_;
    std::vector<uint8_t> bytes_;
    std::vector<bool> written_;
};

// Hands out page numbers of the file being written, in ascending order, so
// that the same model always lands on the same pages.
class PageAllocator {
public:
    explicit PageAllocator(PageNumber first) : next_(first) {}
    PageNumber Allocate() { return next_++; }
    // `count` consecutive pages; returns the first.
    PageNumber AllocateRun(PageNumber count) {
        const PageNumber first = next_;
        next_ += count;
        return first;
    }
    PageNumber Next() const { return next_; }

private:
    PageNumber next_;
};

}  // namespace jet
