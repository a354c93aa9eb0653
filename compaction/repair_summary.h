#pragma once
// What a compaction repaired, as the compacted copy itself records it: the
// rows of MSysCompactError that the source did not have. Read from the copy
// (not asked of the engine) so that the procedure learns it the same way
// from any engine that repairs as Jet does.
#include <cstddef>
#include <optional>
#include <string>

namespace compaction {

struct RepairSummary {
    size_t entries = 0;     // new rows of MSysCompactError
    size_t rowsLost = 0;       // rows left out, those estimated included
    size_t rowsEstimated = 0;  // of them: counted from a stored row count, not row by row
    size_t valuesLost = 0;     // memo/OLE values made Null or cut short
    size_t tablesLost = 0;     // tables lost whole, their rows in no count
    size_t pagesLost = 0;      // pages of rows that could not be read
};

// The rows of MSysCompactError in `compacted` beyond those `source` already
// held; nothing when there are none (a sound database). A file either
// cannot be read counts as having none: the engine's own check has read the
// copy already.
std::optional<RepairSummary> ReadRepairSummary(const std::u16string& source, const std::u16string& compacted);

// The information box's and mdb-compact's words for a repaired database
// whose original is kept at `backup`.
std::u16string RepairedMessage(const std::u16string& database, const RepairSummary& summary,
                               const std::u16string& backup);

}  // namespace compaction
