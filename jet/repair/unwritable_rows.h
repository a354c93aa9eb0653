#pragma once
// Rows a damaged source yields that the writer cannot store: a row whose
// values each fit their columns may still make a record longer than a Jet 4
// row allows once re-encoded (overlapping fields read from a damaged offset
// table, for one). Found before writing, by packing each row as the writer
// will, so that the repair leaves out only these rows instead of refusing
// the file.
#include <cstddef>
#include <string>
#include <vector>

#include "jet/writer/database_writer.h"

namespace jet::repair {

struct UnwritableRow {
    size_t row = 0;      // position in table.rows
    std::string reason;  // the writer's words
};

// The rows of `table` (held rows; a streamed table has none to look at)
// that the writer would refuse, in row order.
std::vector<UnwritableRow> FindUnwritableRows(const TableModel& table);

}  // namespace jet::repair
