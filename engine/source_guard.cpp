#include "engine/source_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "jet/core/error.h"

namespace engine {
namespace {

// True when some other process holds a lock on any byte of the file at `path`
// (Jet's users lock their slots in the lock file). A missing file is held by nobody.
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

// True when another process holds a POSIX record lock (classic or
// open-file-description) on any byte of the open file: how Samba shows a
// Windows client's byte-range locks on a database it has open, and how
// programs that share a database here lock their records. Our own locks on
// it are flock locks, which this does not see.
bool RecordLockedByAnotherProcess(int fd) {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 0;  // the whole file, and past its end, where Jet's clients lock
    return ::fcntl(fd, F_GETLK, &probe) != 0 || probe.l_type != F_UNLCK;
}

}  // namespace

std::string LockFilePath(const std::string& databasePath) {
    const size_t slash = databasePath.find_last_of('/');
    const size_t dot = databasePath.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (hasExtension ? databasePath.substr(0, dot) : databasePath) + ".ldb";
}

SourceGuard::SourceGuard(const std::string& databasePath) {
    if (HeldByAnotherProgram(LockFilePath(databasePath)))
        throw jet::Error(jet::ErrorKind::InUse, "数据库的锁定文件正被其他程序使用");
    fd_ = ::open(databasePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return;  // the open that follows reports why
    // Exclusive for the whole run: a second compaction of this database, or a
    // program that honours advisory locks, keeps off until we are done.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd_);
        fd_ = -1;
        throw jet::Error(jet::ErrorKind::InUse, "数据库正被另一次压缩使用");
    }
    if (RecordLockedByAnotherProcess(fd_)) {
        ::close(fd_);
        fd_ = -1;
        throw jet::Error(jet::ErrorKind::InUse, "数据库上有其他程序的记录锁");
    }
}

SourceGuard::~SourceGuard() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace engine
