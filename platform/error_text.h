#pragma once
// How an error reads when it is shown to the user, in the window's error box
// and on the command line alike.
#include <exception>
#include <string>

namespace platform {

// A "." is added when the text is not empty and its last UTF-16 code unit
// lies above U+002E, so a text that ends in ".", a blank, an ASCII "!", a
// quote or a bracket is shown unchanged.
std::u16string WithClosingFullStop(std::u16string message);

// The message an escaped exception carries, as the user should read it.
std::u16string MessageOf(const std::exception_ptr& error);

}  // namespace platform
