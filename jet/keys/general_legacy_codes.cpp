#include "jet/keys/general_legacy_codes.h"

#include <vector>

namespace jet::keys {
namespace {

using detail::CodeRun;
using detail::kGeneralLegacyRunCount;
using detail::kGeneralLegacyRuns;

bool IsSurrogate(char16_t ch) { return ch >= 0xD800 && ch <= 0xDFFF; }

// Run index of every code point; surrogates point at no run.
const std::vector<uint16_t>& RunIndex() {
    static const std::vector<uint16_t> index = [] {
        std::vector<uint16_t> out(0x10000, 0);
        for (std::size_t r = 0; r < kGeneralLegacyRunCount; ++r) {
            const uint32_t begin = kGeneralLegacyRuns[r].first;
            const uint32_t end =
                r + 1 < kGeneralLegacyRunCount ? kGeneralLegacyRuns[r + 1].first : 0x10000u;
            for (uint32_t cp = begin; cp < end; ++cp) out[cp] = static_cast<uint16_t>(r);
        }
        return out;
    }();
    return index;
}

void PutBigEndian(uint32_t value, uint8_t len, uint8_t* out) {
    for (uint8_t i = 0; i < len; ++i) out[i] = static_cast<uint8_t>(value >> (8 * (len - 1 - i)));
}

}  // namespace

CharCode GeneralLegacyCode(char16_t ch) {
    CharCode code;
    if (IsSurrogate(ch)) {
        code.cls = CharClass::Surrogate;
        return code;
    }
    const CodeRun& run = kGeneralLegacyRuns[RunIndex()[ch]];
    code.cls = run.cls;
    const uint32_t a = run.a_value + (static_cast<uint32_t>(ch) - run.first);
    switch (run.cls) {
        case CharClass::Unprintable:
        case CharClass::ExtraModifier:
            code.weight = static_cast<uint8_t>(a);
            break;
        case CharClass::Simple:
        case CharClass::International:
        case CharClass::Kana:
            code.inline_len = run.a_len;
            PutBigEndian(a, run.a_len, code.inline_bytes.data());
            code.extra_len = run.b_len;
            PutBigEndian(run.b_value, run.b_len, code.extra_bytes.data());
            code.kana_flag = run.kana_flag;
            break;
        case CharClass::Ignored:
        case CharClass::Surrogate:
            break;
    }
    return code;
}

}  // namespace jet::keys
