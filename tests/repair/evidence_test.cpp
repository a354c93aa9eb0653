// What the file itself says about a page that is not the one its table's
// indexes were kept with: another table's page written over it, a stale
// copy of a page left where the map forgot it, an older version of the page.
// The check names the page; repair keeps the table to the rows its indexes
// vouch for, every other readable row beside it in "<table>_索引不符的行",
// every row the indexes name that is gone listed as lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "jet/check/integrity_check.h"
#include "jet/coding/text_codec.h"
#include "jet/format/data_page.h"
#include "jet/format/long_value_page.h"
#include "jet/rows/long_value_reader.h"
#include "jet/rows/row_decoder.h"
#include "jet/table/data_page_rows.h"
#include "tests/malformed/repair_compaction.h"
#include "tests/repair/fixture.h"

namespace repair_test {
namespace {

using jet::check::FindingKind;
using jet::repair::RepairCode;

void CopyPage(std::vector<uint8_t>& bytes, size_t pageSize, jet::PageNumber from, jet::PageNumber to) {
    std::memcpy(bytes.data() + size_t{to} * pageSize, bytes.data() + size_t{from} * pageSize, pageSize);
}

void SetOwner(std::vector<uint8_t>& bytes, size_t pageSize, jet::PageNumber page, jet::PageNumber owner) {
    for (size_t i = 0; i < 4; ++i)
        bytes[size_t{page} * pageSize + jet::data_page::kOwner + i] = static_cast<uint8_t>(owner >> (8 * i));
}

size_t PagesContradicted(const std::vector<uint8_t>& bytes, jet::PageNumber page) {
    const auto db = jet::Database::OpenMemory(bytes, "damaged");
    const jet::check::CheckReport report = jet::check::CheckDatabase(*db);
    return static_cast<size_t>(std::count_if(report.findings.begin(), report.findings.end(), [&](const auto& f) {
        return f.kind == FindingKind::PageContradicted && f.table == kTable && f.page == page;
    }));
}

bool Listed(const jet::repair::RepairLog& log, RepairCode code, jet::RowPointer at) {
    const jet::Bytes recid = jet::repair::RecidOf(at.page, at.row);
    return std::any_of(log.entries.begin(), log.entries.end(),
                       [&](const jet::repair::RepairEntry& e) { return e.code == code && e.recid == recid; });
}

// Every row the table holds after repair is one of its own rows of the
// source, each at most as often as there.
void ExpectOnlyOwnRows(const std::vector<std::vector<jet::Value>>& kept, Source& s) {
    std::vector<std::vector<jet::Value>> own;
    for (jet::RowCursor c = s.db->Rows(s.table); c.Next();) own.push_back(c.Values());
    for (const auto& row : kept) {
        const auto found = std::find(own.begin(), own.end(), row);
        ASSERT_NE(found, own.end()) << "the table holds a row that is none of its own";
        own.erase(found);
    }
}

// A data page of another user table of the file holding at least `rows` rows.
jet::PageNumber OtherTablesPage(Source& s, size_t rows, jet::PageNumber& owner) {
    const jet::Catalog catalog = jet::Catalog::Read(*s.db);
    for (const jet::CatalogObject* object : catalog.Tables(false)) {
        if (object->name == kTable) continue;
        const jet::TableDef def = s.db->ReadTableDef(object->TdefPage(), object->name);
        std::map<jet::PageNumber, size_t> perPage;
        for (jet::RowCursor c = s.db->Rows(def); c.Next();) ++perPage[c.Pointer().page];
        for (const auto& [page, n] : perPage)
            if (n >= rows) {
                owner = def.tdefPage;
                return page;
            }
    }
    return 0;
}

// Another table's page in place of one of the table's: with its own owner
// field the page is no data page of the table's; with the owner field made
// the table's, its rows read with the table's columns and its indexes
// contradict them. Either way the table keeps only its own rows, the
// other table gains none, and each row of the page that was lost is listed.
TEST(RepairEvidence, AnotherTablesPageInPlaceOfOneOfTheTablesLeavesNoForeignRowInIt) {
    for (const bool ownerRewritten : {false, true}) {
        SCOPED_TRACE(ownerRewritten ? "owner field made the table's" : "owner field the other table's");
        Source s = LoadSource();
        const jet::PageNumber page = s.MiddlePage();
        const std::vector<jet::RowPointer> onPage = s.RowsOn(page);
        jet::PageNumber otherTable = 0;
        const jet::PageNumber foreign = OtherTablesPage(s, 3, otherTable);
        ASSERT_NE(foreign, 0u);
        const size_t pageSize = s.db->GetFormat().pageSize;
        std::vector<uint8_t> bytes = s.bytes;
        CopyPage(bytes, pageSize, foreign, page);
        if (ownerRewritten) {
            SetOwner(bytes, pageSize, page, s.table.tdefPage);
            EXPECT_EQ(PagesContradicted(bytes, page), 1u);
        }
        const auto source = malformed::CountLiveRows(*s.db);

        const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(bytes, true);
        ASSERT_FALSE(out.refusal) << out.refusal->what();
        const auto kept = RowsOf(out.copy, kTable);
        EXPECT_EQ(kept.size(), s.rows - onPage.size());
        ExpectOnlyOwnRows(kept, s);
        for (const auto& [table, rows] : source) {
            if (table == kTable || table.starts_with(u"MSys")) continue;
            EXPECT_EQ(out.rowCounts.at(table), rows) << jet::ToUtf8(table);
        }
        for (const jet::RowPointer& at : onPage)
            EXPECT_TRUE(Listed(out.log, RepairCode::RowLost, at) || Listed(out.log, RepairCode::RowDoubted, at))
                << "row " << int{at.row} << " of the page is named in MSysCompactError";
        const auto beside = RowsOf(out.copy, jet::repair::DoubtedRowsTableName(kTable));
        EXPECT_EQ(beside.size(), static_cast<size_t>(std::count_if(out.log.entries.begin(), out.log.entries.end(),
                                                                    [](const jet::repair::RepairEntry& e) {
                                                                        return e.code == RepairCode::RowDoubted &&
                                                                               !e.recid.empty();
                                                                    })));
    }
}

// A copy of one of the table's pages left on another of its pages that its
// map forgot: the copy's rows are ones the indexes name on the first page,
// the second page's own rows are gone. Taking the copy would hold each of
// its rows twice; they stand beside the table, and the lost rows are listed.
TEST(RepairEvidence, AStaleCopyOnAPageTheMapForgotDoesNotDoubleItsRows) {
    Source s = LoadSource();
    const jet::PageNumber page = s.MiddlePage();
    const size_t onPage = s.RowsOn(page).size();
    jet::PageNumber forgotten = 0;
    for (jet::PageNumber p : s.dataPages)
        if (p != page && !s.RowsOn(p).empty()) forgotten = p;
    ASSERT_NE(forgotten, 0u);
    const std::vector<jet::RowPointer> lost = s.RowsOn(forgotten);
    const size_t pageSize = s.db->GetFormat().pageSize;
    std::vector<uint8_t> bytes = s.bytes;
    CopyPage(bytes, pageSize, page, forgotten);
    ASSERT_TRUE(malformed::ClearOwnedBit(bytes, *s.db, s.table, forgotten));
    EXPECT_EQ(PagesContradicted(bytes, forgotten), 1u);

    const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(bytes, true);
    ASSERT_FALSE(out.refusal) << out.refusal->what();
    const auto kept = RowsOf(out.copy, kTable);
    EXPECT_EQ(kept.size(), s.rows - lost.size());
    ExpectOnlyOwnRows(kept, s);
    EXPECT_EQ(RowsOf(out.copy, jet::repair::DoubtedRowsTableName(kTable)).size(), onPage) << "kept where one sees them";
    EXPECT_EQ(out.log.rowsRecovered, 0u) << "no row of the copy is called recovered";
    for (const jet::RowPointer& at : lost)
        EXPECT_TRUE(Listed(out.log, RepairCode::RowLost, at) || Listed(out.log, RepairCode::RowDoubted, at));
}

// An older version of a page: a row added since is missing from it (its
// slot deleted, the indexes still name it) and a row changed since holds
// its old key. The changed row stands beside the table, the missing one is
// listed as lost, the page's other rows stay.
TEST(RepairEvidence, AnOlderVersionOfAPageKeepsOnlyTheRowsTheIndexesVouchFor) {
    Source s = LoadSource();
    const jet::PageNumber page = s.MiddlePage();
    const std::vector<jet::RowPointer> onPage = s.RowsOn(page);
    ASSERT_GE(onPage.size(), 3u);
    const jet::RowPointer added = onPage[0], changed = onPage[1];
    const jet::RealIndexDef* keyed = nullptr;
    for (const auto& r : s.table.realIndexes)
        if (r.columns.size() == 1 && s.table.columns[static_cast<size_t>(s.table.FindColumnByNumber(r.columns[0].columnNumber))].type ==
                                         jet::ColumnType::Long)
            keyed = &r;
    ASSERT_NE(keyed, nullptr) << "the fixture's table has an index on a Long column";
    const size_t column = static_cast<size_t>(s.table.FindColumnByNumber(keyed->columns[0].columnNumber));
    const size_t pageSize = s.db->GetFormat().pageSize;
    std::vector<uint8_t> bytes = s.bytes;
    {
        const auto view = s.db->Pages().Page(page);
        const jet::RowSlot slot = jet::ReadRowSlot(view, s.db->GetFormat(), changed.row, "", "", page);
        const auto spans = jet::SplitRow(s.table, s.db->GetFormat(), view.subspan(slot.start, slot.end - slot.start), page);
        ASSERT_TRUE(spans[column].present);
        bytes[size_t{page} * pageSize + slot.start + spans[column].start + 2] ^= 0x5A;  // an old value, far from the rest
    }
    malformed::MarkRowDeleted(bytes, *s.db, added);
    EXPECT_EQ(PagesContradicted(bytes, page), 1u);

    const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(bytes, true);
    ASSERT_FALSE(out.refusal) << out.refusal->what();
    const auto kept = RowsOf(out.copy, kTable);
    EXPECT_EQ(kept.size(), s.rows - 2);
    ExpectOnlyOwnRows(kept, s);
    for (size_t i = 2; i < onPage.size(); ++i)
        EXPECT_NE(std::find(kept.begin(), kept.end(), RowAt(s, onPage[i])), kept.end()) << "a vouched row stays";
    const auto beside = RowsOf(out.copy, jet::repair::DoubtedRowsTableName(kTable));
    ASSERT_EQ(beside.size(), 1u);
    EXPECT_NE(beside.front()[column], RowAt(s, changed)[column]) << "the changed row as the page holds it";
    EXPECT_TRUE(Listed(out.log, RepairCode::RowDoubted, changed));
    EXPECT_TRUE(Listed(out.log, RepairCode::RowLost, added));
}

// A page as it was before rows on it were deleted (the write that flagged
// them was lost): the rows come back on the page, no index names them, and
// the stored row count, kept with the indexes, counts only the live rows.
// The check names the page; none of the rows goes back into the table, each
// stands in the recovery table beside it and is listed. (The fixture's
// table tDepot holds 4 rows and 23 deleted ones on one page. Where the count
// takes such rows in, they stay in the table: ZonGG's case below.)
TEST(RepairEvidence, APageFromAnOlderCopyGivesNoDeletedRowBackToTheTable) {
    const struct {
        std::string file;
        std::u16string table;
    } cases[] = {
        {kFile, u"tDepot"},
        // A deleted row of page 34 of table new points to an overflow row past the
        // end of the file: it comes back unreadable, and names no index either.
        {std::string(AC_SHARED_DIR) + "/corpus/cn/d16ug-a1l+web_study/code__第十四章__news.mdb", u"new"},
        // Every row of searchrange was deleted: its indexes name none, its
        // stored count is 0.
        {std::string(AC_SHARED_DIR) + "/corpus/cn/ferocknew+jexs-asp/Jasp__jcp3__admin__JCP_Search__DataBase__JCP_Search.mdb",
         u"searchrange"},
    };
    for (const auto& fixture : cases) {
        SCOPED_TRACE(fixture.file);
        const std::vector<uint8_t> source = ReadFile(fixture.file);
        const auto db = jet::Database::OpenMemory(source, "source");
        const jet::TableDef def = db->ReadTableDef(jet::Catalog::Read(*db).FindTable(fixture.table)->TdefPage(), fixture.table);
        ASSERT_FALSE(def.realIndexes.empty());
        const auto live = RowsOf(source, fixture.table);
        ASSERT_EQ(def.rowCount, live.size()) << "the fixture's stored count is true";
        jet::PageNumber page = 0;
        std::vector<uint8_t> older;
        for (const jet::PageNumber p : jet::ReadUsageMap(db->Pages(), db->GetFormat(), def.ownedPagesMap, "t").pages) {
            older = source;
            if (malformed::UndeleteRows(older, *db, p) >= 1) {
                page = p;
                break;
            }
        }
        ASSERT_NE(page, 0u) << "the fixture's table has a page with rows deleted from it";
        std::vector<jet::RowPointer> back;
        {
            std::vector<jet::RowPointer> livePointers;
            for (jet::RowCursor c = db->Rows(def); c.Next();) livePointers.push_back(c.Pointer());
            const auto olderDb = jet::Database::OpenMemory(older, "older");
            try {
                for (jet::RowCursor r = olderDb->Rows(def); r.Next();)
                    if (std::find(livePointers.begin(), livePointers.end(), r.Pointer()) == livePointers.end())
                        back.push_back(r.Pointer());
            } catch (const jet::Error&) {
                // an unreadable row: the rows before it are enough
            }
        }
        ASSERT_GE(back.size(), 1u);

        {
            const auto damaged = jet::Database::OpenMemory(older, "damaged");
            const jet::check::CheckReport report = jet::check::CheckDatabase(*damaged);
            EXPECT_EQ(std::count_if(report.findings.begin(), report.findings.end(), [&](const auto& f) {
                          return f.kind == FindingKind::PageContradicted && f.table == fixture.table && f.page == page;
                      }),
                      1);
        }

        const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(older, true);
        ASSERT_FALSE(out.refusal) << out.refusal->what();
        auto kept = RowsOf(out.copy, fixture.table);
        ASSERT_EQ(kept.size(), live.size());
        for (const auto& row : live) {
            const auto found = std::find(kept.begin(), kept.end(), row);
            ASSERT_NE(found, kept.end()) << "a live row stays in the table";
            kept.erase(found);
        }
        EXPECT_GE(RowsOf(out.copy, jet::repair::DoubtedRowsTableName(fixture.table)).size(), back.size());
        for (const jet::RowPointer& at : back)
            EXPECT_TRUE(Listed(out.log, RepairCode::RowDoubted, at)) << "row " << int{at.row} << " of page " << page;
    }
}

// ZonGG1.1.0.0.mdb's table iplist holds ten rows on page 239 that its
// indexes miss, nine of them named by no index at all, though Access shows
// them: without any other contradiction of the page they stay in the
// table, each of the nine listed.
TEST(RepairEvidence, RowsOnlyMissingFromTheIndexesStayInTheTableAndAreListed) {
    const auto bytes = ReadFile(std::string(AC_SHARED_DIR) +
                                "/corpus/cn/oudream+wwwroot/dnyes__ShundeArt__backup__1__zongg__ZonGG1.1.0.0.mdb");
    ASSERT_FALSE(bytes.empty());
    const auto db = jet::Database::OpenMemory(bytes, "zongg");
    const size_t rows = malformed::CountLiveRows(*db).at(u"iplist");
    const jet::check::CheckReport report = jet::check::CheckDatabase(*db);
    EXPECT_TRUE(std::none_of(report.findings.begin(), report.findings.end(),
                             [](const auto& f) { return f.kind == FindingKind::PageContradicted; }));

    const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(bytes, true);
    ASSERT_FALSE(out.refusal) << out.refusal->what();
    EXPECT_EQ(out.rowCounts.at(u"iplist"), rows);
    EXPECT_EQ(out.rowCounts.count(jet::repair::DoubtedRowsTableName(u"iplist")), 0u);
    EXPECT_EQ(std::count_if(out.log.entries.begin(), out.log.entries.end(),
                            [](const auto& e) { return e.code == RepairCode::RowUnindexed; }),
              9);
}

}  // namespace
}  // namespace repair_test

namespace repair_test {
namespace {

// Where a row's out-of-line long value is described: the descriptor's
// offset in the file and the LVAL row it names.
struct LongValueAt {
    jet::TableDef table;
    jet::RowPointer row;
    size_t column = 0;
    size_t descriptor = 0;  // file offset
    jet::RowPointer value;
};

std::vector<LongValueAt> OutOfLineValues(jet::Database& db) {
    std::vector<LongValueAt> found;
    const size_t pageSize = db.GetFormat().pageSize;
    const jet::Catalog catalog = jet::Catalog::Read(db);
    for (const jet::CatalogObject* object : catalog.Tables(false)) {
        const jet::TableDef def = db.ReadTableDef(object->TdefPage(), object->name);
        for (jet::RowCursor c = db.Rows(def); c.Next();) {
            const jet::RowPointer at = c.Pointer();
            const auto page = db.Pages().Page(at.page);
            const jet::RowSlot slot = jet::ReadRowSlot(page, db.GetFormat(), at.row, "", "", at.page);
            if (slot.overflow) continue;
            const auto spans = jet::SplitRow(def, db.GetFormat(), page.subspan(slot.start, slot.end - slot.start), at.page);
            for (size_t k = 0; k < def.columns.size(); ++k) {
                if (!def.columns[k].IsLongValue() || !spans[k].present || spans[k].length < jet::long_value::kDescriptorSize)
                    continue;
                const auto field = page.subspan(slot.start + spans[k].start, spans[k].length);
                if (jet::LongValueFormOf(field) != jet::LongValueForm::SinglePage) continue;
                found.push_back({def, at, k, size_t{at.page} * pageSize + slot.start + spans[k].start,
                                 jet::RowPointer::FromStored(jet::Le32(field, jet::long_value::kPointer))});
                break;
            }
        }
    }
    return found;
}

// A memo whose pointer the damage turned to another table's long-value row
// reads that table's text: the check names it, repair makes it Null and
// lists it, the row itself and the other table's value stay.
TEST(RepairEvidence, AMemoReadFromAnotherTablesLongValuePageIsNulledAndListed) {
    Source s = LoadSource();
    const std::vector<LongValueAt> values = OutOfLineValues(*s.db);
    const LongValueAt* mine = nullptr;
    const LongValueAt* theirs = nullptr;
    for (const LongValueAt& a : values)
        for (const LongValueAt& b : values)
            if (!mine && a.table.tdefPage != b.table.tdefPage) {
                mine = &a;
                theirs = &b;
            }
    ASSERT_TRUE(mine && theirs) << "the fixture has memos on long-value pages in two tables";
    std::vector<uint8_t> bytes = s.bytes;
    const uint32_t stored = theirs->value.Stored();
    for (size_t i = 0; i < 4; ++i)
        bytes[mine->descriptor + jet::long_value::kPointer + i] = static_cast<uint8_t>(stored >> (8 * i));
    {
        const auto db = jet::Database::OpenMemory(bytes, "damaged");
        const jet::check::CheckReport report = jet::check::CheckDatabase(*db);
        EXPECT_TRUE(std::any_of(report.findings.begin(), report.findings.end(), [&](const auto& f) {
            return f.kind == FindingKind::LongValueForeign && f.table == mine->table.name && f.page == mine->row.page &&
                   f.row == mine->row.row;
        }));
    }
    std::vector<jet::Value> before;
    for (jet::RowCursor c = s.db->Rows(mine->table); c.Next();)
        if (c.Pointer() == mine->row) before = c.Values();

    const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(bytes, true);
    ASSERT_FALSE(out.refusal) << out.refusal->what();
    std::vector<jet::Value> expected = before;
    expected[mine->column] = jet::Null{};
    const auto rows = RowsOf(out.copy, mine->table.name);
    EXPECT_NE(std::find(rows.begin(), rows.end(), expected), rows.end()) << "the row stays, its memo Null";
    EXPECT_EQ(std::find(rows.begin(), rows.end(), before), rows.end());
    EXPECT_TRUE(Listed(out.log, RepairCode::LongValueLost, mine->row));
    EXPECT_EQ(out.log.valuesLost, 1u);
    EXPECT_EQ(out.rowCounts.at(theirs->table.name), malformed::CountLiveRows(*s.db).at(theirs->table.name));
}

}  // namespace
}  // namespace repair_test

namespace repair_test {
namespace {

// A row that says it holds more columns than its table ever had (the
// stored count another table's row carries) is not the table's row: left
// out, listed, and the check names it.
TEST(RepairEvidence, ARowWithMoreColumnsThanItsTableEverHadIsLeftOutAndListed) {
    Source s = LoadSource();
    size_t everHad = std::max<size_t>(s.table.maxColumns, s.table.columns.size());
    for (const auto& c : s.table.columns) everHad = std::max<size_t>(everHad, size_t{c.number} + 1);
    // The same null-mask size, so that only the count tells.
    const size_t claimed = (everHad + 7) / 8 * 8;
    ASSERT_GT(claimed, everHad) << "the fixture's table has a column count the mask does not round to";
    const jet::PageNumber page = s.MiddlePage();
    const jet::RowPointer row = s.RowsOn(page).front();
    const auto view = s.db->Pages().Page(page);
    const jet::RowSlot slot = jet::ReadRowSlot(view, s.db->GetFormat(), row.row, "", "", page);
    ASSERT_EQ(jet::Le16(view, slot.start), s.table.columns.size()) << "the row holds every column";
    std::vector<uint8_t> bytes = s.bytes;
    const size_t at = size_t{page} * s.db->GetFormat().pageSize + slot.start;
    bytes[at] = static_cast<uint8_t>(claimed);
    bytes[at + 1] = static_cast<uint8_t>(claimed >> 8);
    {
        const auto db = jet::Database::OpenMemory(bytes, "damaged");
        const jet::check::CheckReport report = jet::check::CheckDatabase(*db);
        EXPECT_TRUE(std::any_of(report.findings.begin(), report.findings.end(), [&](const auto& f) {
            return f.kind == FindingKind::RowUnreadable && f.page == page && f.row == row.row;
        }));
    }

    const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(bytes, true);
    ASSERT_FALSE(out.refusal) << out.refusal->what();
    const auto kept = RowsOf(out.copy, kTable);
    EXPECT_EQ(kept.size(), s.rows - 1);
    EXPECT_EQ(std::find(kept.begin(), kept.end(), RowAt(s, row)), kept.end());
    EXPECT_TRUE(Listed(out.log, RepairCode::RowLost, row));
}

}  // namespace
}  // namespace repair_test
