/*
 * Pins the text JetConnectionString builds around a database path, then reads such text back with
 * oledb::Parse to show that the path stays a single value. The first test compares characters; the
 * second compares parsed properties, so it accepts whatever quoting the parser undoes.
 */
#include <gtest/gtest.h>

#include "compaction/connection_template.h"
#include "platform/oledb/connection_string.h"
#include "platform/text/utf16.h"

namespace oledb = platform::oledb;
using compaction::JetConnectionString;

TEST(JetConnectionString, OrdinaryPathGivesTheTemplatesText) {
    EXPECT_EQ(JetConnectionString(u"D:\\data\\shop.mdb"),
              u"Provider=Microsoft.Jet.OleDB.4.0;Data Source=D:\\data\\shop.mdb;Jet OLEDB:Engine Type=5;"
              u"Locale Identifier=0x0804;");
    EXPECT_EQ(JetConnectionString(u"/srv/数据/a b.mdb"),
              u"Provider=Microsoft.Jet.OleDB.4.0;Data Source=/srv/数据/a b.mdb;Jet OLEDB:Engine Type=5;"
              u"Locale Identifier=0x0804;");
}

// A path can never add a key or change one of the template's.
TEST(JetConnectionString, HostilePathStaysOneValue) {
    for (const char16_t* path : {u"/t/a;Provider=Evil.mdb", u"/t/x;Locale Identifier=0x0409;", u"/t/a=b.mdb",
                                 u" /t/lead and trail ", u"/t/it's \"quoted\".mdb", u"\"", u"", u";Jet OLEDB:Engine Type=4"}) {
        const auto properties = oledb::Parse(JetConnectionString(path));
        // Properties are compared in order and in number, so a key smuggled in by the path would
        // show as an extra element. The empty path must still yield a Data Source property, with
        // an empty value.
        const std::vector<oledb::Property> expected = {{u"Provider", u"Microsoft.Jet.OleDB.4.0"},
                                                       {u"Data Source", path},
                                                       {u"Jet OLEDB:Engine Type", u"5"},
                                                       {u"Locale Identifier", u"0x0804"}};
        EXPECT_EQ(properties, expected) << platform::text::ToUtf8(path);
    }
}
