// The engine's file calls on Windows: names go from UTF-8 to UTF-16 and into
// the wide-character API, descriptors are the C run time's over Win32 handles,
// and positioned transfers use an explicit offset so that threads sharing a
// descriptor never race on a file position.
#include "jet/io/file_calls.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <string>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "system/win32_errors.h"

namespace jet::os {
namespace {

std::wstring Wide(const std::string& path) {
    if (path.empty()) return {};
    const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                                             nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()), wide.data(),
                          length);
    return wide;
}

int Fail(DWORD error) {
    errno = sys::ErrnoForWin32Error(error);
    return -1;
}

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// A name that cannot be spelled in UTF-16 names no file.
bool Invalid(const std::wstring& wide) {
    if (!wide.empty()) return false;
    errno = EINVAL;
    return true;
}

int OpenWide(const std::wstring& wide, int flags, int mode = 0) {
    if (Invalid(wide)) return -1;
    return ::_wopen(wide.c_str(), flags | _O_BINARY | _O_NOINHERIT, mode);
}

}  // namespace

std::FILE* OpenStream(const std::string& path, const char* mode) {
    const std::wstring wide = Wide(path);
    if (Invalid(wide)) return nullptr;
    return ::_wfopen(wide.c_str(), Wide(mode).c_str());
}

int OpenForReading(const std::string& path, bool) { return OpenWide(Wide(path), _O_RDONLY); }

int CreateExclusive(const std::string& path) {
    return OpenWide(Wide(path), _O_WRONLY | _O_CREAT | _O_EXCL, _S_IREAD | _S_IWRITE);
}

// Flushing a file's buffers needs a handle that may write.
int OpenForSync(const std::string& path) { return OpenWide(Wide(path), _O_RDWR); }

int OpenScratch(const std::string& folder) {
    // Removed by the system when the last handle closes, the process's end included.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = folder + "\\.jet-scratch-" + std::to_string(::GetCurrentProcessId()) + "-" +
                                 std::to_string(counter++);
        const int fd = OpenWide(Wide(name), _O_RDWR | _O_CREAT | _O_EXCL | _O_TEMPORARY | _O_SHORT_LIVED,
                                _S_IREAD | _S_IWRITE);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

ssize_t ReadAt(int fd, void* data, size_t size, uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const DWORD want = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    if (::ReadFile(HandleOf(fd), data, want, &got, &at)) return static_cast<ssize_t>(got);
    const DWORD error = ::GetLastError();
    if (error == ERROR_HANDLE_EOF) return 0;
    return Fail(error);
}

ssize_t WriteAt(int fd, const void* data, size_t size, uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD put = 0;
    const DWORD want = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    if (::WriteFile(HandleOf(fd), data, want, &put, &at)) return static_cast<ssize_t>(put);
    return Fail(::GetLastError());
}

int Sync(int fd) { return ::FlushFileBuffers(HandleOf(fd)) ? 0 : Fail(::GetLastError()); }

// Windows writes a file's cached pages back on its own schedule and offers
// no way to start a range early short of flushing all of it.
void StartWriteback(int, uint64_t, uint64_t) {}

int Close(int fd) { return ::_close(fd); }

int Remove(const std::string& path) {
    const std::wstring wide = Wide(path);
    if (Invalid(wide)) return -1;
    return ::DeleteFileW(wide.c_str()) ? 0 : Fail(::GetLastError());
}

Status StatusOf(const std::string& path, bool) {
    Status status;
    const std::wstring wide = Wide(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (wide.empty()) {
        status.error = EINVAL;
    } else if (!::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
        status.error = sys::ErrnoForWin32Error(::GetLastError());
    } else {
        status.directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        status.regular = !status.directory && (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
        status.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
    return status;
}

// Jet keeps a database's lock file open, shared, for as long as anyone uses
// the database, so an open that admits no one else fails exactly then.
bool HeldByAnotherProgram(const std::string& path) {
    const std::wstring wide = Wide(path);
    if (wide.empty()) return true;
    const HANDLE probe = ::CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
    }
    ::CloseHandle(probe);
    return false;
}

// Another process's byte-range lock anywhere in the file (or past its end)
// keeps a shared lock over the whole range from being granted. Our own lock
// (LockExclusive) sits on the same handle, which such a probe does not
// conflict with, and the probe is released at once.
bool RecordLockedByAnotherProcess(int fd) {
    OVERLAPPED at{};
    at.Offset = 0;
    at.OffsetHigh = 0;
    const DWORD low = 0xFFFFFFF0u;
    const DWORD high = 0x7FFFFFFFu;
    if (!::LockFileEx(HandleOf(fd), LOCKFILE_FAIL_IMMEDIATELY, 0, low, high, &at)) {
        const DWORD error = ::GetLastError();
        return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING;
    }
    ::UnlockFileEx(HandleOf(fd), 0, low, high, &at);
    return false;
}

// Windows byte-range locks are binding, so the lock sits on one byte far
// beyond the end of any database, where no reader ever looks.
int LockExclusive(int fd) {
    OVERLAPPED at{};
    at.Offset = 0xFFFFFFF0u;
    at.OffsetHigh = 0x7FFFFFFFu;
    if (::LockFileEx(HandleOf(fd), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return 0;
    const DWORD error = ::GetLastError();
    return Fail(error == ERROR_IO_PENDING ? ERROR_LOCK_VIOLATION : error);
}

}  // namespace jet::os
