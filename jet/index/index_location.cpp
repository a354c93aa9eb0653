/*
 * Puts an index's table and index names into the description that ThrowDamaged reports.
 */
#include "jet/index/index_location.h"

#include "jet/io/damage.h"

namespace jet {

void ThrowIndexDamaged(const IndexLocation& where, PageNumber page, const std::string& detail) {
    ThrowDamaged(where.file, "表“" + where.table + "”的索引“" + where.index + "”", page, detail);
}

}  // namespace jet
