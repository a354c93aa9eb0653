/*
 * Gives columns back their schema names in place, finding the wanted name by column number.
 */
#include "jet/catalog/system_column_names.h"

#include <algorithm>

namespace jet::catalog {

bool RestoreSystemColumnNames(TableDef& def, SystemTable table) {
    const auto specs = SystemColumns(table);
    const auto inSchema = [&](const std::u16string& name) {
        return std::any_of(specs.begin(), specs.end(), [&](const ColumnSpec& s) { return name == s.name; });
    };
    bool changed = false;
    for (ColumnDef& c : def.columns) {
        // The number indexes specs directly, so it is bounded first: a schema of 17 columns
        // accepts 0 to 16.
        if (inSchema(c.name) || c.number >= specs.size()) continue;
        const ColumnSpec& wanted = specs[c.number];
        if (wanted.type != c.type || def.FindColumn(wanted.name) >= 0) continue;
        c.name = wanted.name;
        changed = true;
    }
    return changed;
}

}  // namespace jet::catalog
