// The typed views of catalog rows: they find each column by the schema's
// name whatever the definition's order, and a column a damaged or Jet 3
// catalog lacks, a value of another type or a short row reads as absent and
// takes no write instead of touching another cell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jet/catalog/catalog_rows.h"
#include "jet/catalog/catalog_writer.h"

namespace jet::testing {
namespace {

using catalog::ConstObjectRow;
using catalog::ObjectColumns;
using catalog::ObjectRow;

ColumnDef Column(std::u16string name, ColumnType type, uint16_t number) {
    ColumnDef c;
    c.name = std::move(name);
    c.type = type;
    c.number = number;
    return c;
}

// MSysObjects as a damaged file may leave it: its columns in another order,
// Flags gone, and a column the schema does not know.
TableDef ShuffledObjects() {
    TableDef def;
    def.name = u"MSysObjects";
    def.columns = {Column(u"Name", ColumnType::Text, 0), Column(u"Extra", ColumnType::Long, 1),
                   Column(u"Type", ColumnType::Integer, 2), Column(u"Id", ColumnType::Long, 3),
                   Column(u"ParentId", ColumnType::Long, 4)};
    return def;
}

TEST(CatalogRows, ReadByTheSchemaNamesWhateverTheOrderAndAbsentWhereMissing) {
    const TableDef def = ShuffledObjects();
    const ObjectColumns at(def);
    EXPECT_EQ(at[catalog::kObjName], 0);
    EXPECT_EQ(at[catalog::kObjId], 3);
    EXPECT_EQ(at[catalog::kObjFlags], -1);
    EXPECT_TRUE(at.Has({catalog::kObjId, catalog::kObjParentId, catalog::kObjName, catalog::kObjType}));
    EXPECT_FALSE(at.Has({catalog::kObjId, catalog::kObjFlags}));

    const std::vector<Value> values{std::u16string(u"Orders"), int32_t{77}, int16_t{1}, int32_t{0x0123}, catalog::kTablesId};
    const ConstObjectRow row(values, at);
    ASSERT_TRUE(row.id() && row.parentId() && row.name() && row.type());
    EXPECT_EQ(*row.id(), 0x0123);
    EXPECT_EQ(*row.parentId(), catalog::kTablesId);
    EXPECT_EQ(*row.name(), u"Orders");
    EXPECT_TRUE(row.IsOfType(ObjectType::Table));
    EXPECT_FALSE(row.IsOfType(ObjectType::Container));
    EXPECT_EQ(row.flags(), nullptr);
    EXPECT_EQ(row.value(catalog::kObjFlags), nullptr);
}

TEST(CatalogRows, AValueOfAnotherTypeOrAShortRowReadsAsAbsent) {
    const TableDef def = ShuffledObjects();
    const ObjectColumns at(def);
    // Type stored as a long (a damaged descriptor): not an object type.
    const std::vector<Value> wrongType{std::u16string(u"T"), Null{}, int32_t{1}, int32_t{5}, int32_t{0}};
    EXPECT_EQ(ConstObjectRow(wrongType, at).type(), nullptr);
    EXPECT_FALSE(ConstObjectRow(wrongType, at).IsOfType(ObjectType::Table));
    // A row shorter than its definition (Id and ParentId past its end).
    const std::vector<Value> shortRow{std::u16string(u"T"), Null{}, int16_t{1}};
    EXPECT_EQ(ConstObjectRow(shortRow, at).id(), nullptr);
    EXPECT_EQ(ConstObjectRow(shortRow, at).value(catalog::kObjParentId), nullptr);
    EXPECT_NE(ConstObjectRow(shortRow, at).type(), nullptr);
}

TEST(CatalogRows, WritesGoToTheNamedCellAndNowhereWhenItIsAbsent) {
    const TableDef def = ShuffledObjects();
    const ObjectColumns at(def);
    std::vector<Value> values(def.columns.size(), Null{});
    const ObjectRow row(values, at);
    row.setId(42);
    row.setName(u"新表");
    row.setType(ObjectType::Container);
    row.setParentId(kRootContainerId);
    row.setFlags(catalog::kJetSystemObjectFlags);  // no Flags column: nothing changes
    const std::vector<Value> expected{std::u16string(u"新表"), Null{}, static_cast<int16_t>(ObjectType::Container),
                                      int32_t{42}, kRootContainerId};
    EXPECT_EQ(values, expected);

    std::vector<Value> shortRow{std::u16string(u"T")};
    ObjectRow(shortRow, at).setId(7);
    EXPECT_EQ(shortRow, std::vector<Value>{std::u16string(u"T")});
}

TEST(CatalogRows, AWriterRowTakesTheColumnsOfAnotherDefinitionByName) {
    const TableDef def = ShuffledObjects();
    const std::vector<std::vector<Value>> fresh = catalog::FreshObjectRows(catalog::JetCreatedIdentity(), {});
    ASSERT_FALSE(fresh.empty());
    const std::vector<Value>& tables = fresh.front();  // the Tables container
    const std::vector<Value> laid = catalog::InColumnsOf(catalog::SystemTable::Objects, tables, def);
    ASSERT_EQ(laid.size(), def.columns.size());
    EXPECT_EQ(laid[0], tables[catalog::kObjName]);
    EXPECT_EQ(laid[1], Value{Null{}});  // a column the schema does not have
    EXPECT_EQ(laid[2], tables[catalog::kObjType]);
    EXPECT_EQ(laid[3], tables[catalog::kObjId]);
    EXPECT_EQ(laid[4], tables[catalog::kObjParentId]);
    EXPECT_EQ(*ConstObjectRow(laid, ObjectColumns(def)).name(), catalog::kTablesContainerName);
}

TEST(CatalogRows, AceRowsReadAndWriteTheirObject) {
    TableDef def;
    def.columns = {Column(u"SID", ColumnType::Binary, 0), Column(u"ObjectId", ColumnType::Long, 1)};
    const catalog::AceColumns at(def);
    std::vector<Value> values{Bytes{1, 2}, int32_t{9}};
    const catalog::AceRow row(values, at);
    ASSERT_TRUE(row.objectId() && row.sid());
    EXPECT_EQ(*row.objectId(), 9);
    row.setObjectId(12);
    EXPECT_EQ(values[1], Value{int32_t{12}});
    EXPECT_EQ(values[0], (Value{Bytes{1, 2}}));
}

}  // namespace
}  // namespace jet::testing
