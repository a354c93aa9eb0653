#pragma once
// Encoding text for Jet 4 storage: UTF-16LE, or the compressed form Access
// uses on columns that allow it (marker FF FE, then runs of one-byte
// characters and UTF-16LE pairs, each 00 byte switching between the two).
#include <string_view>

#include "jet/core/value.h"

namespace jet {

// Plain UTF-16LE bytes.
Bytes EncodeUtf16Le(std::u16string_view text);

// Where Access uses the compressed form. Both kinds of value put every
// character U+0001–U+00FF into a one-byte run and every other character
// into a run of pairs, a 00 byte marking each change of run, and use that
// form only when every character can be written so (a character above
// U+00FF whose low byte is 00 would read as a change of run). Readers that
// change mode at every 00 byte read this form correctly, which they cannot
// for one that holds such a character in a run of pairs.
enum class TextCompression : uint8_t {
    Never,
    // Text column values of at least 3 characters whose compressed form is
    // no longer than plain UTF-16 (equal lengths are compressed).
    TextColumn,
    // Memo values whose compressed form is shorter than plain UTF-16.
    Memo,
};

// The stored bytes of a value: the compressed form where `compression`
// says Access uses it, plain UTF-16LE otherwise.
Bytes EncodeJet4Text(std::u16string_view text, TextCompression compression);

// The same encodings appended to `out`, for callers that assemble a larger
// record and would otherwise copy each field out of its own buffer.
void AppendUtf16Le(Bytes& out, std::u16string_view text);
void AppendJet4Text(Bytes& out, std::u16string_view text, TextCompression compression);

}  // namespace jet
