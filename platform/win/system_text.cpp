// The system's texts for result codes, in the user's language.
#include "platform/com/system_text.h"

#include <string>

#include "platform/win/win32.h"

namespace platform::com {

std::u16string SysErrorMessage(HRESULT hr) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0 || buffer == nullptr) return {};
    std::u16string text(win::Utf16(buffer), length);
    ::LocalFree(buffer);
    // The system ends its texts with a line break, which a message box would show.
    while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u' ')) text.pop_back();
    return text;
}

}  // namespace platform::com
