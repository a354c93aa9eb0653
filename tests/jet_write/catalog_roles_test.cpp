// The model's catalog tables found by role: each role leads to the table of
// its name in a model the writer accepts, and a model without its catalog
// is refused with an error instead of read past its end.
#include <gtest/gtest.h>

#include "jet/catalog/catalog_writer.h"
#include "jet/core/error.h"
#include "jet/writer/database_writer.h"

namespace jet::testing {
namespace {

TEST(CatalogRoles, EachRoleLeadsToItsTableAndTheUserTablesFollow) {
    TableModel user{catalog::SystemTableDefinition(catalog::SystemTable::Aces), {}, nullptr, {}};
    user.definition.name = u"Orders";
    DatabaseModel model = MakeNewDatabase(DatabaseSettings{}, {user});
    for (catalog::SystemTable role : catalog::kSystemTables) {
        EXPECT_EQ(model.CatalogTable(role).definition.name, catalog::SystemTableName(role));
        EXPECT_EQ(&model.CatalogTable(role), &model.tables[DatabaseModel::CatalogIndex(role)]);
    }
    EXPECT_EQ(&model.Objects(), &model.CatalogTable(catalog::SystemTable::Objects));
    EXPECT_EQ(&model.Aces(), &model.CatalogTable(catalog::SystemTable::Aces));
    ASSERT_EQ(model.tables.size(), DatabaseModel::kFirstUserTable + 1);
    EXPECT_EQ(model.tables[DatabaseModel::kFirstUserTable].definition.name, u"Orders");
}

TEST(CatalogRoles, AModelWithoutItsCatalogIsRefused) {
    DatabaseModel model;
    model.tables.push_back(TableModel{catalog::SystemTableDefinition(catalog::SystemTable::Objects), {}, nullptr, {}});
    EXPECT_NO_THROW(model.Objects());
    try {
        model.CatalogTable(catalog::SystemTable::Relationships);
        FAIL() << "a model with one table has no MSysRelationships";
    } catch (const Error& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::InvalidArgument);
    }
}

}  // namespace
}  // namespace jet::testing
