#pragma once
// The catalog rows lost with the catalog's unreadable pages, as the
// catalog's own indexes still name them: the index on Id gives a lost row's
// object identifier (a table's is its definition page), the index on
// ParentId and Name its container and its name. Repair lists by name the
// tables that went with their catalog rows.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "jet/database/database.h"
#include "jet/keys/ideograph_codes.h"
#include "jet/table/table_def.h"

namespace jet::repair {

struct LostCatalogRow {
    RowPointer at;
    std::optional<int32_t> id;
    std::optional<int32_t> parentId;
    // Read back from the key, which ignores case: the letters' case may
    // differ from the name's.
    std::optional<std::u16string> name;
};

// The rows of `objects` (MSysObjects) that `lost` says are lost (on lost
// pages, or unreadable themselves) that its readable index entries name, in row pointer order. Index pages that
// cannot be read give what was read before them. Never throws
// Error(Damaged).
std::vector<LostCatalogRow> FindLostCatalogRows(Database& db, const TableDef& objects,
                                                const std::function<bool(RowPointer)>& lost,
                                                const keys::IdeographCodes& codes);

}  // namespace jet::repair
