#pragma once
// What repair does about a damaged catalog: definitions it cannot write
// from, object names the new file cannot hold (garbled bytes: characters
// without a sort key, control characters, a name its index entry disagrees
// with), and catalog rows for the catalog tables repair rebuilt.
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "jet/database/database.h"
#include "jet/keys/ideograph_codes.h"
#include "jet/keys/sort_order.h"
#include "jet/repair/repair_log.h"
#include "jet/table/table_def.h"
#include "jet/writer/database_writer.h"

namespace jet::repair {

// Why the writer could not rebuild a table from `def` (an index naming a
// column the table lacks or a column that cannot be indexed, a logical index
// naming no real index, fixed columns wider than a row, two columns with one
// number or name), or nothing when it can.
std::optional<std::string> DefinitionProblem(const TableDef& def);

// False for a name the new file cannot hold as read: empty, longer than 64
// characters, with a control character or a lone surrogate, or with a
// character whose key under `sort` is not known (the catalog's name index
// could not be written).
bool UsableObjectName(const std::u16string& name, keys::SortOrder sort, const keys::IdeographCodes& codes);

// MSysObjects rows that one of its indexes (ParentIdName for the name, Id)
// contradicts: the key the index holds for the row does not fit the row's
// values (lengths or any byte an ideograph does not account for differ), so
// the row's bytes were changed after Jet wrote the key. Nothing when the index cannot
// be read whole and in key order: then the index is what is damaged. Jet 4
// files only (Jet 3's keys are not recomputed).
// With `keyedNames`, a contradicted row whose name differs in one character
// from a name that keys exactly as stored gets that name there. The rows are
// read with `tolerance` (SkipDamage once the file is known damaged).
std::set<RowPointer> RowsTheIndexContradicts(Database& db, const TableDef& objects, RowCursor::Tolerance tolerance,
                                             const std::u16string& index = u"ParentIdName",
                                             std::map<RowPointer, std::u16string>* keyedNames = nullptr);

// The catalog's rows as repair read them, for renaming.
struct CatalogRowsRead {
    std::vector<RowPointer> pointers;        // of model.Objects().rows, in order
    std::set<RowPointer> nameDisagrees;      // rows whose name the name index's stored key contradicts
    std::set<RowPointer> idDisagrees;        // rows whose Id the Id index's stored key contradicts
    std::map<RowPointer, std::u16string> keyedNames;  // the name index's name for rows one character off
    // Source definition pages of the model's tables after the four catalog
    // tables, ascending: the rebuild's order of those tables.
    std::vector<PageNumber> tablePages;
};

// Gives an MSysObjects row of `model` the name its name index keyed when
// the name read is one character away from it; else every row whose name
// is not usable or repeats another's under the same parent a recovery name (a table RecoveredTableName of its source definition page,
// with its table renamed alike; any other object "找回的对象_<Id>"), gives
// an object whose Id repeats another's a new one (the row the Id index
// contradicts, else the later), and lists each in `log`. A usable name the
// index contradicts otherwise is kept (the index page may be what is
// damaged) and listed as doubtful. Runs before the model's catalog rows are added or
// dropped, while model.Objects().rows still follow `read.pointers`.
void RenameGarbledObjects(DatabaseModel& model, const CatalogRowsRead& read, RepairLog& log);

// Mends the definitions of model.tables[0..3] (the catalog tables): column
// names damage changed come back from the schema, and a definition the
// writer cannot use (an index on a missing column...) is replaced by Jet 4's,
// the rows following column by name. Each mended table is listed in `log`.
void MendCatalogDefinitions(DatabaseModel& model, RepairLog& log);

// Adds the MSysObjects row (and the MSysACEs grants MSysObjects has) of each
// catalog table among model.tables[0..3] that has none: one rebuilt empty,
// or one whose own row was lost.
void AddCatalogTableEntries(DatabaseModel& model);

}  // namespace jet::repair
