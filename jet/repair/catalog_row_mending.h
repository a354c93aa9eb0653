#pragma once
// Mending MSysObjects' rows as repair salvaged them, before they are written:
// what other readers would refuse or misread is dropped or written anew, each
// change listed.
#include <vector>

#include "jet/core/value.h"
#include "jet/format/jet_version.h"
#include "jet/repair/repair_log.h"
#include "jet/table/table_def.h"

namespace jet::repair {

// `rows` are MSysObjects' (columns of `objects`), `pointers` where each was
// read (a row written anew gets an empty one). In order: property blobs
// that are empty, lack Jet's magic or do not decode become Null; rows
// without an object type are left out; a row holding a root container's id
// and name (Tables, Databases, Relationships) gets the container's Type and
// ParentId back; a root container whose Id was changed gets its fixed id back when no other
// row holds it; one whose row is lost is written anew from a surviving root
// container's row (Jet 4 files).
void MendCatalogRows(const TableDef& objects, const Format& format, std::vector<std::vector<Value>>& rows,
                     std::vector<RowPointer>& pointers, RepairLog& log);

}  // namespace jet::repair
