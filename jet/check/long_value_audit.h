#pragma once
// The long-value chains of a table's rows walked to their end: the memo and
// OLE reader stops once it holds the value's stated length, so a chain that
// goes on past it (a chunk of another value, or a loop after the value's own
// bytes) is only seen here. The walk also names every long-value page a live
// value uses, for the census of page owners.
#include <vector>

#include "jet/check/finding.h"
#include "jet/database/database.h"
#include "jet/table/table_def.h"

namespace jet::check {

struct LongValueAudit {
    std::vector<PageNumber> pages;  // pages holding chunks of live values (may repeat)
    std::vector<Finding> findings;  // LongValueBroken: chains longer than their length
};

// Walks the long values of the live rows at `rows` of `def`. Chains that are
// broken or cyclic before their length is reached are the salvage's to report;
// this adds those that continue after it. Never throws Error(Damaged).
void AuditLongValues(Database& db, const TableDef& def, const std::vector<RowPointer>& rows, LongValueAudit& out);

}  // namespace jet::check
