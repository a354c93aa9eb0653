#pragma once
// Opening a web address through the Windows shell. The shell's answer is not
// examined: a machine without a browser simply shows nothing.
#include <functional>
#include <string>

namespace platform::win {

// What the shell is asked: ShellExecuteW(owner, "open", address, no
// parameters, no working folder, show command 4: shown without activating).
inline constexpr int kLinkShowCommand = 4;

using ShellOpener = std::function<void(void* owner, const std::u16string& address, int showCommand)>;

void OpenWebAddress(void* owner, const std::u16string& address);

// Replaces the opener (the default calls the shell) and returns the previous
// one, so that tests can watch the call and put the shell back.
ShellOpener SetShellOpener(ShellOpener opener);

}  // namespace platform::win
