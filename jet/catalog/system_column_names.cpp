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
        if (inSchema(c.name) || c.number >= specs.size()) continue;
        const ColumnSpec& wanted = specs[c.number];
        if (wanted.type != c.type || def.FindColumn(wanted.name) >= 0) continue;
        c.name = wanted.name;
        changed = true;
    }
    return changed;
}

bool RestoreSystemColumnNumbers(TableDef& def, SystemTable table) {
    const auto specs = SystemColumns(table);
    bool changed = false;
    for (ColumnDef& c : def.columns) {
        const auto spec = std::find_if(specs.begin(), specs.end(), [&](const ColumnSpec& s) { return c.name == s.name; });
        if (spec == specs.end()) continue;
        const auto wanted = static_cast<uint16_t>(spec - specs.begin());
        if (c.number == wanted || spec->type != c.type || def.FindColumnByNumber(wanted) >= 0) continue;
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
