// One bad value, row or pointer costs only itself, and the repair lists
// no loss where nothing was lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>

#include "bench/generate/database_generator.h"
#include "jet/catalog/catalog.h"
#include "jet/format/data_page.h"
#include "jet/table/data_page_rows.h"
#include "jet/table/usage_map.h"
#include "tests/support/scratch_folder.h"
#include "jet/check/integrity_check.h"
#include "jet/format/tdef.h"
#include "jet/index/index_reader.h"
#include "jet/repair/unwritable_rows.h"
#include "jet/coding/text_codec.h"
#include "tests/malformed/repair_compaction.h"
#include "tests/repair/fixture.h"

namespace repair_test {
namespace {

using jet::repair::RepairCode;

size_t Entries(const jet::repair::RepairLog& log, RepairCode code) {
    return static_cast<size_t>(std::count_if(log.entries.begin(), log.entries.end(),
                                             [&](const jet::repair::RepairEntry& e) { return e.code == code; }));
}

size_t Findings(const std::vector<jet::check::Finding>& findings, jet::check::FindingKind kind) {
    return static_cast<size_t>(
        std::count_if(findings.begin(), findings.end(), [&](const jet::check::Finding& f) { return f.kind == kind; }));
}

// The values of one column of a table, by row, in the file's row order.
std::vector<jet::Value> ColumnOf(jet::Database& db, const std::u16string& table, const std::u16string& column) {
    const jet::Catalog catalog = jet::Catalog::Read(db);
    const jet::CatalogObject* object = catalog.FindTable(table);
    if (!object) return {};
    const jet::TableDef def = db.ReadTableDef(object->TdefPage(), object->name);
    const int c = def.FindColumn(column);
    std::vector<jet::Value> values;
    for (jet::RowCursor cursor = db.Rows(def); cursor.Next();) values.push_back(cursor.Values()[static_cast<size_t>(c)]);
    return values;
}

// Writes `length` as the declared length of the column in the table's
// definition page (the definition's first page holds every descriptor of
// this table).
void SetDeclaredLength(std::vector<uint8_t>& bytes, Source& s, const std::u16string& column, uint16_t length) {
    const auto& layout = jet::tdef::kJet4;
    const jet::ColumnDef& c = s.table.columns[static_cast<size_t>(s.table.FindColumn(column))];
    const size_t page = size_t{s.table.tdefPage} * s.db->GetFormat().pageSize;
    const size_t at = page + layout.body + s.table.realIndexes.size() * layout.indexStatsSize + c.order * layout.columnSize;
    ASSERT_LT(at + layout.columnSize, page + s.db->GetFormat().pageSize);
    ASSERT_EQ(jet::Le16(std::span<const uint8_t>(bytes), at + jet::tdef::kJet4Column.number), c.number)
        << "not the column's descriptor";
    jet::PutLe16(std::span<uint8_t>(bytes), at + jet::tdef::kJet4Column.length, length);
}

// A text value the column cannot hold (its declared length cut to two
// characters) is set Null and listed, one entry a value; its row and every
// value that still fits stay.
TEST(RowCosts, AValueLongerThanItsColumnIsNulledAndListedItsRowKept) {
    Source s = LoadSource();
    const std::u16string column = u"GoodsName";
    const std::vector<jet::Value> before = ColumnOf(*s.db, kTable, column);
    size_t tooLong = 0, fitting = 0;
    for (const jet::Value& v : before)
        if (const auto* text = std::get_if<std::u16string>(&v)) (text->size() > 2 ? tooLong : fitting)++;
    ASSERT_GT(tooLong, 0u);
    std::vector<uint8_t> bytes = s.bytes;
    SetDeclaredLength(bytes, s, column, 4);

    const auto damaged = jet::Database::OpenMemory(bytes, "damaged");
    EXPECT_EQ(Findings(jet::check::CheckDatabase(*damaged).findings, jet::check::FindingKind::ValueTooLong), tooLong);

    const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(bytes);
    ASSERT_FALSE(out.refusal) << out.refusal->what();
    EXPECT_TRUE(out.repaired);
    EXPECT_EQ(out.rowCounts.at(kTable), s.rows);
    EXPECT_EQ(out.log.rowsLost, 0u);
    EXPECT_EQ(out.log.valuesLost, tooLong);
    EXPECT_EQ(Entries(out.log, RepairCode::ValueTooLong), tooLong);
    const auto copy = jet::Database::OpenMemory(out.copy, "copy");
    const std::vector<jet::Value> after = ColumnOf(*copy, kTable, column);
    ASSERT_EQ(after.size(), before.size());
    size_t kept = 0, nulled = 0;
    for (size_t r = 0; r < after.size(); ++r) {
        const auto* was = std::get_if<std::u16string>(&before[r]);
        if (!was) continue;
        if (was->size() > 2) {
            EXPECT_TRUE(std::holds_alternative<jet::Null>(after[r]));
            ++nulled;
        } else {
            EXPECT_EQ(after[r], before[r]);
            ++kept;
        }
    }
    EXPECT_EQ(nulled, tooLong);
    EXPECT_EQ(kept, fitting);
}

// An index entry whose row pointer names a page past the end of the file
// (a changed byte) loses nothing: the row is still on its page, the index
// is rebuilt from the rows, and no row or page is listed as lost. In a
// user table's index and in the catalog's own.
TEST(RowCosts, AnIndexPointerPastTheEndListsNoLoss) {
    Source probe = LoadSource();
    const jet::TableDef objects = jet::Catalog::Read(*probe.db).ObjectsTable();
    const std::map<std::u16string, size_t> counts = malformed::CountLiveRows(*probe.db);
    for (const jet::TableDef* def : {static_cast<const jet::TableDef*>(&probe.table), &objects}) {
        for (const jet::RealIndexDef& real : def->realIndexes) {
            SCOPED_TRACE(jet::ToUtf8(def->name) + " index " + std::to_string(real.number));
            Source s = LoadSource();
            const size_t pageSize = s.db->GetFormat().pageSize;
            jet::IndexReader index = jet::OpenIndex(s.db->Pages(), s.db->GetFormat(), "shopdata", *def, real);
            ASSERT_TRUE(index.Next());
            const jet::RowPointer row = index.Row();
            const jet::PageNumber leaf = index.LeafPage();
            // A leaf entry ends with its row's page (3 bytes, most
            // significant first) and slot.
            const uint8_t stored[] = {static_cast<uint8_t>(row.page >> 16), static_cast<uint8_t>(row.page >> 8),
                                      static_cast<uint8_t>(row.page), row.row};
            std::vector<uint8_t> bytes = s.bytes;
            const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(size_t{leaf} * pageSize);
            const auto to = from + static_cast<std::ptrdiff_t>(pageSize);
            const auto found = std::search(from, to, std::begin(stored), std::end(stored));
            ASSERT_NE(found, to) << "the entry's pointer is not on its leaf";
            *found = 0x7F;  // page 0x7Fxxxx: far past the end

            const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(bytes);
            ASSERT_FALSE(out.refusal) << out.refusal->what();
            EXPECT_TRUE(out.repaired);
            for (const auto& [table, rows] : counts) {
                if (table.starts_with(u"MSys")) continue;
                EXPECT_EQ(out.rowCounts.at(table), rows) << jet::ToUtf8(table);
            }
            EXPECT_EQ(out.log.rowsLost, 0u);
            EXPECT_EQ(out.log.pagesLost, 0u);
            for (const auto& e : out.log.entries)
                if (e.code == RepairCode::RowLost || e.code == RepairCode::PageLost ||
                    e.code == RepairCode::RowsLostUncounted || e.code == RepairCode::CatalogEntryDropped)
                    ADD_FAILURE() << e.description;
            EXPECT_GE(Entries(out.log, RepairCode::IndexRebuilt), 1u);
        }
    }
}

// A usage map naming a page past the end of a file that is not cut short
// (a changed bit): no row was there, as neither the indexes nor the stored
// row count know of one, so nothing is listed as lost.
TEST(RowCosts, AMapBitPastTheEndListsNoLoss) {
    Source s = LoadSource();
    std::vector<uint8_t> bytes = s.bytes;
    const jet::PageNumber end = s.db->Pages().PageCount();
    uint8_t mask = 0;
    uint8_t* bit = nullptr;
    jet::PageNumber page = end;
    for (; page < end + 64 && !bit; ++page) bit = malformed::OwnedBit(bytes, *s.db, s.table, page, mask);
    ASSERT_NE(bit, nullptr) << "the map reaches no page past the end";
    *bit = static_cast<uint8_t>(*bit | mask);

    const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(bytes);
    ASSERT_FALSE(out.refusal) << out.refusal->what();
    EXPECT_EQ(out.rowCounts.at(kTable), s.rows);
    EXPECT_EQ(out.log.rowsLost, 0u);
    EXPECT_EQ(out.log.pagesLost, 0u);
    // Said, but as what it is: a map entry left out.
    EXPECT_EQ(Entries(out.log, RepairCode::MapPageIgnored), 1u);
    for (const RepairCode lost : {RepairCode::RowLost, RepairCode::PageLost, RepairCode::RowsLostUncounted})
        EXPECT_EQ(Entries(out.log, lost), 0u) << static_cast<int>(lost);
}

// On a page holding deleted rows, as Jet leaves them, and a row that no
// longer decodes, only that row is lost: the deleted ones are no loss.
TEST(RowCosts, DeletedRowsBesideAnUndecodableOneAreNoLoss) {
    test_support::ScratchFolder folder{"row-costs"};
    jet::bench::GeneratorOptions options;
    options.targetBytes = 1u << 20;
    options.deletedShare = 0.3;
    options.seed = 5;
    const std::string path = folder.File("aged.mdb").string();
    const jet::bench::GeneratedDatabase made = jet::bench::GenerateDatabase(options, path);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto db = jet::Database::OpenMemory(bytes, "aged");
    const jet::Format& format = db->GetFormat();
    const jet::Catalog catalog = jet::Catalog::Read(*db);

    // The first table with a page holding deleted and live rows: one live
    // row there gets a var-field count far past its row.
    for (const jet::bench::GeneratedTable& t : made.tables) {
        const jet::CatalogObject* object = catalog.FindTable(t.name);
        ASSERT_NE(object, nullptr);
        const jet::TableDef def = db->ReadTableDef(object->TdefPage(), object->name);
        if (def.varColumnCount == 0) continue;
        for (const jet::PageNumber p : jet::ReadUsageMap(db->Pages(), format, def.ownedPagesMap, "t").pages) {
            const auto page = db->Pages().Page(p);
            const uint16_t slots = jet::RowSlotCount(page, format, "", "", p);
            std::vector<jet::RowSlot> live;
            size_t deleted = 0;
            for (uint16_t r = 0; r < slots; ++r) {
                const jet::RowSlot slot = jet::ReadRowSlot(page, format, r, "", "", p);
                if (slot.deleted) ++deleted;
                else if (!slot.overflow) live.push_back(slot);
            }
            if (deleted == 0 || live.size() < 2) continue;
            const size_t nullMask = (def.maxColumns + 7u) / 8u;
            const size_t varCount = size_t{p} * format.pageSize + live.front().end - nullMask - 2;
            jet::PutLe16(std::span<uint8_t>(bytes), varCount, 0x7FFF);

            const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(bytes);
            ASSERT_FALSE(out.refusal) << out.refusal->what();
            EXPECT_TRUE(out.repaired);
            EXPECT_EQ(out.rowCounts.at(t.name), t.live - 1);
            EXPECT_EQ(out.log.rowsLost, 1u);
            EXPECT_EQ(Entries(out.log, RepairCode::RowLost), 1u);
            EXPECT_EQ(out.log.rowsEstimated, 0u);
            return;
        }
    }
    FAIL() << "no page with deleted and live rows";
}

// A row the writer cannot store, its values each fitting their columns, is
// found before writing; rows that fit are not.
TEST(RowCosts, RowsLongerThanARecordAreFoundBeforeWriting) {
    jet::TableModel table;
    table.definition.name = u"wide";
    for (uint16_t c = 0; c < 12; ++c) {
        jet::ColumnDef column;
        column.name = std::u16string(u"c") + static_cast<char16_t>(u'a' + c);
        column.type = jet::ColumnType::Text;
        column.number = c;
        column.length = 510;
        column.flags = jet::tdef::kColumnUpdatable;
        table.definition.columns.push_back(column);
    }
    const std::u16string full(255, u'\u6C49');  // an ideograph: no compressed form
    const std::vector<jet::Value> wide(12, jet::Value{full});
    std::vector<jet::Value> narrow(12, jet::Value{std::u16string(u"\u6C49")});
    std::vector<jet::Value> half(12, jet::Value{jet::Null{}});
    for (size_t c = 0; c < 6; ++c) half[c] = full;  // 3060 bytes of text: fits
    table.rows = {narrow, wide, half, wide};
    const std::vector<jet::repair::UnwritableRow> found = jet::repair::FindUnwritableRows(table);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].row, 1u);
    EXPECT_EQ(found[1].row, 3u);
    EXPECT_NE(found[0].reason.find("字节"), std::string::npos) << found[0].reason;
}

}  // namespace
}  // namespace repair_test
