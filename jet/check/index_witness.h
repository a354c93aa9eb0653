#pragma once
// What one index of a table says of each row read from the table's pages,
// once the index's own damage is set apart. An index entry is evidence
// against a row only where the index itself looks sound there, for the
// index can be what is damaged as well as the page:
//  - a leaf whose keys fall out of order (an entry sorting below the one
//    before it) has had its bytes changed: its entries that differ from
//    their rows, or name slots that hold none, are no evidence;
//  - a leaf most of whose entries differ from their rows but give the keys
//    another index of the table computes from them is that other index's
//    leaf, swapped in: the same;
//  - an entry whose pointer lost its row (a missing slot, or a row whose key
//    it does not give) but whose key is the key of exactly one row the index
//    names nowhere else is that row's entry with a damaged pointer: it names
//    that row;
//  - an entry that agrees with its row outweighs another entry of the same
//    index naming that row with another key.
// An index that shows damage of its own in any of these ways may have lost
// the entries of any row, so its silence about a row says nothing.
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "jet/check/rows_elsewhere.h"
#include "jet/check/table_salvage.h"
#include "jet/database/database.h"
#include "jet/table/table_def.h"

namespace jet::check {

// The salvaged rows by their pointers, built once for all of a table's
// indexes.
struct SalvagedRowsAt {
    explicit SalvagedRowsAt(const TableSalvage& salvage);
    RowsByPointer rows;              // stored pointer -> salvaged row, and the pages rows were read from
    std::set<uint32_t> unreadable;   // slots whose row is listed lost already
};

enum class IndexSays : uint8_t {
    Silent,       // no entry of the index names the row (as far as evidence goes)
    Vouches,      // an entry names it with the key its values give (or a key not recomputed)
    Contradicts,  // entries name it, each with a key its values do not give
};

struct IndexWitness {
    bool readable = false;  // the whole tree read; an unreadable tree is no witness
    bool damaged = false;   // the index shows damage of its own (above): its silence is no evidence
    std::vector<IndexSays> says;                 // by salvaged row
    std::map<PageNumber, size_t> entriesWithoutRow;  // entries naming a slot of a read page that holds no row
    std::set<uint32_t> namedUnreadable;          // unreadable slots the index names
};

// Whether an index is meant to hold an entry for the row at all (one that
// leaves out Nulls holds none for a row Null in all its columns).
bool IndexCovers(const TableDef& def, const RealIndexDef& index, const TableSalvage& salvage, const SalvagedRow& row);

// Reads `index` of `def` against the rows `salvage` read; with
// `elsewhere`, its entries naming rows of the pages vouched for are taken as
// agreeing with them unread. Never throws Error(Damaged).
IndexWitness HearIndex(Database& db, const TableDef& def, const RealIndexDef& index, const TableSalvage& salvage,
                       const SalvagedRowsAt& at, const RowsElsewhere* elsewhere = nullptr);

}  // namespace jet::check
