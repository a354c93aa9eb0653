#include "jet/rows/text_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <vector>

namespace jet {
namespace {

constexpr size_t kMinCompressedChars = 3;

bool FitsOneByte(char16_t c) { return c >= 0x01 && c <= 0xFF; }
bool FitsPair(char16_t c) { return (c & 0xFF) != 0; }

void PutPair(Bytes& out, char16_t c) {
    out.push_back(static_cast<uint8_t>(c & 0xFF));
    out.push_back(static_cast<uint8_t>(c >> 8));
}

}  // namespace

Bytes EncodeUtf16Le(std::u16string_view text) {
    Bytes out(text.size() * 2);
    if constexpr (std::endian::native == std::endian::little) {
        // The in-memory form already is the stored one.
        if (!text.empty()) std::memcpy(out.data(), text.data(), out.size());
    } else {
        for (size_t i = 0; i < text.size(); ++i) {
            out[2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
            out[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
        }
    }
    return out;
}

Bytes EncodeJet4Text(std::u16string_view text, bool allowCompression) {
    if (!allowCompression || text.size() < kMinCompressedChars) return EncodeUtf16Le(text);
    for (char16_t c : text)
        if (!FitsOneByte(c) && !FitsPair(c)) return EncodeUtf16Le(text);

    // Shortest encoding by dynamic programming over (position, mode); the
    // stream starts in one-byte mode and each switch costs one 00 byte.
    constexpr size_t kInf = std::numeric_limits<size_t>::max() / 4;
    const size_t n = text.size();
    std::vector<std::array<uint8_t, 2>> from(n);  // mode before character i, per mode of i
    size_t cost[2] = {0, 1};                      // [0] one-byte mode, [1] pair mode
    for (size_t i = 0; i < n; ++i) {
        size_t next[2];
        const bool one = FitsOneByte(text[i]);
        for (int mode = 0; mode < 2; ++mode) {
            const size_t width = mode == 0 ? 1 : 2;
            if (mode == 0 && !one) {
                next[mode] = kInf;
                from[i][mode] = 0;
                continue;
            }
            const size_t stay = cost[mode];
            const size_t change = cost[1 - mode] + 1;
            from[i][mode] = static_cast<uint8_t>(stay <= change ? mode : 1 - mode);
            next[mode] = std::min(stay, change) + width;
        }
        cost[0] = next[0];
        cost[1] = next[1];
    }
    int mode = cost[0] <= cost[1] ? 0 : 1;
    if (2 + cost[mode] >= 2 * n) return EncodeUtf16Le(text);

    std::vector<uint8_t> modes(n);
    for (size_t i = n; i-- > 0;) {
        modes[i] = static_cast<uint8_t>(mode);
        mode = from[i][mode];
    }
    Bytes out{0xFF, 0xFE};
    int current = 0;
    for (size_t i = 0; i < n; ++i) {
        if (modes[i] != current) {
            out.push_back(0x00);
            current = modes[i];
        }
        if (current == 0)
            out.push_back(static_cast<uint8_t>(text[i]));
        else
            PutPair(out, text[i]);
    }
    return out;
}

}  // namespace jet
