/*
 * Tests both directions of OLE DB connection strings: QuoteValue prepares one value for insertion,
 * Parse splits a whole string into an ordered list of key and value pairs, and Find looks a key up
 * in that list. The central promise is that a quoted value comes back from Parse unchanged,
 * whatever separators or quotes it contains. The remaining cases fix the accepted syntax, the
 * strings that must be refused, and how keys are matched.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/exception.h"
#include "platform/oledb/connection_string.h"
#include "platform/text/utf16.h"

namespace oledb = platform::oledb;
using namespace std::string_literals;

namespace {

// Failure messages need UTF-8, as the strings under test are UTF-16.
std::string Show(std::u16string_view text) { return platform::text::ToUtf8(text); }

}  // namespace

TEST(ConnectionValueQuoting, OrdinaryValuesStayAsTheyAre) {
    // Backslashes, colons, dots, inner blanks and non-ASCII letters do not call for quoting.
    for (const char16_t* value : {u"D:\\data\\shop.mdb", u"/srv/db/a b/shop.mdb", u"Microsoft.Jet.OleDB.4.0",
                                  u"0x0804", u"数据库.mdb", u"C:", u"x"}) {
        EXPECT_EQ(oledb::QuoteValue(value), value) << Show(value);
    }
}

TEST(ConnectionValueQuoting, RiskyValuesAreDoubleQuoted) {
    struct Case {
        std::u16string value;
        std::u16string quoted;
    };
    // Quoting is triggered by an empty value, a separator, either kind of quote, or a blank or tab
    // at an end. Only double quotes inside are doubled, so a lone one becomes four: the opening
    // quote, the doubled pair and the closing quote.
    const Case cases[] = {
        {u"", u"\"\""},
        {u"a;b", u"\"a;b\""},
        {u"a=b", u"\"a=b\""},
        {u"a\"b", u"\"a\"\"b\""},
        {u"a'b", u"\"a'b\""},
        {u" lead", u"\" lead\""},
        {u"trail ", u"\"trail \""},
        {u"\ttab", u"\"\ttab\""},
        {u"\"", u"\"\"\"\""},
    };
    for (const Case& c : cases) EXPECT_EQ(oledb::QuoteValue(c.value), c.quoted) << Show(c.value);
}

// Whatever the value, it must come back whole and leave the other keys alone.
TEST(ConnectionValueQuoting, HostileValuesRoundTrip) {
    const std::u16string values[] = {
        u"x;Provider=Evil",
        u"/tmp/a;b/c=d.mdb",
        u"=",
        u"==",
        u";",
        u"\"",
        u"'",
        u"\"\"",
        u"''",
        u"'single'",
        u"\"double\"",
        u"a\"\"b",
        u" ",
        u"\t",
        u"  two blanks around  ",
        u"",
        u"C:\\dir\\",
        u"中文 路径;Locale Identifier=0x0409",
        u"end;",
        u"a\"; Jet OLEDB:Engine Type=4; x=\"",
    };
    for (const std::u16string& value : values) {
        // The value sits between two other keys so that a leak in either direction shows. If
        // x;Provider=Evil were inserted bare, Parse would see four properties instead of three;
        // comparing the whole list also checks their order.
        const std::u16string connection = u"Provider=P;Data Source=" + oledb::QuoteValue(value) + u";Other=1;";
        std::vector<oledb::Property> properties;
        ASSERT_NO_THROW(properties = oledb::Parse(connection)) << Show(connection);
        const std::vector<oledb::Property> expected = {{u"Provider", u"P"}, {u"Data Source", value}, {u"Other", u"1"}};
        EXPECT_EQ(properties, expected) << Show(connection);
    }
}

TEST(ConnectionStringParsing, ReadsTheOleDbForms) {
    struct Case {
        std::u16string connection;
        std::vector<oledb::Property> expected;
    };
    // Blanks around keys and bare values are trimmed, but those inside quotes are kept. Empty
    // parts between semicolons are skipped, while a key with nothing after its sign gets an empty
    // value. A doubled equals sign belongs to the key, so x==y=1 gives key x=y with value 1; after
    // the first single one, further signs belong to the value. A quote has meaning only at the
    // start of a value, so it"s stays as written.
    const Case cases[] = {
        {u"Provider=Microsoft.Jet.OleDB.4.0;Data Source=D:\\x.mdb;Jet OLEDB:Engine Type=5;Locale Identifier=0x0804;",
         {{u"Provider", u"Microsoft.Jet.OleDB.4.0"},
          {u"Data Source", u"D:\\x.mdb"},
          {u"Jet OLEDB:Engine Type", u"5"},
          {u"Locale Identifier", u"0x0804"}}},
        {u"a=1", {{u"a", u"1"}}},
        {u"  a key  =  a value  ; b=2", {{u"a key", u"a value"}, {u"b", u"2"}}},
        {u"a=;b=", {{u"a", u""}, {u"b", u""}}},
        {u";;a=1;;", {{u"a", u"1"}}},
        {u"", {}},
        {u"  ", {}},
        {u"x==y=1", {{u"x=y", u"1"}}},
        {u"a=b=c", {{u"a", u"b=c"}}},
        {u"a=it\"s", {{u"a", u"it\"s"}}},
        {u"a='x;y'", {{u"a", u"x;y"}}},
        {u"a='it''s';b=\"say \"\"hi\"\"\"", {{u"a", u"it's"}, {u"b", u"say \"hi\""}}},
        {u"a=\"it's\"", {{u"a", u"it's"}}},
        {u"a = \"  kept  \"  ;b=1", {{u"a", u"  kept  "}, {u"b", u"1"}}},
    };
    for (const Case& c : cases) {
        std::vector<oledb::Property> properties;
        ASSERT_NO_THROW(properties = oledb::Parse(c.connection)) << Show(c.connection);
        EXPECT_EQ(properties, c.expected) << Show(c.connection);
    }
}

TEST(ConnectionStringParsing, RejectsMalformedStrings) {
    for (const char16_t* connection : {
             u"abc",            // no "="
             u"a=1;b",          // last part has no "="
             u"a=1;b;c=2",      // middle part has no "="
             u"=1",             // empty key
             u"  =1",           // blank key
             u"a=\"open",       // quote left open
             u"a='open;b=1",    // quote left open past a ";"
             u"a='x'y",         // text after the closing quote
             u"a=\"x\" y;b=1",  // text after the closing quote and a blank
         }) {
        // A try block instead of EXPECT_THROW, because the message is checked too. An accepted
        // string is reported without ending the loop.
        try {
            oledb::Parse(connection);
            ADD_FAILURE() << "accepted: " << Show(connection);
        } catch (const platform::Exception& error) {
            EXPECT_FALSE(error.Message().empty()) << Show(connection);
        }
    }
}

TEST(ConnectionStringParsing, KeysIgnoreCaseAndTheLastOneWins) {
    const auto properties = oledb::Parse(u"DATA SOURCE=first;provider=p;data source=second");
    EXPECT_EQ(oledb::Find(properties, u"Data Source"), u"second");
    EXPECT_EQ(oledb::Find(properties, u"PROVIDER"), u"p");
    // Only letter case is forgiven: a key's beginning does not match, and the blank inside a key
    // counts.
    EXPECT_EQ(oledb::Find(properties, u"Data"), std::nullopt);
    EXPECT_EQ(oledb::Find(properties, u"DataSource"), std::nullopt);
}
