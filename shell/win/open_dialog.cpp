#include "shell/win/open_dialog.h"

#include <vector>

#include "platform/win/win32.h"

#include <commdlg.h>

namespace shell::win {

std::u16string CommonDialogFilter(std::u16string_view filter) {
    std::u16string result(filter);
    for (char16_t& unit : result) {
        if (unit == u'|') unit = u'\0';
    }
    result.push_back(u'\0');
    result.push_back(u'\0');
    return result;
}

std::optional<std::u16string> ChooseFile(void* owner, std::u16string_view filter, const std::u16string& initialFile) {
    const std::u16string filters = CommonDialogFilter(filter);
    std::vector<wchar_t> file(32768, L'\0');
    initialFile.copy(reinterpret_cast<char16_t*>(file.data()), std::min(initialFile.size(), file.size() - 1));
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = static_cast<HWND>(owner);
    dialog.lpstrFilter = reinterpret_cast<const wchar_t*>(filters.c_str());
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    // No title, folder or default extension of its own; the read-only box is
    // hidden, the dialog resizable. The current folder stays where it was,
    // so a relative path typed later means what it meant before.
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
    if (!::GetOpenFileNameW(&dialog)) return std::nullopt;
    return std::u16string(reinterpret_cast<const char16_t*>(file.data()));
}

}  // namespace shell::win
