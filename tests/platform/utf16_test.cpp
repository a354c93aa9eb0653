/*
 * Checks conversion between UTF-16 and UTF-8, strict and lenient, and that the exception classes
 * offer their text as UTF-8. Strict conversion refuses what has no exact form, while lenient
 * conversion puts U+FFFD in its place.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/exception.h"
#include "platform/text/utf16.h"

namespace text = platform::text;
using namespace std::string_literals;

TEST(Utf16, RoundTripsEveryPlane) {
    for (const std::u16string& s : {u""s, u"ascii"s, u"数据库文件(*.mdb)"s, u"\u00e9\u20ac"s, u"\U0001F600x\U00010000"s,
                                    u"nul\0inside"s}) {
        const auto utf8 = text::ToUtf8Strict(s);
        ASSERT_TRUE(utf8.has_value());
        EXPECT_EQ(text::FromUtf8(*utf8), s);
        EXPECT_EQ(text::ToUtf8(s), *utf8);
    }
    EXPECT_EQ(text::ToUtf8(u"€"), "\xE2\x82\xAC");
}

TEST(Utf16, LoneSurrogatesHaveNoStrictSpelling) {
    // In the last text only the first unit is alone; the two after it form a valid pair, and one
    // gap is enough for refusal.
    for (const std::u16string& s : {u"a\xD800"s, u"\xDC00z"s, u"\xDC00\xD800"s, u"\xD800\xD800\xDC00"s}) {
        EXPECT_FALSE(text::ToUtf8Strict(s).has_value());
        EXPECT_NE(text::ToUtf8(s).find("\xEF\xBF\xBD"), std::string::npos) << "lenient form marks the gap";
    }
}

TEST(Utf16, MalformedUtf8BecomesReplacementCharacters) {
    struct Case {
        std::string utf8;
        std::u16string expected;
    };
    // Each rejected byte gives its own U+FFFD: 0xC0 cannot start a sequence and 0xAF cannot stand
    // alone, which makes two.
    const Case cases[] = {
        {"\xC3", u"\uFFFD"},                  // cut short
        {"\xC0\xAF", u"\uFFFD\uFFFD"},        // overlong "/"
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
        {"a\xFFz", u"a\uFFFDz"},
    };
    for (const Case& c : cases) EXPECT_EQ(text::FromUtf8(c.utf8), c.expected);
}

TEST(Utf16, ExceptionSpeaksUtf8ToStdException) {
    const platform::Exception error(u"请选择要压缩的文件！");
    const std::exception& base = error;
    EXPECT_EQ(std::string(base.what()), text::ToUtf8(u"请选择要压缩的文件！"));
    // The number is 0x80040154 read as a signed 32-bit value.
    const platform::EOleException ole(u"没有注册类", -2147221164);
    EXPECT_EQ(ole.ErrorCode(), -2147221164);
}
