// The definition a table found without its catalog row is written with:
// its relationship indexes leave, and with them a physical index only they
// used, so that the new file's reader finds a logical index for every
// physical one (the reader refuses a definition with more physical indexes
// than logical ones).
#include <gtest/gtest.h>

#include <vector>

#include "jet/repair/recovered_definition.h"

namespace {

struct Logical {
    uint32_t real;
    uint8_t foreignKeyRole;
};

jet::TableDef Definition(size_t reals, const std::vector<Logical>& logicals) {
    jet::TableDef def;
    for (size_t i = 0; i < reals; ++i) {
        jet::RealIndexDef r;
        r.number = static_cast<uint32_t>(i);
        r.columns = {{static_cast<uint16_t>(i), true}};  // tells the indexes apart
        def.realIndexes.push_back(r);
    }
    for (size_t i = 0; i < logicals.size(); ++i) {
        jet::LogicalIndexDef l;
        l.number = static_cast<uint32_t>(i);
        l.realIndex = logicals[i].real;
        l.foreignKeyRole = logicals[i].foreignKeyRole;
        l.name = u"i" + std::u16string(1, static_cast<char16_t>(u'0' + i));
        def.logicalIndexes.push_back(l);
    }
    return def;
}

TEST(RecoveredDefinition, KeepsAPhysicalIndexOnlyWhileALogicalOneUsesIt) {
    struct Case {
        const char* what;
        size_t reals;
        std::vector<Logical> logicals;
        std::vector<uint16_t> keptRealColumns;     // the kept physical indexes, by their column
        std::vector<uint32_t> keptLogicalReals;    // each kept logical index's physical number
    };
    const Case cases[] = {
        {"no relationship: all kept", 2, {{0, 0}, {1, 0}}, {0, 1}, {0, 1}},
        {"a physical index only a relationship used leaves", 3, {{0, 0}, {1, 2}, {2, 0}}, {0, 2}, {0, 1}},
        {"a physical index shared with a plain index stays", 2, {{0, 1}, {0, 0}, {1, 0}}, {0, 1}, {0, 1}},
        {"a logical index naming no physical one leaves", 1, {{0, 0}, {5, 0}}, {0}, {0}},
        {"only relationships: no index", 2, {{0, 2}, {1, 1}}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const jet::TableDef out = jet::repair::RecoveredDefinition(Definition(c.reals, c.logicals));
        ASSERT_EQ(out.realIndexes.size(), c.keptRealColumns.size());
        for (size_t i = 0; i < out.realIndexes.size(); ++i) {
            EXPECT_EQ(out.realIndexes[i].number, i);
            EXPECT_EQ(out.realIndexes[i].columns.at(0).columnNumber, c.keptRealColumns[i]);
        }
        ASSERT_EQ(out.logicalIndexes.size(), c.keptLogicalReals.size());
        for (size_t i = 0; i < out.logicalIndexes.size(); ++i) {
            EXPECT_EQ(out.logicalIndexes[i].number, i);
            EXPECT_EQ(out.logicalIndexes[i].realIndex, c.keptLogicalReals[i]);
            EXPECT_EQ(out.logicalIndexes[i].foreignKeyRole, 0);
        }
        EXPECT_LE(out.realIndexes.size(), out.logicalIndexes.size());
    }
}

}  // namespace
