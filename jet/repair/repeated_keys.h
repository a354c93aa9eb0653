#pragma once
// Rows whose key repeats an earlier row's in a unique index of their table
// (keys with a Null column are exempt, as in Jet): the writer could not build
// the index with both, so repair moves the later one to a table of its own.
#include <vector>

#include "jet/keys/ideograph_codes.h"
#include "jet/keys/index_key.h"
#include "jet/repair/key_set.h"
#include "jet/table/table_def.h"

namespace jet::repair {

// Fed a table's rows one at a time, in row order.
class RepeatedKeys {
public:
    // `def` (the written definition) and `codes` must outlive this.
    RepeatedKeys(const TableDef& def, keys::SortOrder sort, const keys::IdeographCodes& codes);

    // Whether `row` repeats, in one of the unique indexes, the key of an
    // earlier row that was not itself found repeating one. Throws
    // Error(UnknownSortKey) for a character without a key.
    bool Repeats(const std::vector<Value>& row);

private:
    struct Unique {
        std::vector<keys::KeyColumn> columns;
        std::vector<size_t> positions;
        KeySet seen;
    };
    const keys::IdeographCodes& codes_;
    std::vector<Unique> indexes_;
    std::vector<Value> values_;
    Bytes key_;
};

}  // namespace jet::repair
