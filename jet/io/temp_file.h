#pragma once
// Scratch storage on disk for data too large to keep in memory (sorted runs
// of index entries). The file never has a name in any folder, so nothing is
// left behind however the process ends: closing it, or the process dying,
// gives its space back.
#include <cstdint>
#include <span>
#include <string>
#include <utility>

namespace jet {

class TempFile {
public:
    // Opens an unnamed, owner-only file in `folder`: O_TMPFILE where the file
    // system supports it, otherwise a unique name that is removed at once.
    // Throws Error: DiskFull (no space or quota), Io (anything else, such as
    // a missing or unwritable folder), each naming the folder.
    static TempFile Create(const std::string& folder);

    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&& other) noexcept;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();

    // Bytes appended so far.
    uint64_t Size() const noexcept { return size_; }

    // Adds `bytes` at the end. Throws Error: DiskFull, Io. After a failure
    // Size() is unchanged.
    void Append(std::span<const uint8_t> bytes);

    // Fills `out` from `offset`; the whole range must lie below Size().
    // Throws Error(Io).
    void ReadAt(uint64_t offset, std::span<uint8_t> out) const;

private:
    TempFile(int fd, std::string folder) : fd_(fd), folder_(std::move(folder)) {}
    [[noreturn]] void FailWrite(int err) const;

    int fd_ = -1;
    std::string folder_;
    uint64_t size_ = 0;
};

}  // namespace jet
