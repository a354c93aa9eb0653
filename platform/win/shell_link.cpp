/*
 * Sends web addresses through one replaceable opener, which starts out as the ShellExecuteW call.
 */
#include "platform/win/shell_link.h"

#include <utility>

#include "platform/win/win32.h"

#include <shellapi.h>

namespace platform::win {
namespace {

void OpenWithShell(void* owner, const std::u16string& address, int showCommand) {
    ::ShellExecuteW(static_cast<HWND>(owner), L"open", Wide(address), nullptr, nullptr, showCommand);
}

// Built on first use, so it is ready even for a caller that runs during static initialisation.
ShellOpener& CurrentOpener() {
    static ShellOpener opener = OpenWithShell;
    return opener;
}

}  // namespace

void OpenWebAddress(void* owner, const std::u16string& address) {
    // With an empty opener set, nothing happens.
    if (CurrentOpener()) CurrentOpener()(owner, address, kLinkShowCommand);
}

ShellOpener SetShellOpener(ShellOpener opener) { return std::exchange(CurrentOpener(), std::move(opener)); }

}  // namespace platform::win
