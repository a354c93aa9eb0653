#pragma once
// The value part of a Jet 4 text (and memo) index key, after the flag byte:
//   inline codes  01  [extra section]  [01 01 [kana section] [FF] [01 special section]]  00
// ascending; a descending key is that sequence inverted, followed by 00.
// General legacy (1033) codes every character from its table; Chinese PRC
// (2052) does the same except that dictionary characters (ideographs) take
// their 2-byte code from an IdeographCodes dictionary.
#include <cstdint>
#include <string_view>
#include <vector>

#include "jet/core/value.h"
#include "jet/keys/ideograph_codes.h"
#include "jet/keys/sort_order.h"

namespace jet::keys {

// Only the first 255 characters of a text value take part in its key.
inline constexpr std::size_t kMaxIndexedTextChars = 255;

// Where the learner finds a dictionary character's code inside a key.
struct IdeographSlot {
    char16_t ch;
    std::size_t offset;  // of the 2-byte code, from the start of the output buffer
};

// Appends the value part of a text key to out. Throws jet::Error:
// UnknownSortKey naming the character when its code is not known (lone
// surrogates; dictionary characters missing from codes), Unsupported for a
// sort order other than General legacy and Chinese PRC.
// With slots given, dictionary characters are not looked up: each writes a
// 00 00 placeholder (before any inversion) and is listed in slots instead.
void AppendTextKeyValue(std::u16string_view text, bool ascending, SortOrder sort,
                        const IdeographCodes& codes, Bytes& out,
                        std::vector<IdeographSlot>* slots = nullptr);

}  // namespace jet::keys
