#include "jet/rows/text_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace jet {
namespace {

constexpr size_t kMinCompressedChars = 3;
// Texts up to this length (every Text column) keep their run choices on the stack.
constexpr size_t kStackChoices = 256;

bool FitsOneByte(char16_t c) { return c >= 0x01 && c <= 0xFF; }
// Neither form can hold a character whose low byte is 00: in a pair it would
// read as a mode switch. Every other character fits a pair.
bool Representable(char16_t c) { return (c & 0xFF) != 0; }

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

void AppendJet4Text(Bytes& out, std::u16string_view text, bool allowCompression) {
    const size_t n = text.size();
    if (!allowCompression || n < kMinCompressedChars) return AppendUtf16Le(out, text);
    bool allOneByte = true;
    for (char16_t c : text) {
        if (!Representable(c)) return AppendUtf16Le(out, text);
        allOneByte = allOneByte && c <= 0xFF;
    }
    const size_t base = out.size();
    if (allOneByte) {
        // One run of one-byte characters, the mode the stream starts in: the
        // shortest form there is, and shorter than UTF-16 from 3 characters on.
        out.resize(base + 2 + n);
        out[base] = 0xFF;
        out[base + 1] = 0xFE;
        for (size_t i = 0; i < n; ++i) out[base + 2 + i] = static_cast<uint8_t>(text[i]);
        return;
    }

    // Shortest encoding by dynamic programming over (position, mode); the
    // stream starts in one-byte mode and each switch costs one 00 byte.
    // choices[i] bit m: the mode before character i on the best path that
    // puts character i in mode m (0 one-byte, 1 pair).
    std::array<uint8_t, kStackChoices> stackChoices;
    std::vector<uint8_t> heapChoices;
    uint8_t* choices = stackChoices.data();
    if (n > kStackChoices) {
        heapChoices.resize(n);
        choices = heapChoices.data();
    }
    constexpr size_t kInf = static_cast<size_t>(-1) / 4;
    size_t cost[2] = {0, 1};  // [0] one-byte mode, [1] pair mode
    for (size_t i = 0; i < n; ++i) {
        uint8_t choice = 0;
        size_t next0 = kInf;
        if (FitsOneByte(text[i])) {
            const size_t change = cost[1] + 1;
            if (cost[0] > change) choice |= 1;
            next0 = std::min(cost[0], change) + 1;
        }
        const size_t change1 = cost[0] + 1;
        if (cost[1] <= change1) choice |= 2;
        const size_t next1 = std::min(cost[1], change1) + 2;
        choices[i] = choice;
        cost[0] = next0;
        cost[1] = next1;
    }
    int mode = cost[0] <= cost[1] ? 0 : 1;
    const size_t size = 2 + cost[mode];
    if (size >= 2 * n) return AppendUtf16Le(out, text);

    // The cost is the exact length, so the path is written back to front
    // straight into place.
    out.resize(base + size);
    uint8_t* at = out.data() + base + size;
    for (size_t i = n; i-- > 0;) {
        const char16_t c = text[i];
        if (mode == 0) {
            *--at = static_cast<uint8_t>(c);
        } else {
            *--at = static_cast<uint8_t>(c >> 8);
            *--at = static_cast<uint8_t>(c & 0xFF);
        }
        const int before = i > 0 ? (choices[i] >> mode) & 1 : 0;
        if (before != mode) *--at = 0x00;
        mode = before;
    }
    *--at = 0xFE;
    *--at = 0xFF;
}

Bytes EncodeJet4Text(std::u16string_view text, bool allowCompression) {
    Bytes out;
    AppendJet4Text(out, text, allowCompression);
    return out;
}

}  // namespace jet
