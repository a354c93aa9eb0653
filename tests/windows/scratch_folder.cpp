/*
 * Gives each test a folder of its own under the temporary path and removes it with all its content
 * when the ScratchFolder object ends. The constructor stores the path only once the folder has
 * been created, and the destructor hands that path to RemoveTree. The free functions prepare and
 * inspect files by UTF-16 path: those that prepare throw when they fail, so a test does not go on
 * from a false start, while those that inspect answer with a value. WriteFile and ReadFile share
 * their names with Windows functions, so the system's own are called with a leading "::".
 */
#include "tests/windows/scratch_folder.h"

#include <atomic>
#include <stdexcept>
#include <vector>

#include "platform/win/win32.h"

namespace windows_tests {
namespace {

using platform::win::Wide;

// Works from the leaves up, because RemoveDirectoryW accepts only an empty folder, and closes its
// search handle before removing the folder itself. Failures are passed over, as this runs from a
// destructor: whatever cannot be deleted stays behind.
void RemoveTree(const std::u16string& path) {
    WIN32_FIND_DATAW entry{};
    const std::u16string pattern = path + u"\\*";
    const HANDLE search = ::FindFirstFileW(Wide(pattern), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::u16string name(platform::win::Utf16(entry.cFileName));
            // Following "." would enter the same folder without end, and ".." would leave the
            // scratch folder. In a do-while loop, continue still evaluates the condition, so the
            // search moves on.
            if (name == u"." || name == u"..") continue;
            // The attributes are reset first because DeleteFileW refuses a read-only file, and the
            // tests create such files.
            const std::u16string child = path + u"\\" + name;
            ::SetFileAttributesW(Wide(child), FILE_ATTRIBUTE_NORMAL);
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                RemoveTree(child);
            } else {
                ::DeleteFileW(Wide(child));
            }
        } while (::FindNextFileW(search, &entry));
        ::FindClose(search);
    }
    ::RemoveDirectoryW(Wide(path));
}

}  // namespace

ScratchFolder::ScratchFolder(std::u16string_view name) {
    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH, temp);
    if (length == 0) throw std::runtime_error("GetTempPathW failed");
    std::u16string base(platform::win::Utf16(temp), length);
    // GetTempPathW ends its path with a backslash. It is dropped because the candidate below adds
    // its own.
    if (!base.empty() && base.back() == u'\\') base.pop_back();
    // Shared by all scratch folders of the process, and atomic, so that no two of them draw the
    // same number.
    static std::atomic<unsigned> counter{0};
    // A name may be left over from an earlier process with the same id, so each attempt draws a
    // new number. Process 1234 tries name-1234-0, then name-1234-1, and gives up after 100
    // attempts.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::u16string candidate = base + u"\\" + std::u16string(name) + u"-";
        for (char c : std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(counter++)) candidate += c;
        if (::CreateDirectoryW(Wide(candidate), nullptr)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a scratch folder");
}

ScratchFolder::~ScratchFolder() { RemoveTree(path_); }

void WriteFile(const std::u16string& path, std::string_view content) {
    // CREATE_ALWAYS empties an existing file, so repeated calls on one path replace its content.
    const HANDLE file = ::CreateFileW(Wide(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create a test file");
    DWORD written = 0;
    const bool ok = ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) != 0;
    ::CloseHandle(file);
    // Checked only after the handle is closed, so that throwing does not leave the file open. A
    // short write counts as a failure too.
    if (!ok || written != content.size()) throw std::runtime_error("cannot write a test file");
}

std::string ReadFile(const std::u16string& path) {
    // Shares everything, so a file can be read while another handle still has it open for writing
    // or deletion.
    const HANDLE file = ::CreateFileW(Wide(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    std::string content;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) content.append(buffer, got);
    ::CloseHandle(file);
    return content;
}

bool IsFolder(const std::u16string& path) {
    const DWORD bits = ::GetFileAttributesW(Wide(path));
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit among them. Without the first
    // test a missing path would pass for a folder.
    return bits != INVALID_FILE_ATTRIBUTES && (bits & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void MakeFolder(const std::u16string& path) {
    // An existing folder of that name is a failure as well, so a test knows that the folder is new
    // and empty.
    if (!::CreateDirectoryW(Wide(path), nullptr)) throw std::runtime_error("cannot create a test folder");
}

}  // namespace windows_tests
