// The check names an index in its findings by its logical name, or by its
// whole ordinal when no logical index is built on it.
#include <gtest/gtest.h>

#include "jet/check/index_label.h"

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

}  // namespace
}  // namespace repair_test
