#pragma once
// Every compaction in a folder uses the same temporary name there, so two at
// once would remove or rename each other's copy. A compaction holds its
// folder's lock from before it touches the temporary name until its copy has
// replaced the database.
#include <string>

namespace platform::files {

class FolderLock {
public:
    // Takes the folder's lock without waiting. Raises FileError with errno
    // EWOULDBLOCK when another process (or another lock in this one) holds
    // it, or the reason the folder cannot be opened.
    explicit FolderLock(const std::u16string& folder);
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

private:
#ifdef _WIN32
    void* handle_ = nullptr;  // the folder's semaphore
#else
    int fd_ = -1;
#endif
};

}  // namespace platform::files
