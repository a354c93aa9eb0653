// The one key order and the one keyer: what the writer, the entry sorter,
// the rebuild's row order and the ideograph learning all rely on.
#include <gtest/gtest.h>

#include <string>

#include "jet/core/error.h"
#include "jet/keys/index_keyer.h"
#include "jet/keys/key_order.h"
#include "jet/table/tdef_writer.h"

namespace jet::keys {
namespace {

TEST(KeyOrder, UnsignedBytesAPrefixFirstThenRow) {
    const struct {
        const char* what;
        Bytes a;
        Bytes b;
        int order;
    } cases[] = {
        {"equal", {0x7F, 0x01}, {0x7F, 0x01}, 0},
        {"bytes compare unsigned", {0x7F, 0x80}, {0x7F, 0x7F}, 1},
        {"a prefix sorts first", {0x7F}, {0x7F, 0x00}, -1},
        {"empty before anything", {}, {0x00}, -1},
        {"first difference decides over length", {0x01, 0xFF, 0xFF}, {0x02}, -1},
        {"difference beyond eight bytes", {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xFF}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0x01}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CompareKeys(c.a, c.b), c.order);
        EXPECT_EQ(CompareKeys(c.b, c.a), -c.order);
        EXPECT_EQ(KeyLess(c.a, c.b), c.order < 0);
    }
    const Bytes key{0x7F, 0x10};
    EXPECT_TRUE(EntryLess(key, {5, 1}, key, {5, 2}));
    EXPECT_TRUE(EntryLess(key, {4, 9}, key, {5, 0}));
    EXPECT_FALSE(EntryLess(key, {5, 1}, key, {5, 1}));
    EXPECT_TRUE(EntryLess(Bytes{0x7F}, {9, 9}, key, {1, 0}));  // the key decides before the row
}

TableDef Table() {
    TableDef t;
    t.name = std::u16string(u"T");  // moved in: assigning the literal trips a false -Wrestrict in GCC 12
    ColumnDef id = MakeColumn(u"Id", ColumnType::Long);
    id.number = 0;
    ColumnDef name = MakeColumn(u"Name", ColumnType::Text, 20);
    name.number = 3;  // a gap: slots name column numbers, not positions
    name.sortLangId = 1033;
    ColumnDef note = MakeColumn(u"Note", ColumnType::Memo);
    note.number = 1;
    t.columns = {id, name, note};
    return t;
}

TEST(IndexKeyer, ResolvesSlotsToColumnsInIndexOrder) {
    const TableDef t = Table();
    RealIndexDef index;
    index.columns = {{3, false}, {0, true}};
    const IndexKeyer keyer(t, index, kChinesePrc, ErrorKind::InvalidArgument);
    EXPECT_EQ(keyer.Positions(), (std::vector<size_t>{1, 0}));
    ASSERT_EQ(keyer.Columns().size(), 2u);
    EXPECT_EQ(keyer.Columns()[0].type, ColumnType::Text);
    EXPECT_FALSE(keyer.Columns()[0].ascending);
    EXPECT_EQ(keyer.Columns()[0].sort, kChinesePrc);
    EXPECT_TRUE(keyer.HasText());

    // The row key and the parts key are the columns' keys in index order.
    const std::vector<Value> row{int32_t{7}, std::u16string(u"ab"), Null{}};
    const std::vector<Value> parts{std::u16string(u"ab"), int32_t{7}};
    Bytes expected;
    AppendColumnKey(keyer.Columns()[0], parts[0], expected);
    AppendColumnKey(keyer.Columns()[1], parts[1], expected);
    Bytes key{0xEE};  // replaced, not appended to
    keyer.RowKey(row, IdeographCodes::BuiltIn(), key);
    EXPECT_EQ(key, expected);
    keyer.PartsKey(parts, IdeographCodes::BuiltIn(), key);
    EXPECT_EQ(key, expected);

    // Without a sort order of its own, a text part takes its column's.
    const IndexKeyer own(t, index, std::nullopt, ErrorKind::Damaged);
    EXPECT_EQ(own.Columns()[0].sort.lcid, 1033);
}

TEST(IndexKeyer, AMissingColumnIsTheCallersKindOfFault) {
    const TableDef t = Table();
    RealIndexDef index;
    index.columns = {{9, true}};
    for (const ErrorKind kind : {ErrorKind::InvalidArgument, ErrorKind::Damaged}) {
        try {
            IndexKeyer(t, index, kChinesePrc, kind);
            FAIL() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.Kind(), kind);
            EXPECT_NE(std::string(e.what()).find("表“T”"), std::string::npos) << e.what();
        }
    }
}

TEST(IndexKeyer, AMemoTheWriterChainsIsKeyedEmptyOnlyAsWritten) {
    const TableDef t = Table();
    RealIndexDef index;
    index.columns = {{1, true}};
    const IndexKeyer keyer(t, index, kChinesePrc, ErrorKind::InvalidArgument);
    const std::vector<Value> shortMemo{int32_t{1}, Null{}, std::u16string(u"abc")};
    const std::vector<Value> longMemo{int32_t{1}, Null{}, std::u16string(3000, u'a')};  // beyond one LVAL row
    Bytes inRow, asWritten;
    keyer.RowKey(shortMemo, IdeographCodes::BuiltIn(), inRow);
    keyer.RowKey(shortMemo, IdeographCodes::BuiltIn(), asWritten, MemoKeying::AsWritten);
    EXPECT_EQ(inRow, asWritten);
    EXPECT_FALSE(inRow.empty());
    keyer.RowKey(longMemo, IdeographCodes::BuiltIn(), inRow);
    keyer.RowKey(longMemo, IdeographCodes::BuiltIn(), asWritten, MemoKeying::AsWritten);
    EXPECT_FALSE(inRow.empty());
    EXPECT_TRUE(asWritten.empty());
}

}  // namespace
}  // namespace jet::keys
