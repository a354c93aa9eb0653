// Repair of damage to the catalog and to definitions, made from a real
// file: a garbled catalog name, a definition the writer cannot use, a lost
// catalog table's definition and an overwritten catalog page each lose only
// what they must, every loss named in MSysCompactError, never the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "jet/catalog/catalog.h"
#include "jet/check/integrity_check.h"
#include "jet/coding/text_codec.h"
#include "jet/format/tdef.h"
#include "tests/malformed/repair_compaction.h"
#include "tests/repair/fixture.h"

namespace repair_test {
namespace {

using jet::repair::RepairCode;
using jet::repair::RepairEntry;

const RepairEntry* FindEntry(const jet::repair::RepairLog& log, RepairCode code, const std::u16string& table) {
    for (const RepairEntry& e : log.entries)
        if (e.code == code && e.table == table) return &e;
    return nullptr;
}

// Row counts of the copy's tables, by name (absent tables absent).
std::map<std::u16string, size_t> CopyCounts(const std::vector<uint8_t>& copy) {
    const auto db = jet::Database::OpenMemory(copy, "copy");
    return malformed::CountLiveRows(*db);
}

// The user tables of the source with their definition pages and rows.
struct UserTable {
    std::u16string name;
    jet::PageNumber tdef;
    size_t rows;
};
std::vector<UserTable> UserTables(Source& s) {
    std::vector<UserTable> out;
    const jet::Catalog catalog = jet::Catalog::Read(*s.db);
    for (const jet::CatalogObject* o : catalog.Tables(false)) {
        const jet::TableDef def = s.db->ReadTableDef(o->TdefPage(), o->name);
        size_t rows = 0;
        for (jet::RowCursor c = s.db->Rows(def); c.Next();) ++rows;
        out.push_back({o->name, o->TdefPage(), rows});
    }
    return out;
}

jet::RowPointer CatalogRowOf(Source& s, const std::u16string& name) {
    const jet::Catalog catalog = jet::Catalog::Read(*s.db);
    const jet::CatalogObject* object = catalog.FindTable(name);
    return object ? object->row : jet::RowPointer{};
}

// Where the table's name is stored on its catalog page (compressed or
// UTF-16), and the width of one character there.
std::pair<size_t, size_t> NameBytes(Source& s, jet::RowPointer row, const std::u16string& name) {
    const size_t pageSize = s.db->GetFormat().pageSize;
    const uint8_t* page = s.bytes.data() + size_t{row.page} * pageSize;
    const std::string ascii = jet::ToUtf8(name);
    std::string wide;
    for (char c : ascii) wide += std::string{c, '\0'};
    for (const auto& [form, width] : {std::pair{wide, size_t{2}}, std::pair{ascii, size_t{1}}}) {
        const auto* at = std::search(page, page + pageSize, form.begin(), form.end());
        if (at != page + pageSize) return {size_t{row.page} * pageSize + static_cast<size_t>(at - page), width};
    }
    return {0, 0};
}

// A name whose bytes changed. One character off (a control character, or
// another letter): the catalog's name index still holds the key of the name
// Jet wrote, and the table is back whole under that name. Two characters
// garbled into control characters: no name can be kept, and the table is
// back whole under the recovery name. Either way the change is listed.
TEST(CatalogRepair, ATableWhoseCatalogNameIsGarbledComesBackWhole) {
    struct Case {
        const char* what;
        std::vector<uint8_t> replacements;  // for the first characters
        bool ownName;
    };
    for (const Case& c : {Case{"a control character", {0x01}, true}, Case{"another letter", {'q'}, true},
                          Case{"two control characters", {0x01, 0x02}, false}}) {
        SCOPED_TRACE(c.what);
        Source s = LoadSource();
        const jet::RowPointer row = CatalogRowOf(s, kTable);
        ASSERT_NE(row.page, 0u);
        const auto [at, width] = NameBytes(s, row, kTable);
        ASSERT_NE(width, 0u) << "the name is not on its catalog page";
        std::vector<uint8_t> bytes = s.bytes;
        // A UTF-16 character keeps its zero high byte.
        for (size_t k = 0; k < c.replacements.size(); ++k) bytes[at + k * width] = c.replacements[k];

        const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(bytes);
        ASSERT_FALSE(out.refusal) << out.refusal->what();
        EXPECT_TRUE(out.repaired);
        // (Jet's keys ignore letter case: a letter found from the key is
        // small; the fixture's name starts with a small letter.)
        const std::u16string expected = c.ownName ? std::u16string(kTable) : jet::repair::RecoveredTableName(s.table.tdefPage);
        const auto counts = CopyCounts(out.copy);
        ASSERT_TRUE(counts.count(expected)) << "no table " << jet::ToUtf8(expected);
        EXPECT_EQ(counts.at(expected), s.rows);
        const RepairEntry* entry = FindEntry(out.log, RepairCode::NameReplaced, expected);
        ASSERT_NE(entry, nullptr);
        EXPECT_NE(entry->description.find(jet::ToUtf8(expected)), std::string::npos) << entry->description;
        // Nothing else lost: every other table keeps its own name and rows.
        for (const UserTable& t : UserTables(s))
            if (t.name != kTable) {
                EXPECT_EQ(counts.count(t.name) ? counts.at(t.name) : size_t{999999}, t.rows) << jet::ToUtf8(t.name);
            }
    }
}

// An index of the definition names a column the table does not have: that
// table is lost (listed, with the rows its definition says it holds), the
// file is not.
TEST(CatalogRepair, AnInconsistentDefinitionLosesOnlyItsTable) {
    Source s = LoadSource();
    ASSERT_FALSE(s.table.realIndexes.empty());
    ASSERT_EQ(s.table.tdefPages.size(), 1u) << "the offsets below assume one definition page";
    const jet::tdef::Layout& layout = jet::tdef::LayoutFor(s.db->Version());
    size_t at = layout.body + s.table.realIndexes.size() * layout.indexStatsSize + s.table.columns.size() * layout.columnSize;
    for (const jet::ColumnDef& c : s.table.columns) at += layout.nameLengthSize + 2 * c.name.size();
    // The first column slot of the first real index.
    at += size_t{s.table.tdefPage} * s.db->GetFormat().pageSize + jet::tdef::RealIndexLayoutFor(s.db->Version()).columns;
    std::vector<uint8_t> bytes = s.bytes;
    ASSERT_EQ(bytes[at] | bytes[at + 1] << 8, s.table.realIndexes[0].columns[0].columnNumber) << "not the slot";
    bytes[at] = 0xF0;  // column 240: no such column

    const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(bytes);
    ASSERT_FALSE(out.refusal) << out.refusal->what();
    EXPECT_TRUE(out.repaired);
    const auto counts = CopyCounts(out.copy);
    EXPECT_FALSE(counts.count(kTable));
    const RepairEntry* entry = FindEntry(out.log, RepairCode::RowsLostUncounted, kTable);
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(entry->description.find(std::to_string(s.table.rowCount)), std::string::npos) << entry->description;
    EXPECT_GE(out.log.rowsLost, s.table.rowCount);
    for (const UserTable& t : UserTables(s))
        if (t.name != kTable) {
            EXPECT_EQ(counts.count(t.name) ? counts.at(t.name) : size_t{999999}, t.rows) << jet::ToUtf8(t.name);
        }
}

// MSysObjects' definition gives ParentId another column number, past the
// columns every row holds: read so, ParentId is Null in every row and the
// catalog has no containers. The check names the changed definition, and
// repair reads the rows with Jet's number: every table whole under its name.
TEST(CatalogRepair, ACatalogColumnRenumberedIsReadWithJetsNumber) {
    Source s = LoadSource();
    const jet::PageNumber objectsPage = s.db->Header().systemTablePages[0];
    const jet::TableDef objects = s.db->ReadTableDef(objectsPage, u"MSysObjects");
    const jet::tdef::Layout& layout = jet::tdef::LayoutFor(s.db->Version());
    const jet::tdef::ColumnLayout& column = jet::tdef::ColumnLayoutFor(s.db->Version());
    const size_t pageSize = s.db->GetFormat().pageSize;
    std::vector<uint8_t> bytes = s.bytes;
    size_t parentNumber = 0;
    for (size_t i = 0; i < objects.columns.size(); ++i) {
        const size_t at = size_t{objectsPage} * pageSize + layout.body +
                          objects.realIndexes.size() * layout.indexStatsSize + i * layout.columnSize + column.number;
        if ((bytes[at] | bytes[at + 1] << 8) == 1) parentNumber = at;
    }
    ASSERT_NE(parentNumber, 0u) << "no column numbered 1 (ParentId) in MSysObjects' definition";
    bytes[parentNumber] = 64;

    const auto damaged = jet::Database::OpenMemory(bytes, "damaged");
    const jet::check::CheckReport report = jet::check::CheckDatabase(*damaged);
    EXPECT_TRUE(std::any_of(report.findings.begin(), report.findings.end(), [](const jet::check::Finding& f) {
        return f.kind == jet::check::FindingKind::CatalogColumnsChanged && f.table == u"MSysObjects";
    }));

    const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(bytes);
    ASSERT_FALSE(out.refusal) << out.refusal->what();
    EXPECT_TRUE(out.repaired);
    EXPECT_NE(FindEntry(out.log, RepairCode::SystemTableRebuilt, u"MSysObjects"), nullptr);
    EXPECT_EQ(FindEntry(out.log, RepairCode::ContainerRestored, u"MSysObjects"), nullptr)
        << "the containers' rows read whole: none is written anew";
    const auto counts = CopyCounts(out.copy);
    for (const UserTable& t : UserTables(s))
        EXPECT_EQ(counts.count(t.name) ? counts.at(t.name) : size_t{999999}, t.rows) << jet::ToUtf8(t.name);
}

// MSysQueries (or MSysACEs, MSysRelationships) whose definition is gone
// comes back empty as Jet defines it; the user's tables are whole.
TEST(CatalogRepair, ALostCatalogTableDefinitionIsRebuiltEmpty) {
    for (const std::u16string lost : {u"MSysQueries", u"MSysACEs"}) {
        SCOPED_TRACE(jet::ToUtf8(lost));
        Source s = LoadSource();
        const jet::Catalog catalog = jet::Catalog::Read(*s.db);
        const jet::CatalogObject* object = catalog.FindTable(lost);
        ASSERT_NE(object, nullptr);
        const jet::TableDef def = s.db->ReadTableDef(object->TdefPage(), object->name);
        std::vector<uint8_t> bytes = s.bytes;
        for (jet::PageNumber p : def.tdefPages) malformed::ZeroPage(bytes, s.db->GetFormat().pageSize, p);

        const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(bytes);
        ASSERT_FALSE(out.refusal) << out.refusal->what();
        EXPECT_TRUE(out.repaired);
        EXPECT_NE(FindEntry(out.log, RepairCode::SystemTableRebuilt, lost), nullptr);
        const auto counts = CopyCounts(out.copy);
        ASSERT_TRUE(counts.count(lost));
        EXPECT_EQ(counts.at(lost), 0u);
        for (const UserTable& t : UserTables(s)) EXPECT_EQ(counts.count(t.name) ? counts.at(t.name) : size_t{999999}, t.rows) << jet::ToUtf8(t.name);
    }
}

// The catalog page holding the table's row is overwritten: the rows it
// held are gone, but every table with rows comes back with all of them,
// under its own name (as read, or read back from the catalog's name index,
// which ignores case) or the recovery name, and the lost page is listed.
TEST(CatalogRepair, AnOverwrittenCatalogPageLosesNoTableWithRows) {
    Source s = LoadSource();
    const jet::RowPointer row = CatalogRowOf(s, kTable);
    ASSERT_NE(row.page, 0u);
    const size_t pageSize = s.db->GetFormat().pageSize;
    std::vector<uint8_t> bytes = s.bytes;
    std::memset(bytes.data() + size_t{row.page} * pageSize, 0xA5, pageSize);

    const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(bytes);
    ASSERT_FALSE(out.refusal) << out.refusal->what();
    EXPECT_TRUE(out.repaired);
    EXPECT_NE(FindEntry(out.log, RepairCode::PageLost, u"MSysObjects"), nullptr);
    const auto fold = [](std::u16string name) {
        for (char16_t& c : name)
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        return name;
    };
    std::map<std::u16string, std::pair<std::u16string, size_t>> counts;  // folded name: name, rows
    for (const auto& [name, rows] : CopyCounts(out.copy)) counts[fold(name)] = {name, rows};
    size_t recovered = 0;
    for (const UserTable& t : UserTables(s)) {
        if (t.rows == 0) continue;
        auto back = counts.find(fold(t.name));
        if (back == counts.end()) back = counts.find(jet::repair::RecoveredTableName(t.tdef));
        ASSERT_NE(back, counts.end()) << jet::ToUtf8(t.name) << " is not back";
        EXPECT_EQ(back->second.second, t.rows) << jet::ToUtf8(t.name);
        if (back->second.first != t.name) {
            ++recovered;
            EXPECT_NE(FindEntry(out.log, RepairCode::TableRecovered, back->second.first), nullptr) << jet::ToUtf8(t.name);
        }
    }
    EXPECT_GT(recovered, 0u) << "the page held the catalog row of " << jet::ToUtf8(kTable);
}

}  // namespace
}  // namespace repair_test
