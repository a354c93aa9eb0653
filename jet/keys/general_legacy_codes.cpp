/*
 * Expands a table of runs into one code for each of the 65536 UTF-16 code units and hands out a
 * pointer to the result. GeneralLegacyTable() calls Table(), which on first use fills the vector
 * through Expand(); it is not changed afterwards, so the pointer stays valid.
 */
#include "jet/keys/general_legacy_codes.h"

#include <vector>

namespace jet::keys {
namespace {

using detail::CodeRun;
using detail::kGeneralLegacyRunCount;
using detail::kGeneralLegacyRuns;

bool IsSurrogate(uint32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

void PutBigEndian(uint32_t value, uint8_t len, uint8_t* out) {
    for (uint8_t i = 0; i < len; ++i) out[i] = static_cast<uint8_t>(value >> (8 * (len - 1 - i)));
}

CharCode Expand(const CodeRun& run, uint32_t cp) {
    CharCode code;
    code.cls = run.cls;
    // The value counts up along the run: if first is 0x61 and a_value is 0x0E10, code point 0x63
    // gets 0x0E12, stored as 0E 12 when a_len is 2.
    const uint32_t a = run.a_value + (cp - run.first);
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

const std::vector<CharCode>& Table() {
    static const std::vector<CharCode> table = [] {
        std::vector<CharCode> out(0x10000);
        for (std::size_t r = 0; r < kGeneralLegacyRunCount; ++r) {
            const uint32_t begin = kGeneralLegacyRuns[r].first;
            const uint32_t end =
                r + 1 < kGeneralLegacyRunCount ? kGeneralLegacyRuns[r + 1].first : 0x10000u;
            // A 32-bit counter can reach 0x10000, the end of the last run, where a 16-bit one
            // would wrap to 0.
            for (uint32_t cp = begin; cp < end; ++cp) {
                if (IsSurrogate(cp))
                    out[cp].cls = CharClass::Surrogate;
                else
                    out[cp] = Expand(kGeneralLegacyRuns[r], cp);
            }
        }
        return out;
    }();
    return table;
}

}  // namespace

const CharCode* GeneralLegacyTable() { return Table().data(); }

}  // namespace jet::keys
