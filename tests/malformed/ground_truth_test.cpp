// The repair measurement's ground truth and row comparison on a generated
// database whose deleted rows are known: every deleted row is read back from
// its slot, an output row equal to one counts as resurrected, and a changed
// row counts as altered, on untouched pages or not as its original lay.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "bench/generate/database_generator.h"
#include "jet/catalog/catalog.h"
#include "jet/coding/text_codec.h"
#include "jet/format/byte_order.h"
#include "jet/format/data_page.h"
#include "jet/table/data_page_rows.h"
#include "tests/malformed/damage_kit.h"
#include "tests/malformed/ground_truth.h"
#include "tests/malformed/repair_compaction.h"
#include "tests/malformed/row_comparison.h"
#include "tests/support/scratch_folder.h"

namespace {

using malformed::OutputRow;

struct Generated {
    test_support::ScratchFolder folder{"ground-truth"};
    jet::bench::GeneratedDatabase db;
    std::vector<jet::TableModel> planned;
    std::vector<uint8_t> bytes;
};

// Made once for the tests of this file: 1 MB, 30% of the rows deleted.
Generated& Shared() {
    static Generated made;
    static const bool ready = [] {
        jet::bench::GeneratorOptions options;
        options.targetBytes = 1u << 20;
        options.deletedShare = 0.3;
        options.seed = 11;
        const std::string path = made.folder.File("aged.mdb").string();
        made.db = jet::bench::GenerateDatabase(options, path);
        made.planned = jet::bench::MakeUserTables(made.db.scale, options.seed);
        std::ifstream in(path, std::ios::binary);
        made.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return true;
    }();
    (void)ready;
    return made;
}

TEST(GroundTruth, EveryDeletedRowOfAGeneratedDatabaseIsReadBackFromItsSlot) {
    Generated& g = Shared();
    const auto db = jet::Database::OpenMemory(g.bytes, "aged");
    const malformed::Truth truth = malformed::TakeTruth(*db);
    ASSERT_EQ(truth.tables.size(), g.db.tables.size());
    for (size_t t = 0; t < g.db.tables.size(); ++t) {
        const jet::bench::GeneratedTable& table = g.db.tables[t];
        SCOPED_TRACE(jet::ToUtf8(table.name));
        const malformed::OriginalTable& read = truth.tables.at(table.name);
        EXPECT_EQ(read.live.size(), table.live);
        EXPECT_EQ(read.deletedSlots, table.rows - table.live);
        size_t found = 0;
        for (size_t r = 0; r < table.deleted.size(); ++r)
            if (table.deleted[r]) found += read.deletedWhole.count(malformed::KeysOf(g.planned[t].rows[r]).Whole());
        EXPECT_EQ(found, table.rows - table.live) << "deleted rows not decoded whole";
        // Every live row lies on its own page at least, long values on theirs.
        for (const malformed::OriginalRow& row : read.live) ASSERT_FALSE(row.pages.empty());
    }
}

TEST(GroundTruth, OutputRowsAreToldApartAsRecoveredResurrectedOrAltered) {
    Generated& g = Shared();
    const auto db = jet::Database::OpenMemory(g.bytes, "aged");
    const malformed::Truth truth = malformed::TakeTruth(*db);
    const std::u16string name = truth.order.front();
    const malformed::OriginalTable& table = truth.tables.at(name);
    ASSERT_GE(table.live.size(), 3u);
    size_t t = 0;
    while (g.db.tables[t].name != name) ++t;
    const auto deletedAt = std::find(g.db.tables[t].deleted.begin(), g.db.tables[t].deleted.end(), true);
    ASSERT_NE(deletedAt, g.db.tables[t].deleted.end());
    const std::vector<jet::Value> deleted = g.planned[t].rows[static_cast<size_t>(deletedAt - g.db.tables[t].deleted.begin())];

    // The output: every live row, the second one changed in its first
    // column, and one deleted row back.
    std::vector<OutputRow> output;
    jet::RowCursor c = db->Rows(table.def);
    for (size_t r = 0; c.Next(); ++r) {
        std::vector<jet::Value> values = c.Values();
        if (r == 1) {
            values[0] = jet::Value(int32_t{-123456});
        }
        output.push_back(malformed::MakeOutputRow(values));
    }
    output.push_back(malformed::MakeOutputRow(deleted));
    const jet::PageNumber changedPage = table.live[1].pages.front();

    struct Case {
        const char* what;
        malformed::PageTest untouched;
        long alteredUntouched;
    };
    const Case cases[] = {
        {"no page damaged", [](jet::PageNumber) { return true; }, 1},
        {"the changed row's page damaged", [&](jet::PageNumber p) { return p != changedPage; }, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const malformed::TableComparison compared = malformed::CompareTable(table, output, k.untouched);
        EXPECT_EQ(compared.resurrected, 1);
        EXPECT_EQ(compared.altered, 1);
        EXPECT_EQ(compared.alteredUntouched, k.alteredUntouched);
        EXPECT_EQ(compared.gone, 0);
        long recoverable = 0;  // the unchanged rows on pages left as they were
        for (size_t r = 0; r < table.live.size(); ++r) recoverable += r != 1 && malformed::RowUntouched(table.live[r], k.untouched);
        EXPECT_EQ(compared.recovered, recoverable);
    }
}

// A deleted row whose slot damage turned live again comes out of the repair
// as a row like any other: the comparison is what tells it was deleted.
TEST(GroundTruth, ARowTheDamageUndeletedCountsAsResurrected) {
    Generated& g = Shared();
    const auto db = jet::Database::OpenMemory(g.bytes, "aged");
    const malformed::Truth truth = malformed::TakeTruth(*db);
    const std::u16string name = truth.order.front();
    const malformed::OriginalTable& table = truth.tables.at(name);
    // The first deleted slot on a page that also holds live rows.
    std::vector<uint8_t> bytes = g.bytes;
    const jet::Format& format = db->GetFormat();
    bool undeleted = false;
    for (jet::PageNumber p : table.dataPages) {
        const auto page = db->Pages().Page(p);
        const uint16_t slots = jet::RowSlotCount(page, format, "", "", p);
        for (uint16_t r = 0; r < slots && !undeleted; ++r) {
            const jet::RowSlot slot = jet::ReadRowSlot(page, format, r, "", "", p);
            if (!slot.deleted || !slot.extentValid) continue;
            const size_t at = size_t{p} * format.pageSize + jet::data_page::RowTableOffset(format.version) + 2 * size_t{r};
            bytes[at + 1] = static_cast<uint8_t>(bytes[at + 1] & 0x3F);  // both flags off: a live row
            undeleted = true;
        }
        if (undeleted) break;
    }
    ASSERT_TRUE(undeleted);
    // A stored count that takes the row in: the repair then keeps it in the
    // table (a count of the live rows alone would send it beside the table).
    malformed::SetStoredRowCount(bytes, *db, table.def, static_cast<uint32_t>(table.live.size() + 1));
    // Damage the repair mends, so that it runs.
    ASSERT_TRUE(malformed::ClearOwnedBit(bytes, *db, table.def, table.dataPages.back()));

    const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(bytes);
    ASSERT_FALSE(out.refusal) << out.refusal->what();
    const auto copy = jet::Database::OpenMemory(out.copy, "copy");
    const jet::Catalog catalog = jet::Catalog::Read(*copy);
    const jet::CatalogObject* object = catalog.FindTable(name);
    ASSERT_TRUE(object);
    std::vector<OutputRow> output;
    for (jet::RowCursor c = copy->Rows(copy->ReadTableDef(object->TdefPage(), name)); c.Next();)
        output.push_back(malformed::MakeOutputRow(c.Values()));
    const malformed::TableComparison compared =
        malformed::CompareTable(table, output, [](jet::PageNumber) { return true; });
    EXPECT_EQ(compared.resurrected, 1);
    EXPECT_EQ(compared.altered, 0);
    EXPECT_EQ(compared.gone, 0);
    EXPECT_EQ(compared.recovered, static_cast<long>(table.live.size()));
}

}  // namespace
