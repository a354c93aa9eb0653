/*
 * Converts between UTF-16 and UTF-8 one code point at a time. Both functions that produce UTF-8
 * run through Convert and differ only in the callback that decides what a lone surrogate does:
 * stop the conversion or add U+FFFD. FromUtf8 validates each sequence itself before passing the
 * code point on. The two Append helpers check nothing, so their callers must rule out surrogates
 * and values past U+10FFFF first.
 */
#include "platform/text/utf16.h"

#include <cstdint>

namespace platform::text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Above the 16-bit range, the 20 bits left after subtracting 0x10000 are split in two tens:
// U+1F600 leaves 0xF600, giving D83D and DE00.
void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Converts, calling onUnpaired for each lone surrogate; stops when it returns false.
template <typename OnUnpaired>
bool Convert(std::u16string_view text, std::string& out, OnUnpaired onUnpaired) {
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (IsHigh(c) && i + 1 < text.size() && IsLow(text[i + 1])) {
            const char32_t cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) +
                                (static_cast<char32_t>(text[i + 1]) - 0xDC00);
            AppendUtf8(out, cp);
            // The low half was consumed together with the high one.
            ++i;
        } else if (IsHigh(c) || IsLow(c)) {
            if (!onUnpaired(out)) return false;
        } else {
            AppendUtf8(out, c);
        }
    }
    return true;
}

}  // namespace

std::optional<std::string> ToUtf8Strict(std::u16string_view text) {
    std::string out;
    // Text converted before the lone surrogate is dropped with out, so no shortened name gets
    // back.
    if (!Convert(text, out, [](std::string&) { return false; })) return std::nullopt;
    return out;
}

std::string ToUtf8(std::u16string_view text) {
    std::string out;
    Convert(text, out, [](std::string& o) {
        AppendUtf8(o, kReplacement);
        return true;
    });
    return out;
}

std::u16string FromUtf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<uint8_t>(text[i]);
        size_t length = 0;
        char32_t cp = 0;
        // The smallest code point that needs this length. C0 80 decodes to 0, below 0x80, so it is
        // refused as overlong.
        char32_t minimum = 0;
        if (lead < 0x80) {
            length = 1;
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            cp = lead & 0x1F;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            cp = lead & 0x0F;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            cp = lead & 0x07;
            minimum = 0x10000;
        }
        // Length is still 0 for a stray continuation byte or a lead of F8 and above. The size test
        // comes before the loop so that a sequence cut off by the end is never read past it.
        bool valid = length != 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                valid = false;
            } else {
                cp = (cp << 6) | (next & 0x3F);
            }
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if (valid && (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) valid = false;
        if (valid) {
            AppendUtf16(out, cp);
            i += length;
        } else {
            AppendUtf16(out, kReplacement);
            // Only one byte is skipped, so a good character after a broken lead survives: E4 41
            // gives U+FFFD and "A", while a cut-off E4 B8 gives U+FFFD twice.
            ++i;
        }
    }
    return out;
}

}  // namespace platform::text
