#pragma once
// The rows a table's written copy does not take, each listed: rows the
// writer cannot store are left out, rows repeating an earlier row's key in a
// unique index move to "<table>_冲突的行", and rows the table's own indexes
// contradict (set aside while it was read) go to "<table>_索引不符的行"
// beside it. A held table is sifted in memory, a streamed one in one pass
// over its stream, to the same rows and the same entries.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "jet/check/row_evidence.h"
#include "jet/repair/repair_log.h"
#include "jet/repair/salvaged_table_stream.h"
#include "jet/writer/database_writer.h"

namespace jet::repair {

// The rows a table's indexes do not vouch for, set aside while it was read.
struct DoubtedTable {
    TableDef definition;  // the table's, without indexes
    std::vector<check::DoubtedPage> pages;
    std::vector<std::pair<RowPointer, std::vector<Value>>> rows;
};

// `name` cut to what a table name may hold and numbered until no table in
// `taken` has it.
std::u16string UniqueName(std::u16string name, const std::set<std::u16string>& taken);
std::set<std::u16string> TableNames(const DatabaseModel& model);

// A held table: `pointers` says where each row was read (when it holds one
// per row; else the places are not named). Both follow what is left out.
void LeaveOutUnwritableRows(TableModel& table, std::vector<RowPointer>& pointers, RepairLog& log);
// The held table at `at`; the moved rows' table is added to `model`.
void SplitUniqueViolations(DatabaseModel& model, size_t at, const std::vector<RowPointer>& pointers, RepairLog& log);
// Both for the streamed table at `at`, whose stream is `stream`; it also
// learns whether its rows already follow the primary key.
void SetAsideStreamedRows(DatabaseModel& model, size_t at, SalvagedTableStream& stream, RepairLog& log);
// A table of its own for each table's doubted rows.
void AddDoubtedRows(DatabaseModel& model, std::map<std::u16string, DoubtedTable>& doubted, RepairLog& log);

}  // namespace jet::repair
