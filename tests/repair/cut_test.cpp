// Repair of a file cut short and of a table whose usage map is lost: every
// row that does not come out is a loss MSysCompactError lists under the
// table's name (or the name its definition came back under), counted row
// by row where an index still names the row and from the stored row count
// where none does; a table gone with its catalog row is named from what
// the catalog's indexes still hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "jet/catalog/catalog.h"
#include "jet/coding/text_codec.h"
#include "tests/jet_read/corpus_support.h"
#include "tests/malformed/repair_compaction.h"
#include "tests/repair/fixture.h"

namespace repair_test {
namespace {

using jet::repair::RepairCode;
using jet::repair::RepairEntry;

std::u16string Folded(std::u16string name) {
    for (char16_t& c : name)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return name;
}

// The entries that speak of a table of the original: by its name (Jet's
// names ignore case) or by the name its recovered definition took.
std::vector<const RepairEntry*> EntriesOf(const jet::repair::RepairLog& log, const std::u16string& name,
                                          jet::PageNumber definition) {
    std::vector<const RepairEntry*> found;
    for (const RepairEntry& e : log.entries)
        if (Folded(e.table) == Folded(name) || e.table == jet::repair::RecoveredTableName(definition)) found.push_back(&e);
    return found;
}

size_t RowsListed(const std::vector<const RepairEntry*>& entries) {
    size_t rows = 0;
    for (const RepairEntry* e : entries) rows += jet::repair::RowsLostBy(*e);
    return rows;
}

size_t RowsIn(const std::vector<uint8_t>& copy, const std::u16string& name) {
    const auto db = jet::Database::OpenMemory(copy, "copy");
    const jet::Catalog catalog = jet::Catalog::Read(*db);
    const jet::CatalogObject* object = catalog.FindTable(name);
    if (!object) return 0;
    size_t rows = 0;
    for (jet::RowCursor c = db->Rows(db->ReadTableDef(object->TdefPage(), object->name)); c.Next();) ++rows;
    return rows;
}

struct Accounting {
    size_t tablesLosingRows = 0;
    size_t tablesDropped = 0;
};

// Holds every user table of `source` to the repaired copy: the rows it
// lost are listed under its name, or it is listed as dropped whole.
Accounting ExpectEveryLossListed(Source& s, const malformed::RepairedCompaction& out) {
    Accounting seen;
    for (const auto& table : jet::testing::ListTables(*s.db)) {
        if (table.system) continue;
        const jet::TableDef def = s.db->ReadTableDef(table.tdefPage, table.name);
        size_t rows = 0;
        for (jet::RowCursor c = s.db->Rows(def); c.Next();) ++rows;
        const size_t kept = RowsIn(out.copy, table.name) + RowsIn(out.copy, jet::repair::RecoveredTableName(table.tdefPage));
        if (kept >= rows) continue;
        const auto entries = EntriesOf(out.log, table.name, table.tdefPage);
        const bool dropped = std::any_of(entries.begin(), entries.end(),
                                         [](const RepairEntry* e) { return e->code == RepairCode::CatalogEntryDropped; });
        if (dropped) {
            ++seen.tablesDropped;
            continue;
        }
        ++seen.tablesLosingRows;
        EXPECT_GE(kept + RowsListed(entries), rows)
            << jet::ToUtf8(table.name) << ": " << rows - kept << " rows missing, " << RowsListed(entries) << " listed";
    }
    // The log's own count is what its entries say, which is what the
    // user's summary reads back from MSysCompactError.
    size_t listed = 0;
    for (const RepairEntry& e : out.log.entries)
        listed += jet::repair::RowsLostBy(e);
    EXPECT_EQ(listed, out.log.rowsLost);
    return seen;
}

std::vector<uint8_t> CutAt(const Source& s, jet::PageNumber pages) {
    const size_t size = size_t{pages} * s.db->GetFormat().pageSize;
    return std::vector<uint8_t>(s.bytes.begin(), s.bytes.begin() + static_cast<std::ptrdiff_t>(size));
}

// Cuts that each lose something else: catalog rows whose overflow part lay
// past the end while their tables' definitions and rows survive (334),
// half the file with nine definitions of tables with rows (194), a table whose catalog row
// and definition both went and one that keeps only its first pages (110).
TEST(RepairOfACutFile, EveryTableThatLosesRowsIsListedWithThem) {
    Source s = LoadSource();
    const struct {
        jet::PageNumber pages;
        size_t tablesLosingRows, tablesDropped;
    } cuts[] = {{334, 0, 0}, {194, 0, 9}, {110, 1, 14}};
    for (const auto& cut : cuts) {
        SCOPED_TRACE("cut after " + std::to_string(cut.pages) + " pages");
        const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(CutAt(s, cut.pages));
        ASSERT_FALSE(out.refusal) << out.refusal->what();
        ASSERT_TRUE(out.repaired);
        const Accounting seen = ExpectEveryLossListed(s, out);
        EXPECT_EQ(seen.tablesLosingRows, cut.tablesLosingRows);
        EXPECT_EQ(seen.tablesDropped, cut.tablesDropped);
        EXPECT_EQ(out.log.tablesDropped, static_cast<size_t>(std::count_if(
                                             out.log.entries.begin(), out.log.entries.end(),
                                             [](const RepairEntry& e) { return e.code == RepairCode::CatalogEntryDropped; })));
    }
}

// Cut after page 110: tFieldShow's catalog row is an overflow row whose
// rest lay past the end, and its definition (page 170) is gone too. The
// catalog's indexes still name the row; the name is read back from the
// key, which does not keep the letters' case.
TEST(RepairOfACutFile, ATableGoneWithItsCatalogRowIsNamedFromTheCatalogIndexes) {
    Source s = LoadSource();
    const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(CutAt(s, 110));
    ASSERT_FALSE(out.refusal) << out.refusal->what();
    const auto entries = EntriesOf(out.log, u"tFieldShow", 170);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]->code, RepairCode::CatalogEntryDropped);
    EXPECT_EQ(entries[0]->table, u"tfieldshow");
    EXPECT_NE(entries[0]->description.find("第 170 页"), std::string::npos) << entries[0]->description;
    EXPECT_NE(entries[0]->description.find("MSysObjects 第 17 页"), std::string::npos) << entries[0]->description;
}

// A Jet 3 file cut in half: its sort order is not one this engine encodes,
// so the names of the catalog rows lost with the cut are read with the
// codes the keys of the rows that did read show.
TEST(RepairOfACutFile, Jet3TablesGoneWithTheirCatalogRowsAreNamed) {
    const std::vector<uint8_t> bytes = ReadFile(std::string(AC_SHARED_DIR) + "/corpus/jackcess/V1997/testIndexCodesV1997.mdb");
    ASSERT_FALSE(bytes.empty());
    const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2 / 2048 * 2048));
    const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(cut);
    ASSERT_FALSE(out.refusal) << out.refusal->what();
    for (const auto& [name, page] : {std::pair{u"table15", 134u}, std::pair{u"table9_desc", 209u}}) {
        const auto entries = EntriesOf(out.log, name, page);
        ASSERT_EQ(entries.size(), 1u) << jet::ToUtf8(name);
        EXPECT_EQ(entries[0]->code, RepairCode::CatalogEntryDropped);
        EXPECT_EQ(entries[0]->table, name);
        EXPECT_NE(entries[0]->description.find("第 " + std::to_string(page) + " 页"), std::string::npos);
    }
}

// Cut after page 334: catalog rows of tables whose definitions survive
// went with it; the tables come back under the names the catalog's name
// index still holds (read back from the key, which ignores case; the
// spelling the file's queries and relationships use gives the case back),
// and the entry says which table each was and where its definition was.
TEST(RepairOfACutFile, ARecoveredTableSaysWhichTableItWas) {
    Source s = LoadSource();
    const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(CutAt(s, 334));
    ASSERT_FALSE(out.refusal) << out.refusal->what();
    const auto entries = EntriesOf(out.log, u"tFieldShow", 170);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]->code, RepairCode::TableRecovered);
    EXPECT_EQ(entries[0]->table, u"tFieldShow");
    EXPECT_NE(entries[0]->description.find("已恢复为表“tFieldShow”"), std::string::npos) << entries[0]->description;
    EXPECT_NE(entries[0]->description.find("第 170 页"), std::string::npos) << entries[0]->description;
    EXPECT_EQ(RowsIn(out.copy, u"tFieldShow"), 909u);
}

// The usage map of tBillDetail and one of its data pages unreadable: the
// rows of the other pages come back (no other table claims them), and each
// row of the lost page is listed by the indexes that still name it.
TEST(RepairOfALostUsageMap, TheRowsOfPagesTheMapHeldAreListed) {
    Source s = LoadSource();
    const jet::PageNumber page = s.MiddlePage();
    const std::vector<jet::RowPointer> onPage = s.RowsOn(page);
    ASSERT_FALSE(onPage.empty());
    ASSERT_NE(s.table.ownedPagesMap.page, page);
    std::vector<uint8_t> bytes = s.bytes;
    const size_t pageSize = s.db->GetFormat().pageSize;
    malformed::ZeroPage(bytes, pageSize, s.table.ownedPagesMap.page);
    malformed::ZeroPage(bytes, pageSize, page);

    const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(bytes);
    ASSERT_FALSE(out.refusal) << out.refusal->what();
    EXPECT_EQ(RowsIn(out.copy, kTable), s.rows - onPage.size());
    std::vector<jet::Bytes> named;
    for (const RepairEntry* e : EntriesOf(out.log, kTable, s.table.tdefPage))
        if (e->code == RepairCode::RowLost) named.push_back(e->recid);
    std::vector<jet::Bytes> expected;
    for (const jet::RowPointer& r : onPage) expected.push_back(jet::repair::RecidOf(r.page, r.row));
    std::sort(named.begin(), named.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(named, expected);
    ExpectEveryLossListed(s, out);
}

}  // namespace
}  // namespace repair_test
