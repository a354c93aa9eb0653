#pragma once
// What a table's own indexes say about the rows read from its pages. Jet
// writes an index entry with every row and removes it with the row, so the
// indexes are a second witness of which rows a page should hold and with
// which values. A page they contradict is not the page the indexes were kept
// with: an older copy of it (rows added since are missing, rows changed
// since hold their old values) or a page of another table written over it
// (its rows read with this table's columns). Contradicted means: a row the
// indexes name with a key its values do not give, an entry naming a slot
// the page does not hold, a page the table's map forgot none of whose
// rows they name, or unnamed rows the stored row count leaves out (below).
// The rows of such a page the indexes do not vouch for are
// doubted: the check reports the page, repair keeps them out of the table
// where the user can still see them.
//
// The indexes can be what is damaged instead (index_witness.h): entries of
// a leaf whose keys fall out of order or that is another index's leaf say
// nothing against the rows, and an index showing such damage says nothing by
// not naming a row; so when every index is wrong, the rows stay.
//
// A row no index names on a page they do not otherwise contradict is weaker
// evidence: it may be a row deleted since that an older page holds again,
// but Access itself leaves indexes that miss a run of rows it shows (the
// corpus has one, its stored row count above the rows on its pages). The
// table definition's stored row count decides: Jet changes it with every
// row added or deleted, as it does the indexes, so where it equals the rows
// the indexes name, the unnamed rows are rows deleted since and their pages
// count as contradicted. Otherwise such rows are listed, and stay the
// table's.
#include <string>
#include <vector>

#include "jet/check/rows_elsewhere.h"
#include "jet/check/table_salvage.h"
#include "jet/database/database.h"
#include "jet/table/table_def.h"

namespace jet::check {

enum class RowDoubt : uint8_t {
    Unnamed,     // no index names the row
    KeyDiffers,  // an index names the row with a key its values do not give
};

struct DoubtedRow {
    RowPointer at;
    RowDoubt why = RowDoubt::Unnamed;
};

// A page holding rows the table's indexes do not vouch for.
struct DoubtedPage {
    PageNumber page = 0;
    size_t unnamed = 0;             // rows no index names
    size_t keysDiffer = 0;          // rows named with a key their values do not give
    size_t entriesWithoutRow = 0;   // entries naming a slot of the page that holds no row
    bool forgottenUnvouched = false;  // a page the table's map forgot, none of its rows named
    // The stored row count leaves out the rows no index names.
    bool countLeavesOutUnnamed = false;
    std::vector<DoubtedRow> rows;   // the rows no index vouches for, by slot
    // The indexes contradict the page itself, not only miss rows of it.
    bool Contradicted() const {
        return keysDiffer != 0 || entriesWithoutRow != 0 || forgottenUnvouched || countLeavesOutUnnamed;
    }
    // Why, in Chinese for reports.
    std::string Reason() const;
};

struct RowEvidence {
    std::vector<DoubtedPage> pages;  // ascending
    // A row on a contradicted page that the indexes do not vouch for.
    bool Doubts(RowPointer row) const;
    // A row no index names on a page they do not otherwise contradict.
    bool Unindexed(RowPointer row) const;
};

// Sets the rows `salvage` read from `def`'s pages against the entries of
// its readable indexes. `forgotten` are the pages among them the table's
// map left out (ascending). A table without a readable index that names a
// row gives no evidence. With `elsewhere`, `salvage` holds only some of the
// rows read and the others are vouched for by every index. Never throws
// Error(Damaged).
RowEvidence WeighRowEvidence(Database& db, const TableDef& def, const TableSalvage& salvage,
                             const std::vector<PageNumber>& forgotten, const RowsElsewhere* elsewhere = nullptr);

}  // namespace jet::check
