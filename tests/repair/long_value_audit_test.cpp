// The long-value audit reaches a moved row as the table's reader does: through
// at most eight overflow hops, each onto a page of the row's own table.
#include <gtest/gtest.h>

#include "jet/check/long_value_audit.h"
#include "tests/jet_read/page_image.h"
#include "tests/repair/fixture.h"

namespace repair_test {
namespace {

using jet::testing::Concat;
using jet::testing::Le32Bytes;
using jet::testing::PageImage;

constexpr uint32_t kOwner = 0x00ABCDEF;  // owner field of the table's data pages
constexpr uint32_t kOtherTable = 0x00ABCDF0;

// A table of one memo column, whose rows name their value's page.
jet::TableDef MemoTable() {
    jet::TableDef t;
    t.name = u"T";
    t.tdefPage = kOwner;
    t.maxColumns = 1;
    t.varColumnCount = 1;
    jet::ColumnDef memo;
    memo.name = u"memo";
    memo.type = jet::ColumnType::Memo;
    t.columns = {memo};
    return t;
}

// A Jet 4 row of MemoTable whose value lies on one LVAL row at `page`:
// column count, the descriptor, end of data, its start, one var column, the
// null mask.
jet::Bytes MemoRow(jet::PageNumber page) {
    jet::Bytes descriptor = Concat({Le32Bytes(10), Le32Bytes(jet::RowPointer{page, 0}.Stored()), Le32Bytes(0)});
    descriptor[3] |= 0x40;  // on one long-value row
    return Concat({jet::Bytes{1, 0}, descriptor, jet::Bytes{14, 0, 2, 0, 1, 0, 0x01}});
}

// The pages the audit names for the row in page `home` whose real row lies
// `hops` overflow pointers away, the last of them on a page of `lastOwner`.
std::vector<jet::PageNumber> AuditedPages(size_t hops, uint32_t lastOwner) {
    const std::vector<uint8_t> file = ReadFile(kFile);
    if (file.empty()) {
        ADD_FAILURE() << "corpus file missing: " << kFile;
        return {};
    }
    const size_t pageSize = jet::kJet4PageSize;
    const size_t base = file.size() / pageSize;
    PageImage image(base + 12);
    std::copy(file.begin(), file.end(), image.Page(0).begin());
    const jet::PageNumber home = static_cast<jet::PageNumber>(base);
    const jet::PageNumber value = home + 11;
    image.SetLongValuePage(value, {jet::Bytes(10, 'x')});
    const jet::Bytes pointer = jet::testing::SetOverflowChain(image, home + 1, hops, kOwner, lastOwner, MemoRow(value));
    image.SetDataPage(home, kOwner, {pointer}, {jet::data_page::kRowOverflow});

    const auto db = jet::Database::OpenMemory(image.Bytes(), "audit.mdb");
    jet::check::LongValueAudit out;
    jet::check::AuditLongValues(*db, MemoTable(), {jet::RowPointer{home, 0}}, out);
    EXPECT_TRUE(out.findings.empty());
    if (!out.pages.empty()) {
        EXPECT_EQ(out.pages, std::vector<jet::PageNumber>{value});
    }
    return out.pages;
}

TEST(LongValueAudit, FollowsMovedRowsAsTheReaderDoes) {
    struct Case {
        const char* what;
        size_t hops;
        uint32_t lastOwner;
        bool reached;
    };
    const Case cases[] = {
        {"one hop", 1, kOwner, true},
        {"eight hops", 8, kOwner, true},
        {"nine hops", 9, kOwner, false},
        {"a hop onto another table's page", 1, kOtherTable, false},
        {"a hop onto another table's page after others", 3, kOtherTable, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(!AuditedPages(c.hops, c.lastOwner).empty(), c.reached);
    }
}

}  // namespace
}  // namespace repair_test
