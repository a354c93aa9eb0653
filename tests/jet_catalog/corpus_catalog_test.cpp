// The catalog of every readable corpus file: objects, their definition pages
// and property blobs, and the query and relationship counts the corpus notes
// record.
#include <gtest/gtest.h>

#include <set>

#include "jet/catalog/catalog.h"
#include "jet/catalog/catalog_writer.h"
#include "jet/core/error.h"
#include "jet/coding/text_codec.h"
#include "tests/jet_read/corpus_support.h"

namespace jet::testing {
namespace {

// A count from the notes column ("rel 7", "queries 11"), if noted.
std::optional<size_t> NotedCount(const CorpusEntry& e, const std::string& what) {
    return e.NotedCount(what);
}

const CatalogObject* FindNamed(const Catalog& catalog, const std::u16string& name) {
    // The kind filter matters because other objects, such as relationships, may carry the same
    // name. Names are compared exactly here, unlike in FindTable. The result points into the
    // catalog's own list, so it must not outlive the catalog.
    for (const CatalogObject& o : catalog.Objects())
        if (o.name == name && (o.IsTable() || o.IsQuery() || o.IsLinkedTable())) return &o;
    return nullptr;
}

class CorpusCatalog : public ::testing::TestWithParam<CorpusEntry> {};

TEST_P(CorpusCatalog, ReadsObjectsPropertiesQueriesAndRelationships) {
    const CorpusEntry& e = GetParam();
    // The skip returns from the test at once, so a file that is expected to be refused is not
    // opened here.
    if (e.expectation == "reject") GTEST_SKIP() << "refused file";
    // Any jet Error thrown while reading or decoding ends up in the handler below and fails this
    // one file with its message; the other corpus files still run.
    try {
        auto db = Database::Open(CorpusDir() + "/" + e.file);
        const Catalog catalog = Catalog::Read(*db);
        const CatalogObject* objects = catalog.FindTable(u"MSysObjects");
        ASSERT_NE(objects, nullptr);
        // The table that lists all objects also lists itself, and its page there must agree with
        // the one the file header gives.
        EXPECT_EQ(objects->TdefPage(), db->Header().systemTablePages[0]);
        // This compares pointers, so both spellings must find the same object and not merely an
        // equal one.
        EXPECT_EQ(catalog.FindTable(u"msysobjects"), objects) << "names match regardless of ASCII case";
        for (const CatalogObject* t : catalog.Tables(false)) EXPECT_FALSE(t->IsSystem()) << ToUtf8(t->name);
        EXPECT_GE(catalog.Tables(true).size(), catalog.Tables(false).size() + 4) << "the four catalog tables";
        ASSERT_NE(catalog.DatabaseObject(), nullptr);
        EXPECT_EQ(catalog.Containers().size() >= 3, true) << "Tables, Databases and Relationships at least";

        for (const CatalogObject& o : catalog.Objects()) {
            // An object keeps its raw row beside the parsed fields, with one value for each column
            // of the catalog table.
            EXPECT_EQ(o.values.size(), catalog.ObjectsTable().columns.size());
            // The root container has an id but need not have a row of its own, so it is accepted
            // by its constant before the lookup.
            EXPECT_TRUE(o.parentId == kRootContainerId || catalog.FindById(o.parentId) != nullptr)
                << ToUtf8(o.name) << " has an unknown parent " << o.parentId;
            if (o.IsContainer()) {
                EXPECT_EQ(o.parentId, kRootContainerId) << ToUtf8(o.name);
            }
            if (o.IsLinkedTable()) {
                // A link says where its source lies through a database path, a connect string or
                // both, but it must name the table there.
                EXPECT_TRUE(o.database.has_value() || o.connect.has_value()) << ToUtf8(o.name);
                EXPECT_TRUE(o.foreignName.has_value()) << ToUtf8(o.name);
            }
            if (o.IsTable()) {
                // Parsing the definition shows that the page number in the catalog leads to a real
                // table definition.
                const TableDef def = db->ReadTableDef(o.TdefPage(), o.name);
                EXPECT_EQ(def.tdefPage, o.TdefPage());
            }
            if (o.lvProp.empty()) continue;
            // This has to be an ASSERT, since the optional is dereferenced just below.
            ASSERT_TRUE(o.properties.has_value()) << ToUtf8(o.name) << ": LvProp is not a property blob";
            // Jet 4 blobs come back byte for byte; Jet 3 ones must at least
            // survive their conversion to the Jet 4 form.
            const Bytes encoded = EncodePropertyMap(*o.properties);
            if (db->Version() == JetVersion::Jet4) {
                EXPECT_EQ(encoded, o.lvProp) << ToUtf8(o.name);
            } else {
                // The encoded blob is in the Jet 4 form while the format passed in is that of a
                // Jet 3 file, so the decoder has to go by the blob's own form and not by the
                // file's version.
                const PropertyMap again = DecodePropertyMap(encoded, db->GetFormat(), ToUtf8(o.name));
                // The sizes are asserted before the loops because the indexes run over the new map
                // and are used on the old one as well.
                ASSERT_EQ(again.groups.size(), o.properties->groups.size()) << ToUtf8(o.name);
                for (size_t g = 0; g < again.groups.size(); ++g) {
                    ASSERT_EQ(again.groups[g].properties.size(), o.properties->groups[g].properties.size());
                    for (size_t p = 0; p < again.groups[g].properties.size(); ++p)
                        EXPECT_EQ(again.groups[g].properties[p].Decoded(),
                                  o.properties->groups[g].properties[p].Decoded());
                }
            }
        }

        // Each query's definition starts and ends with its markers.
        for (const CatalogObject* q : catalog.Queries()) {
            const auto rows = catalog.QueryDefinition(q->id);
            ASSERT_FALSE(rows.empty()) << ToUtf8(q->name) << " has no MSysQueries rows";
            std::set<uint8_t> attributes;
            // The set drops order and repeats, so what is checked is that both markers occur among
            // the query's rows.
            for (const QueryRecord* r : rows) attributes.insert(r->attribute);
            EXPECT_TRUE(attributes.count(static_cast<uint8_t>(QueryAttribute::Start)) &&
                        attributes.count(static_cast<uint8_t>(QueryAttribute::End)))
                << ToUtf8(q->name);
        }
        // Relationship objects and MSysRelationships rows name the same relationships.
        std::set<std::u16string> objectNames, rowNames, betweenUserTables;
        for (const CatalogObject* r : catalog.Relationships()) objectNames.insert(r->name);
        for (const RelationshipRecord& r : catalog.RelationshipRows()) {
            // A relationship has one row for each pair of columns. With two pairs, both rows
            // repeat the name with a column count of 2 and indexes 0 and 1, and the set folds them
            // into one name.
            rowNames.insert(r.name);
            EXPECT_LT(r.columnIndex, r.columnCount) << ToUtf8(r.name);
            // Unenforced relationships may also join queries.
            const CatalogObject* table = FindNamed(catalog, r.table);
            const CatalogObject* referenced = FindNamed(catalog, r.referencedTable);
            ASSERT_TRUE(table != nullptr && referenced != nullptr) << ToUtf8(r.name) << " names a missing object";
            // Only relationships with a user table at both ends are collected, because the noted
            // number leaves out those that touch a query, a linked table or a system table.
            if (table->IsTable() && referenced->IsTable() && !table->IsSystem() && !referenced->IsSystem())
                betweenUserTables.insert(r.name);
        }
        EXPECT_EQ(objectNames, rowNames);
        // The notes count the relationships between user tables.
        if (auto n = NotedCount(e, "rel")) {
            EXPECT_EQ(betweenUserTables.size(), *n);
        }
        if (auto n = NotedCount(e, "queries")) {
            EXPECT_EQ(catalog.Queries().size(), *n);
        }
        // Every access-control entry belongs to an object (or a container root).
        // With the file's mask every short SID is one of the built-in accounts.
        const ShortSid mask = catalog.SidMask();
        if (db->Version() == JetVersion::Jet3) {
            EXPECT_EQ(mask, (ShortSid{0, 0}));
        }
        // The built-in accounts as the writer stores them under that mask.
        std::set<Bytes> accounts;
        for (uint16_t account : {catalog::kEngineAccount, catalog::kAdminAccount, catalog::kUsersAccount,
                                 catalog::kCreatorAccount})
            accounts.insert(catalog::MaskedSid(account, mask));
        // If masking made two accounts equal, the set would shrink and the lookups below would no
        // longer tell the accounts apart.
        ASSERT_EQ(accounts.size(), 4u);
        for (const CatalogObject& o : catalog.Objects()) {
            // Only two-byte SIDs can be compared with the built-in accounts. An owner of another
            // length is left unchecked here.
            if (o.owner.size() == 2) {
                EXPECT_TRUE(accounts.count(o.owner)) << ToUtf8(o.name);
            }
        }
        for (const AceRecord& a : catalog.Aces()) {
            if (a.sid.size() == 2) {
                EXPECT_TRUE(accounts.count(a.sid)) << "access entry of " << a.objectId;
            }
            // Entries may also apply to the root container, which is again accepted by its
            // constant.
            EXPECT_TRUE(a.objectId == kRootContainerId || catalog.FindById(a.objectId) != nullptr)
                << "access entry for unknown object " << a.objectId;
            EXPECT_FALSE(a.sid.empty());
        }
    } catch (const Error& error) {
        FAIL() << error.what();
    }
}

// The expectations are loaded when the tests are registered, and each corpus entry becomes a test
// of its own with a name made from the entry.
INSTANTIATE_TEST_SUITE_P(Corpus, CorpusCatalog, ::testing::ValuesIn(LoadExpectations()), CorpusTestName);

}  // namespace
}  // namespace jet::testing
