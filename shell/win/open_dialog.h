#pragma once
// The open-file dialog of the main window: the system's common dialog with
// the window's filters, opening with the file chosen last.
#include <optional>
#include <string>
#include <string_view>

namespace shell::win {

// "description|pattern|description|pattern" as the common dialog takes it:
// each part ended by a zero character, the whole list by one more.
std::u16string CommonDialogFilter(std::u16string_view filter);

// Shows the dialog owned by `owner`; the chosen full path, or nullopt when
// the user cancels.
std::optional<std::u16string> ChooseFile(void* owner, std::u16string_view filter, const std::u16string& initialFile);

}  // namespace shell::win
