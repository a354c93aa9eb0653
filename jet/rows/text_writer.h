#pragma once
// Encoding text for Jet 4 storage: UTF-16LE, or the compressed form Access
// uses on columns that allow it (marker FF FE, then runs of one-byte
// characters and UTF-16LE pairs, each 00 byte switching between the two).
#include <string_view>

#include "jet/core/value.h"

namespace jet {

// Plain UTF-16LE bytes.
Bytes EncodeUtf16Le(std::u16string_view text);

// The compressed form when it is allowed and pays off: at least 3
// characters, every character representable (a character whose low byte is
// 00 can be neither a one-byte character nor a pair, since 00 switches mode)
// and strictly shorter than plain UTF-16. Otherwise plain UTF-16LE. The runs
// are chosen to give the shortest encoding.
Bytes EncodeJet4Text(std::u16string_view text, bool allowCompression);

// The same encodings appended to `out`, for callers that assemble a larger
// record and would otherwise copy each field out of its own buffer.
void AppendUtf16Le(Bytes& out, std::u16string_view text);
void AppendJet4Text(Bytes& out, std::u16string_view text, bool allowCompression);

}  // namespace jet
