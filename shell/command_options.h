#pragma once
// What access-compact answers without opening its window: --help and
// --version (on standard output, exit status 0) and the refusal to start
// where no display can be reached (a message on standard error, exit
// status 1), decided before the application object exists.
#include <optional>

namespace shell {

// The exit status when the program should end at once, having printed
// what it had to say; nothing when the window is to open.
std::optional<int> AnswerWithoutWindow(int argc, char** argv);

}  // namespace shell
