#include "jet/keys/char_name.h"

#include <cstdio>

namespace jet::keys {

std::string DescribeChar(char16_t ch) {
    std::string out = "“";
    const auto c = static_cast<uint32_t>(ch);
    if (c >= 0xD800 && c <= 0xDFFF) {
        out += "\xEF\xBF\xBD";  // a lone surrogate has no UTF-8 form: show U+FFFD
    } else if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    out += "”（";
    out += code;
    out += "）";
    return out;
}

}  // namespace jet::keys
