#include "jet/coding/text_writer.h"

#include <bit>
#include <cstring>

namespace jet {
namespace {

// A one-byte run holds U+0001–U+00FF (a 00 byte changes run).
bool FitsOneByte(char16_t c) { return c >= 0x01 && c <= 0xFF; }

// Text column values shorter than this stay plain even where the compressed
// form would be as short (two one-byte characters).
constexpr size_t kMinTextColumnCompressed = 3;

}  // namespace

void AppendUtf16Le(Bytes& out, std::u16string_view text) {
    if constexpr (std::endian::native == std::endian::little) {
        // The in-memory form already is the stored one: one copy, no zero fill.
        const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
        out.insert(out.end(), bytes, bytes + text.size() * 2);
    } else {
        out.reserve(out.size() + text.size() * 2);
        for (char16_t c : text) {
            out.push_back(static_cast<uint8_t>(c & 0xFF));
            out.push_back(static_cast<uint8_t>(c >> 8));
        }
    }
}

Bytes EncodeUtf16Le(std::u16string_view text) {
    Bytes out;
    AppendUtf16Le(out, text);
    return out;
}

void AppendJet4Text(Bytes& out, std::u16string_view text, TextCompression compression) {
    if (compression == TextCompression::Never) return AppendUtf16Le(out, text);
    if (compression == TextCompression::TextColumn && text.size() < kMinTextColumnCompressed)
        return AppendUtf16Le(out, text);
    // One pass for the length of the compressed form: the marker, one byte
    // per one-byte character, two per pair, one per change of run. The
    // stream starts in one-byte mode.
    size_t size = 2;
    bool pairs = false;
    for (char16_t c : text) {
        const bool pair = !FitsOneByte(c);
        if (pair && (c & 0xFF) == 0) return AppendUtf16Le(out, text);
        size += (pair ? 2 : 1) + (pair != pairs ? 1 : 0);
        pairs = pair;
    }
    const size_t plainSize = 2 * text.size();
    if (compression == TextCompression::TextColumn ? size > plainSize : size >= plainSize)
        return AppendUtf16Le(out, text);

    const size_t base = out.size();
    out.resize(base + size);
    uint8_t* at = out.data() + base;
    *at++ = 0xFF;
    *at++ = 0xFE;
    pairs = false;
    for (char16_t c : text) {
        const bool pair = !FitsOneByte(c);
        if (pair != pairs) *at++ = 0x00;
        pairs = pair;
        *at++ = static_cast<uint8_t>(c & 0xFF);
        if (pair) *at++ = static_cast<uint8_t>(c >> 8);
    }
}

Bytes EncodeJet4Text(std::u16string_view text, TextCompression compression) {
    Bytes out;
    AppendJet4Text(out, text, compression);
    return out;
}

}  // namespace jet
