#include "jet/catalog/system_column_names.h"

#include <algorithm>

namespace jet::catalog {

bool RestoreSystemColumnNames(TableDef& def, SystemTable table) {
    const auto schema = SystemColumns(table);
    const auto inSchema = [&](const std::u16string& name) {
        return std::any_of(schema.begin(), schema.end(), [&](const ColumnSpec& jet) { return name == jet.name; });
    };
    bool changed = false;
    for (ColumnDef& c : def.columns) {
        if (inSchema(c.name) || c.number >= schema.size()) continue;
        const ColumnSpec& wanted = schema[c.number];
        if (wanted.type != c.type || def.FindColumn(wanted.name) >= 0) continue;
        c.name = wanted.name;
        changed = true;
    }
    return changed;
}

bool RestoreSystemColumnNumbers(TableDef& def, SystemTable table) {
    const auto schema = SystemColumns(table);
    bool changed = false;
    for (ColumnDef& c : def.columns) {
        const auto jets = std::find_if(schema.begin(), schema.end(), [&](const ColumnSpec& jet) { return c.name == jet.name; });
        if (jets == schema.end()) continue;
        const auto wanted = static_cast<uint16_t>(jets - schema.begin());
        if (c.number == wanted || jets->type != c.type || def.FindColumnByNumber(wanted) >= 0) continue;
        c.number = wanted;
        changed = true;
    }
    if (changed)
        std::stable_sort(def.columns.begin(), def.columns.end(),
                         [](const ColumnDef& a, const ColumnDef& b) { return a.number < b.number; });
    return changed;
}

bool SystemColumnsDamaged(const TableDef& def, SystemTable table, JetVersion version) {
    TableDef mended = def;
    const bool names = version != JetVersion::Jet3 && RestoreSystemColumnNames(mended, table);
    return RestoreSystemColumnNumbers(mended, table) || names;
}

}  // namespace jet::catalog
