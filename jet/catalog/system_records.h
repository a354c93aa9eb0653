#pragma once
// Rows of the engine's other catalog tables, typed, each with all its stored
// values kept for copying.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "jet/core/value.h"
#include "jet/format/byte_order.h"

namespace jet {

// MSysACEs: one access-control entry (who may do what with an object).
struct AceRecord {
    int32_t objectId = 0;  // MSysObjects.Id
    Bytes sid;             // masked in Jet 4 files, as stored
    int32_t accessMask = 0;
    bool inheritable = false;
    RowPointer row;
    std::vector<Value> values;
};

// MSysQueries attribute codes: what a row of a query's definition holds.
enum class QueryAttribute : uint8_t {
    Start = 0,
    Type = 1,
    Parameter = 2,
    Flag = 3,
    RemoteDatabase = 4,
    Table = 5,
    Column = 6,
    Join = 7,
    Where = 8,
    GroupBy = 9,
    Having = 10,
    OrderBy = 11,
    End = 255,
};

// MSysQueries: one row of a query's stored definition.
struct QueryRecord {
    int32_t objectId = 0;  // MSysObjects.Id of the query
    uint8_t attribute = 0; // QueryAttribute, or another stored code
    Bytes order;
    std::optional<std::u16string> name1;
    std::optional<std::u16string> name2;
    std::optional<std::u16string> expression;
    std::optional<int32_t> flag;
    RowPointer row;
    std::vector<Value> values;
};

inline constexpr int32_t kRelationshipOneToOne = 0x1;
inline constexpr int32_t kRelationshipNotEnforced = 0x2;
inline constexpr int32_t kRelationshipCascadeUpdates = 0x100;
inline constexpr int32_t kRelationshipCascadeDeletes = 0x1000;
inline constexpr int32_t kRelationshipCascadeNull = 0x2000;
inline constexpr int32_t kRelationshipLeftJoin = 0x01000000;
inline constexpr int32_t kRelationshipRightJoin = 0x02000000;

// MSysRelationships: one column pair of a relationship.
struct RelationshipRecord {
    std::u16string name;  // szRelationship
    int32_t flags = 0;    // grbit: kRelationship* bits
    int32_t columnCount = 0;
    int32_t columnIndex = 0;
    std::u16string table;             // szObject: the foreign-key side
    std::u16string column;            // szColumn
    std::u16string referencedTable;   // szReferencedObject: the primary-key side
    std::u16string referencedColumn;  // szReferencedColumn
    RowPointer row;
    std::vector<Value> values;
};

}  // namespace jet
