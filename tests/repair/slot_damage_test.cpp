// A changed byte of a page's row-offset table can mark a live row's slot
// deleted and move its offset into the rows before it: the row is gone
// without a trace on the page but the overlap. Where an index names the
// row, its entry says which row; where the table has no index, only the
// stored row count says one is missing. Either way the loss is listed.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

#include "jet/check/integrity_check.h"
#include "jet/format/data_page.h"
#include "tests/malformed/repair_compaction.h"
#include "tests/repair/fixture.h"

namespace repair_test {
namespace {

using jet::check::FindingKind;
using jet::repair::RepairCode;

// A live row with live rows in the slots on either side of it.
bool RowBetweenLiveRows(jet::Database& db, const jet::TableDef& def, jet::RowPointer& found) {
    std::map<jet::PageNumber, std::vector<uint8_t>> live;
    for (jet::RowCursor c = db.Rows(def); c.Next();) live[c.Pointer().page].push_back(c.Pointer().row);
    for (const auto& [page, slots] : live)
        for (size_t i = 1; i + 1 < slots.size(); ++i)
            if (slots[i - 1] + 1 == slots[i] && slots[i] + 1 == slots[i + 1]) {
                found = {page, slots[i]};
                return true;
            }
    return false;
}

// Slot `at` marked deleted with its offset moved 0x400 bytes into the
// rows before it.
void HideBehindMovedOffset(std::vector<uint8_t>& bytes, jet::Database& db, jet::RowPointer at) {
    const size_t entry = malformed::RowEntryAt(db, at.page, at.row);
    const uint16_t offset = static_cast<uint16_t>(bytes[entry] | (bytes[entry + 1] << 8)) & jet::data_page::kRowOffsetMask;
    const uint16_t moved = static_cast<uint16_t>(std::min<size_t>(offset + 0x400, db.GetFormat().pageSize - 1));
    const uint16_t flagged = static_cast<uint16_t>(jet::data_page::kRowDeleted | moved);
    bytes[entry] = static_cast<uint8_t>(flagged);
    bytes[entry + 1] = static_cast<uint8_t>(flagged >> 8);
}

TEST(SlotDamage, ARowASlotDamageHidesIsListedAsLost) {
    const struct {
        const char* what;
        std::string file;
        std::u16string table;
        bool indexed;
        // Where the damage hides a row; none: a live row between two live rows.
        std::optional<jet::RowPointer> at;
        // The slot entry's high byte, or none for HideBehindMovedOffset.
        std::optional<uint8_t> highByte;
    } cases[] = {
        {"a table with indexes", kFile, kTable, true, std::nullopt, std::nullopt},
        // The byte the repair measurement changed: slot 105 deleted, its
        // offset moved 0x800 into the page, the row after it still read.
        {"a table without an index",
         std::string(AC_SHARED_DIR) + "/corpus/cn/tasfe+qiweb/admin__count___db__db_CC_Counter6.mdb", u"t_ip_package", false,
         jet::RowPointer{262, 105}, uint8_t{0x89}},
    };
    for (const auto& fixture : cases) {
        SCOPED_TRACE(fixture.what);
        std::vector<uint8_t> bytes = ReadFile(fixture.file);
        ASSERT_FALSE(bytes.empty()) << fixture.file;
        const auto db = jet::Database::OpenMemory(bytes, "source");
        const jet::Catalog catalog = jet::Catalog::Read(*db);
        const jet::CatalogObject* object = catalog.FindTable(fixture.table);
        ASSERT_NE(object, nullptr);
        const jet::TableDef def = db->ReadTableDef(object->TdefPage(), object->name);
        ASSERT_EQ(def.realIndexes.empty(), !fixture.indexed);
        const size_t rows = malformed::CountLiveRows(*db).at(fixture.table);
        ASSERT_EQ(def.rowCount, rows) << "the fixture's stored count is true";
        jet::RowPointer hidden;
        if (fixture.at) {
            hidden = *fixture.at;
            jet::RowCursor c = db->Rows(def);
            ASSERT_TRUE(c.MoveTo(hidden)) << "the fixture's row is live";
            bytes[malformed::RowEntryAt(*db, hidden.page, hidden.row) + 1] = *fixture.highByte;
        } else {
            ASSERT_TRUE(RowBetweenLiveRows(*db, def, hidden));
            HideBehindMovedOffset(bytes, *db, hidden);
        }
        {
            const auto damaged = jet::Database::OpenMemory(bytes, "damaged");
            const jet::check::CheckReport report = jet::check::CheckDatabase(*damaged);
            ASSERT_TRUE(std::any_of(report.findings.begin(), report.findings.end(), [&](const auto& f) {
                return f.kind == FindingKind::RowsOverlap && f.table == fixture.table && f.page == hidden.page;
            })) << "the fixture shows the overlap";
        }

        const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(bytes, true);
        ASSERT_FALSE(out.refusal) << out.refusal->what();
        const size_t kept = out.rowCounts.at(fixture.table);
        const auto beside = out.rowCounts.find(jet::repair::DoubtedRowsTableName(fixture.table));
        const size_t aside = beside == out.rowCounts.end() ? 0 : beside->second;
        EXPECT_LT(kept + aside, rows) << "the damage hid a row";
        EXPECT_GE(kept + aside + out.log.rowsLost, rows) << "every row is kept, set beside the table or listed lost";
        EXPECT_TRUE(std::any_of(out.log.entries.begin(), out.log.entries.end(), [&](const auto& e) {
            return e.table == fixture.table && (e.code == RepairCode::RowLost || e.code == RepairCode::RowsLostUncounted);
        }));
    }
}

}  // namespace
}  // namespace repair_test
