// Every corpus file opens and reads completely, or is refused with the kind
// of error its expectation names.
#include <gtest/gtest.h>

#include "jet/core/error.h"
#include "jet/coding/text_codec.h"
#include "jet/table/usage_map.h"
#include "tests/jet_read/corpus_support.h"

namespace jet::testing {
namespace {

ErrorKind ExpectedRefusal(const CorpusEntry& e) {
    if (e.why.find("ACE") != std::string::npos) return ErrorKind::AceFormat;
    if (e.why.find("password") != std::string::npos) return ErrorKind::Password;
    return ErrorKind::Damaged;
}

struct RowTotals {
    long live = 0;    // rows the cursor yields
    long stored = 0;  // row counts kept in the table definitions
};

// Opens the file and reads every row of every table; totals the user tables.
RowTotals ReadEverything(const std::string& path) {
    auto db = Database::Open(path);
    const UsageMap freePages = ReadGlobalFreeMap(db->Pages(), db->GetFormat());
    RowTotals totals;
    for (const CatalogTable& t : ListTables(*db)) {
        const TableDef def = db->ReadTableDef(t.tdefPage, t.name);
        // A page a table owns is never also free.
        for (PageNumber p : db->ReadUsageMap(def.ownedPagesMap).pages) {
            EXPECT_FALSE(freePages.Contains(p)) << ToUtf8(t.name) << " page " << p;
        }
        EXPECT_FALSE(freePages.Contains(t.tdefPage));
        long rows = 0;
        for (RowCursor c = db->Rows(def); c.Next();) {
            EXPECT_EQ(c.Values().size(), def.columns.size());
            ++rows;
        }
        if (t.system) continue;
        totals.live += rows;
        totals.stored += def.rowCount;
    }
    return totals;
}

class CorpusFile : public ::testing::TestWithParam<CorpusEntry> {};

TEST_P(CorpusFile, ReadsCompletelyOrIsRefusedAsExpected) {
    const CorpusEntry& e = GetParam();
    const std::string path = CorpusDir() + "/" + e.file;
    if (e.expectation == "reject") {
        try {
            ReadEverything(path);
            FAIL() << "read without error";
        } catch (const Error& error) {
            EXPECT_EQ(error.Kind(), ExpectedRefusal(e)) << error.what();
        }
        return;
    }
    RowTotals totals;
    try {
        totals = ReadEverything(path);
    } catch (const Error& error) {
        FAIL() << error.what();
    }
    EXPECT_EQ(totals.stored, e.rows);
    // Where the stored counts are stale the scan must find a different number: the live one.
    if (e.HasStaleRowCounts()) {
        EXPECT_NE(totals.live, e.rows);
    } else {
        EXPECT_EQ(totals.live, e.rows);
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusFile, ::testing::ValuesIn(LoadExpectations()), CorpusTestName);

}  // namespace
}  // namespace jet::testing
