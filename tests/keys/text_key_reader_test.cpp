// Reading a text back from its key (repair names the catalog rows lost with
// their pages this way): the text found has exactly the key it was read
// from; where the key cannot tell (case) it is one spelling of the name;
// a key no text of known codes has reads as nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jet/keys/text_key.h"
#include "jet/keys/text_key_reader.h"

namespace jet::keys {
namespace {

Bytes ValueKey(std::u16string_view text, SortOrder sort) {
    Bytes out;
    AppendTextKeyValue(text, true, sort, IdeographCodes::BuiltIn(), out);
    return out;
}

TEST(TextKeyReader, ReadsBackTextsOfTheirKeys) {
    const struct {
        std::u16string text;
        SortOrder sort;
        std::u16string read;  // the spelling found: lower-case where the key ignores case
    } cases[] = {
        {u"tBillDetail", kGeneralLegacy, u"tbilldetail"},
        {u"User_PageCategory", kChinesePrc, u"user_pagecategory"},
        {u"Table12", kGeneralLegacy, u"table12"},
        {u"a b", kGeneralLegacy, u"a b"},
        {u"Café", kGeneralLegacy, u"café"},
        {u"查询1", kChinesePrc, u"查询1"},
        {u"recived雷文英", kChinesePrc, u"recived雷文英"},
    };
    for (const auto& c : cases) {
        const TextKeyReader reader(c.sort, IdeographCodes::BuiltIn());
        const Bytes key = ValueKey(c.text, c.sort);
        const auto read = reader.Read(key);
        ASSERT_TRUE(read.has_value()) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(*read, c.read);
        EXPECT_EQ(ValueKey(*read, c.sort), key);
    }
}

TEST(TextKeyReader, AKeyNoKnownTextHasReadsAsNothing) {
    const TextKeyReader reader(kGeneralLegacy, IdeographCodes::BuiltIn());
    EXPECT_FALSE(reader.Read(Bytes{0x4A, 0x4C}).has_value()) << "no end of the inline codes";
    EXPECT_FALSE(reader.Read(Bytes{0x4A, 0x01, 0x09, 0x00}).has_value()) << "an extra section the text does not give";
    const TextKeyReader prc(kChinesePrc, IdeographCodes(IdeographCodes::Start::Empty));
    EXPECT_FALSE(prc.Read(ValueKey(u"查询", kChinesePrc)).has_value()) << "codes not known to the reader";
    // Another sort order reads nothing.
    EXPECT_FALSE(TextKeyReader(SortOrder{1041, 0}, IdeographCodes::BuiltIn()).Read(ValueKey(u"ab", kGeneralLegacy)));
}

}  // namespace
}  // namespace jet::keys
