#pragma once
// Conversions between the tool's UTF-16 texts and the UTF-8 the POSIX file
// system and std::exception speak.
#include <optional>
#include <string>
#include <string_view>

namespace platform::text {

// Strict form for file names: an unpaired surrogate has no UTF-8 spelling,
// so such a name cannot name any file and the caller treats it as invalid.
std::optional<std::string> ToUtf8Strict(std::u16string_view text);

// Lenient form for messages: an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);

// Malformed UTF-8 sequences become U+FFFD.
std::u16string FromUtf8(std::string_view text);

}  // namespace platform::text
