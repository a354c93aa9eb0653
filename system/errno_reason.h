#pragma once
// Why a system call failed, in words for the user (Simplified Chinese).
#include <string>

namespace sys {

// The reason an errno value gives, in UTF-8: our own words for the values
// that file operations meet; for any other value the C library's text with
// the number, "（errno N）".
std::string ErrnoReason(int errnoValue);

}  // namespace sys
