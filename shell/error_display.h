#pragma once
// The one place where the tool shows errors to the user. Event handlers and
// the compaction raise exceptions and never catch them; the dispatch of
// every handler (RunHandler) and the application's event delivery end here.
#include <exception>
#include <functional>
#include <string>

namespace shell {

// The text as the error box shows it: a "." is added when the text is not
// empty and its last UTF-16 code unit lies above U+002E, so a text that ends
// in ".", a blank, an ASCII "!", a quote or a bracket is shown unchanged.
std::u16string WithClosingFullStop(std::u16string message);

// The message an escaped exception carries, as the user should read it.
std::u16string MessageOf(const std::exception_ptr& error);

// Releases a grabbed mouse, then shows the modal error box: critical icon,
// one OK button, captioned with the application title, owned by the active
// window. Returns when the user has dismissed it.
void ShowEscapedError(const std::exception_ptr& error);

// Runs one event handler; whatever it throws is shown by ShowEscapedError
// and the program goes on.
void RunHandler(const std::function<void()>& handler);

}  // namespace shell
