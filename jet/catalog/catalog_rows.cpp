#include "jet/catalog/catalog_rows.h"

namespace jet::catalog {

std::vector<Value> InColumnsOf(SystemTable table, const std::vector<Value>& schemaRow, const TableDef& def) {
    const auto schema = SystemColumns(table);
    std::vector<Value> row(def.columns.size(), Null{});
    for (size_t c = 0; c < def.columns.size(); ++c)
        for (size_t o = 0; o < schema.size() && o < schemaRow.size(); ++o)
            if (def.columns[c].name == schema[o].name) {
                row[c] = schemaRow[o];
                break;
            }
    return row;
}

}  // namespace jet::catalog
