#pragma once
// The file operations of the compaction, on UTF-16 path names.
#include <string>

#include "platform/exception.h"

namespace platform::files {

// A failed file operation; Errno() is the POSIX reason, 0 for a path name
// that cannot name a file at all (an unpaired surrogate or a zero character).
class FileError : public Exception {
public:
    FileError(std::u16string message, int errnoValue) : Exception(std::move(message)), errno_(errnoValue) {}
    int Errno() const noexcept { return errno_; }

private:
    int errno_;
};

// True only for an existing regular file, also when reached through a symbolic
// link; false for a folder, a missing file or folder, and an invalid name.
bool FileExists(const std::u16string& path) noexcept;

// True when both paths exist and name the same file, also through links.
bool SameFile(const std::u16string& first, const std::u16string& second) noexcept;

// True when the path's last component is a symbolic link (whatever it names).
bool IsSymbolicLink(const std::u16string& path) noexcept;

// Removes the file; reports whether it did (a folder is never removed).
bool DeleteFile(const std::u16string& path) noexcept;

// Why this process must not replace the file at `path` (through links, the
// file they finally name): it is read-only (no write permission bit at all,
// or none this process may use), the folder that holds it or the folder of
// `path` itself may not be written, or the copy could not keep its owner or
// group: an unprivileged process can give a file neither another user's name
// (OtherOwner) nor a group it is not in (OtherGroup); root can, so root may
// compact another user's database. None for a missing path, whose absence is
// reported where it is opened.
enum class ReplaceBlock { None, ReadOnlyFile, ReadOnlyFolder, OtherOwner, OtherGroup };
ReplaceBlock WhyNotReplaceable(const std::u16string& path) noexcept;

// Puts `source` in the place of `target` in one atomic step, so that at every
// moment `target` names either the old file or the new one: the data of
// `source` reach the disk first, then a rename over `target`, then the folder
// itself is synced so the new name survives a crash. The new file takes the
// owner, group and permission bits of the old one, or the replacement fails. When
// `target` is a symbolic link, the file it finally names is replaced and the
// link stays. Raises FileError; after an error `target` is unchanged and
// `source` still holds the new data.
void ReplaceFile(const std::u16string& source, const std::u16string& target);

}  // namespace platform::files
