#pragma once
// The schema of Jet's own catalog, held once: the system tables' names,
// columns (name, type, flags, length, ordinal), indexes, the catalog's
// object ids, MSysObjects type codes and flags. The catalog reader reads
// rows through these names, the catalog writer builds Jet 4's definitions
// and fresh rows from them, and the rebuild finds the columns it rewrites by
// them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "jet/format/column_type.h"

namespace jet {

// MSysObjects.Type codes. Access objects use negative codes.
enum class ObjectType : int16_t {
    Table = 1,
    Database = 2,     // MSysDb
    Container = 3,
    LinkedOdbc = 4,
    Query = 5,
    LinkedTable = 6,  // linked Jet table
    Relationship = 8,
    Constraint = 9,
    DatabaseDocument = -32757,  // SummaryInfo, UserDefined, AccessLayout
    User = -32758,
    Module = -32761,
    Report = -32764,
    Macro = -32766,
    Form = -32768,
};

// MSysObjects.Flags bits.
inline constexpr uint32_t kObjectFlagJetSystem = 0x80000000;  // the engine's own catalog tables and containers
inline constexpr uint32_t kObjectFlagAccessSystem = 0x00000002;
inline constexpr uint32_t kObjectFlagHidden = 0x00000008;
inline constexpr uint32_t kQueryTypeMask = 0xF0;  // queries: the low byte of Flags is the query type

// Identifiers of the catalog's own objects.
inline constexpr int32_t kRootContainerId = 0x0F000000;  // parent of the containers; has no row

namespace catalog {

enum class SystemTable { Objects, Aces, Queries, Relationships };
inline constexpr std::array<SystemTable, 4> kSystemTables{SystemTable::Objects, SystemTable::Aces,
                                                          SystemTable::Queries, SystemTable::Relationships};
std::u16string SystemTableName(SystemTable table);

// A table Access adds to the catalog whose ObjectID column holds MSysObjects ids.
inline constexpr char16_t kNavPaneGroupToObjectsName[] = u"MSysNavPaneGroupToObjects";
inline constexpr char16_t kNavPaneObjectIdColumn[] = u"ObjectID";

inline constexpr int32_t kRootId = kRootContainerId;
inline constexpr int32_t kTablesId = 0x0F000001;
inline constexpr int32_t kDatabasesId = 0x0F000002;
inline constexpr int32_t kRelationshipsId = 0x0F000003;
inline constexpr int32_t kDatabaseObjectId = 0x10000000;  // MSysDb
inline constexpr int32_t kJetSystemObjectFlags = static_cast<int32_t>(kObjectFlagJetSystem);
inline constexpr int16_t kTableObjectType = static_cast<int16_t>(ObjectType::Table);
// The longest object name Jet takes (tables, queries, columns, indexes).
inline constexpr size_t kMaxObjectNameLength = 64;
// The containers' and MSysDb's names.
inline constexpr char16_t kTablesContainerName[] = u"Tables";
inline constexpr char16_t kDatabasesContainerName[] = u"Databases";
inline constexpr char16_t kRelationshipsContainerName[] = u"Relationships";
inline constexpr char16_t kDatabaseObjectName[] = u"MSysDb";

// Column flags of the system tables' columns.
inline constexpr uint8_t kFixedSystemColumn = 0x13;     // fixed, updatable, system
inline constexpr uint8_t kVariableSystemColumn = 0x12;  // variable, updatable, system
inline constexpr uint8_t kSidSystemColumn = 0x32;       // variable, updatable, system, SID

struct ColumnSpec {
    const char16_t* name;
    ColumnType type;
    uint8_t flags;
    uint16_t length;
};

// Column ordinals (= column numbers in a Jet 4 catalog) of each table.
enum ObjectsColumn : uint16_t {
    kObjId, kObjParentId, kObjName, kObjType, kObjDateCreate, kObjDateUpdate, kObjOwner, kObjFlags,
    kObjDatabase, kObjConnect, kObjForeignName, kObjRmtInfoShort, kObjRmtInfoLong, kObjLv, kObjLvProp,
    kObjLvModule, kObjLvExtra, kObjColumnCount
};
enum AcesColumn : uint16_t { kAceObjectId, kAceSid, kAceAcm, kAceInheritable, kAceColumnCount };
enum QueriesColumn : uint16_t {
    kQryObjectId, kQryAttribute, kQryOrder, kQryName1, kQryName2, kQryExpression, kQryFlag, kQryLvExtra,
    kQryColumnCount
};
enum RelationshipsColumn : uint16_t {
    kRelName, kRelFlags, kRelColumnCount, kRelColumnIndex, kRelObject, kRelColumn, kRelReferencedObject,
    kRelReferencedColumn, kRelColumnCountOfTable
};

// The columns of a system table in ordinal order, and one column's name.
std::span<const ColumnSpec> SystemColumns(SystemTable table);
const char16_t* SystemColumnName(SystemTable table, uint16_t ordinal);

// A system table's real indexes in Jet's order; each has a logical index of
// the same name.
struct IndexSpec {
    const char16_t* name;
    std::array<uint16_t, 3> columns;  // ordinals, ascending
    uint8_t columnCount;
    uint8_t flags;
    bool primaryKey;
};
std::span<const IndexSpec> SystemIndexes(SystemTable table);

}  // namespace catalog
}  // namespace jet
