#pragma once
// Scanning the live rows of a table.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "jet/core/value.h"
#include "jet/format/byte_order.h"
#include "jet/format/jet_version.h"
#include "jet/io/page_source.h"
#include "jet/table/table_def.h"

namespace jet {

// Walks the table's data pages (those in its owned-pages map whose owner field
// is the table's TDEF page), in page order, then row order, skipping deleted
// rows and following overflow pointers. Usage:
//   for (RowCursor c = db.Rows(t); c.Next();) use(c.Pointer(), c.Values());
class RowCursor {
public:
    // Strict: any damage met is Error(Damaged). SkipDamage (repair): pages
    // that are missing or not the table's data pages and rows whose slot or
    // overflow chain cannot be read are stepped over.
    enum class Tolerance { Strict, SkipDamage };
    RowCursor(PageSource& pages, const Format& format, TableDef table, Tolerance tolerance = Tolerance::Strict);
    RowCursor(RowCursor&&) noexcept;
    RowCursor& operator=(RowCursor&&) noexcept;
    ~RowCursor();

    // Advances to the next live row; false at the end.
    bool Next();

    // The row's own slot (where index entries point), not an overflow target.
    RowPointer Pointer() const;
    // The stored row bytes (after following any overflow pointer); valid until Next().
    std::span<const uint8_t> RawRow() const;
    // The row decoded in the order of Table().columns (decoded on first call per row).
    const std::vector<Value>& Values();
    // The row's values handed over (decoded now unless Values() did); the
    // cursor keeps none for this row.
    std::vector<Value> TakeValues();
    // Only the columns at `positions` (indexes into Table().columns), in that
    // order: what a key needs, without decoding the rest of the row.
    void ValuesAt(std::span<const size_t> positions, std::vector<Value>& out);
    // Moves to the row `pointer` names (a slot of this table's, as index
    // entries and sort orders name rows); false if that row is deleted.
    // Throws Error(Damaged) if the pointer lies outside the table. Next()
    // after MoveTo() is not meaningful: a cursor either scans or seeks.
    bool MoveTo(RowPointer pointer);

    const TableDef& Table() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace jet
