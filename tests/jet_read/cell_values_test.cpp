// Single values as mdb-reader reads them: deleted columns, mixed compressed
// text, a long memo chain, a Jet 3 row past 256 bytes.
#include <gtest/gtest.h>

#include "jet/coding/text_codec.h"
#include "tests/jet_read/corpus_support.h"

namespace jet::testing {
namespace {

// Start, end and length together pin down a long text without quoting it whole. Where prefix and
// suffix are the same string and the length equals its size, the entire value is fixed.
struct CellCase {
    const char* file;
    const char16_t* table;
    const char16_t* keyColumn;
    int32_t key;
    const char16_t* column;
    const char16_t* prefix;  // expected start of the text
    const char16_t* suffix;  // expected end of the text
    // Zero means that the length is not checked.
    size_t length;           // UTF-16 units
};

const CellCase kCases[] = {
    {"jackcess/V1997/delColTestV1997.mdb", u"Table1", u"id", 0, u"data2", u"foo2", u"foo2", 4},
    {"jackcess/V1997/delColTestV1997.mdb", u"Table1", u"id", 3, u"data", u"bar", u"bar", 3},
    {"cn/bennychak+archive/81__data__bien2.asp", u"guest", u"id", 88, u"website", u"Bienfantaisie愛妳們。",
     u"Bienfantaisie愛妳們。", 17},
    {"cn/bennychak+archive/81__data__bien2.asp", u"art", u"id", 142, u"article_content",
     u"<P><FONT face=Verdana>——“发自肺腑，", u"antaisie </FONT></P>", 13276},
    {"jackcess/V1997/test2V1997.mdb", u"MSP_PROJECTS", u"PROJ_ID", 1, u"PROJ_PROP_AUTHOR", u"Jon Iles this is",
     u"kd jflksjadf as", 348},
    {"jackcess/V1997/test2V1997.mdb", u"MSP_PROJECTS", u"PROJ_ID", 1, u"PROJ_OPT_CURRENCY_SYMBOL", u"£", u"£", 1},
    {"cn/tasfe+qiweb/language_update.mdb", u"sys_language", u"ID", 1, u"text_po_status", u"0、报价中||1、未付款",
     u"99、已取消", 0},
};

// std::get_if matches only the exact alternative, so each integer width is tried in turn. Null and
// other types give -1, which therefore cannot serve as a key in kCases.
int32_t AsKey(const Value& v) {
    if (const auto* l = std::get_if<int32_t>(&v)) return *l;
    if (const auto* i = std::get_if<int16_t>(&v)) return *i;
    if (const auto* b = std::get_if<uint8_t>(&v)) return *b;
    return -1;
}

bool EndsWith(const std::u16string& s, const std::u16string& end) {
    // The size test must come first, because the unsigned subtraction would wrap for a text
    // shorter than `end`.
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

TEST(CellValues, MatchIndependentReader) {
    for (const CellCase& c : kCases) {
        SCOPED_TRACE(std::string(c.file) + " " + ToUtf8(c.table) + "." + ToUtf8(c.column));
        auto db = Database::Open(CorpusDir() + "/" + c.file);
        // Zero stands for "table not found". The assertion below then ends the whole test, so
        // later cases do not run.
        PageNumber page = 0;
        for (const CatalogTable& t : ListTables(*db)) {
            if (t.name == c.table) page = t.tdefPage;
        }
        ASSERT_NE(page, 0u);
        const TableDef def = db->ReadTableDef(page, c.table);
        const int key = def.FindColumn(c.keyColumn);
        const int column = def.FindColumn(c.column);
        // FindColumn's result is used as an index into the row, so a negative one must stop the
        // test here.
        ASSERT_GE(key, 0);
        ASSERT_GE(column, 0);
        bool found = false;
        for (RowCursor cursor = db->Rows(def); cursor.Next();) {
            // The loop does not stop at the first match, so every row with this key has to pass.
            if (AsKey(cursor.Values()[key]) != c.key) continue;
            found = true;
            const auto* text = std::get_if<std::u16string>(&cursor.Values()[column]);
            ASSERT_NE(text, nullptr);
            // With start position 0, rfind can match only at the beginning, so this is a prefix
            // test that does not search the long text.
            EXPECT_EQ(text->rfind(c.prefix, 0), 0u) << ToUtf8(*text).substr(0, 200);
            EXPECT_TRUE(EndsWith(*text, c.suffix)) << ToUtf8(*text).substr(0, 200);
            if (c.length != 0) {
                EXPECT_EQ(text->size(), c.length);
            }
        }
        // Without this check, a key that matches no row would let the case pass with nothing
        // compared.
        EXPECT_TRUE(found);
    }
}

}  // namespace
}  // namespace jet::testing

namespace jet::testing {
namespace {

// Jet 3 text in code page 936. mdbtools (mdb-export) decodes it the same way;
// mdb-reader reads Jet 3 text as if every file used code page 1252 and gives
// "±±¾©" for 北京 here.
TEST(CellValues, Jet3TextUsesTheDatabaseCodePage) {
    auto db = Database::Open(CorpusDir() + "/cn/butlerwang+asp_sites/农业银行丽江分行OA系统__YBQH.MDB");
    // The expected strings make sense only for a file that declares code page 936, so another
    // value ends the test early.
    ASSERT_EQ(db->Header().codePage, 936);
    PageNumber page = 0;
    for (const CatalogTable& t : ListTables(*db)) {
        if (t.name == u"ybqh") page = t.tdefPage;
    }
    ASSERT_NE(page, 0u);
    std::vector<std::vector<Value>> rows;
    for (RowCursor c = db->Rows(db->ReadTableDef(page, u"ybqh")); c.Next();) rows.push_back(c.Values());
    // This has to be an assertion that stops the test, since front() and back() need a row.
    ASSERT_EQ(rows.size(), 2519u);
    using S = std::u16string;
    const std::vector<Value> first{S(u"北京"), S(u"北京"), S(u"100000"), S(u"010")};
    // The third value must be Null; an empty string would be a different alternative and would
    // compare unequal.
    const std::vector<Value> last{S(u"阿富汗"), S(u"亚洲"), Null{}, S(u"93")};
    EXPECT_TRUE(rows.front() == first);
    EXPECT_TRUE(rows.back() == last);
}

}  // namespace
}  // namespace jet::testing
