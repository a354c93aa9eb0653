#pragma once
// Keeping a repaired model's catalog true to its tables: rows for the tables
// repair adds, none for the tables it had to leave out.
#include <set>
#include <string>

#include "jet/writer/database_writer.h"

namespace jet::repair {

// Adds MSysObjects rows (and the MSysACEs grants of an existing table) for
// model.tables[first..], whose definitions go after every other table's.
// The rows copy an existing table's row for the columns repair does not
// set; `systemNames` are flagged as system objects.
void AddCatalogEntries(DatabaseModel& model, size_t first, const std::set<std::u16string>& systemNames);

// Removes the MSysObjects table rows named in `names` (tables whose
// definition was lost) with their MSysACEs grants.
void DropCatalogEntries(DatabaseModel& model, const std::set<std::u16string>& names);

}  // namespace jet::repair
