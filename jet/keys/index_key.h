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

// How a memo value is stored in its row. Jet writes an empty key (not even a
// flag byte) for a memo held in a chain of long-value pages; memos held in
// the row or on one long-value page are keyed by their first 255 characters.
// (Seen on single-column memo indexes, the only kind in our files: six corpus
// files have them, e.g. cn/cmivan+asp_code_generator/Fanren_DB__8fbdc9ab21bf4a61.MDB;
// tests/keys/corpus_key_test.cpp recomputes their keys.)
enum class MemoStorage : uint8_t { InRowOrOnePage, PageChain };

// The value must be the alternative the reader produces for the type:
// Boolean bool, Byte uint8_t, Integer int16_t, Long int32_t, Currency,
// Single float, Double double, DateTime, Binary Bytes, Text/Memo
// std::u16string, Guid, Numeric Decimal; or Null (a Boolean NULL is False).
// Throws jet::Error: UnknownSortKey (text character without a known code;
// the message names it), Unsupported (OLE, unknown sort order),
// InvalidArgument (value of the wrong kind).
// memo: ignored unless the column is a memo.
void AppendColumnKey(const KeyColumn& column, const Value& value, Bytes& out,
                     const IdeographCodes& codes = IdeographCodes::BuiltIn(),
                     MemoStorage memo = MemoStorage::InRowOrOnePage);

// Replaces out with the whole key; reusing out across rows avoids allocation.
// memo: one entry per column, or empty when no value is a chained memo.
void EncodeIndexKey(std::span<const KeyColumn> columns, std::span<const Value> values, Bytes& out,
                    const IdeographCodes& codes = IdeographCodes::BuiltIn(),
                    std::span<const MemoStorage> memo = {});
Bytes EncodeIndexKey(std::span<const KeyColumn> columns, std::span<const Value> values,
                     const IdeographCodes& codes = IdeographCodes::BuiltIn(),
                     std::span<const MemoStorage> memo = {});

}  // namespace jet::keys
