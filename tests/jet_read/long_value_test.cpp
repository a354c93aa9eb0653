// Memo/OLE values in each storage form, and descriptors that point at damage.
#include <gtest/gtest.h>

#include "jet/core/error.h"
#include "jet/io/file_page_source.h"
#include "jet/rows/long_value_reader.h"
#include "tests/jet_read/page_image.h"

namespace jet::testing {
namespace {

// Checks ReadLongValue against hand-made pages: values held in the row, in a single row elsewhere,
// and in a chain of rows, then descriptors and chains that must be refused. Descriptor builds the
// 12-byte field, PageImage holds the pages it points to, and Read joins the two through an
// in-memory page source. The source is named lv.mdb, and the damage test looks for that name in
// each error message.
constexpr Format kJet4{JetVersion::Jet4, kJet4PageSize, 1252};

// The flags share the top byte of the little-endian length, so lengths must leave those bits
// clear. Length 40 with flag 0x40 starts 28 00 00 40.
Bytes Descriptor(uint32_t length, uint8_t flags, RowPointer at) {
    Bytes d = Concat({Le32Bytes(length), Le32Bytes(at.Stored()), Le32Bytes(0)});
    d[3] = static_cast<uint8_t>(d[3] | flags);
    return d;
}

// Values wrap after 255. Different starting values keep the chunks distinguishable, so swapped or
// shifted chunks fail the comparison.
Bytes Filled(size_t n, uint8_t first) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + i);
    return b;
}

Bytes Read(const PageImage& image, const Bytes& field) {
    auto pages = MemoryPages(image.Bytes(), image.PageSize(), {}, "lv.mdb");
    return ReadLongValue(*pages, kJet4, field, "备注");
}

TEST(LongValue, ReadsEveryStorageForm) {
    PageImage image(6);
    const Bytes part1 = Filled(3000, 1);
    const Bytes part2 = Filled(1500, 7);
    // Page 3 row 0: single-row value (longer than the value: only `length` counts).
    // Page 4 row 0 -> page 5 row 1: a two-chunk chain.
    image.SetLongValuePage(3, {Concat({Filled(40, 9), Bytes(5, 0xEE)})});
    // A chunk starts with the 4-byte pointer to the next one, which is not part of the value; a
    // zero pointer ends the chain. The 3000 and 1500 bytes make up the length 4500, so the nine
    // 0xEE bytes after them must be dropped.
    image.SetLongValuePage(4, {Concat({Le32Bytes(RowPointer{5, 1}.Stored()), part1})});
    image.SetLongValuePage(5, {Bytes{1, 2, 3}, Concat({Le32Bytes(0), part2, Bytes(9, 0xEE)})});

    EXPECT_EQ(Read(image, Concat({Descriptor(4, 0x80, {}), Bytes{'a', 'b', 'c', 'd'}})), (Bytes{'a', 'b', 'c', 'd'}));
    EXPECT_EQ(Read(image, Descriptor(0, 0x80, {})), Bytes{});
    EXPECT_EQ(Read(image, Descriptor(40, 0x40, {3, 0})), Filled(40, 9));
    EXPECT_EQ(Read(image, Descriptor(4500, 0x00, {4, 0})), Concat({part1, part2}));
}

TEST(LongValue, DamagedDescriptorsAndChainsAreRefused) {
    PageImage image(6);
    // The two rows point at each other and hold 200 bytes together. The cyclic case asks for 1000,
    // so the reader comes back to the first row before it has enough.
    image.SetLongValuePage(3, {Concat({Le32Bytes(RowPointer{3, 1}.Stored()), Bytes(100, 1)}),
                               Concat({Le32Bytes(RowPointer{3, 0}.Stored()), Bytes(100, 2)})});
    image.SetLongValuePage(4, {Concat({Le32Bytes(0), Bytes(100, 3)})});
    image.SetLongValuePage(5, {Bytes(20, 4), Bytes(20, 5)});
    // Offset 16 is the entry of row 1: the row table starts at 14 with two bytes per row. 0x1F00
    // is 7936, beyond the 4096-byte page.
    PutLe16(image.Page(5), 16, data_page::kRowDeleted | 0x1F00);  // row 1: offset past the page
    struct Case {
        const char* what;
        Bytes field;
    };
    // The lengths are chosen against the rows above: 21 is one more than the 20-byte row, and 500
    // exceeds the single 100-byte chunk. 0x3FFFFFFF is far more than the 24576 bytes of the image.
    // Page 1 was never filled, so its type byte is 0.
    const Case cases[] = {
        {"descriptor cut short", Bytes(8, 0)},
        {"inline length past the row", Concat({Descriptor(10, 0x80, {}), Bytes(4, 0)})},
        {"single row shorter than the length", Descriptor(21, 0x40, {5, 0})},
        {"pointer past the file", Descriptor(10, 0x40, {77, 0})},
        {"row number past the row table", Descriptor(10, 0x40, {5, 3})},
        {"deleted row with an offset past the page", Descriptor(10, 0x40, {5, 1})},
        {"pointer to a page that is not a data page", Descriptor(10, 0x40, {1, 0})},
        {"cyclic chain", Descriptor(1000, 0x00, {3, 0})},
        {"chain ends before the length", Descriptor(500, 0x00, {4, 0})},
        {"length larger than the whole file", Descriptor(0x3FFFFFFF, 0x00, {4, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            Read(image, c.field);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.Kind(), ErrorKind::Damaged);
            EXPECT_NE(std::string(e.what()).find("lv.mdb"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace jet::testing
