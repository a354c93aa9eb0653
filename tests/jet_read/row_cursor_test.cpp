// Table scans over hand-made pages: usage maps in both forms, owner checks,
// deleted and overflow rows, and the damage a scan must report.
#include <gtest/gtest.h>

#include "jet/core/error.h"
#include "jet/io/file_page_source.h"
#include "jet/rows/row_cursor.h"
#include "jet/table/usage_map.h"
#include "tests/jet_read/page_image.h"

namespace jet::testing {
namespace {

// Runs table scans and row seeks over a small file image built in memory, and checks which rows
// come back and which damage raises an error. ScanFixture supplies a good image whose page 1 holds
// the usage map of the table described by IdTable. Scan turns the image into a list of row
// positions and ids. Most tests alter a fresh fixture before reading it, so page numbers and row
// order in the fixture are shared assumptions: changing them affects the expected lists and the
// raw offsets used in the damage cases.
constexpr Format kJet4{JetVersion::Jet4, kJet4PageSize, 1252};
constexpr uint32_t kTablePage = 9;

// Layout: type byte 0, the 4-byte start page, then 64 bitmap bytes covering 512 pages. Page p is
// bit (p - start) % 8 of byte 5 + (p - start) / 8, so with start 16, page 19 sets 0x08 in byte 5.
// Pages must lie from start to start + 511, because the subtraction is unsigned and the index is
// not checked.
Bytes InlineMap(uint32_t start, std::initializer_list<uint32_t> pages) {
    Bytes map = Concat({Bytes{0x00}, Le32Bytes(start), Bytes(64, 0)});
    for (uint32_t p : pages) map[5 + (p - start) / 8] |= static_cast<uint8_t>(1u << ((p - start) % 8));
    return map;
}

// Seven bytes per row; IdRow(3) is 01 00 03 00 00 00 01. The four middle bytes are the id that the
// cursor returns as its first value.
Bytes IdRow(int32_t id) { return Concat({Bytes{1, 0}, Le32Bytes(static_cast<uint32_t>(id)), Bytes{0x01}}); }

Bytes Pointer(uint32_t page, uint8_t row) { return Le32Bytes(RowPointer{page, row}.Stored()); }

// Describes the table directly instead of parsing a definition page, so page 9 can stay empty. The
// map pointer {1, 0} must match the place where ScanFixture puts the usage map.
TableDef IdTable() {
    TableDef t;
    t.name = u"T";
    t.tdefPage = kTablePage;
    ColumnDef id;
    id.name = u"id";
    id.type = ColumnType::Long;
    id.flags = tdef::kColumnFixed;
    t.columns = {id};
    t.ownedPagesMap = {1, 0};
    return t;
}

struct Seen {
    RowPointer at;
    int32_t id;
    bool operator==(const Seen&) const = default;
};

// Errors from the cursor pass through to the caller, which the damage test relies on. The recorded
// pointer is the position where the scan met the row, not the place an overflow pointer leads to.
std::vector<Seen> Scan(const PageImage& image, const TableDef& table) {
    auto pages = MemoryPages(image.Bytes(), image.PageSize(), {}, "scan.mdb");
    std::vector<Seen> seen;
    for (RowCursor c(*pages, kJet4, table); c.Next();) seen.push_back({c.Pointer(), std::get<int32_t>(c.Values()[0])});
    return seen;
}

// Ten pages, of which 3 and 4 belong to the scanned table. Page 6 stays empty here and is filled
// by tests that need a bitmap page or one more data page.
PageImage ScanFixture() {
    PageImage image(10);
    image.SetDataPage(1, 0, {InlineMap(0, {3, 4})});
    // Page 3: a live row, a deleted row, an overflow row pointing at page 4 row 0.
    image.SetDataPage(3, kTablePage, {IdRow(1), IdRow(2), Concat({Pointer(4, 0), Bytes(6, 0xEE)})},
                      {0, data_page::kRowDeleted | data_page::kRowOverflow, data_page::kRowOverflow});
    // Page 4: the overflow target (flagged deleted, so scanned only through the pointer), then a live row.
    image.SetDataPage(4, kTablePage, {IdRow(3), IdRow(4)}, {data_page::kRowDeleted});
    image.SetDataPage(5, 77, {IdRow(99)});   // another table's page, outside the map
    image.SetLongValuePage(8, {IdRow(98)});  // an LVAL page, outside the map
    return image;
}

// Id 3 is reported at {3, 2}, where its overflow pointer sits, and not again at {4, 0}. Id 2
// carries both flags: deleted wins, so its bytes are not followed as a pointer. Ids 98 and 99 lie
// on pages outside the map.
TEST(RowCursor, ScansLiveRowsOfOwnedPages) {
    const std::vector<Seen> expected{{{3, 0}, 1}, {{3, 2}, 3}, {{4, 1}, 4}};
    EXPECT_EQ(Scan(ScanFixture(), IdTable()), expected);
}

TEST(RowCursor, ReadsReferenceUsageMaps) {
    PageImage image = ScanFixture();
    // A map of type 1 lists the pages that hold the bitmap, here page 6, and the zero entries
    // after it name none. The bits on that page start at byte 4, so 0x18 sets bits 3 and 4. The
    // rows found must equal those of the inline map.
    image.SetDataPage(1, 0, {Concat({Bytes{0x01}, Le32Bytes(6), Bytes(64, 0)})});
    auto bitmap = image.Page(6);
    bitmap[0] = 0x05;
    bitmap[1] = 0x01;
    bitmap[4] = 0x18;  // pages 3 and 4
    const std::vector<Seen> expected{{{3, 0}, 1}, {{3, 2}, 3}, {{4, 1}, 4}};
    EXPECT_EQ(Scan(image, IdTable()), expected);
}

TEST(RowCursor, DeletedRowsWithBogusOffsetsAreSkipped) {
    PageImage image = ScanFixture();
    image.SetDataPage(3, kTablePage, {IdRow(1), IdRow(2), Concat({Pointer(4, 0), Bytes(6, 0xEE)}), IdRow(5)},
                      {0, data_page::kRowDeleted, data_page::kRowOverflow, data_page::kRowDeleted});
    // Offset 20 is the entry of row 3 (14 + 2 * 3). 0x1FFF is 8191, past the 4096-byte page, but a
    // scan passes over a deleted row without needing its bytes.
    PutLe16(image.Page(3), 20, data_page::kRowDeleted | 0x1FFF);  // last row: deleted, offset past the page
    const std::vector<Seen> expected{{{3, 0}, 1}, {{3, 2}, 3}, {{4, 1}, 4}};
    EXPECT_EQ(Scan(image, IdTable()), expected);
}

TEST(UsageMap, InlineBitsPastTheFileAreIgnored) {
    PageImage image(20);
    Bytes map = InlineMap(16, {17, 19});
    // With start page 16, the upper four bits of the first bitmap byte stand for pages 20 to 23,
    // while the image ends at page 19.
    map[5] |= 0xF0;  // pages 20-23 do not exist
    // The map is placed in row 1 behind a short filler row, so the row number in the pointer {1,
    // 1} matters.
    image.SetDataPage(1, 0, {Bytes{1, 2, 3}, map});
    auto pages = MemoryPages(image.Bytes(), image.PageSize());
    const UsageMap read = ReadUsageMap(*pages, kJet4, {1, 1}, "T");
    EXPECT_EQ(read.pages, (std::vector<PageNumber>{17, 19}));
    EXPECT_TRUE(read.Contains(19));
    EXPECT_FALSE(read.Contains(18));
}

// Access points a moved row at its new home; eight hops are followed, a
// ninth is a loop or damage.
TEST(RowCursor, OverflowChainsAreFollowedForEightHops) {
    for (const size_t hops : {size_t{1}, size_t{8}, size_t{9}}) {
        SCOPED_TRACE(hops);
        PageImage image(20);
        image.SetDataPage(1, 0, {InlineMap(0, {3})});
        const Bytes pointer = SetOverflowChain(image, 10, hops, kTablePage, kTablePage, IdRow(7));
        image.SetDataPage(3, kTablePage, {Concat({pointer, Bytes(6, 0xEE)})}, {data_page::kRowOverflow});
        if (hops <= 8) {
            EXPECT_EQ(Scan(image, IdTable()), (std::vector<Seen>{{{3, 0}, 7}}));
            continue;
        }
        try {
            Scan(image, IdTable());
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.Kind(), ErrorKind::Damaged);
            EXPECT_NE(std::string(e.what()).find("第 17 页"), std::string::npos) << e.what();
        }
    }
}

// Each case damages a fresh fixture, and the scan must then fail as Damaged with the file, the
// table and the expected page in its message. The two-page loop expects just the word for page, as
// either page may be the one named.
TEST(RowCursor, DamageIsReportedWithTableAndPage) {
    struct Case {
        const char* what;
        void (*damage)(PageImage&);
        const char* page;
    };
    // Raw offsets on these pages: 12 is the row count and 14 the first row's entry. A count of
    // 3000 needs 6000 bytes of entries, more than a page. The inline map is 1 + 4 + 64 = 69 bytes
    // long and sits at the very end of page 1, so its type byte is 69 bytes before the page end.
    const Case cases[] = {
        {"overflow row pointing at itself",
         [](PageImage& i) { i.SetDataPage(3, kTablePage, {Pointer(3, 0)}, {data_page::kRowOverflow}); }, "第 3 页"},
        {"overflow chain looping between two pages",
         [](PageImage& i) {
             i.SetDataPage(3, kTablePage, {Pointer(4, 0)}, {data_page::kRowOverflow});
             // The target is flagged deleted, as overflow targets are in the fixture, so that flag
             // alone must not end the chase.
             i.SetDataPage(4, kTablePage, {Pointer(3, 0)}, {data_page::kRowOverflow | data_page::kRowDeleted});
         },
         "页"},
        {"overflow pointer past the file",
         [](PageImage& i) { i.SetDataPage(3, kTablePage, {Pointer(500, 0)}, {data_page::kRowOverflow}); }, "第 3 页"},
        {"overflow target on another table's page",
         [](PageImage& i) { i.SetDataPage(3, kTablePage, {Pointer(5, 0)}, {data_page::kRowOverflow}); }, "第 5 页"},
        {"row count past the page", [](PageImage& i) { PutLe16(i.Page(3), 12, 3000); }, "第 3 页"},
        {"row offset inside the row table", [](PageImage& i) { PutLe16(i.Page(3), 14, 4); }, "第 3 页"},
        {"map row deleted", [](PageImage& i) { PutLe16(i.Page(1), 14, 0x8000 | Le16(i.Page(1), 14)); }, "第 1 页"},
        {"unknown map type", [](PageImage& i) { i.Page(1)[i.PageSize() - 69] = 7; }, "第 1 页"},
        {"reference map naming a page that is not a bitmap",
         [](PageImage& i) { i.SetDataPage(1, 0, {Concat({Bytes{0x01}, Le32Bytes(4), Bytes(64, 0)})}); }, "第 4 页"},
        {"overflow target (flagged deleted) with an offset past the page",
         [](PageImage& i) { PutLe16(i.Page(4), 14, data_page::kRowDeleted | 0x1F00); }, "第 4 页"},
        {"map host is not a data page", [](PageImage& i) { i.Page(1)[0] = 0x02; }, "第 1 页"},
        // A page the map claims that is not one of the table's data pages
        // has lost its rows (zeroed, overwritten): never skipped in silence.
        {"map claims another table's page",
         [](PageImage& i) { i.SetDataPage(1, 0, {InlineMap(0, {3, 4, 5})}); }, "第 5 页"},
        {"map claims an LVAL page", [](PageImage& i) { i.SetDataPage(1, 0, {InlineMap(0, {3, 4, 8})}); }, "第 8 页"},
        {"map claims a zeroed page",
         [](PageImage& i) {
             std::fill(i.Page(4).begin(), i.Page(4).end(), uint8_t{0});
             // Page 3 is rebuilt without its overflow row, which pointed into page 4. Otherwise
             // the scan could fail on that pointer first and the map's claim would go untested.
             i.SetDataPage(3, kTablePage, {IdRow(1)});
         },
         "第 4 页"},
        {"map claims an index page",
         [](PageImage& i) {
             i.Page(4)[0] = 0x04;
             // As in the zeroed case, dropping the overflow row leaves the map as the sole way to
             // reach page 4.
             i.SetDataPage(3, kTablePage, {IdRow(1)});
         },
         "第 4 页"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PageImage image = ScanFixture();
        c.damage(image);
        try {
            Scan(image, IdTable());
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.Kind(), ErrorKind::Damaged);
            const std::string message = e.what();
            EXPECT_NE(message.find("scan.mdb"), std::string::npos) << message;
            EXPECT_NE(message.find("“T”"), std::string::npos) << message;
            EXPECT_NE(message.find(c.page), std::string::npos) << message;
        }
    }
}

}  // namespace
}  // namespace jet::testing

namespace jet::testing {
namespace {

// Seeking names rows as index entries do: live rows (also behind an
// overflow pointer) are found, deleted ones are not, and a pointer outside
// the table is damage, not a crash.
TEST(RowCursor, SeeksRowsByPointer) {
    PageImage image = ScanFixture();
    // This row needs two hops: 6:0 leads to 3:2, which leads on to 4:0 with id 3. Page 6 is not in
    // the usage map but has the right owner, and the seek must accept it.
    image.SetDataPage(6, kTablePage, {Concat({Pointer(3, 2), Bytes(6, 0xEE)})}, {data_page::kRowOverflow});
    auto pages = MemoryPages(image.Bytes(), image.PageSize(), {}, "seek.mdb");
    RowCursor c(*pages, kJet4, IdTable());
    // Out of page order, and back to a page already held.
    const std::pair<RowPointer, int32_t> live[] = {{{4, 1}, 4}, {{3, 0}, 1}, {{6, 0}, 3}, {{3, 2}, 3}};
    for (const auto& [at, id] : live) {
        ASSERT_TRUE(c.MoveTo(at)) << at.page << ":" << int{at.row};
        EXPECT_EQ(std::get<int32_t>(c.Values()[0]), id);
        EXPECT_EQ(c.Pointer(), at);
        std::vector<Value> some;
        // The same column is requested twice to show that the result follows the requested list,
        // one value per entry.
        c.ValuesAt(std::vector<size_t>{0, 0}, some);
        EXPECT_EQ(some, (std::vector<Value>{id, id}));
    }
    // The same row is readable through the pointer at 3:2, but a direct seek must answer false and
    // not throw.
    EXPECT_FALSE(c.MoveTo({4, 0}));  // deleted
    // In order: another table's page, an LVAL page, a row number beyond the two rows of page 4, a
    // page past the ten in the file, and the all-zero page 0.
    for (const RowPointer outside : {RowPointer{5, 0}, RowPointer{8, 0}, RowPointer{4, 9}, RowPointer{900, 0},
                                     RowPointer{0, 0}}) {
        SCOPED_TRACE(std::to_string(outside.page) + ":" + std::to_string(outside.row));
        EXPECT_THROW(c.MoveTo(outside), Error);
    }
}

}  // namespace
}  // namespace jet::testing
