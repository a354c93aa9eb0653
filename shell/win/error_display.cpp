#include "shell/win/error_display.h"

#include <string>

#include "platform/error_text.h"
#include "shell/application_title.h"
#include "platform/win/win32.h"

namespace shell::win {

void ShowEscapedError(const std::exception_ptr& error) {
    // A box that opens while a control holds the mouse would get no clicks.
    if (::GetCapture() != nullptr) ::ReleaseCapture();
    const std::u16string text = platform::WithClosingFullStop(platform::MessageOf(error));
    const std::u16string title = kApplicationTitle;
    ::MessageBoxW(::GetActiveWindow(), platform::win::Wide(text), platform::win::Wide(title),
                  MB_OK | MB_ICONERROR | MB_APPLMODAL);
}

void RunHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (...) {
        ShowEscapedError(std::current_exception());
    }
}

void ShowInformation(void* owner, const char16_t* text) {
    // The caption is the standard information dialog's own.
    ::MessageBoxW(static_cast<HWND>(owner), reinterpret_cast<const wchar_t*>(text), L"Information",
                  MB_OK | MB_ICONINFORMATION | MB_APPLMODAL);
}

void ShowRepaired(void* owner, const char16_t* text, const char16_t* caption) {
    ::MessageBoxW(static_cast<HWND>(owner), reinterpret_cast<const wchar_t*>(text),
                  reinterpret_cast<const wchar_t*>(caption), MB_OK | MB_ICONWARNING | MB_APPLMODAL);
}

bool AskYesNo(void* owner, const char16_t* question) {
    const std::u16string title = kApplicationTitle;
    return ::MessageBoxW(static_cast<HWND>(owner), reinterpret_cast<const wchar_t*>(question), platform::win::Wide(title),
                         MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_APPLMODAL) == IDYES;
}

}  // namespace shell::win
