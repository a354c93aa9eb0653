/*
 * Exercises the BSTR functions and then the owning wrapper Bstr. A BSTR carries its own length in
 * front of the text, so zeros inside it survive, while a null pointer reads as an empty string.
 * The wrapper cases follow one string through move, Put, Detach and Adopt, each of which changes
 * who has to free it.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/com/bstr.h"

namespace com = platform::com;
using namespace std::string_literals;

TEST(Bstr, AllocationKeepsLengthAndTerminator) {
    struct Case {
        std::u16string text;
    };
    // Lengths count UTF-16 units, not characters: the emoji is a surrogate pair, so the last text
    // has 7 units and 14 bytes. The s suffix keeps the zero inside the third.
    const Case cases[] = {{u""s}, {u"abc"s}, {u"a\0b"s}, {u"数据库文件"s}, {u"\U0001F600 pair"s}};
    for (const Case& c : cases) {
        const com::BSTR b = com::SysAllocStringLen(c.text.data(), static_cast<com::UINT>(c.text.size()));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(com::SysStringLen(b), c.text.size());
        EXPECT_EQ(com::SysStringByteLen(b), c.text.size() * 2);
        EXPECT_EQ(std::u16string(b, com::SysStringLen(b)), c.text);
        EXPECT_EQ(b[c.text.size()], u'\0');
        com::SysFreeString(b);
    }
}

TEST(Bstr, ZeroTerminatedCopyStopsAtFirstZero) {
    const com::BSTR b = com::SysAllocString(u"ab\0cd");
    EXPECT_EQ(com::SysStringLen(b), 2u);
    com::SysFreeString(b);
}

TEST(Bstr, NullStandsForEmpty) {
    EXPECT_EQ(com::SysAllocString(nullptr), nullptr);
    EXPECT_EQ(com::SysStringLen(nullptr), 0u);
    com::SysFreeString(nullptr);
    // A null source with a length still allocates: three zeroed units for the caller to fill.
    const com::BSTR zeroed = com::SysAllocStringLen(nullptr, 3);
    ASSERT_NE(zeroed, nullptr);
    EXPECT_EQ(std::u16string(zeroed, 3), u"\0\0\0"s);
    com::SysFreeString(zeroed);
}

TEST(Bstr, WrapperOwnsItsString) {
    com::Bstr first(u"源");
    EXPECT_EQ(first.View(), u"源");
    com::Bstr second(std::move(first));
    EXPECT_EQ(first.Get(), nullptr);
    EXPECT_EQ(second.ToString(), u"源");

    // Put frees the old string before lending the slot (the leak checker sees it if not).
    *second.Put() = com::SysAllocString(u"new");
    EXPECT_EQ(second.View(), u"new");

    com::Bstr empty(u"");
    EXPECT_NE(empty.Get(), nullptr) << "an empty text is still a real BSTR";
    EXPECT_EQ(empty.Length(), 0u);
    EXPECT_EQ(com::Bstr().View(), u"");

    // Detach gives the string up without freeing it, so it has to reach a new owner.
    const com::BSTR detached = second.Detach();
    EXPECT_EQ(second.Get(), nullptr);
    com::Bstr adopted = com::Bstr::Adopt(detached);
    EXPECT_EQ(adopted.View(), u"new");
}
