#include "jet/io/file_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace jet::os {

std::FILE* OpenStream(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

int OpenForReading(const std::string& path, bool followLinks) {
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
}

int CreateExclusive(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
}

int OpenForSync(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW); }

namespace {

// Errors by which open(O_TMPFILE) says the kernel or the file system lacks
// the feature, rather than that the folder itself is unusable.
bool TmpFileUnsupported(int err) { return err == EOPNOTSUPP || err == EISDIR || err == EINVAL; }

}  // namespace

int OpenScratch(const std::string& folder) {
#ifdef O_TMPFILE
    // O_EXCL: the file can never be given a name later through linkat().
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_EXCL | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0) return fd;
    if (!TmpFileUnsupported(errno)) return -1;
#endif
    // A unique name (created exclusively, owner-only) that exists only until
    // the unlink below; if that fails the file must not survive either.
    std::string pattern = folder + "/.jet-scratch-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named < 0) return -1;
    if (::unlink(name.data()) != 0) {
        const int err = errno;
        ::close(named);
        errno = err;
        return -1;
    }
    return named;
}

ssize_t ReadAt(int fd, void* data, size_t size, uint64_t offset) {
    return ::pread(fd, data, size, static_cast<off_t>(offset));
}

ssize_t WriteAt(int fd, const void* data, size_t size, uint64_t offset) {
    return ::pwrite(fd, data, size, static_cast<off_t>(offset));
}

int Sync(int fd) { return ::fsync(fd); }

void StartWriteback(int fd, uint64_t offset, uint64_t length) {
#ifdef __linux__
    (void)::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
#else
    (void)fd, (void)offset, (void)length;
#endif
}
int Close(int fd) { return ::close(fd); }
int Remove(const std::string& path) { return ::unlink(path.c_str()); }

Status StatusOf(const std::string& path, bool followLinks) {
    struct stat info {};
    Status status;
    if ((followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0) {
        status.error = errno;
        return status;
    }
    status.regular = S_ISREG(info.st_mode);
    status.directory = S_ISDIR(info.st_mode);
    status.size = static_cast<uint64_t>(info.st_size);
    return status;
}

bool HeldByAnotherProgram(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno != ENOENT;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 0;  // the whole file
    const bool held = ::fcntl(fd, F_GETLK, &probe) == 0 ? probe.l_type != F_UNLCK : true;
    const bool flocked = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
    ::close(fd);
    return held || flocked;
}

// POSIX record locks (classic or open-file-description) show in F_GETLK;
// our own locks are flock locks, which it does not see.
bool RecordLockedByAnotherProcess(int fd) {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 0;  // the whole file, and past its end, where Jet's clients lock
    return ::fcntl(fd, F_GETLK, &probe) != 0 || probe.l_type != F_UNLCK;
}

int LockExclusive(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB); }

}  // namespace jet::os
