// Compaction with repair on damage made from a real file: what the undamaged
// pages hold comes back, deleted rows stay deleted, every loss and change is
// a row of MSysCompactError, and files with nothing usable are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <span>

#include "jet/catalog/catalog.h"
#include "jet/catalog/property_map.h"
#include "jet/format/byte_order.h"
#include "jet/rows/row_decoder.h"
#include "jet/table/data_page_rows.h"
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

bool Contains(const std::vector<std::vector<jet::Value>>& rows, const std::vector<jet::Value>& row) {
    return std::find(rows.begin(), rows.end(), row) != rows.end();
}

TEST(Repair, SoundFileIsCompactedWithoutRepair) {
    Source s = LoadSource();
    const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(s.bytes);
    ASSERT_FALSE(out.refusal);
    EXPECT_FALSE(out.repaired);
    EXPECT_TRUE(RowsOf(out.copy, jet::repair::kCompactErrorTableName).empty());
}

TEST(Repair, RowsOnAPageTheUsageMapForgotComeBackButDeletedOnesDoNot) {
    Source s = LoadSource();
    const jet::PageNumber page = s.MiddlePage();
    const std::vector<jet::RowPointer> onPage = s.RowsOn(page);
    ASSERT_GE(onPage.size(), 2u);
    const std::vector<jet::Value> deleted = RowAt(s, onPage.front());
    std::vector<uint8_t> bytes = s.bytes;
    ASSERT_TRUE(malformed::ClearOwnedBit(bytes, *s.db, s.table, page));
    malformed::MarkRowDeleted(bytes, *s.db, onPage.front());

    const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(bytes);
    ASSERT_FALSE(out.refusal) << out.refusal->what();
    EXPECT_TRUE(out.repaired);
    const auto rows = RowsOf(out.copy, kTable);
    EXPECT_EQ(rows.size(), s.rows - 1);
    EXPECT_FALSE(Contains(rows, deleted)) << "a deleted row came back";
    EXPECT_TRUE(Contains(rows, RowAt(s, onPage.back())));
    EXPECT_EQ(Entries(out.log, RepairCode::RowsRecovered), 1u);
    EXPECT_EQ(out.log.rowsRecovered, onPage.size() - 1);
    EXPECT_EQ(out.log.rowsLost, 0u);
    EXPECT_EQ(RowsOf(out.copy, jet::repair::kCompactErrorTableName).size(), out.log.entries.size());
}

TEST(Repair, AZeroedPageLosesOnlyItsOwnRowsAndListsEachOne) {
    Source s = LoadSource();
    const jet::PageNumber page = s.MiddlePage();
    const size_t onPage = s.RowsOn(page).size();
    std::vector<uint8_t> bytes = s.bytes;
    malformed::ZeroPage(bytes, s.db->GetFormat().pageSize, page);

    const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(bytes);
    ASSERT_FALSE(out.refusal) << out.refusal->what();
    EXPECT_EQ(RowsOf(out.copy, kTable).size(), s.rows - onPage);
    EXPECT_EQ(out.log.rowsLost, onPage);
    EXPECT_EQ(Entries(out.log, RepairCode::RowLost), onPage);
    EXPECT_EQ(Entries(out.log, RepairCode::PageLost), 1u);
    EXPECT_GE(Entries(out.log, RepairCode::IndexRebuilt), 1u) << "the indexes named the lost rows";
    // Each lost row is named by its row pointer.
    const auto errors = RowsOf(out.copy, jet::repair::kCompactErrorTableName);
    size_t withRecid = 0;
    for (const auto& row : errors)
        if (const auto* recid = std::get_if<jet::Bytes>(&row[2]); recid && recid->size() == 4 && (*recid)[1] != 0)
            ++withRecid;
    EXPECT_GE(withRecid, onPage);
}

// One row's primary key overwritten with another row's. Where the key's
// index still names the row under its old key, the row is one the index
// contradicts and stands beside the table; where no index on that column
// can be read, the repeat breaks the unique index and the later row moves out. Either
// way every readable row is kept and the table holds each key once.
TEST(Repair, ARowWhoseKeyTheDamageRepeatedIsKeptBesideTheTable) {
    struct Case {
        const char* what;
        bool loseKeyIndex;
        std::u16string (*besideName)(const std::u16string&);
        RepairCode code;
    };
    const Case cases[] = {
        {"the key's index names the row under its old key", false, jet::repair::DoubtedRowsTableName, RepairCode::RowDoubted},
        {"every index on the key's column is unreadable", true, jet::repair::MovedRowsTableName, RepairCode::RowMoved},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Source s = LoadSource();
        const jet::LogicalIndexDef* pk = nullptr;
        for (const auto& l : s.table.logicalIndexes)
            if (l.Kind() == jet::LogicalIndexKind::PrimaryKey) pk = &l;
        ASSERT_NE(pk, nullptr);
        const jet::RealIndexDef* real = nullptr;
        for (const auto& r : s.table.realIndexes)
            if (r.number == pk->realIndex) real = &r;
        ASSERT_TRUE(real && real->columns.size() == 1);
        const int column = s.table.FindColumnByNumber(real->columns[0].columnNumber);
        ASSERT_GE(column, 0);
        ASSERT_TRUE(s.table.columns[static_cast<size_t>(column)].IsFixed());
        const std::vector<jet::RowPointer> onPage = s.RowsOn(s.MiddlePage());
        ASSERT_GE(onPage.size(), 2u);
        const size_t pageSize = s.db->GetFormat().pageSize;
        const auto spanOf = [&](jet::RowPointer at) {
            const auto page = s.db->Pages().Page(at.page);
            const jet::RowSlot slot = jet::ReadRowSlot(page, s.db->GetFormat(), at.row, "", "", at.page);
            const auto row = page.subspan(slot.start, slot.end - slot.start);
            const auto spans = jet::SplitRow(s.table, s.db->GetFormat(), row, at.page);
            return size_t{at.page} * pageSize + slot.start + spans[static_cast<size_t>(column)].start;
        };
        const size_t length = s.table.columns[static_cast<size_t>(column)].length;
        std::vector<uint8_t> bytes = s.bytes;
        const size_t from = spanOf(onPage[0]), to = spanOf(onPage[1]);
        std::copy(bytes.begin() + static_cast<ptrdiff_t>(from), bytes.begin() + static_cast<ptrdiff_t>(from + length),
                  bytes.begin() + static_cast<ptrdiff_t>(to));
        if (c.loseKeyIndex)
            for (const auto& index : s.table.realIndexes)
                if (std::any_of(index.columns.begin(), index.columns.end(),
                                [&](const jet::IndexColumn& ic) { return ic.columnNumber == real->columns[0].columnNumber; }))
                    malformed::ZeroPage(bytes, pageSize, index.firstPage);

        const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(bytes, true);
        ASSERT_FALSE(out.refusal) << out.refusal->what();
        const auto kept = RowsOf(out.copy, kTable);
        const auto beside = RowsOf(out.copy, c.besideName(kTable));
        EXPECT_EQ(kept.size() + beside.size(), s.rows) << "no readable row is lost";
        ASSERT_EQ(beside.size(), 1u);
        EXPECT_EQ(beside.front()[static_cast<size_t>(column)], RowAt(s, onPage[0])[static_cast<size_t>(column)]);
        EXPECT_EQ(Entries(out.log, c.code), c.loseKeyIndex ? 1u : 2u) << "the row, and for a contradicted page the page";
    }
}

TEST(Repair, ATableWhoseCatalogRowIsLostComesBackUnderARecoveryName) {
    Source s = LoadSource();
    jet::RowPointer catalogRow;
    const jet::Catalog catalog = jet::Catalog::Read(*s.db);
    const jet::TableDef objects = catalog.ObjectsTable();
    const int name = objects.FindColumn(u"Name");
    for (jet::RowCursor c = s.db->Rows(objects); c.Next();)
        if (const auto* n = std::get_if<std::u16string>(&c.Values()[static_cast<size_t>(name)]); n && *n == kTable)
            catalogRow = c.Pointer();
    ASSERT_NE(catalogRow.page, 0u);
    std::vector<uint8_t> bytes = s.bytes;
    malformed::MarkRowDeleted(bytes, *s.db, catalogRow);

    const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(bytes);
    ASSERT_FALSE(out.refusal) << out.refusal->what();
    EXPECT_TRUE(out.repaired);
    EXPECT_EQ(RowsOf(out.copy, jet::repair::RecoveredTableName(s.table.tdefPage)).size(), s.rows);
    EXPECT_EQ(Entries(out.log, RepairCode::TableRecovered), 1u);
}

TEST(Repair, ACatalogRowWhoseDefinitionIsLostIsDropped) {
    Source s = LoadSource();
    std::vector<uint8_t> bytes = s.bytes;
    for (jet::PageNumber p : s.table.tdefPages) malformed::ZeroPage(bytes, s.db->GetFormat().pageSize, p);

    const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(bytes);
    ASSERT_FALSE(out.refusal) << out.refusal->what();
    EXPECT_TRUE(out.repaired);
    EXPECT_TRUE(RowsOf(out.copy, kTable).empty());
    EXPECT_EQ(Entries(out.log, RepairCode::CatalogEntryDropped), 1u);
    // The other tables are whole.
    const auto source = malformed::CountLiveRows(*s.db);
    for (const auto& [table, rows] : source)
        if (table != kTable) {
            EXPECT_EQ(out.rowCounts.at(table), rows) << jet::ToUtf8(table);
        }
}

// A table's property blob that damage spoilt — its magic overwritten (what a
// long value read from a shifted row gives) or its first block's length
// broken — is dropped with a line in MSysCompactError; the table stays with
// all its rows. Other readers refuse a catalog holding such a blob.
TEST(Repair, APropertyBlobTheDamageSpoiltIsDroppedAndListed) {
    struct Case {
        const char* what;
        size_t at;      // offset in the blob
        uint8_t value;  // written there
    };
    const Case cases[] = {{"magic overwritten", 0, 'X'}, {"first block's length broken", 7, 0x7F}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Source s = LoadSource();
        const jet::Catalog catalog = jet::Catalog::Read(*s.db);
        const jet::Bytes blob = catalog.FindTable(kTable)->lvProp;
        ASSERT_GE(blob.size(), 32u) << "the fixture's table has properties";
        ASSERT_TRUE(jet::IsPropertyBlob(blob));
        // Every copy of the blob's start (older ones stay in deleted rows).
        std::vector<uint8_t> bytes = s.bytes;
        size_t copies = 0;
        for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), blob.begin(), blob.begin() + 32)) != bytes.end(); ++at) {
            at[static_cast<std::ptrdiff_t>(c.at)] = c.value;
            ++copies;
        }
        ASSERT_GE(copies, 1u);
        // Damage elsewhere that the repair mends, so that it runs.
        ASSERT_TRUE(malformed::ClearOwnedBit(bytes, *s.db, s.table, s.MiddlePage()));

        const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(bytes);
        ASSERT_FALSE(out.refusal) << out.refusal->what();
        ASSERT_TRUE(out.repaired);
        const auto copy = jet::Database::OpenMemory(out.copy, "copy");
        const jet::Catalog copied = jet::Catalog::Read(*copy);
        const jet::CatalogObject* table = copied.FindTable(kTable);
        ASSERT_TRUE(table);
        EXPECT_TRUE(table->lvProp.empty()) << "the spoilt blob was written out";
        EXPECT_EQ(RowsOf(out.copy, kTable).size(), s.rows);
        const bool listed = std::any_of(out.log.entries.begin(), out.log.entries.end(), [](const auto& e) {
            return e.code == RepairCode::LongValueLost && e.table == u"MSysObjects" &&
                   e.description.find(jet::ToUtf8(kTable)) != std::string::npos;
        });
        EXPECT_TRUE(listed);
        EXPECT_GE(out.log.valuesLost, 1u);
    }
}

// A catalog row that damage left without its Type (a null-mask bit cleared)
// is no object anyone can place: it is left out and listed, and every
// catalog row of the copy has its Type, as readers that list the objects need.
TEST(Repair, ACatalogRowWithoutItsTypeIsLeftOutAndListed) {
    Source s = LoadSource();
    const jet::TableDef objects = s.db->ReadTableDef(s.db->Header().systemTablePages[0], u"MSysObjects");
    const int typeColumn = objects.FindColumn(u"Type");
    const int nameColumn = objects.FindColumn(u"Name");
    ASSERT_GE(typeColumn, 0);
    std::optional<jet::RowPointer> modules;
    for (jet::RowCursor c = s.db->Rows(objects); c.Next();)
        if (c.Values()[static_cast<size_t>(nameColumn)] == jet::Value(std::u16string(u"Modules"))) modules = c.Pointer();
    ASSERT_TRUE(modules) << "the fixture has the Modules container";
    // The row's null mask closes it: one bit per column number, set when the
    // column holds a value.
    std::vector<uint8_t> bytes = s.bytes;
    const size_t pageSize = s.db->GetFormat().pageSize;
    const auto page = std::span<const uint8_t>(s.bytes).subspan(size_t{modules->page} * pageSize, pageSize);
    const jet::RowSlot slot = jet::ReadRowSlot(page, s.db->GetFormat(), modules->row, "", "", modules->page);
    ASSERT_FALSE(slot.overflow);
    const size_t stored = jet::Le16(page, slot.start);
    const uint16_t bit = objects.columns[static_cast<size_t>(typeColumn)].number;
    const size_t maskAt = size_t{modules->page} * pageSize + slot.end - (stored + 7) / 8 + bit / 8;
    ASSERT_TRUE(bytes[maskAt] & (1u << (bit % 8)));
    bytes[maskAt] = static_cast<uint8_t>(bytes[maskAt] & ~(1u << (bit % 8)));
    // Damage elsewhere that the repair mends, so that it runs.
    ASSERT_TRUE(malformed::ClearOwnedBit(bytes, *s.db, s.table, s.MiddlePage()));

    const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(bytes);
    ASSERT_FALSE(out.refusal) << out.refusal->what();
    ASSERT_TRUE(out.repaired);
    const auto copy = jet::Database::OpenMemory(out.copy, "copy");
    const jet::TableDef copied = copy->ReadTableDef(copy->Header().systemTablePages[0], u"MSysObjects");
    const int copiedType = copied.FindColumn(u"Type");
    ASSERT_GE(copiedType, 0);
    size_t catalogRows = 0;
    for (jet::RowCursor c = copy->Rows(copied); c.Next(); ++catalogRows)
        EXPECT_FALSE(std::holds_alternative<jet::Null>(c.Values()[static_cast<size_t>(copiedType)]));
    EXPECT_GT(catalogRows, 0u);
    const bool listed = std::any_of(out.log.entries.begin(), out.log.entries.end(), [](const auto& e) {
        return e.code == RepairCode::RowLost && e.table == u"MSysObjects" && e.description.find("Modules") != std::string::npos;
    });
    EXPECT_TRUE(listed);
    EXPECT_EQ(RowsOf(out.copy, kTable).size(), s.rows);
}

// A system container whose catalog row damage made unreadable (here the
// row's column count) is written anew under its own id, and listed: readers
// find the tables and the database's properties through the containers. One
// whose row survives under a damaged name keeps its id: nothing is added.
// One whose Id the damage changed gets its fixed id back, and is listed.
TEST(Repair, ALostSystemContainerIsWrittenAnew) {
    enum class Damage { ColumnCount, Name, Id };
    struct Case {
        const char* what;
        Damage damage;
        size_t restored;
    };
    for (const Case& k : {Case{"row unreadable", Damage::ColumnCount, 1}, Case{"name damaged", Damage::Name, 0},
                          Case{"id damaged", Damage::Id, 1}}) {
        SCOPED_TRACE(k.what);
        Source s = LoadSource();
        const jet::TableDef objects = s.db->ReadTableDef(s.db->Header().systemTablePages[0], u"MSysObjects");
        const int nameColumn = objects.FindColumn(u"Name");
        std::optional<jet::RowPointer> databases;
        for (jet::RowCursor c = s.db->Rows(objects); c.Next();)
            if (c.Values()[static_cast<size_t>(nameColumn)] == jet::Value(std::u16string(u"Databases"))) databases = c.Pointer();
        ASSERT_TRUE(databases);
        std::vector<uint8_t> bytes = s.bytes;
        const size_t pageSize = s.db->GetFormat().pageSize;
        const size_t pageAt = size_t{databases->page} * pageSize;
        const auto page = std::span<const uint8_t>(s.bytes).subspan(pageAt, pageSize);
        const jet::RowSlot slot = jet::ReadRowSlot(page, s.db->GetFormat(), databases->row, "", "", databases->page);
        if (k.damage == Damage::Id) {
            // The Id is a fixed column: the damage changes its second byte.
            const jet::ColumnDef& idColumn = objects.columns[static_cast<size_t>(objects.FindColumn(u"Id"))];
            const size_t fixedStart = s.db->Version() == jet::JetVersion::Jet3 ? 1 : 2;
            const size_t at = pageAt + slot.start + fixedStart + idColumn.fixedOffset + 1;
            ASSERT_EQ(bytes[at], 0x00) << "not the Id of Databases (0x0F000002)";
            bytes[at] = 0x7B;
        } else if (k.damage == Damage::Name) {
            // "atabases", compressed to one byte a character or not: the
            // character before it becomes another letter.
            const auto row = page.subspan(slot.start, slot.end - slot.start);
            const std::string narrow = "atabases";
            const std::u16string wide = u"atabases";
            auto at = std::search(row.begin(), row.end(), narrow.begin(), narrow.end());
            size_t step = 1;
            if (at == row.end()) {
                const auto* w = reinterpret_cast<const uint8_t*>(wide.data());
                at = std::search(row.begin(), row.end(), w, w + 2 * wide.size());
                step = 2;
            }
            ASSERT_NE(at, row.end());
            bytes[pageAt + slot.start + static_cast<size_t>(at - row.begin()) - step] = 'X';
        } else {
            bytes[pageAt + slot.start] = 0xFF;
            bytes[pageAt + slot.start + 1] = 0xFF;
        }
        // Damage elsewhere that the repair mends, so that it runs.
        ASSERT_TRUE(malformed::ClearOwnedBit(bytes, *s.db, s.table, s.MiddlePage()));

        const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(bytes);
        ASSERT_FALSE(out.refusal) << out.refusal->what();
        ASSERT_TRUE(out.repaired);
        EXPECT_EQ(Entries(out.log, RepairCode::ContainerRestored), k.restored);
        const auto copy = jet::Database::OpenMemory(out.copy, "copy");
        const jet::Catalog catalog = jet::Catalog::Read(*copy);
        size_t containers = 0;
        for (const jet::CatalogObject& o : catalog.Objects())
            if (o.id == 0x0F000002) {
                ++containers;
                EXPECT_EQ(o.name == u"Databases", k.damage != Damage::Name);
                EXPECT_EQ(o.parentId, 0x0F000000);
                EXPECT_EQ(o.type, 3);
            }
        EXPECT_EQ(containers, 1u);
        EXPECT_EQ(RowsOf(out.copy, kTable).size(), s.rows);
    }
}

// What Access leaves in files it goes on using (a stale stored count) is
// compacted as a sound file without a word; an index that names a row the
// table does not hold is damage even though the rebuild loses nothing by
// it: the compaction is a repair, and MSysCompactError says the index was
// rebuilt.
TEST(Repair, DamageTheCheckFindsMakesARepairNoticesDoNot) {
    struct Case {
        const char* what;
        std::function<void(Source&, std::vector<uint8_t>&)> damage;
        bool repaired;
        size_t rowsLeft;  // rows of the table in the copy, counted from the source's
    };
    Source probe = LoadSource();
    const Case cases[] = {
        {"a stale row count",
         [](Source& s, std::vector<uint8_t>& b) {
             malformed::SetStoredRowCount(b, *s.db, s.table, static_cast<uint32_t>(s.rows + 9));
         },
         false, probe.rows},
        {"a row deleted behind the indexes' back, and a stale count",
         [](Source& s, std::vector<uint8_t>& b) {
             malformed::MarkRowDeleted(b, *s.db, s.RowsOn(s.MiddlePage()).front());
             malformed::SetStoredRowCount(b, *s.db, s.table, static_cast<uint32_t>(s.rows + 9));
         },
         true, probe.rows - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Source s = LoadSource();
        std::vector<uint8_t> bytes = s.bytes;
        c.damage(s, bytes);
        const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(bytes);
        ASSERT_FALSE(out.refusal) << out.refusal->what();
        EXPECT_EQ(out.repaired, c.repaired);
        EXPECT_EQ(out.rowCounts.at(kTable), c.rowsLeft);
        EXPECT_EQ(Entries(out.log, RepairCode::IndexRebuilt) > 0, c.repaired);
        EXPECT_EQ(RowsOf(out.copy, jet::repair::kCompactErrorTableName).empty(), !c.repaired);
        const auto copy = jet::Database::OpenMemory(out.copy, "copy");
        EXPECT_TRUE(jet::check::CheckDatabase(*copy).AsWritten()) << "counts and indexes come out true";
    }
}

TEST(Repair, FilesWithNothingUsableAreRefusedWithTheReason) {
    Source s = LoadSource();
    std::vector<uint8_t> noCatalog = s.bytes;
    const size_t pageSize = s.db->GetFormat().pageSize;
    for (size_t p = 1; p < noCatalog.size() / pageSize; ++p) {
        const uint8_t* page = noCatalog.data() + p * pageSize;
        // MSysObjects' rows and every other definition: no table is left to
        // rebuild the catalog from (rows of lost catalog pages alone are not).
        const bool catalogRows = page[0] == 0x01 && page[4] == 2 && page[5] == 0 && page[6] == 0 && page[7] == 0;
        const bool definition = page[0] == 0x02 && p != 2;
        if (catalogRows || definition) malformed::ZeroPage(noCatalog, pageSize, static_cast<jet::PageNumber>(p));
    }
    const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(noCatalog);
    ASSERT_TRUE(out.refusal);
    EXPECT_NE(std::string(out.refusal->what()).find("MSysObjects"), std::string::npos) << out.refusal->what();
}

}  // namespace
}  // namespace repair_test
