#pragma once
// Why a file operation failed, in words for the user.
#include <string>

namespace platform::files {

// The reason of system/errno_reason.h in UTF-16, and for 0 (the errno value
// FileError carries for an invalid name) that the name is invalid.
std::u16string ErrnoText(int errnoValue);

}  // namespace platform::files
