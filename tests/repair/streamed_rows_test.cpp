// A repaired table is not held but streamed: read once keeping only its key
// columns, then read again page by page while it is written. These check
// that each of those reads gives what one whole read would.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>

#include "jet/check/long_value_owners.h"
#include "jet/check/table_salvage.h"
#include "jet/format/tdef.h"
#include "jet/keys/index_keyer.h"
#include "jet/keys/index_key.h"
#include "jet/keys/key_order.h"
#include "jet/rebuild/source_table_stream.h"
#include "jet/repair/repeated_keys.h"
#include "jet/repair/salvaged_table_stream.h"
#include "tests/repair/fixture.h"

namespace repair_test {
namespace {

namespace ck = jet::check;

// The fixture's table with one data page zeroed and bytes of another
// flipped, so that its read holds losses as well as rows.
struct DamagedTable {
    Source s = LoadSource();
    std::vector<uint8_t> bytes;
    std::unique_ptr<jet::Database> db;
    std::vector<jet::PageNumber> pages;

    DamagedTable() {
        bytes = s.bytes;
        const size_t pageSize = s.db->GetFormat().pageSize;
        const jet::PageNumber zeroed = s.MiddlePage();
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(zeroed * pageSize), pageSize, uint8_t{0});
        const jet::PageNumber flipped = s.dataPages.back() == zeroed ? s.dataPages.front() : s.dataPages.back();
        for (size_t at = pageSize - 400; at < pageSize; at += 37) bytes[flipped * pageSize + at] ^= 0x5A;
        db = jet::Database::OpenMemory(bytes, "damaged");
        pages = s.dataPages;
        std::sort(pages.begin(), pages.end());
    }
};

TEST(StreamedRows, KeyColumnsReadKeepsKeysAndLossesOfTheWholeRead) {
    DamagedTable t;
    const ck::TableSalvage whole = ck::SalvageTable(*t.db, t.s.table, t.pages);
    const ck::KeptColumns kept = ck::KeyColumns(t.s.table);
    const ck::TableSalvage keys = ck::SalvageTable(*t.db, t.s.table, t.pages, nullptr, kept);
    ASSERT_FALSE(whole.losses.empty());
    ASSERT_GT(std::count(kept.begin(), kept.end(), true), 0);
    ASSERT_LT(std::count(kept.begin(), kept.end(), true), static_cast<long>(kept.size()));

    ASSERT_EQ(keys.rows.size(), whole.rows.size());
    ASSERT_EQ(keys.losses.size(), whole.losses.size());
    for (size_t i = 0; i < whole.losses.size(); ++i) {
        EXPECT_EQ(keys.losses[i].kind, whole.losses[i].kind);
        EXPECT_EQ(keys.losses[i].page, whole.losses[i].page);
        EXPECT_EQ(keys.losses[i].row, whole.losses[i].row);
    }
    for (size_t i = 0; i < whole.rows.size(); ++i) {
        ASSERT_EQ(keys.rows[i].at, whole.rows[i].at);
        EXPECT_LT(keys.rows[i].values.size(), whole.rows[i].values.size());
        for (size_t k = 0; k < kept.size(); ++k)
            EXPECT_EQ(keys.Cell(keys.rows[i], k), kept[k] ? whole.rows[i].values[k] : jet::Value{jet::Null{}})
                << "row " << i << " column " << k;
    }

    // A page at a time, the same rows and losses in the same order.
    size_t row = 0, loss = 0;
    ck::SalvagePages(*t.db, t.s.table, t.pages, nullptr, {}, [&](ck::TableSalvage& page) {
        for (const ck::SalvagedRow& r : page.rows) {
            ASSERT_LT(row, whole.rows.size());
            EXPECT_EQ(r.at, whole.rows[row].at);
            EXPECT_EQ(r.values, whole.rows[row++].values);
        }
        for (const ck::SalvageLoss& l : page.losses) {
            ASSERT_LT(loss, whole.losses.size());
            EXPECT_EQ(l.page, whole.losses[loss++].page);
        }
    });
    EXPECT_EQ(row, whole.rows.size());
    EXPECT_EQ(loss, whole.losses.size());
}

TEST(StreamedRows, RowsByPointerFindsTheLastReadOfEachRowAndNothingElse) {
    ck::TableSalvage read;
    // Pages 5 and 7 (6 between them holds none), page 9 read twice.
    for (const auto& [page, row] : std::vector<std::pair<jet::PageNumber, uint8_t>>{
             {5, 0}, {5, 3}, {7, 1}, {9, 0}, {9, 2}, {9, 0}, {9, 2}})
        read.rows.push_back({jet::RowPointer{page, row}, {}});
    const ck::RowsByPointer rows(read);
    struct Case {
        jet::RowPointer at;
        std::optional<size_t> found;
    };
    for (const Case& c : std::vector<Case>{{{5, 0}, 0},
                                           {{5, 3}, 1},
                                           {{5, 1}, std::nullopt},
                                           {{7, 1}, 2},
                                           {{7, 0}, std::nullopt},
                                           {{9, 0}, 5},
                                           {{9, 2}, 6},
                                           {{6, 0}, std::nullopt},
                                           {{4, 0}, std::nullopt},
                                           {{10, 0}, std::nullopt},
                                           {{0, 0}, std::nullopt}})
        EXPECT_EQ(rows.Find(c.at), c.found) << c.at.page << ":" << int{c.at.row};
    for (jet::PageNumber p = 0; p < 12; ++p) EXPECT_EQ(rows.ReadFrom(p), p == 5 || p == 7 || p == 9) << p;
    EXPECT_FALSE(ck::RowsByPointer(ck::TableSalvage{}).Find({1, 0}));
}

jet::ColumnDef LongColumn(uint16_t number) {
    jet::ColumnDef c;
    c.name = u"c" + std::u16string(1, static_cast<char16_t>(u'0' + number));
    c.type = jet::ColumnType::Long;
    c.number = number;
    c.order = number;
    return c;
}

jet::RealIndexDef UniqueOn(uint32_t number, uint16_t column) {
    jet::RealIndexDef index;
    index.number = number;
    index.columns = {{column, true}};
    index.flags = jet::tdef::kIndexUnique;
    return index;
}

// Fed row by row, one pass gives what checking each unique index over all
// rows in turn gives: a row found repeating in one index is no key of the
// later ones, and one found repeating later still is a key of the earlier.
TEST(StreamedRows, RepeatedKeysJudgeEachRowAsIndexByIndexWould) {
    jet::TableDef def;
    def.columns = {LongColumn(0), LongColumn(1), LongColumn(2)};
    def.realIndexes = {UniqueOn(0, 0), UniqueOn(1, 1), UniqueOn(2, 2)};
    const jet::Value null = jet::Null{};
    struct Case {
        std::vector<jet::Value> row;
        bool repeats;
    };
    const std::vector<Case> cases = {
        {{int32_t{1}, int32_t{1}, int32_t{1}}, false},
        {{int32_t{1}, int32_t{2}, int32_t{2}}, true},   // repeats index 0; its 2s are no keys
        {{int32_t{2}, int32_t{2}, int32_t{3}}, false},  // so this 2 is the first in index 1
        {{int32_t{3}, int32_t{3}, int32_t{1}}, true},   // repeats index 2, after index 1 took its 3
        {{null, int32_t{3}, int32_t{9}}, true},         // index 0 exempts the Null; index 1 has 3
        {{null, null, int32_t{8}}, false},              // Nulls repeat nothing
        {{null, null, int32_t{8}}, true},
    };
    jet::repair::RepeatedKeys keys(def, jet::keys::SortOrder{2052, 0}, jet::keys::IdeographCodes::BuiltIn());
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(keys.Repeats(cases[i].row), cases[i].repeats) << "row " << i;
}

// The stream hands its rows over in the order it is given (here one of the
// table's indexes that the rows on the pages do not follow), equal keys in
// source order, fetched from page after page, without the rows left out.
TEST(StreamedRows, StreamSortsItsRowsAndLeavesOutTheSetAside) {
    DamagedTable t;
    const auto owners = std::make_shared<const ck::LongValueOwners>(
        ck::LongValueOwners::Read(*t.db, std::vector<const jet::TableDef*>{&t.s.table}));
    const ck::TableSalvage whole = ck::SalvageTable(*t.db, t.s.table, t.pages, owners.get());
    ASSERT_GT(whole.rows.size(), 10u);
    const jet::keys::IdeographCodes& codes = jet::keys::IdeographCodes::BuiltIn();
    const jet::keys::SortOrder sort{2052, 0};

    // An index over numbers the rows are not in the order of.
    std::optional<jet::RowOrder> order;
    for (const jet::RealIndexDef& index : t.s.table.realIndexes) {
        jet::keys::IndexKeyer keyer(t.s.table, index, sort, jet::ErrorKind::Damaged);
        if (keyer.HasText()) continue;
        jet::Bytes key, previous;
        bool ordered = true;
        for (size_t i = 0; i < whole.rows.size(); ++i, previous.swap(key)) {
            keyer.RowKey(whole.rows[i].values, codes, key);
            if (i > 0 && jet::keys::KeyLess(key, previous)) ordered = false;
        }
        if (!ordered) order = jet::RowOrder{std::move(keyer), "index"};
        if (order) break;
    }
    ASSERT_TRUE(order) << "the fixture's table has an index its rows do not follow";

    // Every third row left out, one more after the stream is made.
    std::set<jet::RowPointer> leftOut;
    for (size_t i = 0; i < whole.rows.size(); i += 3) leftOut.insert(whole.rows[i].at);
    const jet::RowPointer late = whole.rows[1].at;
    jet::repair::SalvagedTableStream stream(*t.db, t.s.table, t.pages, owners, leftOut,
                                            whole.rows.size() - leftOut.size(), {});
    stream.LeaveOut(late);
    stream.LeaveOut(late);  // once is enough
    leftOut.insert(late);
    stream.OrderBy(order, codes, false);

    // What a held table comes to: its rows stably sorted by the key.
    std::vector<std::pair<jet::Bytes, const std::vector<jet::Value>*>> expected;
    for (const ck::SalvagedRow& r : whole.rows) {
        if (leftOut.count(r.at)) continue;
        jet::Bytes key;
        order->keyer.RowKey(r.values, codes, key);
        expected.push_back({key, &r.values});
    }
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return jet::keys::KeyLess(a.first, b.first); });
    EXPECT_EQ(stream.RowCount(), expected.size());
    size_t at = 0;
    stream.ForEachRow([&](const std::vector<jet::Value>& row) {
        ASSERT_LT(at, expected.size());
        EXPECT_EQ(row, *expected[at].second) << "row " << at;
        ++at;
    });
    EXPECT_EQ(at, expected.size());

    // Told the rows are in order, it reads them as they lie.
    stream.OrderBy(std::nullopt, codes, true);
    std::vector<const std::vector<jet::Value>*> asRead;
    for (const ck::SalvagedRow& r : whole.rows)
        if (!leftOut.count(r.at)) asRead.push_back(&r.values);
    at = 0;
    stream.ForEachRow([&](const std::vector<jet::Value>& row) {
        ASSERT_LT(at, asRead.size());
        EXPECT_EQ(row, *asRead[at++]);
    });
    EXPECT_EQ(at, asRead.size());
}

}  // namespace
}  // namespace repair_test
