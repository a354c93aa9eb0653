#pragma once
// A catalog table's column names and numbers put back from the catalog schema when
// damage to its definition page changed them: the catalog is read by
// column name, so one changed byte in "Name" would otherwise lose every
// object's name. Repair reads and rebuilds the catalog through this.
#include "jet/catalog/catalog_schema.h"
#include "jet/format/jet_version.h"
#include "jet/table/table_def.h"

namespace jet::catalog {

// Renames each column of `def` whose name the schema of `table` does not
// have to the schema's name for its column number, when the schema column
// of that number has the same type and no other column holds its name.
// Returns whether a name changed. Jet 4 numbering (Jet 3 catalog tables
// number their columns otherwise and are left alone by the caller).
bool RestoreSystemColumnNames(TableDef& def, SystemTable table);

// Gives each column of `def` whose name the schema of `table` has the
// schema's column number for that name, when its type is the schema's and
// no other column holds that number (a changed number hides the column from
// every row: ParentId numbered past the rows' columns reads Null in all of
// them), keeping `def.columns` in number order. Returns whether a number
// changed. Jet 3 numbers the columns it has as Jet 4 does (every Jet 3
// file of the corpus), so this holds for both.
bool RestoreSystemColumnNumbers(TableDef& def, SystemTable table);

// Whether the restorations above that hold for `version` would change
// `def`: the catalog table's definition is not the one Jet writes.
bool SystemColumnsDamaged(const TableDef& def, SystemTable table, JetVersion version);

}  // namespace jet::catalog
