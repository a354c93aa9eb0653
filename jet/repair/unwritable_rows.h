#pragma once
// Rows a damaged source yields that the writer cannot store: a row whose
// values each fit their columns may still make a record longer than a Jet 4
// row allows once re-encoded (overlapping fields read from a damaged offset
// table, for one). Found before writing, by packing each row as the writer
// will, so that the repair leaves out only these rows instead of refusing
// the file.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jet/writer/database_writer.h"

namespace jet::repair {

// Packs rows one at a time as the writer will pack them for `written` (the
// definition the new file gets), keeping nothing of them.
class RowPackingTrial {
public:
    explicit RowPackingTrial(const TableDef& written);
    ~RowPackingTrial();
    RowPackingTrial(const RowPackingTrial&) = delete;
    RowPackingTrial& operator=(const RowPackingTrial&) = delete;

    // The writer's words when it would refuse `row`, else none.
    std::optional<std::string> Refusal(const std::vector<Value>& row);

private:
    struct Writer;
    std::unique_ptr<Writer> writer_;
};

struct UnwritableRow {
    size_t row = 0;      // position in table.rows
    std::string reason;  // the writer's words
};

// The rows of `table` (held rows; a streamed table has none to look at)
// that the writer would refuse, in row order.
std::vector<UnwritableRow> FindUnwritableRows(const TableModel& table);

}  // namespace jet::repair
