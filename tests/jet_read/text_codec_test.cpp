// Stored text forms decode to the right UTF-16.
#include <gtest/gtest.h>

#include "jet/core/error.h"
#include "jet/core/value.h"
#include "jet/coding/text_codec.h"

namespace jet::testing {
namespace {

// Feeds stored bytes to the text decoders and compares the UTF-16 that results, then checks the
// UTF-8 encoder in the other direction. TextCase serves the Jet 4 forms, while the code page tests
// carry their own case type. DecodeText is tested last among the decoders, as it chooses between
// the two by format.
struct TextCase {
    const char* what;
    Bytes stored;
    std::u16string expected;
};

TEST(Jet4Text, PlainAndCompressedForms) {
    const TextCase cases[] = {
        {"plain UTF-16LE", {'A', 0, 0x2D, 0x4E}, u"A中"},
        {"compressed Latin", {0xFF, 0xFE, 'a', 'b', 'c'}, u"abc"},
        {"compressed with a two-byte run and back",
         {0xFF, 0xFE, '<', 'b', '>', 0x00, 0x18, 0x4F, 0xE0, 0x60, 0x00, '<', '/', 'b', '>'}, u"<b>\u4F18\u60E0</b>"},
        {"ends in two-byte mode", {0xFF, 0xFE, 'x', 0x00, 0x2D, 0x4E}, u"x中"},
        {"odd trailing byte in two-byte mode is dropped", {0xFF, 0xFE, 0x00, 0x2D, 0x4E, 0x41}, u"中"},
        {"marker only", {0xFF, 0xFE}, u""},
        {"empty", {}, u""},
    };
    // After the FF FE marker each byte is one character until a zero byte switches to two-byte
    // units, low byte first, and another zero switches back: 00, 18 4F, E0 60, 00 gives U+4F18 and
    // U+60E0.
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecodeJet4Text(c.stored), c.expected);
    }
}

TEST(CodePageText, DecodesThroughIconv) {
    struct Case {
        uint16_t codePage;
        Bytes stored;
        std::u16string expected;
    };
    const Case cases[] = {
        {936, {0xB1, 0xB1, 0xBE, 0xA9}, u"北京"},
        {936, {'A', 0xD6, 0xD0, 'b'}, u"A中b"},
        {1252, {0x80, 'e', 0xE9}, u"€eé"},
        {1251, {0xC0, 0xE1}, u"Аб"},
        {936, {'a', 0xB1}, u"a\uFFFD"},  // a cut double-byte character
        // The bytes 1252 leaves undefined read as Windows reads them.
        {1252, {'A', 0x81, 0x8D, 0x8F, 0x90, 0x9D, 'z'}, u"A\u0081\u008D\u008F\u0090\u009Dz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        EXPECT_EQ(DecodeCodePageText(c.stored, c.codePage), c.expected);
    }
}

TEST(CodePageText, UnknownCodePageIsUnsupported) {
    try {
        DecodeCodePageText(Bytes{0xC1, 0xC2}, 1);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::Unsupported);
    }
}

TEST(DecodeText, FollowsTheDatabaseFormat) {
    const Bytes gbk{0xD6, 0xD0};
    EXPECT_EQ(DecodeText(gbk, Format{JetVersion::Jet3, kJet3PageSize, 936}), u"中");
    // An explicit code page overrides the database's 936, so the two bytes become two characters.
    EXPECT_EQ(DecodeText(gbk, Format{JetVersion::Jet3, kJet3PageSize, 936}, 1252), u"Ö\u00D0");
    // Jet 4 ignores the code page: D6 D0 is one little-endian unit, U+D0D6.
    EXPECT_EQ(DecodeText(gbk, Format{JetVersion::Jet4, kJet4PageSize, 936}), u"\uD0D6");
}

TEST(Utf8, EncodesSurrogatePairsAndRepairsLoneOnes) {
    EXPECT_EQ(ToUtf8(u"a中\U0001F600"), "a中\U0001F600");
    // Built from single units because a string literal cannot spell a lone surrogate.
    EXPECT_EQ(ToUtf8(std::u16string{u'x', char16_t(0xD800)}), "x\uFFFD");
}

}  // namespace
}  // namespace jet::testing
