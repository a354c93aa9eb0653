// Damage to a table's indexes alone — a changed key byte, a changed row
// pointer, leaves of two indexes swapped — leaves the rows right and the
// indexes wrong. The check must not take the rows for an older or foreign
// page because the indexes contradict them: every row stays in its table,
// none is set beside it, and the repair lists the index as rebuilt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "jet/check/integrity_check.h"
#include "jet/coding/text_codec.h"
#include "jet/format/index_page.h"
#include "jet/index/index_page_decoder.h"
#include "jet/index/index_reader.h"
#include "tests/malformed/damage/page_damage.h"
#include "tests/malformed/repair_compaction.h"
#include "tests/repair/fixture.h"

namespace repair_test {
namespace {

using jet::check::FindingKind;
using jet::repair::RepairCode;

// A table's rows, each as one comparable string, sorted.
using Rows = std::vector<std::string>;

Rows RowsOf(jet::Database& db, const std::u16string& name) {
    const jet::Catalog catalog = jet::Catalog::Read(db);
    const jet::CatalogObject* object = catalog.FindTable(name);
    if (!object) return {};
    const jet::TableDef def = db.ReadTableDef(object->TdefPage(), object->name);
    Rows rows;
    for (jet::RowCursor c = db.Rows(def); c.Next();) rows.push_back(malformed::KeysOf(c.Values()).Whole());
    std::sort(rows.begin(), rows.end());
    return rows;
}

jet::TableDef TableNamed(jet::Database& db, const std::u16string& name) {
    const jet::Catalog catalog = jet::Catalog::Read(db);
    const jet::CatalogObject* object = catalog.FindTable(name);
    if (!object) throw std::runtime_error("table missing from the fixture");
    return db.ReadTableDef(object->TdefPage(), object->name);
}

// One leaf of an index with its entries' layout, as the file holds it.
struct Leaf {
    jet::PageNumber page = 0;
    jet::IndexPage header;
    std::vector<jet::IndexEntryLayout> entries;
    // The file offset of entry `n`'s stored bytes.
    size_t Offset(const jet::Format& format, size_t n) const {
        return size_t{page} * format.pageSize + jet::index_page::LayoutFor(format.version).entries + entries[n].start;
    }
};

Leaf ReadLeaf(jet::Database& db, const jet::TableDef& def, const jet::RealIndexDef& index, jet::PageNumber page) {
    Leaf leaf;
    leaf.page = page;
    jet::DecodeIndexPageLayout(db.Pages().Page(page), db.GetFormat(), page, jet::LocateIndex("f", def, index), leaf.header,
                               leaf.entries);
    return leaf;
}

// The middle leaf of the table's first index whose middle leaf holds an
// entry, after the first, with stored key bytes before its row pointer.
Leaf MiddleLeaf(jet::Database& db, const jet::TableDef& def, size_t& entry, const jet::RealIndexDef*& of) {
    for (const jet::RealIndexDef& index : def.realIndexes) {
        const jet::IndexTree tree = jet::ReadIndexTree(db.Pages(), db.GetFormat(), index.firstPage,
                                                       jet::LocateIndex("f", def, index), def.tdefPage);
        const auto& leaves = tree.levels.back();
        const Leaf leaf = ReadLeaf(db, def, index, leaves[leaves.size() / 2].number);
        for (size_t n = leaf.entries.size() / 2; n < leaf.entries.size(); ++n)
            if (n > 0 && size_t{leaf.entries[n].end} - leaf.entries[n].start > jet::index_page::kRowPointerSize + 1) {
                entry = n;
                of = &index;
                return leaf;
            }
    }
    throw std::runtime_error("the fixture's table has no index leaf with a stored key");
}

// Whether entry `n` of the leaf, read again from `bytes`, sorts below the
// entry before it.
bool SortsBelowItsPredecessor(const std::vector<uint8_t>& bytes, const jet::TableDef& def, const jet::RealIndexDef& index,
                              jet::PageNumber page, size_t n) {
    const auto db = jet::Database::OpenMemory(bytes, "damaged");
    const Leaf leaf = ReadLeaf(*db, def, index, page);
    jet::Bytes before, key;
    const auto view = db->Pages().Page(page);
    jet::IndexEntryKey(view, db->GetFormat(), leaf.header, leaf.entries, n - 1, before);
    jet::IndexEntryKey(view, db->GetFormat(), leaf.header, leaf.entries, n, key);
    return key < before;
}

struct Damage {
    const char* what;
    std::string file;
    std::u16string table;
    // Damages `bytes`; false when the file offers no place for it.
    std::function<bool(std::vector<uint8_t>& bytes, jet::Database& db, const jet::TableDef& def)> make;
};

// An entry's row byte set to `slot` of its own data page.
bool PointEntryAt(std::vector<uint8_t>& bytes, jet::Database& db, const jet::TableDef& def, bool toAnotherRow) {
    size_t n = 0;
    const jet::RealIndexDef* index = nullptr;
    const Leaf leaf = MiddleLeaf(db, def, n, index);
    const jet::RowPointer named = leaf.entries[n].row;
    uint8_t slot = 0xF0;  // past the page's slots
    if (toAnotherRow) {
        jet::RowCursor c = db.Rows(def);
        while (c.Next())
            if (c.Pointer().page == named.page && c.Pointer().row != named.row) break;
        if (c.Pointer().page != named.page) return false;
        slot = c.Pointer().row;
    }
    bytes[leaf.Offset(db.GetFormat(), n) + (leaf.entries[n].end - leaf.entries[n].start) - 1] = slot;
    return true;
}

const std::string kOneIndex = std::string(AC_SHARED_DIR) + "/corpus/cn/bohc+jxb/data__data.mdb";

const Damage kDamage[] = {
    {"a key byte changed: the leaf's keys fall out of order", kFile, kTable,
     [](std::vector<uint8_t>& bytes, jet::Database& db, const jet::TableDef& def) {
         size_t n = 0;
         const jet::RealIndexDef* index = nullptr;
         const Leaf leaf = MiddleLeaf(db, def, n, index);
         bytes[leaf.Offset(db.GetFormat(), n)] = 0x00;
         EXPECT_TRUE(SortsBelowItsPredecessor(bytes, def, *index, leaf.page, n)) << "the fixture shows the disorder";
         return true;
     }},
    // A table with one index, its primary key: nothing else names its rows.
    {"an entry's pointer changed to a slot its page lacks", kOneIndex, u"tarea",
     [](std::vector<uint8_t>& bytes, jet::Database& db, const jet::TableDef& def) {
         return PointEntryAt(bytes, db, def, false);
     }},
    {"an entry's pointer changed to another row of its page", kOneIndex, u"tarea",
     [](std::vector<uint8_t>& bytes, jet::Database& db, const jet::TableDef& def) {
         return PointEntryAt(bytes, db, def, true);
     }},
    // One table whose two indexes are one leaf each: the swap gives each
    // index the other's keys for every row.
    {"the leaves of a table's two indexes swapped",
     std::string(AC_SHARED_DIR) + "/corpus/cn/BGCX261+zhupvideoonline-svn-to-git/trunk__mihao__mood__#mo od.asa", u"mood",
     [](std::vector<uint8_t>& bytes, jet::Database& db, const jet::TableDef&) {
         const malformed::Truth truth = malformed::TakeTruth(db);
         const malformed::damage::Source source(bytes, db, truth);
         malformed::damage::Dice dice(1);
         malformed::damage::Variants swapped = malformed::damage::IndexLeavesSwapped(source, dice);
         if (swapped.empty()) return false;
         bytes = std::move(swapped.front().bytes);
         return true;
     }},
};

TEST(IndexDamage, DamageToAnIndexAloneLeavesEveryRowInItsTable) {
    for (const Damage& damage : kDamage) {
        SCOPED_TRACE(damage.what);
        std::vector<uint8_t> bytes = ReadFile(damage.file);
        ASSERT_FALSE(bytes.empty()) << damage.file;
        Rows live;
        {
            const std::vector<uint8_t> source = bytes;
            const auto db = jet::Database::OpenMemory(source, "source");
            const jet::TableDef def = TableNamed(*db, damage.table);
            live = RowsOf(*db, damage.table);
            ASSERT_TRUE(damage.make(bytes, *db, def));
        }
        ASSERT_NE(bytes, ReadFile(damage.file));
        {
            const auto db = jet::Database::OpenMemory(bytes, "damaged");
            const jet::check::CheckReport report = jet::check::CheckDatabase(*db);
            EXPECT_FALSE(report.Clean()) << "the index damage is found";
            for (const auto& f : report.findings)
                EXPECT_NE(f.kind, FindingKind::PageContradicted) << "page " << f.page << ": " << f.seen;
        }

        const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(bytes, true);
        ASSERT_FALSE(out.refusal) << out.refusal->what();
        const auto copy = jet::Database::OpenMemory(out.copy, "copy");
        const Rows kept = RowsOf(*copy, damage.table);
        EXPECT_TRUE(kept == live) << "every row stays in its table, unchanged: " << kept.size() << " rows of " << live.size();
        EXPECT_EQ(out.rowCounts.count(jet::repair::DoubtedRowsTableName(damage.table)), 0u);
        EXPECT_EQ(out.log.rowsLost, 0u);
        EXPECT_TRUE(std::none_of(out.log.entries.begin(), out.log.entries.end(),
                                 [](const auto& e) { return e.code == RepairCode::RowDoubted; }));
        EXPECT_TRUE(std::any_of(out.log.entries.begin(), out.log.entries.end(), [&](const auto& e) {
            return e.code == RepairCode::IndexRebuilt && e.table == damage.table;
        })) << "the index is listed as rebuilt";
    }
}

}  // namespace
}  // namespace repair_test
