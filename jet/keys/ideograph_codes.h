#pragma once
// The 2052 (Chinese PRC) sort order gives each CJK ideograph a fixed 2-byte
// code from Jet's own pinyin-ordered list. The codes cannot be computed, only
// known: from the table built into the engine (codes seen in real files) or
// learned from a source database's own 2052 indexes (IdeographLearner).
// A code is a rank in that list, so it belongs to one character only: a
// code offered for a character when another already holds it is evidence of
// damage (a row whose character changed under its old index entry), and is
// never learned.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace jet::keys {

// Characters whose 2052 key code must come from the dictionary: CJK unified
// ideographs, extension A, compatibility ideographs and Hangul syllables.
// (The last three have never been seen under 2052; their codes are unknown
// until learned.)
// (Inline: it runs for every character of every 2052 text key.)
inline bool IsPrcDictionaryChar(char16_t ch) {
    return (ch >= 0x4E00 && ch <= 0x9FFF) ||  // unified ideographs
           (ch >= 0x3400 && ch <= 0x4DBF) ||  // extension A
           (ch >= 0xF900 && ch <= 0xFAFF) ||  // compatibility ideographs
           (ch >= 0xAC00 && ch <= 0xD7A3);    // Hangul syllables
}

// A code has the form (0x81 + r / 254) << 8 | (0x02 + r % 254) for a rank r.
bool IsWellFormedPrcCode(uint16_t code);

// The built-in code of ch, if the engine carries one.
std::optional<uint16_t> BuiltinPrcCode(char16_t ch);

class IdeographCodes {
public:
    enum class Start { BuiltIn, Empty };
    explicit IdeographCodes(Start start = Start::BuiltIn);

    // The process-wide dictionary holding only the built-in codes.
    static const IdeographCodes& BuiltIn();

    std::optional<uint16_t> Find(char16_t ch) const {
        const uint16_t code = codes_[ch];
        if (code == 0) return std::nullopt;
        return code;
    }

    // Records a code. Returns true when ch was not known before and now is.
    // Throws jet::Error(Damaged) naming the character when it contradicts the
    // code already known for ch, or is not a well-formed code. A code that
    // belongs to another character is not learned and returns false: one
    // built in stays its character's; one only learned is taken from both
    // characters, which stay unknown (nothing says which of them is right).
    bool Add(char16_t ch, uint16_t code);

    // Whether a code was offered for ch that another character holds (ch
    // then stays unknown).
    bool Disputed(char16_t ch) const { return disputedChar_[ch] != 0; }

    std::size_t Size() const { return size_; }

    // Adds every code `other` knows (learned elsewhere, e.g. on another
    // thread) and the disputes it found; throws as Add() does for one that
    // contradicts a code known here.
    void AddAll(const IdeographCodes& other);

private:
    void Dispute(uint16_t code);

    std::vector<uint16_t> codes_;  // by code point; 0 = unknown
    std::vector<char16_t> owner_;  // by code: the character holding it; 0 = none
    std::vector<uint8_t> disputedChar_;  // by code point
    std::vector<uint8_t> disputedCode_;  // by code: two characters claimed it
    std::size_t size_ = 0;
};

}  // namespace jet::keys
