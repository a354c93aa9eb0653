// The grants a table given a catalog row anew takes from another object's:
// copied with the new object's id, the originals and other objects' grants
// left as they were, found whatever the order of MSysACEs' columns.
#include <gtest/gtest.h>

#include <algorithm>

#include "jet/catalog/catalog_writer.h"
#include "jet/repair/catalog_grants.h"

namespace jet::testing {
namespace {

TEST(CatalogGrants, AreCopiedToTheNewObjectOnly) {
    TableModel aces{catalog::SystemTableDefinition(catalog::SystemTable::Aces), {}, nullptr, {}};
    // Columns reversed (FInheritable, ACM, SID, ObjectId), as a definition
    // repair rebuilt by name may hold them.
    std::reverse(aces.definition.columns.begin(), aces.definition.columns.end());
    const auto grant = [](int32_t object, int32_t rights) {
        return std::vector<Value>{false, rights, Bytes{2, 3}, object};
    };
    aces.rows = {grant(100, 1), grant(200, 2), grant(100, 3)};

    const std::vector<std::vector<Value>> of100 = repair::GrantsOn(aces, 100);
    ASSERT_EQ(of100.size(), 2u);
    EXPECT_FALSE(repair::HasGrants(aces, 300));
    repair::GrantAgain(aces, of100, 300);
    const std::vector<std::vector<Value>> expected{grant(100, 1), grant(200, 2), grant(100, 3), grant(300, 1),
                                                   grant(300, 3)};
    EXPECT_EQ(aces.rows, expected);
    EXPECT_TRUE(repair::HasGrants(aces, 300));
    EXPECT_TRUE(repair::GrantsOn(aces, 400).empty());
}

}  // namespace
}  // namespace jet::testing
