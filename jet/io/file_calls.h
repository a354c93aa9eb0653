#pragma once
// The file system calls the engine makes, on UTF-8 path names and POSIX file
// descriptors. On POSIX systems each is the system call itself with the flags
// the engine has always used; on Windows each goes through the wide-character
// API (file_calls_windows.cpp), so that names in any script work and the
// engine's sources stay the same on both. Failures return -1 (or false) and
// leave the reason in errno, as the system calls do.
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace jet::os {

// The characters that end a folder name in a path on this host.
#ifdef _WIN32
inline constexpr const char* kPathSeparators = "/\\:";
#else
inline constexpr const char* kPathSeparators = "/";
#endif

// fopen: a stream on the named file.
std::FILE* OpenStream(const std::string& path, const char* mode);

// For reading only; with `followLinks` false a symbolic link is refused (ELOOP)
// on POSIX hosts (on Windows links are followed either way).
int OpenForReading(const std::string& path, bool followLinks);

// A new file for writing, created exclusively (never through an existing file
// or symbolic link) and readable and writable by its owner only.
int CreateExclusive(const std::string& path);

// An existing file opened so that Sync() can make it durable.
int OpenForSync(const std::string& path);

// An owner-only scratch file in `folder` that no folder lists, or that the
// system removes when it is closed or the process ends.
int OpenScratch(const std::string& folder);

// pread / pwrite: positioned, leaving no file position behind that matters.
ssize_t ReadAt(int fd, void* data, size_t size, uint64_t offset);
ssize_t WriteAt(int fd, const void* data, size_t size, uint64_t offset);

int Sync(int fd);
// Asks the system to start writing the given range of the file to the disk
// now, without waiting for it, so that a later Sync() finds less to do. Only
// a hint: hosts without such a call do nothing, and its failures are left
// to Sync() to report.
void StartWriteback(int fd, uint64_t offset, uint64_t length);
int Close(int fd);
int Remove(const std::string& path);

// What a name is: `error` is 0 when it exists, else the errno of the lookup.
// With `followLinks` false a symbolic link is described itself (POSIX hosts).
struct Status {
    int error = 0;
    bool regular = false;
    bool directory = false;
    uint64_t size = 0;
};
Status StatusOf(const std::string& path, bool followLinks);

// True when another program has the file open in a way that shows it is
// using it (a lock on any byte, or an open that excludes others); a missing
// file is used by nobody.
bool HeldByAnotherProgram(const std::string& path);

// True when another process holds a record (byte-range) lock on any byte of
// the open file, or past its end; our own LockExclusive() is not one.
bool RecordLockedByAnotherProcess(int fd);

// Takes an exclusive lock, without waiting, that a second lock on the same
// file (from this process or another) refuses with EWOULDBLOCK, and that does
// not keep anyone from reading the file. It ends when `fd` is closed.
int LockExclusive(int fd);

}  // namespace jet::os
