#include "engine/source_guard.h"

#include "jet/core/error.h"
#include "jet/io/file_calls.h"

namespace engine {
std::string LockFilePath(const std::string& databasePath) {
    const size_t slash = databasePath.find_last_of(jet::os::kPathSeparators);
    const size_t dot = databasePath.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (hasExtension ? databasePath.substr(0, dot) : databasePath) + ".ldb";
}

SourceGuard::SourceGuard(const std::string& databasePath) {
    // Jet's users lock their slots in the lock file, or keep it open.
    if (jet::os::HeldByAnotherProgram(LockFilePath(databasePath)))
        throw jet::Error(jet::ErrorKind::InUse, "数据库的锁定文件正被其他程序使用");
    fd_ = jet::os::OpenForReading(databasePath, true);
    if (fd_ < 0) return;  // the open that follows reports why
    // Exclusive for the whole run: a second compaction of this database, or a
    // program that honours advisory locks, keeps off until we are done.
    if (jet::os::LockExclusive(fd_) != 0) {
        jet::os::Close(fd_);
        fd_ = -1;
        throw jet::Error(jet::ErrorKind::InUse, "数据库正被另一次压缩使用");
    }
    // Another process's record locks: how Samba shows a Windows client's
    // byte-range locks on a database it has open, and how programs that
    // share a database here lock their records.
    if (jet::os::RecordLockedByAnotherProcess(fd_)) {
        jet::os::Close(fd_);
        fd_ = -1;
        throw jet::Error(jet::ErrorKind::InUse, "数据库上有其他程序的记录锁");
    }
}

SourceGuard::~SourceGuard() {
    if (fd_ >= 0) jet::os::Close(fd_);
}

}  // namespace engine
