// Rows laid out by hand: fixed and variable columns, null mask, booleans,
// columns added after the row was written, the Jet 3 jump table, and rows
// whose counts or offsets point outside themselves.
#include <gtest/gtest.h>

#include "jet/core/error.h"
#include "jet/io/file_page_source.h"
#include "jet/rows/row_decoder.h"
#include "tests/jet_read/page_image.h"

namespace jet::testing {
namespace {

// Builds table definitions and raw row bytes separately, passes both to DecodeRow through Decode,
// and compares the values that come back. Fixed, Variable and Table make the definition side.
// Well-formed Jet 4 and Jet 3 rows come first, then rows that must end in a Damaged error naming
// their page. An offset, slot or column number changed in a definition has to be changed in the
// row bytes too.
constexpr Format kJet4{JetVersion::Jet4, kJet4PageSize, 1252};
constexpr Format kJet3{JetVersion::Jet3, kJet3PageSize, 1252};

// The offset counts from the start of the fixed data, which in Jet 4 follows the two-byte column
// count, so offset 4 is row byte 6. Booleans take their value from the null mask instead.
ColumnDef Fixed(std::u16string name, ColumnType type, uint16_t number, uint16_t offset) {
    ColumnDef c;
    c.name = std::move(name);
    c.type = type;
    c.number = number;
    c.fixedOffset = offset;
    c.flags = tdef::kColumnFixed | tdef::kColumnUpdatable;
    return c;
}

// varIndex is the slot in the row's offset table, independent of the column number: "note" is
// column 4 but slot 1.
ColumnDef Variable(std::u16string name, ColumnType type, uint16_t number, uint16_t varIndex) {
    ColumnDef c;
    c.name = std::move(name);
    c.type = type;
    c.number = number;
    c.varIndex = varIndex;
    c.flags = tdef::kColumnUpdatable;
    return c;
}

TableDef Table(std::vector<ColumnDef> columns, uint16_t varColumns) {
    TableDef t;
    t.name = std::u16string(1, u'T');
    t.tdefPage = 9;
    t.columns = std::move(columns);
    t.varColumnCount = varColumns;
    return t;
}

// The page source holds just two zeroed pages; 5 is the page number handed on for error messages,
// and the damaged-row test looks for it there.
std::vector<Value> Decode(const TableDef& t, const Format& f, const Bytes& row) {
    auto pages = MemoryPages(Bytes(f.pageSize * 2, 0), f.pageSize, {}, "rows.mdb");
    return DecodeRow(t, f, row, *pages, 5);
}

// Jet 4: Long(0) Boolean(1) Text(2, var 0) Integer(3) Text(4, var 1) and Long(5), added later.
TableDef Jet4Table() {
    return Table({Fixed(u"id", ColumnType::Long, 0, 0), Fixed(u"flag", ColumnType::Boolean, 1, 0),
                  Variable(u"name", ColumnType::Text, 2, 0), Fixed(u"n", ColumnType::Integer, 3, 4),
                  Variable(u"note", ColumnType::Text, 4, 1), Fixed(u"late", ColumnType::Long, 5, 6)},
                 2);
}

// Variable offsets count from the row's first byte: two count bytes and six fixed bytes put name
// at 8, and its two UTF-16 units end at 12. The table runs backwards, end of data first and slot 0
// last. In the mask the lowest bit belongs to column 0.
const Bytes kJet4Row = {
    5,    0,                  // five columns stored: "late" did not exist yet
    0x04, 0x03, 0x02, 0x01,   // id
    0xFE, 0xFF,               // n = -2
    'A',  0,    'B',  0,      // name
    12,   0,                  // end of variable data
    12,   0,                  // note (empty span, null by the mask)
    8,    0,                  // name
    2,    0,                  // two var offsets
    0x0F,                     // id, flag, name, n set; note null
};

TEST(RowDecoder, Jet4FixedVariableNullBooleanAndAddedColumn) {
    const std::vector<Value> v = Decode(Jet4Table(), kJet4, kJet4Row);
    // "late" has fixed offset 6, which is row byte 8, where the text of name lies. The stored
    // count of 5 is what makes column 5 null instead of those bytes.
    const std::vector<Value> expected{int32_t{0x01020304}, true, std::u16string(u"AB"), int16_t{-2}, Null{}, Null{}};
    EXPECT_TRUE(v == expected);

    Bytes falseFlag = kJet4Row;
    falseFlag.back() = 0x0D;  // boolean bit clear: false, not null
    EXPECT_TRUE(Decode(Jet4Table(), kJet4, falseFlag)[1] == Value(false));
}

// The mask 0x1F marks note as present, yet its slot 1 does not exist in a row with one slot, so
// the slot count must decide.
TEST(RowDecoder, OlderRowsWithFewerVarSlotsReadNull) {
    const Bytes row = {5, 0, 1, 0, 0, 0, 7, 0, 'Z', 0, 10, 0, 8, 0, 1, 0, 0x1F};  // one var slot only
    const std::vector<Value> v = Decode(Jet4Table(), kJet4, row);
    EXPECT_TRUE(v[2] == Value(std::u16string(u"Z")));
    EXPECT_TRUE(IsNull(v[4]));
}

// Jet 3: Long(0), Text(1, var 0), Text(2, var 1), one-byte offsets plus jump bytes.
TableDef Jet3Table() {
    return Table({Fixed(u"id", ColumnType::Long, 0, 0), Variable(u"a", ColumnType::Text, 1, 0),
                  Variable(u"b", ColumnType::Text, 2, 1)},
                 2);
}

// The count byte and the four-byte id put the first text at 5 and the second at 5 + firstLength.
// The tail holds the reversed offsets, any jump bytes, the slot count and the mask.
Bytes Jet3Row(size_t firstLength, std::initializer_list<uint8_t> tail) {
    Bytes row = {3, 7, 0, 0, 0};
    row.insert(row.end(), firstLength, 'a');
    row.insert(row.end(), {'x', 'y', 'z'});
    row.insert(row.end(), tail);
    return row;
}

TEST(RowDecoder, Jet3JumpTable) {
    struct Case {
        const char* what;
        size_t firstLength;
        Bytes row;
    };
    // One-byte offsets keep the remainder modulo 256: with 300 letters the second value starts at
    // 305, stored as 49, and the jump byte restores the lost 256.
    const Case cases[] = {
        {"short row, no jump bytes", 10, Jet3Row(10, {18, 15, 5, 2, 0x07})},
        // Offsets 5, 305, 308 stored as 5, 49, 52; jump byte: entry 1 is the first past 256.
        {"second value past 256", 300, Jet3Row(300, {52, 49, 5, 1, 2, 0x07})},
        // All offsets below 256 but the row is 258 bytes long: the jump byte is a filler.
        {"filler jump byte", 244, Jet3Row(244, {252, 249, 5, 0xFF, 2, 0x07})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Value> v = Decode(Jet3Table(), kJet3, c.row);
        ASSERT_EQ(v.size(), 3u);
        EXPECT_TRUE(v[0] == Value(int32_t{7}));
        EXPECT_TRUE(v[1] == Value(std::u16string(c.firstLength, u'a')));
        EXPECT_TRUE(v[2] == Value(std::u16string(u"xyz")));
    }
}

TEST(RowDecoder, EveryFixedTypeDecodes) {
    const TableDef t = Table({Fixed(u"b", ColumnType::Byte, 0, 0), Fixed(u"c", ColumnType::Currency, 1, 1),
                              Fixed(u"s", ColumnType::Single, 2, 9), Fixed(u"d", ColumnType::Double, 3, 13),
                              Fixed(u"t", ColumnType::DateTime, 4, 21), Fixed(u"g", ColumnType::Guid, 5, 29),
                              Fixed(u"m", ColumnType::Numeric, 6, 45)},
                             0);
    Bytes row = {7, 0, 0xC8};
    const Bytes currency = {0x2E, 0xFB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};  // -1234 units = -0.1234
    row.insert(row.end(), currency.begin(), currency.end());
    const float single = 1.5f;
    const double dbl = -2.25;
    const double date = 36526.5;  // 2000-01-01 12:00
    auto append = [&row](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        row.insert(row.end(), b, b + n);
    };
    append(&single, 4);
    append(&dbl, 8);
    append(&date, 8);
    for (uint8_t i = 0; i < 16; ++i) row.push_back(i);
    // Decimal -12.345 at scale 3: sign byte, then four words most significant first.
    const Bytes decimal = {0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x39, 0x30, 0, 0};
    row.insert(row.end(), decimal.begin(), decimal.end());
    // Seven columns, seven bits; with no variable columns the mask directly follows the fixed
    // data, without offsets or a slot count.
    row.push_back(0x7F);
    TableDef withScale = t;
    withScale.columns[6].scale = 3;
    const std::vector<Value> v = Decode(withScale, kJet4, row);
    Guid g;
    for (uint8_t i = 0; i < 16; ++i) g.bytes[i] = i;
    Decimal d;
    // The last stored word, 0x39 0x30 0 0, is 0x3039 = 12345 with its low byte first. The
    // magnitude keeps that least significant word in front.
    d.magnitude = {12345, 0, 0};
    d.negative = true;
    d.scale = 3;
    const std::vector<Value> expected{uint8_t{0xC8}, Currency{-1234}, 1.5f, -2.25, DateTime{36526.5}, g, d};
    EXPECT_TRUE(v == expected);
}

TEST(RowDecoder, RowsThatPointOutsideThemselvesAreDamaged) {
    const TableDef fixedOnly = Table({Fixed(u"id", ColumnType::Long, 0, 0)}, 0);
    struct Case {
        const char* what;
        const TableDef table;
        Format format;
        Bytes row;
    };
    // Each row breaks one bound. For example, 0xFF columns need a 32-byte mask in a five-byte row,
    // a Long at byte 2 needs six bytes where five exist, and a count of 0x40 slots needs 130 bytes
    // of offsets in an eleven-byte row.
    const Case cases[] = {
        {"row shorter than the column count", Jet4Table(), kJet4, {5}},
        {"null mask larger than the row", Jet4Table(), kJet4, {0xFF, 0x00, 1, 2, 3}},
        {"fixed value past the row", fixedOnly, kJet4, {1, 0, 9, 9, 0x01}},
        {"var count larger than the row", Jet4Table(), kJet4, {5, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0x0F}},
        {"var offset past the offset table", Jet4Table(), kJet4,
         {5, 0, 1, 0, 0, 0, 7, 0, 'Z', 0, 10, 0, 0x30, 0, 1, 0, 0x1F}},
        {"var offsets going backwards", Jet4Table(), kJet4,
         {5, 0, 1, 0, 0, 0, 7, 0, 'Z', 0, 8, 0, 10, 0, 1, 0, 0x1F}},
        {"Jet 3 var count past the row", Jet3Table(), kJet3, {3, 7, 0, 0, 0, 9, 0xF0, 0x07}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            Decode(c.table, c.format, c.row);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.Kind(), ErrorKind::Damaged);
            EXPECT_NE(std::string(e.what()).find("第 5 页"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace jet::testing
