#pragma once
// Compaction of a damaged database: the rebuild reads what can still be
// read, row by row, and writes it with every loss and change listed in
// MSysCompactError. Indexes, row counts and AutoNumber values come out true
// because the rebuild makes them from the rows.
#include <map>
#include <optional>
#include <string>

#include "jet/check/finding.h"
#include "jet/database/database.h"
#include "jet/rebuild/database_rebuilder.h"
#include "jet/repair/repair_log.h"

namespace jet::repair {

struct RepairOutcome {
    RebuiltModel rebuilt;
    RepairLog log;
    // The rows each table of the written file must hold, by name.
    std::map<std::u16string, size_t> rowCounts;
};

// True when the compaction of `db` is a repair: the integrity check finds
// damage in it (notices alone are no damage), a plain rebuild would lose
// rows without raising an error (pages a table's usage map forgot, a
// definition no catalog row names, though holding rows), or cannot even
// start (catalog or definition unreadable).
bool NeedsRepair(Database& db);

// NeedsRepair's answer, with the integrity check's report on the source
// when reaching it took the check: the repair starts from that report
// instead of checking the file once more.
struct RepairNeed {
    bool needed = false;
    std::optional<check::CheckReport> report;
};
RepairNeed JudgeRepairNeed(Database& db);

// Rebuilds `db` as RebuildModel does, salvaging: rows from the pages a
// table's map forgot (when not free and no other table's), undecodable rows
// left out, broken long values cut to their readable start (memo) or Null,
// rows breaking a unique index moved to "<table>_冲突的行", rows on a page
// the table's indexes contradict that they do not vouch for moved to
// "<table>_索引不符的行" (check/row_evidence.h), definitions
// without catalog row back under the name the catalog's index holds for
// them, else as "找回的表_<page>" (Jet 3 files' only when the catalog lost
// rows), catalog tables found by their columns, catalog rows without
// definition dropped, a damaged catalog mended (catalog_salvage.h: garbled
// names, repeated ids, unusable definitions, lost catalog tables rebuilt
// empty), root containers written anew, and MSysCompactError added. Throws
// Error(Damaged) when nothing usable is left (MSysObjects cannot be read, or
// names no user table and no definition is left to rebuild one from), as
// RebuildModel does for everything else it
// cannot do. `checked`: the integrity check's report on `db`, when known
// (JudgeRepairNeed), else the repair makes it.
RepairOutcome RebuildWithRepair(Database& db, const RebuildOptions& options = {},
                                const check::CheckReport* checked = nullptr);

// The names repair gives: rows moved out of `table`, and a recovered
// definition found at `page`. Their characters all have built-in Chinese
// PRC keys, so the catalog's name index can always be written.
std::u16string MovedRowsTableName(const std::u16string& table);
// Rows moved out of `table` because its own indexes contradict them (a page
// older than the rest, or another table's page in place of its own).
std::u16string DoubtedRowsTableName(const std::u16string& table);
std::u16string RecoveredTableName(PageNumber page);

}  // namespace jet::repair
