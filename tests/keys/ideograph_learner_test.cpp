// Learning 2052 ideograph codes by aligning stored keys with their values.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "jet/core/error.h"
#include "jet/keys/ideograph_learner.h"
#include "jet/keys/index_key.h"
#include "key_test_util.h"

namespace jet::keys {
namespace {

using test::Hex;

const KeyColumn kPrcText{ColumnType::Text, true, kChinesePrc};
const KeyColumn kPrcTextDesc{ColumnType::Text, false, kChinesePrc};

TEST(IdeographLearner, RecoversTheCodesJetWrote) {
    // Keys as Jet writes them (here: built from the built-in codes) teach an
    // empty dictionary exactly those codes, through every key shape.
    struct Entry {
        std::vector<KeyColumn> columns;
        std::vector<Value> values;
    };
    const std::vector<Entry> entries = {
        {{kPrcText}, {std::u16string(u"八骏雄风")}},
        {{kPrcTextDesc}, {std::u16string(u"长子-1")}},
        {{{ColumnType::Long, true, {}}, kPrcText}, {int32_t{7}, std::u16string(u"é 阿一")}},
        {{kPrcText, kPrcTextDesc}, {std::u16string(u"座"), std::u16string(u"做ア")}},
        {{kPrcText, kPrcText}, {Null{}, std::u16string(u"一一")}},
    };
    // Starting empty matters: with the built-in codes loaded, the lookups below would succeed even
    // if nothing had been learned.
    IdeographCodes learned(IdeographCodes::Start::Empty);
    IdeographLearner learner(learned);
    std::set<char16_t> chars;
    for (const auto& e : entries) {
        const Bytes stored = EncodeIndexKey(e.columns, e.values);
        EXPECT_TRUE(learner.Learn(e.columns, e.values, stored));
        // Collects the distinct characters that need a dictionary code. Letters, digits, the
        // hyphen and kana are passed over, NULL and numbers hold no string, and a repeated
        // character such as 一 counts once.
        for (const auto& v : e.values)
            if (const auto* s = std::get_if<std::u16string>(&v))
                for (char16_t ch : *s)
                    if (IsPrcDictionaryChar(ch)) chars.insert(ch);
    }
    EXPECT_EQ(learner.NewCodes(), chars.size());
    EXPECT_EQ(learned.Size(), chars.size());
    for (char16_t ch : chars) EXPECT_EQ(learned.Find(ch), BuiltinPrcCode(ch)) << int(ch);
    // and the learned dictionary alone rebuilds the keys
    for (const auto& e : entries) EXPECT_EQ(EncodeIndexKey(e.columns, e.values, learned), EncodeIndexKey(e.columns, e.values));
}

TEST(IdeographLearner, LearnsCodesOutsideTheBuiltInTable) {
    IdeographCodes codes;  // built-in
    // The test needs a character the built-in table lacks, or the code learned below would not
    // count as new.
    ASSERT_FALSE(codes.Find(u'\u4E02'));
    IdeographLearner learner(codes);
    // After the flag 7F, 4A is the code of "a", which leaves 81 05 for U+4E02 before the end bytes
    // 01 00. The two bytes join, high byte first, to 0x8105.
    EXPECT_TRUE(learner.Learn(u"a\u4E02", true, Hex("7F 4A 81 05 01 00")));
    EXPECT_EQ(codes.Find(u'\u4E02'), uint16_t{0x8105});
    EXPECT_EQ(learner.NewCodes(), 1u);
}

// Codes learned apart (two threads, two sets of tables) join into one set;
// two sets that disagree on a character mean the file is damaged.
TEST(IdeographCodes, CodesLearnedApartJoinOrContradict) {
    IdeographCodes mine, theirs;
    // The learner is a temporary, but what it learns stays in the IdeographCodes it was given.
    IdeographLearner(mine).Learn(u"\u4E02", true, Hex("7F 81 05 01 00"));
    IdeographLearner(theirs).Learn(u"\u4E04", true, Hex("7F 81 07 01 00"));
    IdeographLearner(theirs).Learn(u"\u4E02", true, Hex("7F 81 05 01 00"));  // the same code: no conflict
    mine.AddAll(theirs);
    EXPECT_EQ(mine.Find(u'\u4E02'), uint16_t{0x8105});
    EXPECT_EQ(mine.Find(u'\u4E04'), uint16_t{0x8107});
    // U+4E02 is in both sets and counts once, so the join adds two characters to the built-in
    // ones, not three.
    EXPECT_EQ(mine.Size(), IdeographCodes().Size() + 2);

    // Here U+4E02 has 0x8109, while mine already holds 0x8105, so the join must throw and name the
    // character.
    IdeographCodes other;
    IdeographLearner(other).Learn(u"\u4E02", true, Hex("7F 81 09 01 00"));
    try {
        mine.AddAll(other);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::Damaged);
        EXPECT_NE(std::string(e.what()).find("U+4E02"), std::string::npos) << e.what();
    }
}

// A code is a rank in Jet's list: it is one character's. An entry that gives
// a character a code another holds is a changed row under its old entry.
TEST(IdeographCodes, ACodeAnotherCharacterHoldsIsNeverLearned) {
    const uint16_t ba = *BuiltinPrcCode(u'八');
    ASSERT_FALSE(BuiltinPrcCode(u'\u9334'));
    ASSERT_FALSE(BuiltinPrcCode(u'\u4E02'));
    ASSERT_FALSE(BuiltinPrcCode(u'\u4E04'));
    ASSERT_FALSE(BuiltinPrcCode(u'\u4E05'));
    struct Claim {
        char16_t ch;
        uint16_t code;
    };
    struct Case {
        const char* name;
        IdeographCodes::Start start;
        std::vector<Claim> claims;  // in order
        std::vector<Claim> known;   // afterwards
        std::vector<char16_t> unknown;
    };
    const std::vector<Case> cases = {
        {"a built-in character's code", IdeographCodes::Start::BuiltIn, {{u'\u9334', ba}}, {{u'八', ba}}, {u'\u9334'}},
        {"a built-in code, in a dictionary that starts empty", IdeographCodes::Start::Empty, {{u'\u9334', ba}}, {}, {u'\u9334', u'八'}},
        {"two learned characters, one code", IdeographCodes::Start::BuiltIn,
         {{u'\u4E02', 0x8105}, {u'\u9334', 0x8105}}, {}, {u'\u4E02', u'\u9334'}},
        {"the same, the other way round", IdeographCodes::Start::BuiltIn,
         {{u'\u9334', 0x8105}, {u'\u4E02', 0x8105}}, {}, {u'\u4E02', u'\u9334'}},
        {"a third claim of a disputed code", IdeographCodes::Start::BuiltIn,
         {{u'\u4E02', 0x8105}, {u'\u9334', 0x8105}, {u'\u4E04', 0x8105}}, {}, {u'\u4E02', u'\u9334', u'\u4E04'}},
        {"a disputed character offers another code", IdeographCodes::Start::BuiltIn,
         {{u'\u4E02', 0x8105}, {u'\u9334', 0x8105}, {u'\u9334', 0x8109}}, {}, {u'\u4E02', u'\u9334'}},
        {"a dispute leaves other codes alone (the sound case)", IdeographCodes::Start::BuiltIn,
         {{u'\u4E05', 0x8107}, {u'\u4E02', 0x8105}, {u'\u9334', 0x8105}, {u'\u4E05', 0x8107}},
         {{u'\u4E05', 0x8107}, {u'八', ba}}, {u'\u4E02', u'\u9334'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IdeographCodes codes(c.start);
        for (const auto& claim : c.claims) codes.Add(claim.ch, claim.code);
        for (const auto& k : c.known) EXPECT_EQ(codes.Find(k.ch), k.code) << int(k.ch);
        for (char16_t ch : c.unknown) EXPECT_FALSE(codes.Find(ch)) << int(ch);
        // Learned apart and joined (two threads), the claims say the same.
        IdeographCodes joined(c.start);
        for (const auto& claim : c.claims) {
            IdeographCodes apart(IdeographCodes::Start::Empty);
            apart.Add(claim.ch, claim.code);
            joined.AddAll(apart);
        }
        for (const auto& k : c.known) EXPECT_EQ(joined.Find(k.ch), k.code) << int(k.ch);
        for (char16_t ch : c.unknown) EXPECT_FALSE(joined.Find(ch)) << int(ch);
    }
}

TEST(IdeographLearner, AnEntryWhoseCodeIsAnotherCharactersTeachesNothing) {
    // 八's entry under a row that now reads 錴: the key aligns, but its code is 八's.
    IdeographCodes codes;
    IdeographLearner learner(codes);
    const Bytes stale = EncodeIndexKey(std::vector<KeyColumn>{kPrcText}, std::vector<Value>{std::u16string(u"a八")});
    EXPECT_TRUE(learner.Learn(u"a\u9334", true, stale));
    ASSERT_EQ(learner.LastReadings().size(), 1u);
    EXPECT_EQ(learner.LastReadings()[0].ch, u'\u9334');
    EXPECT_EQ(learner.LastReadings()[0].code, *BuiltinPrcCode(u'八'));
    EXPECT_FALSE(codes.Find(u'\u9334'));
    EXPECT_TRUE(codes.Disputed(u'\u9334'));
    EXPECT_EQ(learner.NewCodes(), 0u);
    // and a code no one holds is still learned
    EXPECT_TRUE(learner.Learn(u"\u4E02", true, Hex("7F 81 05 01 00")));
    EXPECT_EQ(codes.Find(u'\u4E02'), uint16_t{0x8105});
    EXPECT_FALSE(codes.Disputed(u'\u4E02'));
}

TEST(IdeographLearner, IgnoresEntriesThatDoNotAlign) {
    struct Case {
        const char* name;
        std::u16string text;
        const char* stored;
    };
    // In most of these the bytes stop matching the text: 4B is not the code of "a", a lone 81
    // takes the following 01 as its second byte, and 05 stands where the section should end. The
    // surrogate has no key to align with at all.
    const std::vector<Case> cases = {
        {"other Latin text", u"a\u4E02", "7F 4B 81 05 01 00"},
        {"too short", u"a\u4E02", "7F 4A 81 01 00"},
        {"too long", u"a\u4E02", "7F 4A 81 05 05 01 00"},
        {"missing end", u"a\u4E02", "7F 4A 81 05 01"},
        {"NULL flag", u"\u4E02", "00"},
        {"lone surrogate in value", u"\xD800\u4E02", "7F 81 05 01 00"},
    };
    IdeographCodes codes(IdeographCodes::Start::Empty);
    IdeographLearner learner(codes);
    // A mismatch returns false and does not throw. It teaches nothing, while a contradiction
    // between aligned codes is an error, as the next test shows.
    for (const auto& c : cases) EXPECT_FALSE(learner.Learn(c.text, true, Hex(c.stored))) << c.name;
    // a second column under a sort order the encoder does not build
    const KeyColumn columns[] = {kPrcText, {ColumnType::Text, true, SortOrder{1028, 0}}};
    const Value values[] = {std::u16string(u"\u4E02"), std::u16string(u"a")};
    // The first column alone would align and teach 0x8105. The size of 0 checked next shows that
    // an entry is taken whole or not at all.
    EXPECT_FALSE(learner.Learn(columns, values, Hex("7F 81 05 01 00 7F 4A 01 00")));
    EXPECT_EQ(codes.Size(), 0u);
    EXPECT_EQ(learner.UnalignedEntries(), cases.size() + 1);
    EXPECT_EQ(learner.AlignedEntries(), 0u);
}

TEST(IdeographLearner, ContradictionsAreDamage) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::u16string, const char*>> entries;  // learned in order
        const char* named;
    };
    // These keys have the right shape, but their codes cannot hold. 八 is 81 C7 in the built-in
    // table, not 81 C8, and 81 01 has a trail byte below 02, the lowest one a code uses.
    const std::vector<Case> cases = {
        {"against the built-in table", {{u"八", "7F 81 C8 01 00"}}, "“八”（U+516B）"},
        {"two codes in one file", {{u"\u4E02", "7F 81 05 01 00"}, {u"\u4E02", "7F 81 06 01 00"}}, "U+4E02"},
        {"two codes in one key", {{u"\u4E02\u4E02", "7F 81 05 81 06 01 00"}}, "U+4E02"},
        {"not a code", {{u"\u4E02", "7F 81 01 01 00"}}, "U+4E02"},
    };
    for (const auto& c : cases) {
        // Each case starts from fresh codes, since several teach U+4E02 and would otherwise clash
        // with one another.
        IdeographCodes codes;
        IdeographLearner learner(codes);
        try {
            for (const auto& [text, stored] : c.entries) learner.Learn(text, true, Hex(stored));
            ADD_FAILURE() << c.name << ": no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.Kind(), ErrorKind::Damaged) << c.name;
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

}  // namespace
}  // namespace jet::keys
