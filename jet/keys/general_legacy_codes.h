#pragma once
// Per-character codes of the General legacy sort order (LCID 1033, version 0),
// the sort order of most Western Jet 4 files.
#include <array>
#include <cstdint>

#include "jet/keys/general_legacy_runs.h"

namespace jet::keys {

struct CharCode {
    CharClass cls = CharClass::Ignored;
    uint8_t inline_len = 0;
    std::array<uint8_t, 4> inline_bytes{};
    uint8_t extra_len = 0;
    std::array<uint8_t, 2> extra_bytes{};
    uint8_t weight = 0;     // Unprintable: special-section weight; ExtraModifier: the addend
    uint8_t kana_flag = 0;  // Kana: 2 or 3
};

// The code of every character, indexed by the character. The first call
// expands the committed runs into this flat table (about 720 KiB) so that
// every later lookup is one load.
const CharCode* GeneralLegacyTable();

}  // namespace jet::keys
