// Weighing a table's rows while holding only those its indexes do not vouch
// for: a sound table is held not at all, a damaged one only on the pages the
// damage touched, and the rows the indexes are then weighed against give
// the same verdict as holding every row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "jet/check/keyed_rows.h"
#include "jet/check/long_value_owners.h"
#include "jet/check/row_evidence.h"
#include "jet/check/table_salvage.h"
#include "tests/repair/fixture.h"

namespace repair_test {
namespace {

namespace ck = jet::check;

struct Weighed {
    std::unique_ptr<jet::Database> db;
    jet::TableDef def;
    std::vector<jet::PageNumber> pages;
    ck::KeyedRows keyed;
};

Weighed Weigh(const std::vector<uint8_t>& bytes, const Source& s, std::vector<jet::PageNumber> pages = {}) {
    Weighed w;
    w.db = jet::Database::OpenMemory(bytes, "damaged");
    w.def = w.db->ReadTableDef(s.table.tdefPage, s.table.name);
    w.pages = pages.empty() ? s.dataPages : std::move(pages);
    std::sort(w.pages.begin(), w.pages.end());
    w.keyed = ck::ReadKeyedRows(*w.db, w.def, w.pages, nullptr, ck::KeyColumns(w.def));
    return w;
}

// What the indexes say of the rows, holding only some of them and holding
// all; the pages doubted.
size_t ExpectSameEvidenceAsHoldingEveryRow(Weighed& w) {
    const ck::TableSalvage all = ck::SalvageTable(*w.db, w.def, w.pages, nullptr, ck::KeyColumns(w.def));
    EXPECT_EQ(w.keyed.RowsRead(), all.rows.size());
    EXPECT_EQ(w.keyed.held.losses.size(), all.losses.size());
    const ck::RowEvidence whole = ck::WeighRowEvidence(*w.db, w.def, all, {});
    const ck::RowEvidence part = ck::WeighRowEvidence(*w.db, w.def, w.keyed.held, {}, &w.keyed.elsewhere);
    EXPECT_EQ(part.pages.size(), whole.pages.size());
    if (part.pages.size() != whole.pages.size()) return 0;
    for (size_t i = 0; i < whole.pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(whole.pages[i].page));
        EXPECT_EQ(part.pages[i].page, whole.pages[i].page);
        EXPECT_EQ(part.pages[i].Reason(), whole.pages[i].Reason());
        EXPECT_EQ(part.pages[i].rows.size(), whole.pages[i].rows.size());
        EXPECT_EQ(part.pages[i].Contradicted(), whole.pages[i].Contradicted());
    }
    return whole.pages.size();
}

TEST(KeyedRows, ASoundTableIsCountedAndNotHeld) {
    Source s = LoadSource();
    Weighed w = Weigh(s.bytes, s);
    EXPECT_TRUE(w.keyed.Vouched());
    EXPECT_TRUE(w.keyed.held.rows.empty());
    EXPECT_TRUE(w.keyed.heldPages.empty());
    EXPECT_EQ(w.keyed.RowsRead(), s.rows);
    for (const std::vector<jet::PageNumber>& leaves : w.keyed.outOfOrder) EXPECT_TRUE(leaves.empty());
}

TEST(KeyedRows, OnlyThePagesTheDamageTouchedAreHeldAndWeighedAlike) {
    Source s = LoadSource();
    const jet::PageNumber page = s.MiddlePage();
    ASSERT_NE(page, 0u);
    const size_t pageSize = s.db->GetFormat().pageSize;
    // Another of the table's pages holding rows, to copy over `page`.
    jet::PageNumber other = 0;
    for (jet::PageNumber p : s.dataPages)
        if (p != page && !s.RowsOn(p).empty()) other = p;
    ASSERT_NE(other, 0u);
    struct Case {
        const char* name;
        void (*damage)(std::vector<uint8_t>&, size_t, jet::PageNumber, jet::PageNumber);
    };
    const Case cases[] = {
        {"page zeroed", [](std::vector<uint8_t>& b, size_t size, jet::PageNumber p, jet::PageNumber) {
             std::memset(b.data() + size_t{p} * size, 0, size);
         }},
        {"another page of the table over it", [](std::vector<uint8_t>& b, size_t size, jet::PageNumber p, jet::PageNumber o) {
             std::memcpy(b.data() + size_t{p} * size, b.data() + size_t{o} * size, size);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = s.bytes;
        c.damage(bytes, pageSize, page, other);
        Weighed w = Weigh(bytes, s);
        EXPECT_FALSE(w.keyed.Vouched());
        EXPECT_EQ(w.keyed.heldPages, std::vector<jet::PageNumber>{page});
        for (const ck::SalvagedRow& r : w.keyed.held.rows) EXPECT_EQ(r.at.page, page);
        EXPECT_FALSE(w.keyed.elsewhere.Vouched(page));
        EXPECT_TRUE(w.keyed.elsewhere.Vouched(other));
        const size_t doubted = ExpectSameEvidenceAsHoldingEveryRow(w);
        // The copied rows are the other page's: the indexes doubt them.
        if (c.damage == cases[1].damage) {
            EXPECT_EQ(doubted, 1u);
        }
    }
}

TEST(KeyedRows, EntriesNamingAPageNotReadAreNoticed) {
    Source s = LoadSource();
    const jet::PageNumber page = s.MiddlePage();
    std::vector<jet::PageNumber> without = s.dataPages;
    without.erase(std::find(without.begin(), without.end(), page));
    Weighed w = Weigh(s.bytes, s, without);
    EXPECT_TRUE(w.keyed.entriesElsewhere);
    EXPECT_FALSE(w.keyed.Vouched());
    EXPECT_TRUE(w.keyed.held.rows.empty());  // every page read agrees with its entries
    ExpectSameEvidenceAsHoldingEveryRow(w);
}

TEST(KeyedRows, AnIndexThatCannotBeReadHoldsEveryRow) {
    Source s = LoadSource();
    ASSERT_FALSE(s.table.realIndexes.empty());
    std::vector<uint8_t> bytes = s.bytes;
    const size_t pageSize = s.db->GetFormat().pageSize;
    std::memset(bytes.data() + size_t{s.table.realIndexes[0].firstPage} * pageSize, 0, pageSize);
    Weighed w = Weigh(bytes, s);
    EXPECT_FALSE(w.keyed.readable[0]);
    EXPECT_FALSE(w.keyed.Vouched());
    EXPECT_EQ(w.keyed.held.rows.size(), s.rows);
    EXPECT_EQ(w.keyed.elsewhere.rows, 0u);
}

}  // namespace
}  // namespace repair_test
