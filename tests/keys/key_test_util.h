/*
 * Turns hex text into key bytes and bytes back into spaced upper-case hex, so that the tests can
 * state keys readably and a failed comparison prints them the same way.
 */
#pragma once
// Helpers shared by the key tests: hex byte strings both ways.
#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

#include "jet/core/value.h"

namespace jet::keys::test {

// "7F 38 01" or "7F3801" -> bytes
inline Bytes Hex(std::string_view s) {
    Bytes out;
    // Holds the high digit until its partner arrives; -1 means none is waiting. 7 and then F give
    // 0x7F.
    int nibble = -1;
    for (const char c : s) {
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10;
        if (nibble < 0) {
            nibble = v;
        } else {
            out.push_back(static_cast<uint8_t>(nibble << 4 | v));
            nibble = -1;
        }
    }
    return out;
}

inline std::string ToHex(const Bytes& b) {
    std::string out;
    char buf[4];
    for (std::size_t i = 0; i < b.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", b[i]);
        out += buf;
    }
    return out;
}

}  // namespace jet::keys::test
