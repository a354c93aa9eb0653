// The check names an index in its findings by its logical name, or by its
// whole ordinal when no logical index is built on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "jet/catalog/catalog.h"
#include "jet/check/index_label.h"
#include "jet/check/integrity_check.h"
#include "jet/database/database.h"
#include "jet/format/tdef.h"
#include "tests/repair/fixture.h"

namespace repair_test {
namespace {

jet::TableDef TableWithIndexes(uint32_t count) {
    jet::TableDef def;
    def.name = u"t";
    for (uint32_t n = 0; n < count; ++n) {
        jet::RealIndexDef real;
        real.number = n;
        def.realIndexes.push_back(real);
    }
    // Only index 1 has a logical index; the others are unnamed.
    jet::LogicalIndexDef named;
    named.name = u"PrimaryKey";
    named.number = 0;
    named.realIndex = 1;
    def.logicalIndexes.push_back(named);
    return def;
}

TEST(IndexLabel, UnnamedIndexesCarryTheirWholeNumber) {
    const jet::TableDef def = TableWithIndexes(124);
    const struct {
        uint32_t number;
        std::u16string label;
    } cases[] = {{0, u"#0"}, {1, u"PrimaryKey"}, {9, u"#9"}, {10, u"#10"}, {12, u"#12"}, {20, u"#20"}, {123, u"#123"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(jet::check::IndexLabel(def, def.realIndexes[c.number]), c.label);
    }
}

// A real table with 16 indexes on a one-page definition: every logical index
// on real index 12 is pointed at index 0 instead, so 12 has no name, and its
// root page is zeroed. The check's findings on it must say "#12".
TEST(IndexLabel, TheCheckNamesAnUnnamedTwelfthIndexInFull) {
    std::vector<uint8_t> bytes = ReadFile(std::string(AC_SHARED_DIR) + "/corpus/cn/leadbbs+leadbbs/data__global.asa");
    ASSERT_FALSE(bytes.empty());
    constexpr uint32_t kUnnamed = 12;
    jet::TableDef def;
    size_t pageSize = 0;
    {
        const auto db = jet::Database::OpenMemory(bytes, "global");
        pageSize = db->GetFormat().pageSize;
        const jet::Catalog catalog = jet::Catalog::Read(*db);
        for (const jet::CatalogObject* object : catalog.Tables(false)) {
            jet::TableDef candidate = db->ReadTableDef(object->TdefPage(), object->name);
            if (candidate.realIndexes.size() > kUnnamed && candidate.tdefPages.size() == 1) {
                def = std::move(candidate);
                break;
            }
        }
    }
    ASSERT_GT(def.realIndexes.size(), kUnnamed) << "the fixture table is gone";
    // Walk the definition to its logical-index blocks (Jet 4 layout).
    const jet::tdef::Layout& layout = jet::tdef::kJet4;
    const size_t tdef = size_t{def.tdefPage} * pageSize;
    const std::span<const uint8_t> all(bytes);
    size_t at = tdef + layout.body + def.realIndexes.size() * layout.indexStatsSize;
    const uint16_t columns = jet::Le16(all, tdef + layout.columnCount);
    at += columns * layout.columnSize;
    for (uint16_t c = 0; c < columns; ++c) at += layout.nameLengthSize + jet::Le16(all, at);
    at += def.realIndexes.size() * layout.realIndexSize;
    size_t repointed = 0;
    for (size_t l = 0; l < def.logicalIndexes.size(); ++l) {
        const size_t field = at + l * layout.logicalIndexSize + jet::tdef::kJet4LogicalIndex.realIndex;
        if (jet::Le32(all, field) != kUnnamed) continue;
        jet::PutLe32(bytes, field, 0);
        ++repointed;
    }
    ASSERT_GT(repointed, 0u) << "no logical index was on real index " << kUnnamed;
    const auto root = def.realIndexes[kUnnamed].firstPage;
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(size_t{root} * pageSize), pageSize, uint8_t{0});

    const auto damaged = jet::Database::OpenMemory(std::move(bytes), "global");
    const jet::check::CheckReport report = jet::check::CheckDatabase(*damaged);
    std::vector<std::u16string> named;
    for (const jet::check::Finding& f : report.findings)
        if (f.table == def.name && !f.index.empty()) named.push_back(f.index);
    EXPECT_NE(std::find(named.begin(), named.end(), u"#12"), named.end())
        << "the findings on the table's indexes: " << named.size();
    EXPECT_EQ(std::find(named.begin(), named.end(), u"#2"), named.end());
}

}  // namespace
}  // namespace repair_test
