#pragma once
// Rebuilding what a catalog lost with its rows: the catalog tables found by
// the shape of their definitions, the root containers and MSysDb written
// anew, and the table rows made to match the tables the model holds (a row
// for each, none naming a definition the model does not write).
#include <optional>
#include <set>
#include <string>

#include "jet/catalog/catalog_schema.h"
#include "jet/repair/repair_log.h"
#include "jet/table/table_def.h"
#include "jet/writer/database_writer.h"

namespace jet::repair {

// The catalog table `def` is by its columns (only columns Jet 4 gives that
// table, by name, and all of them or all but one), or nothing. A definition that lost its
// catalog row is known this way to be MSysACEs, MSysQueries or
// MSysRelationships, never a user table.
std::optional<catalog::SystemTable> CatalogTableOf(const TableDef& def);

// Adds the root containers (Tables, Databases, Relationships) and MSysDb
// when no row of model.Objects() holds their fixed ids: readers find the
// tables and the database's properties through them and refuse a catalog
// without them. Dates and owner come from a surviving system object's row,
// else from the rows of a database Jet creates. Each is listed in `log`.
void AddLostRootObjects(DatabaseModel& model, RepairLog& log);

// Makes MSysObjects' table rows match the model's tables: a row of a table
// whose Id is no definition the model writes, or whose name is not that
// table's, or that repeats another row's table, is dropped (with its
// grants) and listed; a table of the model without a row gets one. Runs last,
// once every table of the model is in place.
void MatchTableEntries(DatabaseModel& model, const std::set<std::u16string>& systemNames, RepairLog& log);

}  // namespace jet::repair
