// Canonical value forms. Dates on or after 1899-12-30 must equal JavaScript's
// new Date(Math.round((d - 25569) * 86400000)).toISOString() (the expected
// texts are node's output); earlier dates follow Jet's own rule.
#include "tools/jet-dump/value_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Pins the exact text the dump tool gives each kind of value. The early tests run small tables of
// inputs through the separate formatters for dates, currency, decimals and GUIDs. The WriteValue
// test then passes whole jet::Value variants to a fresh JsonWriter and expects the same forms
// again, quoted where the value is written as a JSON string. The tests share no state, so a
// failure points at one formatter or at the writer.
TEST(JetDateToIso, MatchesTheJavaScriptReaderFromTheEpochOn) {
    struct Case {
        double days;
        const char* iso;
    };
    const Case cases[] = {
        {0, "1899-12-30T00:00:00.000Z"},
        {25569, "1970-01-01T00:00:00.000Z"},
        {2.5, "1900-01-01T12:00:00.000Z"},
        {36526.5, "2000-01-01T12:00:00.000Z"},
        {45000.123456789, "2023-03-15T02:57:46.667Z"},
        {2958465.99999999, "9999-12-31T23:59:59.999Z"},
        {3000000, "+010113-09-19T00:00:00.000Z"},
        {0.5 / 86400000.0, "1899-12-30T00:00:00.001Z"},  // half a millisecond rounds up, as Math.round does
    };
    for (const auto& c : cases) EXPECT_EQ(jetdump::JetDateToIso(c.days), c.iso) << c.days;
}

TEST(JetDateToIso, CountsTheTimeForwardBefore1899) {
    struct Case {
        double days;
        const char* iso;
    };
    // The whole part counts days back and the fraction still counts forward. So -1.25 is one day
    // before the epoch, 1899-12-29, plus six hours, and not 18:00 on the 28th. Likewise -94.43 is
    // 94 days back, 1899-09-27, plus about 10.32 hours.
    const Case cases[] = {
        {-1, "1899-12-29T00:00:00.000Z"},
        {-1.25, "1899-12-29T06:00:00.000Z"},
        {-0.25, "1899-12-30T06:00:00.000Z"},  // same instant as +0.25
        {-94.43003472222222, "1899-09-27T10:19:15.000Z"},
        {-657434, "0100-01-01T00:00:00.000Z"},
        {-700000, "-000017-06-18T00:00:00.000Z"},
    };
    for (const auto& c : cases) EXPECT_EQ(jetdump::JetDateToIso(c.days), c.iso) << c.days;
}

TEST(JetDateToIso, OutOfRangeIsInvalid) {
    // JavaScript dates end at 100 million days either side of 1970, so a billion days has no ISO
    // form. These inputs yield a fixed text instead of an exception.
    for (double d : {1e9, -1e9, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_EQ(jetdump::JetDateToIso(d), "InvalidDate") << d;
}

TEST(CurrencyToString, FourDecimals) {
    struct Case {
        int64_t units;
        const char* text;
    };
    // Units are ten-thousandths, so 35000 is 3.5000. For -1 the whole part is 0 and the sign must
    // come from the value itself. The minimum has no positive int64_t counterpart, so its
    // magnitude cannot be formed by plain negation.
    const Case cases[] = {
        {0, "0.0000"},
        {35000, "3.5000"},
        {-1, "-0.0001"},
        {-123456789, "-12345.6789"},
        {std::numeric_limits<int64_t>::max(), "922337203685477.5807"},
        {std::numeric_limits<int64_t>::min(), "-922337203685477.5808"},
    };
    for (const auto& c : cases) EXPECT_EQ(jetdump::CurrencyToString(c.units), c.text);
}

TEST(DecimalToString, ScaleAndSign) {
    struct Case {
        jet::Decimal value;
        const char* text;
    };
    // The first word is the least significant, so {0, 1, 0} is 2 to the 32nd. A scale longer than
    // the digits needs leading zeros, as 5 at scale 2 becomes 0.05.
    const Case cases[] = {
        {{{1, 0, 0}, false, 0}, "1"},
        {{{0, 0, 0}, false, 0}, "0"},
        {{{5, 0, 0}, false, 2}, "0.05"},
        {{{0, 0, 0}, true, 2}, "-0.00"},  // the sign bit is shown even on zero, as the JS reader does
        {{{123456, 0, 0}, true, 4}, "-12.3456"},
        {{{0, 1, 0}, false, 0}, "4294967296"},
        {{{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, false, 28}, "7.9228162514264337593543950335"},
        {{{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, false, 0}, "79228162514264337593543950335"},
    };
    for (const auto& c : cases) EXPECT_EQ(jetdump::DecimalToString(c.value), c.text);
}

TEST(GuidToString, SwapsTheFirstThreeGroups) {
    jet::Guid g;
    // Each byte holds its own index, so the text shows where it went; the last is 0xAB to show
    // that hex letters come out in lower case.
    for (uint8_t i = 0; i < 16; ++i) g.bytes[i] = static_cast<uint8_t>(i == 15 ? 0xAB : i);
    EXPECT_EQ(jetdump::GuidToString(g), "03020100-0504-0706-0809-0a0b0c0d0eab");
}

TEST(WriteValue, EachAlternativeInItsCanonicalForm) {
    struct Case {
        jet::Value value;
        const char* json;
    };
    // A float is widened to double before printing, which is why 0.1f shows its full error.
    // Negative zero loses its sign. The lone surrogate has no UTF-8 form and must be escaped,
    // while the CJK character is written as raw UTF-8.
    const Case cases[] = {
        {jet::Null{}, "null"},
        {true, "true"},
        {uint8_t{255}, "255"},
        {int16_t{-32768}, "-32768"},
        {int32_t{-2147483647 - 1}, "-2147483648"},
        {jet::Currency{-5}, "\"-0.0005\""},
        {0.1f, "0.10000000149011612"},
        {-0.0, "0"},
        {std::numeric_limits<double>::infinity(), "\"Infinity\""},
        {jet::DateTime{25569.5}, "\"1970-01-01T12:00:00.000Z\""},
        {jet::Bytes{0x00, 0xAB, 0x7F}, "\"00ab7f\""},
        {jet::Bytes{}, "\"\""},
        {std::u16string(u"\x4E2D\xDBFF"), "\"\xE4\xB8\xAD\\udbff\""},
        {jet::Decimal{{7, 0, 0}, false, 1}, "\"0.7\""},
    };
    for (const auto& c : cases) {
        jetdump::JsonWriter out;
        jetdump::WriteValue(out, c.value);
        EXPECT_EQ(out.Text(), c.json);
    }
}

TEST(ColumnTypeName, NamesOfTheJavaScriptReader) {
    EXPECT_EQ(jetdump::ColumnTypeName(jet::ColumnType::Single), "float");
    EXPECT_EQ(jetdump::ColumnTypeName(jet::ColumnType::Guid), "repid");
    EXPECT_EQ(jetdump::ColumnTypeName(jet::ColumnType::Numeric), "numeric");
    // A type code without a name still gets a text, with the code in hex.
    EXPECT_EQ(jetdump::ColumnTypeName(static_cast<jet::ColumnType>(0x11)), "unknown-0x11");
}

}  // namespace
