#pragma once
// A catalog table's column names put back from the catalog schema when
// damage to its definition page changed them: the catalog is read by
// column name, so one changed byte in "Name" would otherwise lose every
// object's name. Repair reads and rebuilds the catalog through this.
#include "jet/catalog/catalog_schema.h"
#include "jet/table/table_def.h"

namespace jet::catalog {

// Renames each column of `def` whose name the schema of `table` does not
// have to the schema's name for its column number, when the schema column
// of that number has the same type and no other column holds its name.
// Returns whether a name changed. Jet 4 numbering (Jet 3 catalog tables
// number their columns otherwise and are left alone by the caller).
bool RestoreSystemColumnNames(TableDef& def, SystemTable table);

}  // namespace jet::catalog
