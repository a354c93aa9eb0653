#include "jet/repair/repeated_keys.h"

namespace jet::repair {

RepeatedKeys::RepeatedKeys(const TableDef& def, keys::SortOrder sort, const keys::IdeographCodes& codes) : codes_(codes) {
    for (const RealIndexDef& index : def.realIndexes) {
        if (!index.IsUnique()) continue;
        Unique unique;
        for (const IndexColumn& ic : index.columns) {
            const int c = def.FindColumnByNumber(ic.columnNumber);
            if (c < 0) continue;
            unique.columns.push_back({def.columns[static_cast<size_t>(c)].type, ic.ascending, sort});
            unique.positions.push_back(static_cast<size_t>(c));
        }
        indexes_.push_back(std::move(unique));
    }
}

// One pass over the indexes per row gives what one pass over the rows per
// index would: a row found repeating a key in one index is in none of the
// later indexes' keys, and every other row is in all of them.
bool RepeatedKeys::Repeats(const std::vector<Value>& row) {
    for (Unique& index : indexes_) {
        values_.clear();
        bool hasNull = false;
        for (size_t p : index.positions) {
            values_.push_back(row[p]);
            hasNull = hasNull || IsNull(values_.back());
        }
        if (hasNull) continue;
        keys::EncodeIndexKey(index.columns, values_, key_, codes_);
        if (!index.seen.Insert(key_)) return true;
    }
    return false;
}

}  // namespace jet::repair
