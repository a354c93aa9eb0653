// Repair of a file whose catalog rows are lost while its tables' pages are
// fine: every data page of MSysObjects zeroed (in a Jet 4 and in a Jet 3
// file), and a catalog page zeroed together with page 1. The catalog is
// rebuilt from the definitions the file still holds: every table with rows
// comes back whole, named from the catalog's index where it still names it;
// the system containers are there; the catalog tables keep their own rows
// and never come back as user tables; all three independent readers accept
// the copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "jet/catalog/catalog.h"
#include "jet/coding/text_codec.h"
#include "jet/table/usage_map.h"
#include "tests/jet_read/corpus_support.h"
#include "tests/malformed/readers_accept.h"
#include "tests/malformed/repair_compaction.h"
#include "tests/repair/fixture.h"

namespace repair_test {
namespace {

using jet::repair::RepairCode;

struct Original {
    std::u16string name;
    jet::PageNumber tdef;
    size_t rows;
};

struct Damaged {
    std::vector<uint8_t> bytes;
    std::vector<Original> userTables;                 // of the undamaged file
    std::map<std::u16string, size_t> catalogTables;  // MSysACEs, MSysQueries, MSysRelationships: rows
    std::set<jet::PageNumber> catalogPages;           // their definition pages and MSysObjects'
};

size_t CountRows(jet::Database& db, const jet::TableDef& def) {
    size_t rows = 0;
    for (jet::RowCursor c = db.Rows(def); c.Next();) ++rows;
    return rows;
}

// `file` with every data page of MSysObjects zeroed, and `alsoZero` too.
Damaged ZeroCatalogRows(const std::string& file, std::vector<jet::PageNumber> alsoZero = {}) {
    Damaged d;
    d.bytes = ReadFile(file);
    if (d.bytes.empty()) ADD_FAILURE() << "corpus file missing: " << file;
    const auto db = jet::Database::OpenMemory(d.bytes, "source");
    const jet::Catalog catalog = jet::Catalog::Read(*db);
    for (const jet::CatalogObject* o : catalog.Tables(true)) {
        const jet::TableDef def = db->ReadTableDef(o->TdefPage(), o->name);
        if (o->name == u"MSysACEs" || o->name == u"MSysQueries" || o->name == u"MSysRelationships") {
            d.catalogTables[o->name] = CountRows(*db, def);
            d.catalogPages.insert(def.tdefPage);
        } else if (!o->name.starts_with(u"MSys")) {
            d.userTables.push_back({o->name, def.tdefPage, CountRows(*db, def)});
        }
    }
    const jet::TableDef& objects = catalog.ObjectsTable();
    d.catalogPages.insert(objects.tdefPage);
    const size_t pageSize = db->GetFormat().pageSize;
    std::vector<jet::PageNumber> zero =
        jet::ReadUsageMap(db->Pages(), db->GetFormat(), objects.ownedPagesMap, "MSysObjects").pages;
    zero.insert(zero.end(), alsoZero.begin(), alsoZero.end());
    for (jet::PageNumber p : zero) malformed::ZeroPage(d.bytes, pageSize, p);
    return d;
}

std::u16string Folded(std::u16string name) {
    for (char16_t& c : name)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return name;
}

void ExpectCatalogRebuilt(const Damaged& d, const malformed::RepairedCompaction& out) {
    ASSERT_FALSE(out.refusal) << out.refusal->what();
    ASSERT_TRUE(out.repaired);
    const auto copy = jet::Database::OpenMemory(out.copy, "copy");
    const jet::Catalog catalog = jet::Catalog::Read(*copy);
    std::map<std::u16string, size_t> rows;  // by folded name
    for (const jet::CatalogObject* o : catalog.Tables(true))
        rows[Folded(o->name)] = CountRows(*copy, copy->ReadTableDef(o->TdefPage(), o->name));

    // Every user table with rows is back whole, under its name or the
    // recovery name of its definition page.
    for (const Original& t : d.userTables) {
        if (t.rows == 0) continue;
        const auto own = rows.find(Folded(t.name));
        const auto recovered = rows.find(Folded(jet::repair::RecoveredTableName(t.tdef)));
        const size_t kept = own != rows.end() ? own->second : recovered != rows.end() ? recovered->second : 0;
        EXPECT_EQ(kept, t.rows) << jet::ToUtf8(t.name);
    }
    // The catalog tables' definitions never come back as user tables; they
    // keep their rows.
    for (jet::PageNumber p : d.catalogPages)
        EXPECT_FALSE(rows.count(jet::repair::RecoveredTableName(p))) << "page " << p << " came back as a user table";
    // (MSysACEs also gains the grants of each table whose catalog row is
    // written anew.)
    for (const auto& [name, count] : d.catalogTables) {
        ASSERT_TRUE(rows.count(Folded(name))) << jet::ToUtf8(name);
        if (name == u"MSysACEs")
            EXPECT_GE(rows.at(Folded(name)), count);
        else
            EXPECT_EQ(rows.at(Folded(name)), count) << jet::ToUtf8(name);
    }
    // The root containers readers find the tables through.
    std::set<std::u16string> containers;
    for (const jet::CatalogObject* c : catalog.Containers()) containers.insert(c->name);
    for (const char16_t* name : {u"Tables", u"Databases", u"Relationships"})
        EXPECT_TRUE(containers.count(name)) << jet::ToUtf8(name) << " missing";
    const jet::check::CheckReport report = jet::check::CheckDatabase(*copy);
    EXPECT_TRUE(report.Clean());
    malformed::ExpectReadersAccept(out.copy);
}

const std::string kJet3File = std::string(AC_SHARED_DIR) + "/corpus/jackcess/V1997/testIndexCodesV1997.mdb";

TEST(LostCatalog, EveryTableComesBackWhenEveryCatalogRowIsLost) {
    for (const std::string& file : {kFile, kJet3File}) {
        SCOPED_TRACE(file);
        const Damaged d = ZeroCatalogRows(file);
        ASSERT_GE(d.userTables.size(), 5u);
        ExpectCatalogRebuilt(d, malformed::CompactAndRepairInMemory(d.bytes));
    }
}

// The catalog's pages and page 1 (the global maps) zeroed: readers need the
// containers the lost rows held.
TEST(LostCatalog, CatalogPagesAndTheGlobalMapsZeroed) {
    const Damaged d = ZeroCatalogRows(kFile, {1});
    ExpectCatalogRebuilt(d, malformed::CompactAndRepairInMemory(d.bytes));
}

// The names come from the catalog's surviving index (its Id and
// ParentId-Name entries name each lost row): the user's tables keep their
// names, and the log says each was rebuilt from its definition.
TEST(LostCatalog, TablesAreNamedFromTheCatalogIndex) {
    const Damaged d = ZeroCatalogRows(kFile);
    const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(d.bytes);
    ASSERT_FALSE(out.refusal) << out.refusal->what();
    size_t named = 0;
    for (const Original& t : d.userTables)
        if (t.rows != 0 && std::any_of(out.rowCounts.begin(), out.rowCounts.end(), [&](const auto& kept) { return Folded(kept.first) == Folded(t.name); })) ++named;
    size_t withRows = 0;
    for (const Original& t : d.userTables) withRows += t.rows != 0;
    EXPECT_EQ(named, withRows);
    EXPECT_TRUE(std::any_of(out.log.entries.begin(), out.log.entries.end(),
                            [](const jet::repair::RepairEntry& e) { return e.code == RepairCode::TableRecovered; }));
}

// A Jet 3 file cut before the last of MSysObjects' pages: the catalog rows
// there are gone with the rest of the file. A table whose definition and
// rows lie before the cut comes back whole; one whose definition survives
// but not all its rows is named in MSysCompactError (by its name, or the
// recovery name of its definition). (A table whose catalog row, catalog
// index entries and definition all lay past the cut left nothing to know
// it by.)
TEST(LostCatalog, AJet3FileCutThroughItsCatalogKeepsOrListsEveryTable) {
    const std::string file = std::string(AC_SHARED_DIR) + "/corpus/cn/15teenager+15teenager.github.io/test__db__alumni.mdb";
    const std::vector<uint8_t> whole = ReadFile(file);
    ASSERT_FALSE(whole.empty()) << file;
    const auto db = jet::Database::OpenMemory(whole, "source");
    const jet::Catalog catalog = jet::Catalog::Read(*db);
    const std::vector<jet::PageNumber> catalogPages =
        jet::ReadUsageMap(db->Pages(), db->GetFormat(), catalog.ObjectsTable().ownedPagesMap, "MSysObjects").pages;
    ASSERT_GE(catalogPages.size(), 2u);
    const jet::PageNumber cut = catalogPages.back();
    const size_t pageSize = db->GetFormat().pageSize;
    const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size_t{cut} * pageSize));

    const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(bytes);
    ASSERT_FALSE(out.refusal) << out.refusal->what();
    ASSERT_TRUE(out.repaired);
    std::map<std::u16string, size_t> kept;
    for (const auto& [name, rows] : out.rowCounts) kept[Folded(name)] = rows;
    size_t wholeTables = 0, rebuiltFromDefinitions = 0;
    for (const jet::CatalogObject* o : catalog.Tables(false)) {
        const jet::TableDef def = db->ReadTableDef(o->TdefPage(), o->name);
        const size_t rows = CountRows(*db, def);
        std::vector<jet::PageNumber> pages =
            jet::ReadUsageMap(db->Pages(), db->GetFormat(), def.ownedPagesMap, "t").pages;
        pages.insert(pages.end(), def.tdefPages.begin(), def.tdefPages.end());
        const bool beforeCut = std::all_of(pages.begin(), pages.end(), [&](jet::PageNumber p) { return p < cut; });
        const auto back = kept.count(Folded(o->name)) ? kept.find(Folded(o->name)) : kept.find(jet::repair::RecoveredTableName(def.tdefPage));
        if (beforeCut && rows != 0) {
            ASSERT_NE(back, kept.end()) << jet::ToUtf8(o->name) << " is not back";
            EXPECT_EQ(back->second, rows) << jet::ToUtf8(o->name);
            ++wholeTables;
            rebuiltFromDefinitions += o->row.page >= cut;
            continue;
        }
        if ((back != kept.end() && back->second == rows) || def.tdefPage >= cut) continue;
        const bool named = std::any_of(out.log.entries.begin(), out.log.entries.end(), [&](const jet::repair::RepairEntry& e) {
            return Folded(e.table) == Folded(o->name) || e.table == jet::repair::RecoveredTableName(def.tdefPage);
        });
        EXPECT_TRUE(named) << jet::ToUtf8(o->name) << " lost rows without a word (" << rows << " rows, definition page "
                           << def.tdefPage << ", " << (back == kept.end() ? std::string("absent") : std::to_string(back->second) + " kept") << ")";
    }
    EXPECT_GT(wholeTables, 0u);
    EXPECT_GT(rebuiltFromDefinitions, 0u) << "no table had its catalog row on the lost page";
}

}  // namespace
}  // namespace repair_test
