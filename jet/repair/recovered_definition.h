#pragma once
// The definition a table found without its catalog row is written with.

#include "jet/table/table_def.h"

namespace jet::repair {

// The source definition as a new table of the repaired file: no page maps
// of the old file, and no relationship indexes (they name tables by the old
// file's definition pages and leave with the catalog row that held them).
// A physical index only those relationship indexes used leaves with them,
// and the indexes left are numbered anew, so that every physical index has
// a logical one, as the reader of the new file requires.
TableDef RecoveredDefinition(const TableDef& source);

}  // namespace jet::repair
