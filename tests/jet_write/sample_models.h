/*
 * Builds table definitions and matching rows in memory, deterministically, so that a written
 * database can be compared with the same model built again. Each table function fills the column
 * list first and then pushes rows whose values stand in the order of that list. Shapes combines
 * these tables with header settings into named cases. It stores functions rather than tables, so
 * rows are built only when a case calls its function.
 */
#pragma once
// Logical databases of several shapes, built in code, for the write-side tests.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "jet/format/tdef.h"
#include "jet/writer/database_writer.h"
#include "jet/table/tdef_writer.h"

namespace jet::test {

// The number doubles as the display order, so callers that pass 0, 1, 2 and so on in list order
// keep number, order and position equal. Row values and index column references depend on that
// match.
inline ColumnDef Column(uint16_t number, std::u16string name, ColumnType type, uint16_t length = 0) {
    ColumnDef c = MakeColumn(std::move(name), type, length);
    c.number = number;
    c.order = number;
    return c;
}

inline std::u16string Utf16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

inline Bytes Pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    // i * 31 alone repeats every 256 bytes; mixing in i >> 8 makes neighbouring 256-byte blocks
    // differ, so swapped or repeated blocks show up. With seed 3, byte 0 is 3, byte 1 is 34 and
    // byte 256 is 2. The whole pattern repeats after 65536 bytes.
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * 31 + seed) ^ (i >> 8));
    return b;
}

// Every column type the writer stores, with a row of ordinary values, a row
// of extremes and a row of NULLs (booleans cannot be NULL: they read False).
inline TableModel AllTypesTable() {
    TableModel t;
    t.definition.name = u"AllTypes";
    auto id = Column(0, u"ID", ColumnType::Long);
    id.flags |= tdef::kColumnAutoNumber;
    // Prepared ahead of the list because precision and scale are set separately; it must still go
    // in at position 13 to match its number.
    auto numeric = Column(13, u"Amount", ColumnType::Numeric);
    numeric.precision = 18;
    numeric.scale = 4;
    t.definition.columns = {id,
                            Column(1, u"Flag", ColumnType::Boolean),
                            Column(2, u"Small", ColumnType::Byte),
                            Column(3, u"Int16", ColumnType::Integer),
                            Column(4, u"Int32", ColumnType::Long),
                            Column(5, u"Money", ColumnType::Currency),
                            Column(6, u"Float32", ColumnType::Single),
                            Column(7, u"Float64", ColumnType::Double),
                            Column(8, u"When", ColumnType::DateTime),
                            Column(9, u"Raw", ColumnType::Binary, 16),
                            Column(10, u"Title", ColumnType::Text, 40),
                            Column(11, u"Notes", ColumnType::Memo),
                            Column(12, u"Blob", ColumnType::Ole),
                            numeric,
                            Column(14, u"Uid", ColumnType::Guid)};
    AddIndex(t.definition, u"PrimaryKey", {{0, true}}, tdef::kIndexUnique | tdef::kIndexRequired,
             LogicalIndexKind::PrimaryKey);
    const Guid guid{{0x7B, 0x9B, 0xC4, 0x0F, 0x56, 0xE6, 0x28, 0x42, 0xAE, 0xDC, 1, 2, 3, 4, 5, 6}};
    Decimal amount;
    amount.magnitude = {123456789, 0, 0};
    amount.scale = 4;
    // Copied so that the scale of 4 carries over; only the sign and the magnitude change.
    Decimal negative = amount;
    negative.negative = true;
    negative.magnitude = {0xFFFFFFFF, 0x12345678, 0x1};
    t.rows.push_back({int32_t{1}, true, uint8_t{7}, int16_t{-2}, int32_t{100000}, Currency{12345678},
                      1.5f, 2.25, DateTime{45000.5}, Bytes{1, 2, 3}, std::u16string(u"hello 世界"),
                      std::u16string(u"a short memo"), Bytes{9, 8, 7}, amount, guid});
    // The Int32 minimum is written as a subtraction because 2147483648 does not fit an int. The
    // text has 40 characters and the binary value 16 bytes, the same numbers given as lengths to
    // their columns, and the OLE value is empty rather than NULL.
    t.rows.push_back({int32_t{2}, false, uint8_t{255}, int16_t{-32768}, int32_t{-2147483647 - 1},
                      Currency{-9223372036854775807LL}, -3.0e38f, 1.0e308, DateTime{2.0},
                      Pattern(16, 3), std::u16string(40, u'Z'), std::u16string(u"中文备注"), Bytes{}, negative,
                      Guid{}});
    std::vector<Value> nulls(t.definition.columns.size(), Null{});
    // The primary key index is flagged required and unique, so even the NULL row needs an ID, and
    // one that the rows above have not used.
    nulls[0] = int32_t{3};
    nulls[1] = false;
    t.rows.push_back(nulls);
    return t;
}

// Memo and OLE values of every storage size class around each boundary:
// in the row, one LVAL row, and chains of one, two and several pages.
inline std::vector<size_t> LongValueSizes() {
    // Sizes are in bytes. Neighbours such as 63, 64, 65 and 4072, 4073 put a value on each side of
    // a limit, and 8144 is twice 4072.
    return {0, 1, 63, 64, 65, 500, 3815, 3816, 3817, 4072, 4073, 8144, 8145, 20000, 100000};
}

inline TableModel LongValueTable() {
    TableModel t;
    t.definition.name = u"LongValues";
    auto memo = Column(2, u"Text", ColumnType::Memo);
    // Only this memo carries the flag; Plain goes without it, so one table covers both settings.
    memo.extFlags = tdef::kColumnExtCompressedUnicode;
    t.definition.columns = {Column(0, u"N", ColumnType::Long), Column(1, u"Data", ColumnType::Ole), memo,
                            Column(3, u"Plain", ColumnType::Memo)};
    int32_t n = 0;
    for (size_t size : LongValueSizes()) {
        // A UTF-16 unit takes two bytes, so odd sizes round down: 65 gives 32 characters, or 64
        // bytes, and size 1 gives an empty string.
        std::u16string latin(size / 2, u'a');
        for (size_t i = 0; i < latin.size(); ++i) latin[i] = static_cast<char16_t>(u'a' + i % 26);
        std::u16string cjk(size / 2, u'汉');
        t.rows.push_back({n++, Pattern(size, static_cast<uint8_t>(size)), latin, cjk});
    }
    return t;
}

// Enough rows for several data pages and a multi-level index; the text key
// index has long distinct keys so that it grows a third level.
inline TableModel ManyRowsTable(int32_t count) {
    TableModel t;
    t.definition.name = u"ManyRows";
    t.definition.columns = {Column(0, u"ID", ColumnType::Long), Column(1, u"Group", ColumnType::Integer),
                            Column(2, u"Label", ColumnType::Text, 255), Column(3, u"Score", ColumnType::Double)};
    AddIndex(t.definition, u"PrimaryKey", {{0, true}}, tdef::kIndexUnique | tdef::kIndexRequired,
             LogicalIndexKind::PrimaryKey);
    AddIndex(t.definition, u"GroupScore", {{1, true}, {3, false}}, 0);
    AddIndex(t.definition, u"Label", {{2, true}}, tdef::kIndexIgnoreNulls);
    for (int32_t i = 0; i < count; ++i) {
        // Stepping by the prime 7919 scatters the labels, so the text index does not receive its
        // keys in order. Numbers stay distinct unless count is a multiple of 7919, and the int32
        // product holds for i up to 271181. With count 6000, row 1 gets 1919.
        std::string label = std::to_string((i * 7919) % count);
        // Zero padding makes text order follow number order up to six digits. The min keeps the
        // unsigned subtraction from wrapping on longer numbers. Row 1 of 6000 becomes 001919, then
        // 150 times b, 156 characters in all.
        label = std::string(6 - std::min<size_t>(6, label.size()), '0') + label;
        label += std::string(150, static_cast<char>('a' + i % 26));
        // Row 0 and every 97th row after it have no label, which gives the index flagged to ignore
        // nulls something to leave out; with 6000 rows that is 62 rows.
        Value labelValue = i % 97 == 0 ? Value{Null{}} : Value{Utf16(label)};
        // Group and score together repeat every 13 * 101 = 1313 rows, so in a large table the
        // GroupScore index, which is not unique, also holds equal keys.
        t.rows.push_back({i, static_cast<int16_t>(i % 13), labelValue, double(i % 101) / 7.0});
    }
    return t;
}

// More columns with long names than one definition page holds.
inline TableModel WideTable(uint16_t columns) {
    TableModel t;
    t.definition.name = u"Wide";
    for (uint16_t c = 0; c < columns; ++c) {
        const auto name = Utf16("a_rather_long_column_name_number_" + std::to_string(c));
        t.definition.columns.push_back(Column(c, name, c % 3 == 0 ? ColumnType::Long : ColumnType::Text, 10));
    }
    for (int32_t r = 0; r < 3; ++r) {
        std::vector<Value> row;
        // The c % 3 test must stay the same as in the column loop, or values would not fit their
        // column types. Row 2 holds 2003 in column 3 and v2 in column 4.
        for (uint16_t c = 0; c < columns; ++c)
            row.push_back(c % 3 == 0 ? Value{int32_t{r * 1000 + c}} : Value{Utf16("v" + std::to_string(r))});
        t.rows.push_back(std::move(row));
    }
    return t;
}

// A database shape: its user tables and header settings.
struct Shape {
    const char* name;
    // A plain function pointer, so the lambdas assigned to it cannot capture anything.
    std::vector<TableModel> (*tables)();
    DatabaseSettings settings;
    // GoogleTest finds this by argument-dependent lookup and prints the shape's name for a
    // parameter instead of its raw bytes.
    friend void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }
};

inline DatabaseSettings GeneralSortOrder() {
    DatabaseSettings s;
    s.sortLangId = 1033;
    s.codePage = 1252;
    return s;
}

inline std::vector<Shape> Shapes() {
    return {
        {"Empty", [] { return std::vector<TableModel>{}; }, {}},
        {"AllTypes", [] { return std::vector<TableModel>{AllTypesTable()}; }, {}},
        {"AllTypesGeneral", [] { return std::vector<TableModel>{AllTypesTable()}; }, GeneralSortOrder()},
        {"LongValues", [] { return std::vector<TableModel>{LongValueTable()}; }, {}},
        {"ManyRows", [] { return std::vector<TableModel>{ManyRowsTable(6000)}; }, {}},
        {"Wide", [] { return std::vector<TableModel>{WideTable(120)}; }, {}},
        {"Several",
         [] {
             // Tables of very different layouts share one file here, with smaller wide and
             // many-row tables than in the cases of their own.
             return std::vector<TableModel>{WideTable(40), AllTypesTable(), LongValueTable(), ManyRowsTable(300)};
         },
         GeneralSortOrder()},
    };
}

}  // namespace jet::test
