#pragma once
// Win32 error numbers (as GetLastError gives them) against POSIX errno
// values, both ways: the Windows side of the engine's file calls and of the
// platform layer's file functions report errno values, as the POSIX calls
// do, and a failure known by its errno value is reported to a COM caller in
// the Win32 family of codes. The numbers are Windows' own; the table needs
// no Windows header, so it is the same table on every host.
#include <cstdint>

namespace sys {

namespace win32 {
inline constexpr uint32_t kFileNotFound = 2;
inline constexpr uint32_t kPathNotFound = 3;
inline constexpr uint32_t kTooManyOpenFiles = 4;
inline constexpr uint32_t kAccessDenied = 5;
inline constexpr uint32_t kNotEnoughMemory = 8;
inline constexpr uint32_t kOutOfMemory = 14;
inline constexpr uint32_t kInvalidDrive = 15;
inline constexpr uint32_t kNotSameDevice = 17;
inline constexpr uint32_t kWriteProtect = 19;
inline constexpr uint32_t kSharingViolation = 32;
inline constexpr uint32_t kLockViolation = 33;
inline constexpr uint32_t kHandleDiskFull = 39;
inline constexpr uint32_t kBadNetPath = 53;
inline constexpr uint32_t kBadNetName = 67;
inline constexpr uint32_t kFileExists = 80;
inline constexpr uint32_t kInvalidParameter = 87;
inline constexpr uint32_t kDiskFull = 112;
inline constexpr uint32_t kInvalidName = 123;
inline constexpr uint32_t kBadPathname = 161;
inline constexpr uint32_t kAlreadyExists = 183;
inline constexpr uint32_t kFilenameExcedRange = 206;
inline constexpr uint32_t kDirectory = 267;  // "the directory name is invalid": a name that must be a folder is not one
inline constexpr uint32_t kIoDevice = 1117;
inline constexpr uint32_t kCantResolveFilename = 1921;
}  // namespace win32

// The errno value a POSIX call would report where a Win32 call failed with
// `error`: EIO for an error the table does not know (0 included: a failure
// without a number is still a failure).
int ErrnoForWin32Error(uint32_t error);

// The Win32 error Windows reports where a POSIX call reports `errnoValue`:
// 0 for 0 and for values without a counterpart.
uint32_t Win32ErrorForErrno(int errnoValue);

}  // namespace sys
