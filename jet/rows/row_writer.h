#pragma once
// Packing one table row into its Jet 4 stored form:
//   [column count][fixed area][var data][eod][var offsets, reversed][var count][null mask]
// The var part is left out entirely when the table has no variable columns.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "jet/core/value.h"
#include "jet/rows/long_value_writer.h"
#include "jet/table/table_def.h"

namespace jet {

class RowWriter {
public:
    // `table` must have its storage planned (PlanColumnStorage) and outlive
    // the writer; long values go through `longValues` under keys derived from
    // `tableKey` and the column number (LongValueKey).
    RowWriter(const TableDef& table, LongValueWriter& longValues, uint32_t tableKey);

    // values follow table.columns. Throws Error(InvalidArgument) naming the
    // table and column for a value of the wrong kind or one too long for its
    // column, and for a row that would exceed the Jet 4 row limit.
    Bytes Pack(std::span<const Value> values);

private:
    Bytes EncodeLongValue(const ColumnDef& column, const Value& value, size_t inlineBudget);
    [[noreturn]] void Fail(const ColumnDef& column, const std::string& why) const;

    // Where a var-area slot's field lies in varData_.
    struct VarField {
        size_t offset = 0;
        size_t size = 0;
    };
    void SetVarField(const ColumnDef& column, std::span<const uint8_t> field);

    const TableDef& table_;
    LongValueWriter& longValues_;
    uint32_t tableKey_;
    size_t fixedAreaSize_ = 0;
    // Per-row scratch, kept between rows so that packing a row allocates
    // only the row it returns (and long values).
    Bytes fixed_;      // column count and fixed area
    Bytes nullMask_;
    Bytes field_;      // the field being encoded
    Bytes varData_;    // var-area fields in encoding order
    std::vector<VarField> varFields_;  // by var slot
    size_t varBytes_ = 0;              // sum of the slots' field sizes
    std::vector<size_t> longValueColumns_;
};

// Key under which a long-value column's pages are tracked.
inline uint64_t LongValueKey(uint32_t tableKey, uint16_t columnNumber) {
    return (uint64_t{tableKey} << 16) | columnNumber;
}

// Where and how a memo's text is stored, as Access chooses: in the row
// while its plain UTF-16 takes at most kMaxInlineLongValue bytes and the row
// has `inlineBudget` bytes for it (compressed where that is shorter, whatever
// the column allows); on one LVAL row while its plain UTF-16 takes at most
// kMaxSingleRowLongValue bytes (compressed only on columns that allow it);
// otherwise in a page chain, always plain UTF-16.
struct MemoStorage {
    LongValueForm form;
    Bytes bytes;
};
MemoStorage PlanMemoStorage(const ColumnDef& column, std::u16string_view text, size_t inlineBudget);
// Whether a memo of this text goes to a page chain (Jet keys such a memo as empty).
bool MemoStoredAsChain(std::u16string_view text);

}  // namespace jet
