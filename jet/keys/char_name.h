#pragma once
// How key-encoding errors name a character to the user: the character itself
// and its code point, e.g. “阿”（U+963F）; and a Chinese PRC sort code, as
// four hex digits (e.g. 9626).
#include <cstdint>
#include <string>

namespace jet::keys {

std::string DescribeChar(char16_t ch);
std::string DescribeSortCode(uint16_t code);

}  // namespace jet::keys
