// MSysObjects' rows mended before they are written: a root container whose
// Type or ParentId damage changed is found by no reader (a container is a
// Type 3 row under the root), so the row holding its id and its name gets
// both back, listed; a row holding only one of them is left alone.
#include <gtest/gtest.h>

#include <vector>

#include "jet/catalog/catalog_schema.h"
#include "jet/catalog/catalog_writer.h"
#include "jet/repair/catalog_row_mending.h"

namespace {

using jet::Value;
namespace cat = jet::catalog;

TEST(CatalogRowMending, AContainerRowGetsItsTypeAndParentBack) {
    struct Case {
        const char* what;
        uint16_t column;
        Value damaged;
        bool mended;
    };
    const Case cases[] = {
        {"Type changed", cat::kObjType, int16_t{-31485}, true},
        {"ParentId changed", cat::kObjParentId, int32_t{0}, true},
        {"Name changed as well: not known as the container", cat::kObjName, std::u16string(u"Relationshipz"), false},
    };
    const jet::TableDef objects = cat::SystemTableDefinition(cat::SystemTable::Objects);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<Value>> rows = cat::FreshObjectRows(cat::JetCreatedIdentity(), {});
        std::vector<jet::RowPointer> pointers(rows.size(), jet::RowPointer{1, 0});
        auto relationships = std::find_if(rows.begin(), rows.end(), [](const auto& r) {
            return r[cat::kObjId] == Value(cat::kRelationshipsId);
        });
        ASSERT_NE(relationships, rows.end());
        const size_t at = static_cast<size_t>(relationships - rows.begin());
        rows[at][c.column] = c.damaged;
        // With its name changed as well, the row holds only the id: its
        // damaged Type stays as read.
        if (c.column == cat::kObjName) rows[at][cat::kObjType] = int16_t{-31485};
        jet::repair::RepairLog log;
        jet::repair::MendCatalogRows(objects, jet::Format{}, rows, pointers, log);
        const bool listed = std::any_of(log.entries.begin(), log.entries.end(), [](const auto& e) {
            return e.code == jet::repair::RepairCode::ContainerRestored && e.description.find("类型或上级") != std::string::npos;
        });
        EXPECT_EQ(listed, c.mended);
        if (c.mended) {
            EXPECT_EQ(rows[at][cat::kObjType], Value(static_cast<int16_t>(jet::ObjectType::Container)));
            EXPECT_EQ(rows[at][cat::kObjParentId], Value(jet::kRootContainerId));
        } else {
            EXPECT_EQ(rows[at][cat::kObjType], Value(int16_t{-31485}));
        }
    }
}

}  // namespace
