#include "jet/repair/recovered_definition.h"

#include <map>
#include <set>

#include "jet/rebuild/database_rebuilder.h"

namespace jet::repair {

TableDef RecoveredDefinition(const TableDef& source) {
    TableDef def = WritableDefinition(source);
    def.realIndexes.clear();
    def.logicalIndexes.clear();
    std::set<uint32_t> used;  // physical numbers a kept logical index names
    for (const LogicalIndexDef& l : source.logicalIndexes)
        if (l.foreignKeyRole == 0) used.insert(l.realIndex);
    std::map<uint32_t, uint32_t> renumbered;  // old physical number -> new one
    for (const RealIndexDef& real : source.realIndexes) {
        if (!used.count(real.number) || renumbered.count(real.number)) continue;
        renumbered[real.number] = static_cast<uint32_t>(def.realIndexes.size());
        def.realIndexes.push_back(real);
        def.realIndexes.back().number = renumbered[real.number];
    }
    for (const LogicalIndexDef& l : source.logicalIndexes) {
        if (l.foreignKeyRole != 0) continue;
        const auto real = renumbered.find(l.realIndex);
        if (real == renumbered.end()) continue;
        def.logicalIndexes.push_back(l);
        def.logicalIndexes.back().number = static_cast<uint32_t>(def.logicalIndexes.size() - 1);
        def.logicalIndexes.back().realIndex = real->second;
    }
    return def;
}

}  // namespace jet::repair
