#pragma once
// The one place where the tool shows errors to the user. Event handlers and
// the compaction raise exceptions and never catch them; the dispatch of
// every handler (RunHandler) and the application's event delivery end here.
#include <exception>
#include <functional>
#include <string>

#include "platform/error_text.h"

namespace shell {

// How an error reads: the same rules as on the command line.
using platform::MessageOf;
using platform::WithClosingFullStop;

// Releases a grabbed mouse, then shows the modal error box: critical icon,
// one OK button, captioned with the application title, owned by the active
// window. Returns when the user has dismissed it.
void ShowEscapedError(const std::exception_ptr& error);

// Runs one event handler; whatever it throws is shown by ShowEscapedError
// and the program goes on.
void RunHandler(const std::function<void()>& handler);

}  // namespace shell
