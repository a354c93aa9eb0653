#pragma once
// How long a value its column may hold. A Jet 4 text column declares its
// length in UTF-16 bytes, a Jet 3 one in code-page bytes (at most 255
// characters either way, and a Jet 3 character never takes less than a
// byte); binary columns declare bytes, 0 meaning the largest. The writer
// refuses a longer value; a reader meets one only in a damaged row.
#include <cstddef>
#include <optional>

#include "jet/core/value.h"
#include "jet/format/jet_version.h"
#include "jet/table/table_def.h"

namespace jet {

// Characters a text column of `version` holds at most.
size_t TextCharacterLimit(const ColumnDef& column, JetVersion version);

// Why `value` is too long for `column` ("的文本超过列长度" and the like, to
// follow the column's name), or nothing when it fits or is no text or
// binary value.
std::optional<const char*> ValueTooLong(const ColumnDef& column, JetVersion version, const Value& value);

}  // namespace jet
