// The writer must produce what JavaScript's JSON.stringify produces for the
// same data; the expected texts below are JSON.stringify's own output.
#include "tools/jet-dump/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

struct NumberCase {
    double value;
    const char* js;
};

TEST(FormatJsNumber, MatchesJavaScript) {
    const NumberCase cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {1.0, "1"},
        {-1.5, "-1.5"},
        {0.1, "0.1"},
        {444.555, "444.555"},
        {1e20, "100000000000000000000"},
        {123456789012345680000.0, "123456789012345680000"},
        {1e21, "1e+21"},
        {1e-6, "0.000001"},
        {1e-7, "1e-7"},
        {1.5e-7, "1.5e-7"},
        {-1234.5e-10, "-1.2345e-7"},
        {static_cast<double>(0.1f), "0.10000000149011612"},  // a Single column's value widened
        {static_cast<double>(3.3f), "3.299999952316284"},
        {9007199254740992.0, "9007199254740992"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const auto& c : cases) EXPECT_EQ(jetdump::FormatJsNumber(c.value), c.js) << c.js;
}

std::string Quoted(std::u16string_view text) {
    std::string out;
    jetdump::AppendJsonString(out, text);
    return out;
}

std::string QuotedUtf8(std::string_view text) {
    std::string out;
    jetdump::AppendJsonString(out, text);
    return out;
}

TEST(AppendJsonString, EscapesUtf16LikeJsonStringify) {
    struct Case {
        std::u16string text;
        std::string json;
    };
    const Case cases[] = {
        {u"", "\"\""},
        {u"\xD800", "\"\\ud800\""},                      // lone high surrogate
        {u"\xDC00", "\"\\udc00\""},                      // lone low surrogate
        {u"a\xD83D", "\"a\\ud83d\""},                    // high surrogate at the very end
        {u"\xD83D\xDE00", "\"\xF0\x9F\x98\x80\""},       // a pair becomes one 4-byte character
        {u"\xDE00\xD83D", "\"\\ude00\\ud83d\""},         // reversed pair: two lone halves
        {u"\x01\x1F\b\f\n\r\t", "\"\\u0001\\u001f\\b\\f\\n\\r\\t\""},
        {u"\"\\/", "\"\\\"\\\\/\""},
        {u"\x7F\x2028\x4E2D", "\"\x7F\xE2\x80\xA8\xE4\xB8\xAD\""},  // DEL, U+2028 and CJK stay raw
        {std::u16string(1, u'\0'), "\"\\u0000\""},
    };
    for (const auto& c : cases) EXPECT_EQ(Quoted(c.text), c.json) << c.json;
}

TEST(AppendJsonString, ReplacesInvalidUtf8) {
    struct Case {
        std::string text;
        std::string json;
    };
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"\xE4\xB8\xAD", "\"\xE4\xB8\xAD\""},
        {"a\xFFz", "\"a\xEF\xBF\xBDz\""},             // not a lead byte
        {"\xC0\xAF", "\"\xEF\xBF\xBD\""},              // overlong '/'
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\""},          // encoded surrogate
        {"\xE4\xB8", "\"\xEF\xBF\xBD\""},              // truncated at the end
        {"\xE4z", "\"\xEF\xBF\xBDz\""},                // truncated before an ASCII byte
        {"tab\there", "\"tab\\there\""},
    };
    for (const auto& c : cases) EXPECT_EQ(QuotedUtf8(c.text), c.json) << c.json;
}

TEST(JsonWriter, SeparatesMembersAndElements) {
    jetdump::JsonWriter out;
    out.BeginObject();
    out.Key("a").BeginArray().Integer(1).Null().Bool(true).Number(0.5).EndArray();
    out.Key("b").BeginObject().EndObject();
    out.Key("c").BeginArray().BeginArray().EndArray().BeginObject().Key("d").String("e").EndObject().EndArray();
    out.Key("f").Number(std::numeric_limits<double>::quiet_NaN());  // as the JS dump writes non-finite numbers
    out.EndObject();
    EXPECT_TRUE(out.Complete());
    EXPECT_EQ(out.Text(), R"({"a":[1,null,true,0.5],"b":{},"c":[[],{"d":"e"}],"f":"NaN"})");
}

TEST(JsonWriter, RefusesMalformedDocuments) {
    const auto misuse = {
        +[](jetdump::JsonWriter& w) { w.Key("x"); },                               // key outside an object
        +[](jetdump::JsonWriter& w) { w.BeginObject().Integer(1); },               // member without a key
        +[](jetdump::JsonWriter& w) { w.BeginObject().Key("a").Key("b"); },        // two keys in a row
        +[](jetdump::JsonWriter& w) { w.BeginObject().Key("a").EndObject(); },     // key without a value
        +[](jetdump::JsonWriter& w) { w.BeginObject().EndArray(); },               // wrong closer
        +[](jetdump::JsonWriter& w) { w.BeginArray().EndObject(); },
        +[](jetdump::JsonWriter& w) { w.EndArray(); },                             // nothing open
        +[](jetdump::JsonWriter& w) { w.Integer(1).Integer(2); },                  // two top-level values
    };
    for (auto* use : misuse) {
        jetdump::JsonWriter w;
        EXPECT_THROW(use(w), std::logic_error);
    }
}

TEST(JsonWriter, StreamsToTheSinkInFull) {
    std::FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    std::string expected = "[";
    {
        jetdump::JsonWriter out(sink);
        out.BeginArray();
        // Enough to cross the writer's block size several times.
        for (int i = 0; i < 40000; ++i) {
            out.String(u"\x4E2D\xD800");
            expected += std::string(i ? "," : "") + "\"\xE4\xB8\xAD\\ud800\"";
        }
        out.EndArray();
        EXPECT_TRUE(out.Flush());
    }
    expected += "]";
    std::rewind(sink);
    std::string written;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, sink)) > 0;) written.append(buf, n);
    std::fclose(sink);
    EXPECT_EQ(written, expected);
}

}  // namespace
