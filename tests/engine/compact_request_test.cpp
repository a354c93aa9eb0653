/*
 * Checks how ParseCompactRequest turns a source and a destination connection string into two paths
 * and a sort order, and how it refuses strings it cannot serve. Accepted pairs are checked field
 * by field. Refused pairs form a table run through one parameterised test, which expects an
 * EngineFailure whose description mentions the point at fault.
 */
#include "engine/compact_request.h"

#include <gtest/gtest.h>

#include "engine/engine_failure.h"
#include "platform/com/hresult.h"

namespace {

using engine::CompactRequest;
using engine::EngineFailure;
using engine::ParseCompactRequest;

// The provider is spelled OleDB here and OLEDB in the tests below; both must be accepted.
const std::u16string kTool = u"Provider=Microsoft.Jet.OleDB.4.0;Data Source=/data/shop.mdb;Jet OLEDB:Engine Type=5;Locale Identifier=0x0804;";
const std::u16string kToolDestination = u"Provider=Microsoft.Jet.OleDB.4.0;Data Source=/data/EFTemp.~mdb;Jet OLEDB:Engine Type=5;Locale Identifier=0x0804;";

TEST(CompactRequest, ReadsWhatTheToolSends) {
    const CompactRequest request = ParseCompactRequest(kTool, kToolDestination);
    EXPECT_EQ(request.sourcePath, u"/data/shop.mdb");
    EXPECT_EQ(request.destinationPath, u"/data/EFTemp.~mdb");
    EXPECT_EQ(request.sortOrder.lcid, 0x0804);
    EXPECT_EQ(request.sortOrder.codePage, 936);
}

TEST(CompactRequest, QuotedPathsArriveWhole) {
    // The double quotes keep ";" and "=" inside the source path, so "Provider=x" does not become a
    // second key. The destination varies the letter case and the blanks around keys, which must
    // not matter, while its single quotes preserve the blanks at both ends of the path. Decimal
    // 1033 is 0x0409.
    const CompactRequest request = ParseCompactRequest(
        u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"/a;Provider=x/b=c.mdb\"",
        u"  provider = MICROSOFT.JET.OLEDB.4.0 ; data source=' /t/x.mdb '; locale identifier=1033");
    EXPECT_EQ(request.sourcePath, u"/a;Provider=x/b=c.mdb");
    EXPECT_EQ(request.destinationPath, u" /t/x.mdb ");
    EXPECT_EQ(request.sortOrder.lcid, 0x0409);
    EXPECT_EQ(request.sortOrder.codePage, 1252);
}

TEST(CompactRequest, GeneralIsTheDefaultSortOrder) {
    // Neither string has a Locale Identifier or an Engine Type, and the request is still accepted.
    const CompactRequest request = ParseCompactRequest(u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb",
                                                       u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=b.mdb");
    EXPECT_EQ(request.sortOrder.lcid, 0x0409);
}

struct Refusal {
    // Becomes part of the test's name, so it must be unique and use only letters and digits.
    const char* name;
    std::u16string source;
    std::u16string destination;
    std::u16string mentions;  // a word the description must hold
};

class CompactRequestRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(CompactRequestRefusal, IsAnInvalidArgumentWithAReason) {
    const Refusal& c = GetParam();
    try {
        ParseCompactRequest(c.source, c.destination);
        FAIL() << "accepted";
    } catch (const EngineFailure& failure) {
        // The code is the same for every refusal, so only the description tells one reason from
        // another.
        EXPECT_EQ(failure.code, platform::com::E_INVALIDARG);
        EXPECT_NE(failure.description.find(c.mentions), std::u16string::npos);
        EXPECT_NE(failure.description.back(), u'.');
    }
}

// A valid string for the side that is not being tested. Destination cases append one key to it, so
// that key is the only thing left to object to.
const std::u16string kPlain = u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/d/b.mdb";

// The first six cases spoil the source and the last four the destination. LocaleOverflow is
// 0x1000000000804, whose low 32 bits are 0x0804: a reader that cut the number down to 32 bits
// would take it for a supported locale instead of refusing it.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompactRequestRefusal,
    testing::Values(
        Refusal{"OpenQuote", u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"/d/a.mdb", kPlain, u"格式不正确"},
        Refusal{"NoEquals", u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source", kPlain, u"格式不正确"},
        Refusal{"NoProvider", u"Data Source=/d/a.mdb", kPlain, u"Provider"},
        Refusal{"OtherProvider", u"Provider=Microsoft.ACE.OLEDB.12.0;Data Source=/d/a.mdb", kPlain, u"Microsoft.ACE.OLEDB.12.0"},
        Refusal{"NoDataSource", u"Provider=Microsoft.Jet.OLEDB.4.0", kPlain, u"Data Source"},
        Refusal{"EmptyDataSource", u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"\"", kPlain, u"Data Source"},
        Refusal{"Jet3Output", kPlain, kPlain + u";Jet OLEDB:Engine Type=4", u"Engine Type"},
        Refusal{"EngineTypeText", kPlain, kPlain + u";Jet OLEDB:Engine Type=five", u"Engine Type"},
        Refusal{"TaiwanLocale", kPlain, kPlain + u";Locale Identifier=0x0404", u"0x0404"},
        Refusal{"LocaleOverflow", kPlain, kPlain + u";Locale Identifier=0x1000000000804", u"区域设置"}),
    [](const testing::TestParamInfo<Refusal>& param) { return std::string(param.param.name); });

}  // namespace
