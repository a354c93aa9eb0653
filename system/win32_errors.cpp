#include "system/win32_errors.h"

#include <cerrno>

namespace sys {
namespace {

// Which way a row of the table is read. Several Win32 errors mean one errno
// value and the other way round; the row marked for a direction gives it.
enum class Way { Both, ToErrno, FromErrno };

struct Row {
    uint32_t win32;
    int errnoValue;
    Way way;
};

// ERROR_WRITE_PROTECT is EROFS (a read-only medium), not EACCES: the user
// can do nothing about permissions there, and is told the medium is read-only.
constexpr Row kRows[] = {
    {win32::kFileNotFound, ENOENT, Way::Both},
    {win32::kPathNotFound, ENOENT, Way::ToErrno},
    {win32::kInvalidDrive, ENOENT, Way::ToErrno},
    {win32::kBadNetPath, ENOENT, Way::ToErrno},
    {win32::kBadNetName, ENOENT, Way::ToErrno},
    {win32::kPathNotFound, ENOTDIR, Way::FromErrno},
    {win32::kDirectory, ENOTDIR, Way::ToErrno},
    {win32::kAccessDenied, EACCES, Way::Both},
    {win32::kAccessDenied, EPERM, Way::FromErrno},
    {win32::kAccessDenied, EISDIR, Way::FromErrno},
    {win32::kWriteProtect, EROFS, Way::Both},
    {win32::kSharingViolation, EBUSY, Way::Both},
    {win32::kSharingViolation, ETXTBSY, Way::FromErrno},
    {win32::kLockViolation, EWOULDBLOCK, Way::Both},
    {win32::kLockViolation, EAGAIN, Way::FromErrno},  // the same value as EWOULDBLOCK on Linux, not on Windows
    {win32::kFileExists, EEXIST, Way::Both},
    {win32::kAlreadyExists, EEXIST, Way::ToErrno},
    {win32::kDiskFull, ENOSPC, Way::Both},
    {win32::kHandleDiskFull, ENOSPC, Way::ToErrno},
    {win32::kDiskFull, EDQUOT, Way::FromErrno},
    {win32::kOutOfMemory, ENOMEM, Way::Both},
    {win32::kNotEnoughMemory, ENOMEM, Way::ToErrno},
    {win32::kTooManyOpenFiles, EMFILE, Way::Both},
    {win32::kTooManyOpenFiles, ENFILE, Way::FromErrno},
    {win32::kInvalidParameter, EINVAL, Way::Both},
    {win32::kInvalidName, EINVAL, Way::ToErrno},
    {win32::kBadPathname, EINVAL, Way::ToErrno},
    {win32::kFilenameExcedRange, ENAMETOOLONG, Way::Both},
    {win32::kNotSameDevice, EXDEV, Way::Both},
    {win32::kIoDevice, EIO, Way::Both},
    {win32::kCantResolveFilename, ELOOP, Way::Both},
};

}  // namespace

int ErrnoForWin32Error(uint32_t error) {
    for (const Row& row : kRows)
        if (row.win32 == error && row.way != Way::FromErrno) return row.errnoValue;
    return EIO;
}

uint32_t Win32ErrorForErrno(int errnoValue) {
    for (const Row& row : kRows)
        if (row.errnoValue == errnoValue && row.way != Way::ToErrno) return row.win32;
    return 0;
}

}  // namespace sys
