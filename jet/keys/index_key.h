#pragma once
// Jet 4 index keys: the bytes an index entry holds before its row pointer.
// Each column contributes a flag byte (ascending: 7F value / 00 NULL;
// descending: 80 value / FF NULL) and, for a value, its encoded bytes; a
// multi-column key is the columns' parts in index-column order. Keys compare
// as plain unsigned bytes.
#include <span>

#include "jet/core/value.h"
#include "jet/format/column_type.h"
#include "jet/keys/ideograph_codes.h"
#include "jet/keys/sort_order.h"

namespace jet::keys {

struct KeyColumn {
    ColumnType type = ColumnType::Long;
    bool ascending = true;
    SortOrder sort{};  // text and memo only
};

// True for the types an index may use (every type but OLE).
bool IsIndexableType(ColumnType type);

// The value must be the alternative the reader produces for the type:
// Boolean bool, Byte uint8_t, Integer int16_t, Long int32_t, Currency,
// Single float, Double double, DateTime, Binary Bytes, Text/Memo
// std::u16string, Guid, Numeric Decimal; or Null (a Boolean NULL is False).
// Throws jet::Error: UnknownSortKey (text character without a known code;
// the message names it), Unsupported (OLE, unknown sort order),
// InvalidArgument (value of the wrong kind).
void AppendColumnKey(const KeyColumn& column, const Value& value, Bytes& out,
                     const IdeographCodes& codes = IdeographCodes::BuiltIn());

// Replaces out with the whole key; reusing out across rows avoids allocation.
void EncodeIndexKey(std::span<const KeyColumn> columns, std::span<const Value> values, Bytes& out,
                    const IdeographCodes& codes = IdeographCodes::BuiltIn());
Bytes EncodeIndexKey(std::span<const KeyColumn> columns, std::span<const Value> values,
                     const IdeographCodes& codes = IdeographCodes::BuiltIn());

}  // namespace jet::keys
