// The file functions of the compaction on the wide Windows API. Failures keep
// the POSIX reason (errno) that FileError carries on every host, so the
// compaction words them the same way.
#include "platform/files/file_functions.h"

#include <cerrno>
#include <string>

#include "platform/files/errno_text.h"
#include "platform/win/win32.h"
#include "system/win32_errors.h"

namespace platform::files {
namespace {

// A name with a zero character inside, or an unpaired surrogate, names no file.
bool ValidName(const std::u16string& path) {
    if (path.empty() || path.find(u'\0') != std::u16string::npos) return false;
    for (size_t i = 0; i < path.size(); ++i) {
        const char16_t unit = path[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= path.size() || path[i + 1] < 0xDC00 || path[i + 1] > 0xDFFF) return false;
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

struct Attributes {
    bool exists = false;
    DWORD bits = 0;
    DWORD error = ERROR_SUCCESS;
};

Attributes AttributesOf(const std::u16string& path) {
    Attributes result;
    if (!ValidName(path)) {
        result.error = ERROR_INVALID_NAME;
        return result;
    }
    const DWORD bits = ::GetFileAttributesW(win::Wide(path));
    if (bits == INVALID_FILE_ATTRIBUTES) {
        result.error = ::GetLastError();
        return result;
    }
    result.exists = true;
    result.bits = bits;
    return result;
}

bool IsFolder(DWORD bits) { return (bits & FILE_ATTRIBUTE_DIRECTORY) != 0; }

// The identity of the file a name leads to: its volume and its number there.
struct Identity {
    DWORD volume = 0;
    DWORD high = 0;
    DWORD low = 0;
    friend bool operator==(const Identity&, const Identity&) = default;
};

bool IdentityOf(const std::u16string& path, Identity& identity) {
    if (!ValidName(path)) return false;
    const HANDLE file = ::CreateFileW(win::Wide(path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(file, &info) != 0;
    ::CloseHandle(file);
    if (!known) return false;
    identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return true;
}

class Replacement {
public:
    Replacement(const std::u16string& source, const std::u16string& target) : source_(source), target_(target) {}

    void Run() const {
        if (!ValidName(source_) || !ValidName(target_)) Fail(0);
        const Attributes old = AttributesOf(target_);
        if (!old.exists && old.error != ERROR_FILE_NOT_FOUND) Fail(sys::ErrnoForWin32Error(old.error));
        if (old.exists && IsFolder(old.bits)) Fail(EISDIR);
        const Attributes copy = AttributesOf(source_);
        if (!copy.exists) Fail(sys::ErrnoForWin32Error(copy.error));
        if (IsFolder(copy.bits)) Fail(EISDIR);

        FlushToDisk();
        // The copy takes the old file's attributes (archive, hidden, ...), as
        // the old file would have kept them.
        if (old.exists) ::SetFileAttributesW(win::Wide(source_), old.bits);
        // One rename, replacing the old name in a single step, that returns
        // only once the new name is on the disk.
        if (!::MoveFileExW(win::Wide(source_), win::Wide(target_), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            const DWORD error = ::GetLastError();
            if (old.exists) ::SetFileAttributesW(win::Wide(source_), copy.bits);
            Fail(sys::ErrnoForWin32Error(error));
        }
    }

private:
    // The data reach the disk before the name changes.
    void FlushToDisk() const {
        const HANDLE file = ::CreateFileW(win::Wide(source_), GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) Fail(sys::ErrnoForWin32Error(::GetLastError()));
        const bool flushed = ::FlushFileBuffers(file) != 0;
        const DWORD error = ::GetLastError();
        ::CloseHandle(file);
        if (!flushed) Fail(sys::ErrnoForWin32Error(error));
    }

    [[noreturn]] void Fail(int errnoValue) const {
        std::u16string message = u"无法用文件“";
        message += source_;
        message += u"”替换文件“";
        message += target_;
        message += u"”：";
        message += ErrnoText(errnoValue);
        throw FileError(std::move(message), errnoValue);
    }

    const std::u16string& source_;
    const std::u16string& target_;
};

}  // namespace

bool FileExists(const std::u16string& path) noexcept {
    try {
        const Attributes found = AttributesOf(path);
        return found.exists && !IsFolder(found.bits);
    } catch (...) {
        return false;
    }
}

bool SameFile(const std::u16string& first, const std::u16string& second) noexcept {
    try {
        Identity a;
        Identity b;
        return IdentityOf(first, a) && IdentityOf(second, b) && a == b;
    } catch (...) {
        return false;
    }
}

bool IsSymbolicLink(const std::u16string& path) noexcept {
    try {
        const Attributes found = AttributesOf(path);
        return found.exists && (found.bits & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    } catch (...) {
        return false;
    }
}

bool DeleteFile(const std::u16string& path) noexcept {
    try {
        const Attributes found = AttributesOf(path);
        if (!found.exists || IsFolder(found.bits)) return false;
        return ::DeleteFileW(win::Wide(path)) != 0;
    } catch (...) {
        return false;
    }
}

ReplaceBlock WhyNotReplaceable(const std::u16string& path) noexcept {
    try {
        const Attributes found = AttributesOf(path);
        if (!found.exists) return ReplaceBlock::None;
        if ((found.bits & FILE_ATTRIBUTE_READONLY) != 0) return ReplaceBlock::ReadOnlyFile;
        // Folders carry the read-only flag only as a hint for the shell; whether
        // one may be written is decided by its access list when the copy is created.
        return ReplaceBlock::None;
    } catch (...) {
        return ReplaceBlock::None;
    }
}

void ReplaceFile(const std::u16string& source, const std::u16string& target) { Replacement(source, target).Run(); }

}  // namespace platform::files
