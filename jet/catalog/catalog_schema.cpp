/*
 * Keeps the columns and indexes of the four system tables as constant arrays and hands them out by
 * SystemTable value. A column's position in its array is its ordinal, which ties the arrays to the
 * ordinal constants used by the index specs and the catalog readers. The returned spans view
 * static data, so they stay valid for the whole run.
 */
#include "jet/catalog/catalog_schema.h"

#include "jet/format/tdef.h"

namespace jet::catalog {
namespace {

constexpr uint8_t kFixed = kFixedSystemColumn;
constexpr uint8_t kVariable = kVariableSystemColumn;
constexpr uint8_t kSid = kSidSystemColumn;

// The last number is a size in bytes: 4 for a Long, 8 for a DateTime, and 510 for Text, which is
// 255 UTF-16 units. Memo and OLE columns carry 0.
constexpr ColumnSpec kObjectColumns[] = {
    {u"Id", ColumnType::Long, kFixed, 4},
    {u"ParentId", ColumnType::Long, kFixed, 4},
    {u"Name", ColumnType::Text, kVariable, 510},
    {u"Type", ColumnType::Integer, kFixed, 2},
    {u"DateCreate", ColumnType::DateTime, kFixed, 8},
    {u"DateUpdate", ColumnType::DateTime, kFixed, 8},
    {u"Owner", ColumnType::Binary, kSid, 510},
    {u"Flags", ColumnType::Long, kFixed, 4},
    {u"Database", ColumnType::Memo, kVariable, 0},
    {u"Connect", ColumnType::Memo, kVariable, 0},
    {u"ForeignName", ColumnType::Text, kVariable, 510},
    {u"RmtInfoShort", ColumnType::Binary, kVariable, 510},
    {u"RmtInfoLong", ColumnType::Ole, kVariable, 0},
    {u"Lv", ColumnType::Ole, kVariable, 0},
    {u"LvProp", ColumnType::Ole, kVariable, 0},
    {u"LvModule", ColumnType::Ole, kVariable, 0},
    {u"LvExtra", ColumnType::Ole, kVariable, 0},
};
// Catches an added or dropped column, but not two swapped ones: those would still compile, and
// every lookup by ordinal would then get the wrong name.
static_assert(std::size(kObjectColumns) == kObjColumnCount);
constexpr ColumnSpec kAceColumns[] = {
    {u"ObjectId", ColumnType::Long, kFixed, 4},
    {u"SID", ColumnType::Binary, kSid, 510},
    {u"ACM", ColumnType::Long, kFixed, 4},
    {u"FInheritable", ColumnType::Boolean, kFixed, 1},
};
static_assert(std::size(kAceColumns) == kAceColumnCount);
// LvExtra is a Long here but an OLE column in the objects table, so a column name means something
// only together with its table.
constexpr ColumnSpec kQueryColumns[] = {
    {u"ObjectId", ColumnType::Long, kFixed, 4},
    {u"Attribute", ColumnType::Byte, kFixed, 1},
    {u"Order", ColumnType::Binary, kVariable, 510},
    {u"Name1", ColumnType::Text, kVariable, 510},
    {u"Name2", ColumnType::Text, kVariable, 510},
    {u"Expression", ColumnType::Memo, kVariable, 0},
    {u"Flag", ColumnType::Integer, kFixed, 2},
    {u"LvExtra", ColumnType::Long, kFixed, 4},
};
static_assert(std::size(kQueryColumns) == kQryColumnCount);
constexpr ColumnSpec kRelationshipColumns[] = {
    {u"szRelationship", ColumnType::Text, kVariable, 510},
    {u"grbit", ColumnType::Long, kFixed, 4},
    {u"ccolumn", ColumnType::Long, kFixed, 4},
    {u"icolumn", ColumnType::Long, kFixed, 4},
    {u"szObject", ColumnType::Text, kVariable, 510},
    {u"szColumn", ColumnType::Text, kVariable, 510},
    {u"szReferencedObject", ColumnType::Text, kVariable, 510},
    {u"szReferencedColumn", ColumnType::Text, kVariable, 510},
};
// The count has this longer name because kRelColumnCount is already the ordinal of the ccolumn
// column.
static_assert(std::size(kRelationshipColumns) == kRelColumnCountOfTable);

// The number after the ordinals says how many columns form the key. ParentIdName is unique over
// the pair, so two objects may share a name under different parents.
constexpr IndexSpec kObjectIndexes[] = {
    {u"ParentIdName", {kObjParentId, kObjName}, 2, tdef::kIndexUnique, false},
    {u"Id", {kObjId}, 1, tdef::kIndexUnique, true},
};
constexpr IndexSpec kAceIndexes[] = {{u"ObjectId", {kAceObjectId}, 1, tdef::kIndexRequired, false}};
// Uniqueness covers all three columns, so a query can have several rows with the same attribute as
// long as their Order differs.
constexpr IndexSpec kQueryIndexes[] = {
    {u"ObjectIdAttribute", {kQryObjectId, kQryAttribute, kQryOrder}, 3, tdef::kIndexUnique, true}};
// None of these is unique, so rows may share a relationship name. Rows with a null key get no
// entry, which can leave an index with fewer entries than the table has rows.
constexpr IndexSpec kRelationshipIndexes[] = {
    {u"szRelationship", {kRelName}, 1, tdef::kIndexIgnoreNulls, false},
    {u"szObject", {kRelObject}, 1, tdef::kIndexIgnoreNulls, false},
    {u"szReferencedObject", {kRelReferencedObject}, 1, tdef::kIndexIgnoreNulls, false},
};

}  // namespace

std::u16string SystemTableName(SystemTable table) {
    switch (table) {
        case SystemTable::Objects: return u"MSysObjects";
        case SystemTable::Aces: return u"MSysACEs";
        case SystemTable::Queries: return u"MSysQueries";
        case SystemTable::Relationships: return u"MSysRelationships";
    }
    // Reached only by a value outside the cases above.
    return {};
}

std::span<const ColumnSpec> SystemColumns(SystemTable table) {
    switch (table) {
        case SystemTable::Objects: return kObjectColumns;
        case SystemTable::Aces: return kAceColumns;
        case SystemTable::Queries: return kQueryColumns;
        case SystemTable::Relationships: return kRelationshipColumns;
    }
    return {};
}

// The ordinal must be below the table's column count, as span indexing does not check it. For
// Aces, ordinal 1 gives "SID".
const char16_t* SystemColumnName(SystemTable table, uint16_t ordinal) { return SystemColumns(table)[ordinal].name; }

std::span<const IndexSpec> SystemIndexes(SystemTable table) {
    switch (table) {
        case SystemTable::Objects: return kObjectIndexes;
        case SystemTable::Aces: return kAceIndexes;
        case SystemTable::Queries: return kQueryIndexes;
        case SystemTable::Relationships: return kRelationshipIndexes;
    }
    return {};
}

}  // namespace jet::catalog
