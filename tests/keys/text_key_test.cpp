// Text keys under General legacy (1033) and Chinese PRC (2052): the worked
// examples of the key layout and the rules for spaces, length, case, width,
// diacritics, kana and punctuation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jet/core/error.h"
#include "jet/keys/general_legacy_codes.h"
#include "jet/keys/index_key.h"
#include "jet/keys/text_key.h"
#include "key_test_util.h"

namespace jet::keys {
namespace {

using test::Hex;
using test::ToHex;

// Goes through AppendColumnKey, so the result has the direction flag and the end bytes as well as
// the character codes. With no codes given, the built-in dictionary serves.
Bytes TextKey(std::u16string_view s, SortOrder sort = kGeneralLegacy, bool ascending = true,
              const IdeographCodes& codes = IdeographCodes::BuiltIn()) {
    Bytes out;
    AppendColumnKey(KeyColumn{ColumnType::Text, ascending, sort}, Value{std::u16string(s)}, out, codes);
    return out;
}

struct TextCase {
    const char* name;
    std::u16string text;
    SortOrder sort;
    bool ascending;
    const char* key;
};

// A key is the flag, the inline codes, then sections divided by 01 for accents, kana and
// punctuation, and a final 00. Sections with nothing after them are left out: "a" ends in 01 00,
// while "-1" needs four 01 bytes to reach its punctuation. Descending inverts the bytes, the inner
// 00 included, and adds a plain 00.
TEST(TextKey, MatchesTheKeyLayout) {
    const SortOrder gen = kGeneralLegacy;
    const SortOrder prc = kChinesePrc;
    // Punctuation such as the hyphen leaves the inline codes and is written as a position and a
    // code. The position is 0x8000 | (7 + 4 * n) for n inline characters before it: 80 07 in "-1"
    // and 80 0B in "a-b". In "a'-" both marks have 80 0B, so marks do not count themselves. A 2052
    // ideograph counts once despite its two bytes. In the accent section, 02 holds the place of an
    // unaccented letter before an accented one; none is written after the last accent.
    const std::vector<TextCase> cases = {
        {"empty", u"", gen, true, "7F 01 00"},
        {"all spaces", u"   ", gen, true, "7F 01 00"},
        {"trailing spaces dropped", u"a  ", gen, true, "7F 4A 01 00"},
        {"leading and inner spaces count", u" a b", gen, true, "7F 07 4A 07 4C 01 00"},
        {"case folded", u"AbC", gen, true, "7F 4A 4C 4D 01 00"},
        {"full width like ASCII", u"\uFF21", gen, true, "7F 4A 01 00"},
        {"digits", u"09", gen, true, "7F 36 48 01 00"},
        {"ignored character", std::u16string(u"\0a", 2), gen, true, "7F 4A 01 00"},
        {"hyphen before a digit", u"-1", gen, true, "7F 38 01 01 01 01 80 07 06 82 00"},
        {"hyphen counts inline characters", u"a-b", gen, true, "7F 4A 4C 01 01 01 01 80 0B 06 82 00"},
        {"two punctuation marks", u"a'-", gen, true, "7F 4A 01 01 01 01 80 0B 06 80 80 0B 06 82 00"},
        {"acute accent", u"\u00E9", gen, true, "7F 51 01 0E 00"},
        {"combining acute equals precomposed", u"e\u0301", gen, true, "7F 51 01 0E 00"},
        {"placeholder before accent", u"e\u00E9", gen, true, "7F 51 51 01 02 0E 00"},
        {"no placeholder after accent", u"\u00E9e", gen, true, "7F 51 51 01 0E 00"},
        {"punctuation after accent", u"\u00E9-", gen, true, "7F 51 01 0E 01 01 01 80 0B 06 82 00"},
        {"katakana has default kana flag", u"\u30A2", gen, true, "7F 7F 02 01 01 01 FF 02 80 FF 80 00"},
        {"small kana flag", u"\u3041\u3042", gen, true,
         "7F 7F 02 7F 02 01 01 01 A0 FF 02 80 FF 80 00"},
        {"kana then punctuation", u"\u3041-", gen, true,
         "7F 7F 02 01 01 01 A0 FF 02 80 FF 80 FF 01 80 0B 06 82 00"},
        {"descending", u"a", gen, false, "80 B5 FE FF 00"},
        {"descending special section", u"-1", gen, false, "80 C7 FE FE FE FE 7F F8 F9 7D FF 00"},
        {"ideograph in General", u"\u4E00", gen, true, "7F 9F 02 01 00"},
        {"last unified ideograph in General", u"\u9FA5", gen, true, "7F F1 B4 01 00"},
        {"Hangul in General", u"\uAC00", gen, true, "7F 81 03 01 00"},
        {"2052 ideographs", u"八骏雄风", prc, true, "7F 81 C7 9F 70 C4 D5 90 5C 01 00"},
        {"2052 mixed with Latin", u"a一", prc, true, "7F 4A C8 B5 01 00"},
        {"2052 ideograph counts as inline character", u"一-", prc, true,
         "7F C8 B5 01 01 01 01 80 0B 06 82 00"},
        {"2052 accents as General", u"\u00E9", prc, true, "7F 51 01 0E 00"},
        {"2052 CJK punctuation as General", u"\uFF0C", prc, true, "7F 1A 01 00"},
        {"2052 descending", u"阿", prc, false, "80 7E FC FE FF 00"},
    };
    for (const auto& c : cases) {
        // The expected text is parsed and printed again, so its spacing and case cannot cause a
        // difference.
        EXPECT_EQ(ToHex(TextKey(c.text, c.sort, c.ascending)), ToHex(Hex(c.key))) << c.name;
    }
}

// In the case with spaces, 250 letters and five spaces fill the 255 characters, so the "b" is cut
// and the spaces become trailing. Dropping spaces before the cut would keep them, since the "b"
// would still stand behind them.
TEST(TextKey, IndexesOnlyTheFirst255Characters) {
    const std::u16string a255(255, u'a');
    EXPECT_EQ(TextKey(a255 + u"b"), TextKey(a255));
    // With one letter fewer, the "b" is the 255th character and must change the key. This pins the
    // limit from the other side.
    EXPECT_NE(TextKey(a255.substr(1) + u"b"), TextKey(a255.substr(1)));
    // the cut comes first: spaces it leaves at the end are then dropped
    EXPECT_EQ(TextKey(std::u16string(250, u'a') + u"     b"), TextKey(std::u16string(250, u'a')));
    // memo values follow the same rule
    Bytes memo;
    // The buffer is empty, so the memo's key can be compared whole with that of the text cut to
    // 255 characters.
    AppendColumnKey(KeyColumn{ColumnType::Memo, true, kGeneralLegacy}, Value{a255 + u"xyz"}, memo);
    EXPECT_EQ(memo, TextKey(a255));
}

TEST(TextKey, PositionWordCountsEveryInlineCharacter) {
    // 200 letters, then a hyphen: 0x8000 | (7 + 4 * 200) = 0x8327
    Bytes expected{0x7F};
    expected.insert(expected.end(), 200, 0x4A);
    // The position no longer fits in the low byte: 807 is 0x327, so part of it moves into the
    // first byte and 80 becomes 83. The short cases above would pass even if that carry were lost.
    for (uint8_t b : Hex("01 01 01 01 83 27 06 82 00")) expected.push_back(b);
    EXPECT_EQ(ToHex(TextKey(std::u16string(200, u'a') + u"-")), ToHex(expected));
}

TEST(TextKey, LearnedCodesServeTheEncoder) {
    IdeographCodes codes(IdeographCodes::Start::Empty);
    // The built-in table knows 阿, but the dictionary passed in is the one that counts; there is no
    // fallback to the built-in codes.
    EXPECT_THROW(TextKey(u"阿", kChinesePrc, true, codes), Error);
    // The code is written high byte first, so 0x8103 appears in the key as 81 03.
    codes.Add(u'阿', 0x8103);
    EXPECT_EQ(ToHex(TextKey(u"阿", kChinesePrc, true, codes)), "7F 81 03 01 00");
}

// A character without a known code must stop the encoder. U+AC00 shows why a code cannot be
// borrowed from the General table: it is 81 03 there, which under 2052 is the code of 阿, so two
// different texts would share a key.
TEST(TextKey, RefusesToGuess) {
    struct Bad {
        const char* name;
        std::u16string text;
        SortOrder sort;
        ErrorKind kind;
        const char* named;  // what the message must name
    };
    // The message must name the character that failed, not the first one, hence the "a" in front
    // of two of them. SortOrder{1033, 1} has the lcid of General legacy and is still refused, so
    // the second field of the order counts too.
    const std::vector<Bad> cases = {
        {"ideograph without a code", u"a\u4E02", kChinesePrc, ErrorKind::UnknownSortKey, "“丂”（U+4E02）"},
        {"Hangul under 2052", u"\uAC00", kChinesePrc, ErrorKind::UnknownSortKey, "U+AC00"},
        {"extension A under 2052", u"\u3400", kChinesePrc, ErrorKind::UnknownSortKey, "U+3400"},
        {"lone surrogate", u"a\xD800", kGeneralLegacy, ErrorKind::UnknownSortKey, "U+D800"},
        {"other sort order", u"a", SortOrder{1028, 0}, ErrorKind::Unsupported, "1028"},
        {"General 2010", u"a", SortOrder{1033, 1}, ErrorKind::Unsupported, "1033"},
    };
    for (const auto& c : cases) {
        try {
            // The key is discarded; only the exception matters.
            TextKey(c.text, c.sort);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.Kind(), c.kind) << c.name;
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

}  // namespace
}  // namespace jet::keys

namespace jet::keys {
namespace {

// A memo on a page chain adds no bytes at all, not even the flag, which differs from NULL with its
// 00 and from an empty text with its 7F 01 00. The storage matters only for a memo that has a
// value: NULL and text columns give the same key whatever is passed.
TEST(TextKey, ChainedMemoHasAnEmptyKey) {
    struct Case {
        const char* name;
        ColumnType type;
        Value value;
        MemoStorage storage;
        const char* key;
    };
    const std::vector<Case> cases = {
        {"memo on a page chain", ColumnType::Memo, std::u16string(u"a"), MemoStorage::PageChain, ""},
        {"memo in the row", ColumnType::Memo, std::u16string(u"a"), MemoStorage::InRowOrOnePage, "7F 4A 01 00"},
        {"NULL memo keeps its flag", ColumnType::Memo, Null{}, MemoStorage::PageChain, "00"},
        {"text is never chained", ColumnType::Text, std::u16string(u"a"), MemoStorage::PageChain, "7F 4A 01 00"},
    };
    for (const auto& c : cases) {
        Bytes out;
        AppendColumnKey(KeyColumn{c.type, true, kChinesePrc}, c.value, out, IdeographCodes::BuiltIn(), c.storage);
        EXPECT_EQ(ToHex(out), ToHex(Hex(c.key))) << c.name;
    }
    const KeyColumn cols[] = {{ColumnType::Memo, true, kGeneralLegacy}, {ColumnType::Byte, true, {}}};
    const Value vals[] = {std::u16string(u"a"), uint8_t{5}};
    // One storage entry per column, in column order.
    const MemoStorage chained[] = {MemoStorage::PageChain, MemoStorage::InRowOrOnePage};
    // The chained memo adds nothing, so the key begins directly with the flag of the byte column.
    EXPECT_EQ(ToHex(EncodeIndexKey(cols, vals, IdeographCodes::BuiltIn(), chained)), "7F 05");
    // One storage entry for two columns must throw, so that no column is left without a known
    // storage.
    EXPECT_THROW(EncodeIndexKey(cols, vals, IdeographCodes::BuiltIn(), std::span(chained, 1)), Error);
}

}  // namespace
}  // namespace jet::keys

namespace jet::keys {
namespace {

// Every code point alone, and every character that writes more than inline
// bytes as a full 255-character run (the worst case for each section's size)
// in both sort orders and directions: it encodes to a well-framed key or,
// for a lone surrogate, is refused as unknown.
TEST(TextKey, EveryCharacterEncodesOrIsRefused) {
    const auto check = [](char16_t ch, std::size_t n, SortOrder sort, bool asc) {
        const std::u16string text(n, ch);
        try {
            const Bytes k = TextKey(text, sort, asc);
            // Three bytes are the shortest key a text can have: the flag, the end of the inline
            // codes and the final 00, as for an ignored character. A failed ASSERT leaves only
            // this lambda, so the loop goes on with the next character.
            ASSERT_GE(k.size(), 3u) << int(ch);
            EXPECT_EQ(k.front(), asc ? 0x7F : 0x80) << int(ch);
            // The last byte is 00 in both directions, because a descending key gets a plain 00
            // after its inverted bytes.
            EXPECT_EQ(k.back(), 0x00) << int(ch);
        } catch (const Error& e) {
            EXPECT_EQ(e.Kind(), ErrorKind::UnknownSortKey) << int(ch);
            // Refusal is accepted for surrogates alone; the same error for another character fails
            // the test.
            EXPECT_TRUE(ch >= 0xD800 && ch <= 0xDFFF) << int(ch);
        }
    };
    // The counter is wider than char16_t, which would wrap to 0 before reaching 0x10000 and loop
    // forever. U+0000 is left to the case for ignored characters above.
    for (uint32_t cp = 1; cp < 0x10000; ++cp) {
        const auto ch = static_cast<char16_t>(cp);
        check(ch, 1, kGeneralLegacy, true);
        const CharClass cls = GeneralLegacyTable()[ch].cls;
        // These classes write nothing beyond inline bytes, so a long run of them would not fill
        // the later sections. Skipping them also keeps the number of 255-character keys down.
        if (cls == CharClass::Simple || cls == CharClass::Ignored) continue;
        for (const SortOrder sort : {kGeneralLegacy, kChinesePrc})
            for (const bool asc : {true, false}) check(ch, kMaxIndexedTextChars, sort, asc);
    }
}

}  // namespace
}  // namespace jet::keys
