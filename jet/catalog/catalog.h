#pragma once
// The system catalog of an open database: every MSysObjects row with its
// decoded properties, and the rows of MSysACEs, MSysQueries and
// MSysRelationships as typed records.
#include <optional>
#include <unordered_map>
#include <string>
#include <vector>

#include "jet/catalog/catalog_object.h"
#include "jet/catalog/sid_mask.h"
#include "jet/catalog/system_records.h"
#include "jet/rows/row_cursor.h"
#include "jet/table/table_def.h"

namespace jet {

class Database;

class Catalog {
public:
    // Reads the whole catalog. Throws Error(Damaged) naming the catalog table
    // or object involved when a catalog row or property blob cannot be read.
    // SkipDamage reads a damaged catalog as repair needs it: rows that cannot
    // be read are stepped over, property blobs that do not decode are kept
    // undecoded, the catalog tables' columns go by the names Jet gives them,
    // and a catalog table whose definition is lost is left out.
    static Catalog Read(Database& db, RowCursor::Tolerance tolerance = RowCursor::Tolerance::Strict);

    // Every MSysObjects row, in the table's row order.
    const std::vector<CatalogObject>& Objects() const { return objects_; }
    const CatalogObject* FindById(int32_t id) const;
    // A local table (user or system) by name: exact match first, then
    // ignoring ASCII case as Access does.
    const CatalogObject* FindTable(const std::u16string& name) const;

    std::vector<const CatalogObject*> Tables(bool includeSystem) const;
    std::vector<const CatalogObject*> Queries() const;
    std::vector<const CatalogObject*> Relationships() const;
    std::vector<const CatalogObject*> LinkedTables() const;
    std::vector<const CatalogObject*> Containers() const;
    // Forms, reports, macros, modules and database documents.
    std::vector<const CatalogObject*> AccessObjects() const;
    // MSysDb: its properties are the database's.
    const CatalogObject* DatabaseObject() const;

    // The file's mask of short SIDs (see sid_mask.h).
    ShortSid SidMask() const;

    const std::vector<AceRecord>& Aces() const { return aces_; }
    const std::vector<QueryRecord>& QueryRows() const { return queryRows_; }
    const std::vector<RelationshipRecord>& RelationshipRows() const { return relationshipRows_; }
    // The rows of one query's definition, in stored order.
    std::vector<const QueryRecord*> QueryDefinition(int32_t queryId) const;

    // Definitions of the catalog tables themselves (absent ones stay empty).
    const TableDef& ObjectsTable() const { return objectsTable_; }
    const std::optional<TableDef>& AcesTable() const { return acesTable_; }
    const std::optional<TableDef>& QueriesTable() const { return queriesTable_; }
    const std::optional<TableDef>& RelationshipsTable() const { return relationshipsTable_; }

private:
    std::vector<const CatalogObject*> Where(bool (CatalogObject::*test)() const) const;

    TableDef objectsTable_;
    std::optional<TableDef> acesTable_, queriesTable_, relationshipsTable_;
    std::vector<CatalogObject> objects_;
    std::unordered_map<int32_t, size_t> byId_;  // first object with each Id (positions, so copies stay valid)
    std::vector<AceRecord> aces_;
    std::vector<QueryRecord> queryRows_;
    std::vector<RelationshipRecord> relationshipRows_;
};

}  // namespace jet
