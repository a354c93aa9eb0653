#pragma once
// What a salvaging read lost, as entries of the repair log: each loss counted
// (pages, rows, values) and described for MSysCompactError.
#include <string>

#include "jet/check/table_salvage.h"
#include "jet/repair/repair_log.h"
#include "jet/table/table_def.h"

namespace jet::repair {

// One loss the salvaging read of `table` met: a page lost, a row that does
// not decode, a memo cut to its readable start, a value set Null.
void ListLoss(const std::u16string& table, const check::SalvageLoss& loss, RepairLog& log);

// The rows `def`'s stored count holds beyond the `accounted` ones (read, or
// listed one by one), as one estimated loss; `how` says where they went.
void ListUncountedRows(const TableDef& def, size_t accounted, const std::string& how, RepairLog& log);

}  // namespace jet::repair
