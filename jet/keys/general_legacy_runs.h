#pragma once
// Storage form of the General legacy character table: runs of consecutive
// code points that share a class and whose first byte string counts up by one
// per code point. Only the table lookup reads these; everything else uses
// jet/keys/general_legacy_codes.h.
#include <cstddef>
#include <cstdint>

namespace jet::keys {

// How a character takes part in a General legacy text key.
enum class CharClass : uint8_t {
    Ignored,        // leaves no trace in the key
    Simple,         // inline bytes only
    International,  // inline bytes plus a diacritic byte in the extra section
    Unprintable,    // no inline bytes; a positioned weight in the special section
    ExtraModifier,  // adds its byte to the previous character's extra byte
    Kana,           // inline bytes, optional extra byte, and a 2-bit kana flag
    Surrogate,      // UTF-16 surrogate code unit: no known key
};

namespace detail {

struct CodeRun {
    uint16_t first;        // first code point of the run
    CharClass cls;
    uint8_t a_len;         // inline bytes (Unprintable: weight; ExtraModifier: modifier)
    uint32_t a_value;      // big-endian value of the first code point's bytes
    uint8_t b_len;         // extra bytes (International, Kana)
    uint16_t b_value;      // big-endian, the same for the whole run
    uint8_t kana_flag;     // 2 or 3 for Kana, else 0
};

extern const CodeRun kGeneralLegacyRuns[];
extern const std::size_t kGeneralLegacyRunCount;

}  // namespace detail
}  // namespace jet::keys
