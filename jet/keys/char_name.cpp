#include "jet/keys/char_name.h"

#include <cstdio>

#include "jet/core/utf8.h"

namespace jet::keys {

std::string DescribeChar(char16_t ch) {
    std::string out = "“";
    const auto c = static_cast<uint32_t>(ch);
    if (c >= 0xD800 && c <= 0xDFFF) {
        out += "\xEF\xBF\xBD";  // a lone surrogate has no UTF-8 form: show U+FFFD
    } else {
        AppendUtf8(out, c);
    }
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    out += "”（";
    out += code;
    out += "）";
    return out;
}

std::string DescribeSortCode(uint16_t code) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(code));
    return digits;
}

}  // namespace jet::keys
