// The folder lock on Windows: a named semaphore with room for one, named after
// the folder's identity (volume and file number), so every spelling of the
// folder's path meets the same lock. A semaphore belongs to no thread, so a
// second lock in the same process is refused too; it vanishes with the last
// handle, so a process that dies releases it.
#include "platform/files/folder_lock.h"

#include <cerrno>
#include <string>

#include "platform/files/errno_text.h"
#include "platform/files/file_functions.h"
#include "platform/win/win32.h"
#include "system/win32_errors.h"

namespace platform::files {
namespace {

[[noreturn]] void Refuse(const std::u16string& folder, int errnoValue) {
    std::u16string message = u"无法锁定文件夹“";
    message += folder;
    message += u"”：";
    message += ErrnoText(errnoValue);
    throw FileError(std::move(message), errnoValue);
}

std::wstring LockName(const std::u16string& folder) {
    const std::u16string path = folder.empty() ? u"." : folder;
    if (path.find(u'\0') != std::u16string::npos) Refuse(folder, 0);
    const HANDLE handle = ::CreateFileW(win::Wide(path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) Refuse(folder, sys::ErrnoForWin32Error(::GetLastError()));
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
    const DWORD error = ::GetLastError();
    ::CloseHandle(handle);
    if (!known) Refuse(folder, sys::ErrnoForWin32Error(error));
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) Refuse(folder, ENOTDIR);
    return L"Local\\access-compact-folder-" + std::to_wstring(info.dwVolumeSerialNumber) + L"-" +
           std::to_wstring(info.nFileIndexHigh) + L"-" + std::to_wstring(info.nFileIndexLow);
}

}  // namespace

FolderLock::FolderLock(const std::u16string& folder) {
    const std::wstring name = LockName(folder);
    const HANDLE semaphore = ::CreateSemaphoreW(nullptr, 1, 1, name.c_str());
    if (semaphore == nullptr) Refuse(folder, sys::ErrnoForWin32Error(::GetLastError()));
    if (::WaitForSingleObject(semaphore, 0) != WAIT_OBJECT_0) {
        ::CloseHandle(semaphore);
        Refuse(folder, EWOULDBLOCK);
    }
    handle_ = semaphore;
}

FolderLock::~FolderLock() {
    if (handle_ == nullptr) return;
    ::ReleaseSemaphore(static_cast<HANDLE>(handle_), 1, nullptr);
    ::CloseHandle(static_cast<HANDLE>(handle_));
}

}  // namespace platform::files
