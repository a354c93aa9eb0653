#pragma once
// Reading every row of a table that can still be read, from the pages given,
// and saying exactly what could not: the row reader of repair and of the
// integrity check. Where RowCursor stops at the first damage, this goes on
// row by row and column by column.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "jet/core/value.h"
#include "jet/database/database.h"
#include "jet/table/table_def.h"

namespace jet::check {

// What reading a table lost or changed.
enum class SalvageLossKind : uint8_t {
    PageNotData,      // a page meant to hold the table's rows is not one of its data pages
    RowTable,         // the page's row-offset table is damaged: its rows are unreadable
    RowUnreadable,    // one row (its slot, overflow chain or columns) cannot be decoded
    MemoTruncated,    // a memo's long-value chain is broken: the readable start is kept
    LongValueLost,    // a memo or OLE value that cannot be read at all: Null
    ValueTooLong,     // a text or binary value longer than its column allows: Null
    LongValueForeign, // a memo or OLE value on a page only another table's columns hold: Null
};

struct SalvageLoss {
    SalvageLossKind kind = SalvageLossKind::RowUnreadable;
    PageNumber page = 0;
    int row = -1;                // slot on the page, -1 for the whole page
    std::u16string column;       // the value's (long values, values too long)
    std::string detail;          // the reader's own words
};

struct SalvagedRow {
    RowPointer at;
    // In the order of the definition's columns; of a read that keeps only
    // some columns, only those, in that order (see TableSalvage::Cell).
    std::vector<Value> values;
};

struct TableSalvage {
    std::vector<SalvagedRow> rows;   // in page order, then row order
    std::vector<SalvageLoss> losses;
    // A read that keeps only some columns: where each column's value is in
    // a row's values, -1 for one not kept. Empty: every column, in order.
    std::vector<int> slots;
    size_t RowsLost() const;
    size_t ValuesLost() const;
    // The value of the definition's column at `column` in `row` (Null for
    // one the read did not keep).
    const Value& Cell(const SalvagedRow& row, size_t column) const {
        if (slots.empty()) return row.values[column];
        const int slot = column < slots.size() ? slots[column] : -1;
        return slot < 0 ? NotKept() : row.values[static_cast<size_t>(slot)];
    }

private:
    static const Value& NotKept();
};

// The rows of a salvage by pointer, for joining index entries with them.
class RowsByPointer {
public:
    explicit RowsByPointer(const TableSalvage& salvage);
    // The row read at `at` (the last one, should a page be read twice).
    std::optional<size_t> Find(RowPointer at) const;
    // Whether any row was read from `page`.
    bool ReadFrom(PageNumber page) const;

private:
    // The rows in pointer order: their slots, and (when the salvage did not
    // read them in that order) their places in it. A lookup reads only the
    // slots of its page: a few bytes, where a search over whole entries
    // would miss the cache on every step.
    std::vector<uint8_t> slots_;
    std::vector<uint32_t> rows_;  // empty: the salvage's own order
    // Where each page's rows start, from firstPage_ on (one more for the end).
    PageNumber firstPage_ = 0;
    std::vector<uint32_t> pageStarts_;
};

class LongValueOwners;

// Which values of a row a reader keeps: by position in the definition's
// columns. Every value is still decoded (so that what cannot be read is
// still a loss), but only the kept ones are held (TableSalvage::Cell reads
// them), which keeps a reader that only weighs keys from holding a table
// whole. Empty: every value.
using KeptColumns = std::vector<bool>;

// Reads the live rows on `pages` (ascending, each checked to be a data page
// owned by `table`). Deleted rows stay deleted. With `owners`, a long value
// is also checked to lie on pages of the table's own columns. Never throws
// Error(Damaged): damage becomes losses.
TableSalvage SalvageTable(Database& db, const TableDef& table, const std::vector<PageNumber>& pages,
                          const LongValueOwners* owners = nullptr, const KeptColumns& kept = {});

// The same read a page at a time: `page` gets each page's rows and losses
// (what SalvageTable would add for it) and may take them, so that the
// caller need not hold the table whole.
void SalvagePages(Database& db, const TableDef& table, const std::vector<PageNumber>& pages,
                  const LongValueOwners* owners, const KeptColumns& kept,
                  const std::function<void(TableSalvage& page)>& page);

// The columns a key check reads: those of `table`'s indexes, and its
// AutoNumber columns.
KeptColumns KeyColumns(const TableDef& table);

}  // namespace jet::check
