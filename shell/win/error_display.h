#pragma once
// The one place where the Windows program shows errors that escape a
// handler: the mouse capture is released, the closing "." rule applied, and
// a modal box with the stop icon and one OK button is shown, captioned with
// the application title and owned by the thread's active window.
#include <exception>
#include <functional>

namespace shell::win {

void ShowEscapedError(const std::exception_ptr& error);

// Runs one handler; whatever it throws is shown and the program goes on.
void RunHandler(const std::function<void()>& handler);

// The information box of a successful compaction, owned by `owner`.
void ShowInformation(void* owner, const char16_t* text);

// The box of a repaired database: the warning icon and its own caption.
void ShowRepaired(void* owner, const char16_t* text, const char16_t* caption);

// The General sort order question, captioned with the application title;
// true for yes. No is the default button.
bool AskYesNo(void* owner, const char16_t* question);

}  // namespace shell::win
