#pragma once
// What a compaction repaired, as the compacted copy itself records it: the
// rows of MSysCompactError that the source did not have. Read from the copy
// (not asked of the engine) so that the procedure learns it the same way
// from any engine that repairs as Jet does. The facts stay numbers and names
// up to the edge; RepairedMessage makes the user's words of them.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace compaction {

struct RepairSummary {
    // The user's data: rows and values of the user's own tables.
    size_t rowsLost = 0;       // rows left out, those estimated included
    size_t rowsEstimated = 0;  // of them: counted from a stored row count, not row by row
    size_t valuesLost = 0;     // memo/OLE values made Null or cut short
    size_t tablesLost = 0;     // tables lost whole, their rows in no count
    size_t pagesLost = 0;      // pages of rows that could not be read
    // Tables the repair put recovered rows in (a table found without its
    // catalog row, rows that broke a unique index), in the log's order.
    std::vector<std::u16string> recoveryTables;
    // Everything else the repair mended: the catalog's own rows and values
    // (system tables), indexes rebuilt, counts corrected, names replaced.
    size_t otherRepairs = 0;
};

// The rows of MSysCompactError in `compacted` beyond those `source` already
// held; nothing when there are none (a sound database). A file either
// cannot be read counts as having none: the engine's own check has read the
// copy already.
std::optional<RepairSummary> ReadRepairSummary(const std::u16string& source, const std::u16string& compacted);

// The words of the repair box and of mdb-compact for a repaired database
// whose original is kept at `backup` (on a line of its own, at the end).
std::u16string RepairedMessage(const std::u16string& database, const RepairSummary& summary,
                               const std::u16string& backup);

}  // namespace compaction
