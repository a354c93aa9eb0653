// The page forms of a written database, held to the forms Access itself
// writes (seen on every Jet 4 file of the corpus): long-value chains, the
// header's commit table, usage-map hosts and the inline map size.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "jet/format/byte_order.h"
#include "jet/format/data_page.h"
#include "jet/format/header_page.h"
#include "jet/format/long_value_page.h"
#include "jet/format/usage_map.h"
#include "jet/rows/long_value_reader.h"
#include "jet/rows/row_decoder.h"
#include "jet/table/data_page_rows.h"
#include "round_trip.h"
#include "sample_models.h"

namespace jet::test {
namespace {

std::span<const uint8_t> PageOf(ReadBack& back, PageNumber p) { return back.db->Pages().Page(p); }

uint16_t RowsOn(std::span<const uint8_t> page) { return Le16(page, 12); }

// Every chain: a nonzero stamp in its descriptor, the same on its first
// page and 0 on the others; each chunk, the last one too, the only row of
// its page; the pages one ascending run.
TEST(AccessForms, LongValueChainsAsAccessWritesThem) {
    const DatabaseModel model = MakeNewDatabase({}, {LongValueTable()});
    ReadBack back = Open(WriteToMemory(model));
    const TableDef def = back.Table(u"LongValues");
    size_t chains = 0;
    for (RowCursor rows = back.db->Rows(def); rows.Next();) {
        const auto raw = rows.RawRow();
        const auto spans = SplitRow(def, back.db->GetFormat(), raw, rows.Pointer().page);
        for (size_t i = 0; i < def.columns.size(); ++i) {
            if (!def.columns[i].IsLongValue() || !spans[i].present) continue;
            const auto field = raw.subspan(spans[i].start, spans[i].length);
            if (LongValueFormOf(field) != LongValueForm::Chain) {
                EXPECT_EQ(Le32(field, long_value::kChainStamp), 0u);
                continue;
            }
            ++chains;
            const uint32_t stamp = Le32(field, long_value::kChainStamp);
            EXPECT_NE(stamp, 0u);
            RowPointer at = RowPointer::FromStored(Le32(field, long_value::kPointer));
            PageNumber previous = 0;
            for (bool first = true; at.page != 0; first = false) {
                const auto page = PageOf(back, at.page);
                SCOPED_TRACE("chain page " + std::to_string(at.page));
                EXPECT_EQ(Le32(page, data_page::kChainStamp), first ? stamp : 0u);
                EXPECT_EQ(RowsOn(page), 1u);
                EXPECT_EQ(at.row, 0u);
                if (!first) {
                    EXPECT_EQ(at.page, previous + 1);
                }
                previous = at.page;
                const RowSlot slot = ReadRowSlotForContent(page, back.db->GetFormat(), 0, "w", "t", at.page);
                at = RowPointer::FromStored(Le32(page, slot.start));
            }
        }
    }
    EXPECT_GT(chains, 4u);
}

TEST(AccessForms, CommitTableStartsAsInAFreshFile) {
    const auto bytes = WriteToMemory(MakeNewDatabase({}, {AllTypesTable()}));
    EXPECT_EQ(bytes[header_page::kJet4CommitTable], 0x01);
    EXPECT_EQ(bytes[header_page::kJet4CommitTable + 1], 0x01);
    for (size_t s = 1; s < header_page::kCommitSlots; ++s) {
        EXPECT_EQ(bytes[header_page::kJet4CommitTable + 2 * s], header_page::kIdleCommitSlot[0]) << s;
        EXPECT_EQ(bytes[header_page::kJet4CommitTable + 2 * s + 1], header_page::kIdleCommitSlot[1]) << s;
    }
}

// Each table's maps on a host page of their own (the four catalog tables
// share one), in Jet's order: owned pages, free pages, each long-value
// column's pair, then the indexes'; every inline map of the default size.
TEST(AccessForms, UsageMapHostsAsAccessWritesThem) {
    const DatabaseModel model =
        MakeNewDatabase({}, {WideTable(40), AllTypesTable(), LongValueTable(), ManyRowsTable(300)});
    ReadBack back = Open(WriteToMemory(model));
    std::map<PageNumber, std::set<std::u16string>> tablesOnHost;
    for (const TableModel& t : model.tables) {
        const TableDef def = back.Table(t.definition.name);
        SCOPED_TRACE(ToUtf8(def.name));
        std::vector<RowPointer> maps{def.ownedPagesMap, def.freePagesMap};
        for (const ColumnDef& c : def.columns)
            if (c.IsLongValue()) maps.insert(maps.end(), {c.longValueOwnedMap, c.longValueFreeMap});
        for (const RealIndexDef& index : def.realIndexes) maps.push_back(index.usedPagesMap);
        for (size_t m = 0; m < maps.size(); ++m) {
            EXPECT_EQ(maps[m].page, maps.front().page) << "map " << m << " on another host page";
            EXPECT_EQ(maps[m].row, maps.front().row + m) << "map " << m << " out of Jet's order";
            const auto host = PageOf(back, maps[m].page);
            const RowSlot slot = ReadRowSlot(host, back.db->GetFormat(), maps[m].row, "w", "t", maps[m].page);
            if (host[slot.start] == usage_map::kInline) {
                EXPECT_EQ(slot.end - slot.start, usage_map::kInlineBitmap + usage_map::kDefaultBitmapJet4);
            }
        }
        const bool catalogTable = def.name.rfind(u"MSys", 0) == 0;
        tablesOnHost[maps.front().page].insert(catalogTable ? u"(catalog)" : def.name);
    }
    for (const auto& [host, tables] : tablesOnHost)
        EXPECT_EQ(tables.size(), 1u) << "host page " << host << " holds the maps of several tables";
}

// A table whose pages do not fit one inline bitmap (more than 512 pages
// from the first) gets a reference map, not a grown inline record.
TEST(AccessForms, PagesBeyondOneBitmapTakeAReferenceMap) {
    TableModel big;
    big.definition.name = u"Big";
    big.definition.columns = {Column(0, u"N", ColumnType::Long), Column(1, u"Filler", ColumnType::Binary, 510)};
    for (int32_t i = 0; i < 8 * 600; ++i) big.rows.push_back({i, Bytes(500, static_cast<uint8_t>(i))});
    ReadBack back = Open(WriteToMemory(MakeNewDatabase({}, {big})));
    const TableDef def = back.Table(u"Big");
    const UsageMap owned = ReadUsageMap(back.db->Pages(), back.db->GetFormat(), def.ownedPagesMap, "Big");
    ASSERT_GT(owned.pages.back() - owned.pages.front(), 512u);
    EXPECT_TRUE(owned.isReference);
    EXPECT_EQ(back.Rows(def).size(), big.rows.size());
}

// Single-row long values go on the first of the column's recent pages with
// room, as Jet fills the pages its free map lists: a value that does not
// fit the newest page goes back to an earlier one with room for it.
TEST(AccessForms, SingleRowLongValuesFillPagesWithRoom) {
    TableModel t;
    t.definition.name = u"Blobs";
    t.definition.columns = {Column(0, u"N", ColumnType::Long), Column(1, u"Data", ColumnType::Ole)};
    const size_t sizes[] = {2000, 2500, 1800};
    int32_t n = 0;
    for (size_t size : sizes) t.rows.push_back({n++, Pattern(size, static_cast<uint8_t>(size))});
    ReadBack back = Open(WriteToMemory(MakeNewDatabase({}, {t})));
    const TableDef def = back.Table(u"Blobs");
    const UsageMap pages = ReadUsageMap(back.db->Pages(), back.db->GetFormat(), def.columns[1].longValueOwnedMap, "B");
    EXPECT_EQ(pages.pages.size(), 2u) << "the 1800-byte value belongs on the first page";
}

}  // namespace
}  // namespace jet::test
