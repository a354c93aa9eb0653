/*
 * Checks GuidToString and ParseGuid against each other and against fixed texts. Parsing is lenient
 * about letter case and about leaving out both braces, and strict about everything else, while
 * printing has a single form.
 */
#include <gtest/gtest.h>

#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/text/utf16.h"

namespace com = platform::com;

TEST(Guid, RegistryFormIsUpperCaseWithBraces) {
    EXPECT_EQ(com::GuidToString(com::IID_IUnknown), u"{00000000-0000-0000-C000-000000000046}");
    // The last eight bytes are printed in order with a dash after the second, and a zero byte
    // keeps both digits: 0xBB, 0x6F, 0x00, 0xC0 becomes BB6F-00C0.
    const com::GUID mixed{0xDE88C160, 0xFF2C, 0x11D1, {0xBB, 0x6F, 0x00, 0xC0, 0x4F, 0xAE, 0x22, 0xDA}};
    EXPECT_EQ(com::GuidToString(mixed), u"{DE88C160-FF2C-11D1-BB6F-00C04FAE22DA}");
}

TEST(Guid, ParsesAnyCaseWithOrWithoutBraces) {
    const com::GUID expected{0x9F63D980, 0xFF25, 0x11D1, {0xBB, 0x6F, 0x00, 0xC0, 0x4F, 0xAE, 0x22, 0xDA}};
    for (const char16_t* text : {u"{9F63D980-FF25-11D1-BB6F-00C04FAE22DA}", u"{9f63d980-ff25-11d1-bb6f-00c04fae22da}",
                                 u"9F63D980-ff25-11D1-bb6F-00C04FAE22DA"}) {
        const auto parsed = com::ParseGuid(text);
        ASSERT_TRUE(parsed.has_value()) << platform::text::ToUtf8(text);
        EXPECT_EQ(*parsed, expected);
        // Whatever spelling came in, the canonical one goes out.
        EXPECT_EQ(com::GuidToString(*parsed), u"{9F63D980-FF25-11D1-BB6F-00C04FAE22DA}");
    }
}

TEST(Guid, RejectsMalformedText) {
    // A length check alone is not enough: the texts with round brackets, the moved dash and the
    // blanks all have the 38 characters of a valid braced GUID. The plus sign matters because
    // number parsers such as strtoul accept one.
    for (const char16_t* text : {
             u"",
             u"{}",
             u"{9F63D980-FF25-11D1-BB6F-00C04FAE22DA",    // brace not closed
             u"9F63D980-FF25-11D1-BB6F-00C04FAE22DA}",    // brace not opened
             u"(9F63D980-FF25-11D1-BB6F-00C04FAE22DA)",   // wrong brackets
             u"{9F63D980-FF25-11D1-BB6F00C04FAE22DA0}",   // dash moved
             u"{9F63D98G-FF25-11D1-BB6F-00C04FAE22DA}",   // not hex
             u"{9F63D980-FF25-11D1-BB6F-00C04FAE22D}",    // one digit short
             u"{9F63D980-FF25-11D1-BB6F-00C04FAE22DA0}",  // one digit long
             u"{+F63D980-FF25-11D1-BB6F-00C04FAE22DA}",   // sign is no digit
             u" 9F63D980-FF25-11D1-BB6F-00C04FAE22DA ",   // blanks
         }) {
        EXPECT_FALSE(com::ParseGuid(text).has_value()) << platform::text::ToUtf8(text);
    }
}
