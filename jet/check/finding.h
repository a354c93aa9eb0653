#pragma once
// One inconsistency the integrity check found in a database.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "jet/io/page_source.h"

namespace jet::check {

enum class FindingKind : uint8_t {
    FileUnreadable,        // not a Jet file, or its header cannot be read: nothing usable
    CatalogUnreadable,     // MSysObjects cannot be read: nothing usable
    CatalogRowMissing,     // MSysObjects lacks a row readers need: its own, or a root container's
    CatalogRowIncomplete,  // an MSysObjects row without its Id, ParentId, Type or Flags
    DefinitionUnreadable,  // a catalog row names a table whose definition cannot be read
    DefinitionUnnamed,     // a table definition no catalog row names (a notice)
    UsageMapUnreadable,    // a table's map of owned pages cannot be read
    FreeMapUnreadable,     // the global free-page map cannot be read
    PageClaimedTwice,      // two owners (tables' maps, index trees, long values, maps, the free map) claim one page
    PageUnowned,           // a page neither free nor held by anything (a notice: Access leaves them)
    PageForgotten,         // a data page of a table's that its map left out (of an MSys table: a notice)
    PageOwnerNotTable,     // a data page names an owner that is no table (a notice)
    PageNotData,           // a table's map claims a page that is not its data page
    RowTableDamaged,       // a data page's row-offset table is unreadable
    RowsOverlap,           // two live rows of a page share bytes
    RowUnreadable,         // a row cannot be decoded (offsets leave the page, bad columns, overflow chain)
    LongValueBroken,       // a memo/OLE value's chain is broken, cyclic or longer than its length
    ValueTooLong,          // a text or binary value longer than its column allows
    IndexUnreadable,       // an index tree is broken: unreadable, or node entries, level bytes, node
                           // links or the index's own map disagree with the tree
    IndexEntryWithoutRow,  // an index entry names no live row, or a row another entry already names
    IndexMissingRow,       // a live row has no entry in an index that covers it
    IndexOutOfOrder,       // index entries out of key order
    IndexKeyDiffers,       // a stored key differs from the key recomputed from the row
    RowCountStale,         // the definition's row count differs from the live rows (a notice)
    AutoNumberStale,       // the next AutoNumber would repeat a value in use (a notice)
    PageContradicted,      // a data page whose rows the table's own indexes contradict (row_evidence.h)
    LongValueForeign,      // a memo/OLE value read from a page that holds another table's long values
    CatalogColumnsChanged, // a catalog table's definition names or numbers a column otherwise than Jet does
};

struct Finding {
    FindingKind kind = FindingKind::RowUnreadable;
    std::u16string table;
    std::u16string index;
    PageNumber page = 0;
    int row = -1;          // row slot on the page, -1 when not about one row
    std::string expected;  // what a sound file holds there (may be empty)
    std::string seen;      // what this one holds (or the reader's words)
};

// What Access and Jackcess leave in files they go on using as sound: stored
// row counts and next AutoNumbers behind the rows (Jet updates them lazily,
// every compaction makes them true), pages owned by nobody or by no table,
// pages of Access's own MSys tables their maps forgot, definitions no catalog
// row names (a dropped table's). Told, but no damage: a file holding only
// these compacts as sound. Everything else (an index that misses rows of its
// table or names rows that are not there, to begin with) is damage.
bool IsNotice(const Finding& finding);

struct WeighedTables;

struct CheckReport {
    std::vector<Finding> findings;  // damage
    std::vector<Finding> notices;   // IsNotice
    // The tables' rows as the check weighed them against their indexes
    // (keyed_rows.h), for repair to take up.
    std::shared_ptr<const WeighedTables> weighed;
    bool Clean() const { return findings.empty(); }
    // Clean, and none of what only an aging file holds either (a page owned
    // by nobody aside): what the engine's own writer must leave.
    bool AsWritten() const { return FirstNotAsWritten() == nullptr; }
    // The first finding or notice AsWritten() stops at (null when none).
    const Finding* FirstNotAsWritten() const;
    // False when nothing can be recovered from the file.
    bool Usable() const;
};

// The kind's name for reports and tests ("row-unreadable").
const char* KindName(FindingKind kind);
// One line in Simplified Chinese naming table, index, page and row.
std::string Describe(const Finding& finding);

}  // namespace jet::check
