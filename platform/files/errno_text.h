#pragma once
// Why a file operation failed, in words for the user.
#include <string>

namespace platform::files {

// A Simplified Chinese reason for the common errno values; for other values
// the C library's text with the number.
std::u16string ErrnoText(int errnoValue);

}  // namespace platform::files
