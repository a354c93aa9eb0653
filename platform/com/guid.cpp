/*
 * Converts GUIDs to and from their registry text. Parsing first reduces the text to 36 characters
 * and checks the four hyphens, then reads the groups at fixed offsets. Formatting writes the
 * fields in the same order with full padding, so its output parses back to an equal GUID.
 */
#include "platform/com/guid.h"

namespace platform::com {
namespace {

// Gives -1 for a character that is no hex digit, which ReadHex turns into a failure.
int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Reads `digits` hex digits at `pos`; false if any of them is not one.
bool ReadHex(std::u16string_view text, size_t pos, size_t digits, uint64_t& value) {
    value = 0;
    for (size_t i = 0; i < digits; ++i) {
        const int v = HexValue(text[pos + i]);
        if (v < 0) return false;
        value = (value << 4) | static_cast<uint64_t>(v);
    }
    return true;
}

void AppendHex(std::u16string& out, uint64_t value, int digits) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    // Starts at the highest digit and keeps leading zeros: 0x2A with 4 digits uses shifts 12, 8, 4
    // and 0 and gives "002A".
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
}

}  // namespace

std::optional<GUID> ParseGuid(std::u16string_view text) {
    if (text.size() == 38) {
        if (text.front() != u'{' || text.back() != u'}') return std::nullopt;
        text = text.substr(1, 36);
    }
    // ReadHex checks no bounds itself; this length test keeps its reads in range, the last being
    // characters 34 and 35.
    if (text.size() != 36) return std::nullopt;
    if (text[8] != u'-' || text[13] != u'-' || text[18] != u'-' || text[23] != u'-') return std::nullopt;

    GUID guid{};
    uint64_t v = 0;
    if (!ReadHex(text, 0, 8, v)) return std::nullopt;
    guid.Data1 = static_cast<uint32_t>(v);
    if (!ReadHex(text, 9, 4, v)) return std::nullopt;
    guid.Data2 = static_cast<uint16_t>(v);
    if (!ReadHex(text, 14, 4, v)) return std::nullopt;
    guid.Data3 = static_cast<uint16_t>(v);
    // The fourth group holds the first two bytes of Data4, the fifth the other six.
    static constexpr size_t kBytePositions[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (size_t i = 0; i < 8; ++i) {
        if (!ReadHex(text, kBytePositions[i], 2, v)) return std::nullopt;
        guid.Data4[i] = static_cast<uint8_t>(v);
    }
    return guid;
}

std::u16string GuidToString(const GUID& guid) {
    std::u16string out;
    out.reserve(38);
    out += u'{';
    AppendHex(out, guid.Data1, 8);
    out += u'-';
    AppendHex(out, guid.Data2, 4);
    out += u'-';
    AppendHex(out, guid.Data3, 4);
    out += u'-';
    for (int i = 0; i < 8; ++i) {
        // Data4 spans two groups, so a hyphen follows its second byte.
        if (i == 2) out += u'-';
        AppendHex(out, guid.Data4[i], 2);
    }
    out += u'}';
    return out;
}

}  // namespace platform::com
