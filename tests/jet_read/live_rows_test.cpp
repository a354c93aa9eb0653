// Live row counts of single tables, as the independent reader mdb-reader
// reports them, including tables whose stored row count is stale.
#include <gtest/gtest.h>

#include "tests/jet_read/corpus_support.h"

namespace jet::testing {
namespace {

struct LiveRowCase {
    const char* file;
    const char16_t* table;
    long liveRows;
    uint32_t storedRows;  // what the table definition claims
};

const LiveRowCase kCases[] = {
    {"cn/butlerwang+asp_sites/农业银行丽江分行OA系统__db__system1.asa", u"adrot", 1, 3},
    {"cn/butlerwang+asp_sites/农业银行丽江分行OA系统__db__system1.asa", u"user", 49, 49},
    {"cn/ladder1984+PIA/data__db.mdb", u"Addrbook", 3, 4},
    {"cn/ladder1984+PIA/data__db.mdb", u"Pwd", 7, 5},
    {"cn/oudream+wwwroot/dnyes__ShundeArt__backup__1__zongg__ZonGG1.1.0.0.mdb", u"iplist", 2061, 2051},
};

TEST(LiveRows, MatchIndependentReader) {
    for (const LiveRowCase& c : kCases) {
        SCOPED_TRACE(c.file);
        auto db = Database::Open(CorpusDir() + "/" + c.file);
        PageNumber page = 0;
        for (const CatalogTable& t : ListTables(*db)) {
            if (t.name == c.table) page = t.tdefPage;
        }
        ASSERT_NE(page, 0u);
        const TableDef def = db->ReadTableDef(page, c.table);
        long live = 0;
        for (RowCursor cursor = db->Rows(def); cursor.Next();) ++live;
        EXPECT_EQ(live, c.liveRows);
        EXPECT_EQ(def.rowCount, c.storedRows);
    }
}

}  // namespace
}  // namespace jet::testing
