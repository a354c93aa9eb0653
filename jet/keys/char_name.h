#pragma once
// How key-encoding errors name a character to the user: the character itself
// and its code point, e.g. “阿”（U+963F）.
#include <string>

namespace jet::keys {

std::string DescribeChar(char16_t ch);

}  // namespace jet::keys
