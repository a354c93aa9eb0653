#pragma once
// Reading every row of a table that can still be read, from the pages given,
// and saying exactly what could not: the row reader of repair and of the
// integrity check. Where RowCursor stops at the first damage, this goes on
// row by row and column by column.
#include <cstdint>
#include <string>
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
    std::vector<Value> values;   // in the order of the definition's columns
};

struct TableSalvage {
    std::vector<SalvagedRow> rows;   // in page order, then row order
    std::vector<SalvageLoss> losses;
    size_t RowsLost() const;
    size_t ValuesLost() const;
};

class LongValueOwners;

// Reads the live rows on `pages` (ascending, each checked to be a data page
// owned by `table`). Deleted rows stay deleted. With `owners`, a long value
// is also checked to lie on pages of the table's own columns. Never throws
// Error(Damaged): damage becomes losses.
TableSalvage SalvageTable(Database& db, const TableDef& table, const std::vector<PageNumber>& pages,
                          const LongValueOwners* owners = nullptr);

}  // namespace jet::check
