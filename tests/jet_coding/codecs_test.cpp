// Each codec against a table of (value, stored bytes): encoding gives the
// bytes, decoding gives the value. The bytes are those Access stores.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "jet/coding/scalar_codec.h"
#include "jet/coding/text_codec.h"
#include "jet/coding/text_writer.h"
#include "jet/database/header_mask.h"
#include "jet/format/byte_order.h"
#include "jet/format/header_page.h"
#include "jet/format/index_page.h"
#include "jet/format/tdef.h"

namespace jet::testing {
namespace {

// Checks the codecs for integers, scalar values, text, row pointers, table definition entries and
// the file header against fixed bytes. Most tests encode a value and compare it with the expected
// bytes, then decode those same expected bytes and not the encoder's output, so an error made
// alike in both directions cannot cancel out. The header mask is instead applied in place, and
// applying it twice must restore the page. Every test builds its own buffers, so order does not
// matter.
TEST(ByteOrderCodec, EachWidthBothWays) {
    struct Case {
        const char* what;
        uint64_t value;
        bool bigEndian;
        Bytes stored;
    };
    const Case cases[] = {
        {"le16", 0xA1B2, false, {0xB2, 0xA1}},
        {"le, 3 bytes (the generic width only)", 0xA1B2C3, false, {0xC3, 0xB2, 0xA1}},
        {"le32", 0xA1B2C3D4, false, {0xD4, 0xC3, 0xB2, 0xA1}},
        {"le64", 0x0102030405060708, false, {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
        {"be24", 0xA1B2C3, true, {0xA1, 0xB2, 0xC3}},
        {"be32", 0xA1B2C3D4, true, {0xA1, 0xB2, 0xC3, 0xD4}},
        {"le32 high bit", 0x80000000, false, {0x00, 0x00, 0x00, 0x80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The length of the expected bytes selects the function under test. A big-endian row that
        // is not three bytes wide goes to the 32-bit form, and a little-endian row of any width
        // not listed goes to the 64-bit form.
        const size_t width = c.stored.size();
        // One guard byte each side: a write must stay within its field.
        Bytes field(width + 2, 0xEE);
        if (c.bigEndian) {
            if (width == 3) PutBe24(field, 1, static_cast<uint32_t>(c.value));
            else PutBe32(field, 1, static_cast<uint32_t>(c.value));
        } else {
            switch (width) {
                case 2: PutLe16(field, 1, static_cast<uint16_t>(c.value)); break;
                case 3: PutLe(field, 1, c.value, width); break;
                case 4: PutLe32(field, 1, static_cast<uint32_t>(c.value)); break;
                default: PutLe64(field, 1, c.value); break;
            }
        }
        Bytes expected{0xEE};
        expected.insert(expected.end(), c.stored.begin(), c.stored.end());
        expected.push_back(0xEE);
        EXPECT_EQ(field, expected);

        if (!c.bigEndian) {
            // The vector already holds a byte, so the new bytes must start at index 1; an append
            // that began at the front would not match.
            Bytes appended{0xEE};
            AppendLe(appended, c.value, width);
            EXPECT_EQ(Bytes(appended.begin() + 1, appended.end()), c.stored);
        }
        // No field of the format is three bytes little-endian: that width is
        // written through the generic forms only, and read by none.
        if (!c.bigEndian && width == 3) continue;
        uint64_t decoded = 0;
        if (c.bigEndian) {
            decoded = width == 3 ? Be24(field, 1) : Be32(field, 1);
        } else {
            switch (width) {
                case 2: decoded = Le16(field, 1); break;
                case 4: decoded = Le32(field, 1); break;
                default: decoded = Le64(field, 1); break;
            }
        }
        EXPECT_EQ(decoded, c.value);
    }
}

TEST(ScalarCodec, EveryFixedWidthTypeBothWays) {
    Guid guid;
    // The sixteen bytes all differ, so any swapping of groups would show. Storage keeps them in
    // order; regrouping is a matter for the text form.
    for (size_t i = 0; i < guid.bytes.size(); ++i) guid.bytes[i] = static_cast<uint8_t>(0xA0 + i);
    Bytes guidBytes(guid.bytes.begin(), guid.bytes.end());
    struct Case {
        const char* what;
        ColumnType type;
        Value value;
        Bytes stored;
    };
    // Currency 1.0000 is 10000 units, 0x2710, stored as 10 27. A decimal takes 17 bytes: a sign
    // byte, 80 when negative, then four words from the most significant down, each low byte first.
    // The top word is zero, so 12345, or 0x3039, appears as 39 30 in the last word.
    const Case cases[] = {
        {"byte", ColumnType::Byte, uint8_t{0xFE}, {0xFE}},
        {"integer -2", ColumnType::Integer, int16_t{-2}, {0xFE, 0xFF}},
        {"long", ColumnType::Long, int32_t{0x12345678}, {0x78, 0x56, 0x34, 0x12}},
        {"long min", ColumnType::Long, std::numeric_limits<int32_t>::min(), {0x00, 0x00, 0x00, 0x80}},
        {"currency 1.0000", ColumnType::Currency, Currency{10000}, {0x10, 0x27, 0, 0, 0, 0, 0, 0}},
        {"currency -1", ColumnType::Currency, Currency{-1}, Bytes(8, 0xFF)},
        {"single 1.5", ColumnType::Single, 1.5f, {0x00, 0x00, 0xC0, 0x3F}},
        {"double -2", ColumnType::Double, -2.0, {0, 0, 0, 0, 0, 0, 0x00, 0xC0}},
        {"date 2000-01-01 12:00", ColumnType::DateTime, DateTime{36526.5}, {0, 0, 0, 0, 0xD0, 0xD5, 0xE1, 0x40}},
        {"guid in stored order", ColumnType::Guid, guid, guidBytes},
        {"decimal -12.345", ColumnType::Numeric, Decimal{{12345, 0, 0}, true, 3},
         {0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x39, 0x30, 0, 0}},
        {"decimal words most significant first", ColumnType::Numeric, Decimal{{1, 2, 3}, false, 0},
         {0x00, 0, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Checks the table row itself: a wrong number of expected bytes stops here before either
        // codec runs.
        ASSERT_EQ(c.stored.size(), FixedValueSize(c.type));
        Bytes out;
        ASSERT_TRUE(AppendScalar(out, c.type, c.value));
        EXPECT_EQ(out, c.stored);
        EXPECT_EQ(ScalarTypeOf(c.value), c.type);
        // The stored bytes of a decimal hold no scale, so the decoder has to be given it. Without
        // the 3, the same bytes would read as -12345 and not as -12.345.
        const uint8_t scale = c.type == ColumnType::Numeric ? std::get<Decimal>(c.value).scale : 0;
        EXPECT_EQ(DecodeScalar(c.type, c.stored, scale), c.value);
        if (c.type == ColumnType::Numeric) {
            EXPECT_TRUE(DecimalFits(c.stored));
        }
    }
}

TEST(ScalarCodec, NaNKeepsItsBits) {
    // A stored NaN payload comes back bit for bit, so a copy changes nothing.
    const Bytes stored{0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x7F};
    const Value v = DecodeScalar(ColumnType::Double, stored);
    ASSERT_TRUE(std::isnan(std::get<double>(v)));
    // A NaN is unequal even to itself, so the comparison has to be made on the bytes and not on
    // the decoded values.
    Bytes out;
    ASSERT_TRUE(AppendScalar(out, ColumnType::Double, v));
    EXPECT_EQ(out, stored);
}

TEST(ScalarCodec, RefusesAValueOfAnotherKind) {
    const struct {
        ColumnType type;
        Value value;
    } cases[] = {
        {ColumnType::Long, int16_t{1}},      // no widening: the model must hold the column's kind
        {ColumnType::Integer, int32_t{1}},
        {ColumnType::Double, DateTime{1}},
        {ColumnType::Text, int32_t{1}},      // not a fixed-width scalar at all
        {ColumnType::Byte, Null{}},
    };
    for (const auto& c : cases) {
        // The byte already present shows that a refused value leaves the output as it was, so a
        // caller does not have to undo a partial write.
        Bytes out{0x55};
        EXPECT_FALSE(AppendScalar(out, c.type, c.value));
        EXPECT_EQ(out, Bytes{0x55});
    }
    // Text has no fixed width and gets no scalar type. A boolean gets none either, although it is
    // a single small value.
    EXPECT_EQ(ScalarTypeOf(Value{u"text"}), std::nullopt);
    EXPECT_EQ(ScalarTypeOf(Value{true}), std::nullopt);
}

TEST(ScalarCodec, DecimalBeyondNinetySixBitsIsToldApart) {
    // After the sign byte come four words, but the Decimal model holds three. Any bit in the first
    // of the four cannot be represented, and DecimalFits is how a caller finds out.
    Bytes stored(17, 0);
    stored[1] = 0x01;  // the top word, which Access keeps zero
    EXPECT_FALSE(DecimalFits(stored));
}

TEST(TextCodec, Utf16LeBothWays) {
    const struct {
        const char* what;
        std::u16string text;
        Bytes stored;
    } cases[] = {
        {"empty", u"", {}},
        {"latin and CJK", u"A中", {'A', 0x00, 0x2D, 0x4E}},
        {"surrogate pair kept as two units", u"\U0001F600", {0x3D, 0xD8, 0x00, 0xDE}},
        {"NUL character", std::u16string(1, u'\0'), {0x00, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(EncodeUtf16Le(c.text), c.stored);
        EXPECT_EQ(DecodeUtf16Le(c.stored), c.text);
        // Bytes without the FF FE mark are plain UTF-16 for the Jet 4 reader too, so both decoders
        // must agree on these.
        EXPECT_EQ(DecodeJet4Text(c.stored), c.text);
    }
    EXPECT_EQ(DecodeUtf16Le(Bytes{'A', 0x00, 'B'}), u"A");  // an odd trailing byte is no character
}

TEST(TextCodec, Jet4FormsBothWays) {
    // The form each kind of value takes, and that reading it gives the text back.
    const struct {
        const char* what;
        std::u16string text;
        TextCompression compression;
        Bytes stored;
    } cases[] = {
        {"short text column value stays plain", u"ab", TextCompression::TextColumn, {'a', 0, 'b', 0}},
        {"text column value compressed", u"abc", TextCompression::TextColumn, {0xFF, 0xFE, 'a', 'b', 'c'}},
        {"run of pairs and back", u"abcd中e", TextCompression::TextColumn,
         {0xFF, 0xFE, 'a', 'b', 'c', 'd', 0x00, 0x2D, 0x4E, 0x00, 'e'}},
        {"longer compressed stays plain", u"a中b", TextCompression::TextColumn, {'a', 0, 0x2D, 0x4E, 'b', 0}},
        {"equal length is compressed in a text column", u"abc中", TextCompression::TextColumn,
         {0xFF, 0xFE, 'a', 'b', 'c', 0x00, 0x2D, 0x4E}},
        {"equal length stays plain in a memo", u"abc中", TextCompression::Memo, {'a', 0, 'b', 0, 'c', 0, 0x2D, 0x4E}},
        {"memo compressed when shorter", u"abcd", TextCompression::Memo, {0xFF, 0xFE, 'a', 'b', 'c', 'd'}},
        {"a pair whose low byte is 00 keeps the value plain", u"abc\u4E00", TextCompression::TextColumn,
         {'a', 0, 'b', 0, 'c', 0, 0x00, 0x4E}},
        {"never", u"abcd", TextCompression::Never, {'a', 0, 'b', 0, 'c', 0, 'd', 0}},
    };
    // The mark costs two bytes, and each 00 switches between single bytes and pairs. So "abc"
    // takes 5 bytes instead of 6, while "a中b" would take 8 instead of 6. "abc中" takes 8 either
    // way, and there the column kind decides. "ab" would also tie, at 4, yet stays plain even in a
    // text column. In U+4E00 the low byte 00 would be taken for a switch, which rules out
    // compression for the whole value.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(EncodeJet4Text(c.text, c.compression), c.stored);
        EXPECT_EQ(DecodeJet4Text(c.stored), c.text);
    }
}

TEST(RowPointerCodec, StoredAndIndexEntryForms) {
    const struct {
        RowPointer row;
        Bytes stored;  // little-endian u32: row, then page
        Bytes entry;   // index entry: page (3 bytes, big-endian), row
    } cases[] = {
        {{1, 0}, {0x00, 0x01, 0x00, 0x00}, {0x00, 0x00, 0x01, 0x00}},
        {{0x123456, 0x7F}, {0x7F, 0x56, 0x34, 0x12}, {0x12, 0x34, 0x56, 0x7F}},
        {{0xFFFFFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row.page);
        // Both forms take four bytes and hold the same two numbers in opposite byte order. Page
        // 0x123456 with row 0x7F is stored as 7F 56 34 12, but as 12 34 56 7F in an index entry,
        // where comparing bytes from the left orders by page and then by row.
        Bytes stored(4), entry(4);
        c.row.EncodeTo(stored, 0);
        index_page::EncodeEntryRowPointer(entry, 0, c.row);
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(entry, c.entry);
        EXPECT_EQ(RowPointer::DecodeFrom(c.stored, 0), c.row);
        EXPECT_EQ(index_page::DecodeEntryRowPointer(c.entry, 0), c.row);
    }
    Bytes child(4);
    // A child pointer is a page number alone, using all four bytes with the highest first. It has
    // no row byte, so it must not be read with the entry codec.
    index_page::EncodeChildPointer(child, 0, 0x01020304);
    EXPECT_EQ(child, (Bytes{0x01, 0x02, 0x03, 0x04}));
    EXPECT_EQ(index_page::DecodeChildPointer(child, 0), 0x01020304u);
}

TEST(TableDefinitionCodecs, LongValueMapEntryBothWays) {
    // The entry is a two-byte number followed by two row pointers in their stored form, row byte
    // first: page 0x30 with row 2 becomes 02 30 00 00. That makes 2 + 4 + 4 = 10 bytes.
    const tdef::LongValueMapEntry entry{0x0102, {0x30, 2}, {0x31, 0}};
    const Bytes stored{0x02, 0x01, 0x02, 0x30, 0x00, 0x00, 0x00, 0x31, 0x00, 0x00};
    ASSERT_EQ(stored.size(), tdef::kLongValueMapEntrySize);
    Bytes out(stored.size());
    tdef::EncodeLongValueMapEntry(out, 0, entry);
    EXPECT_EQ(out, stored);
    EXPECT_EQ(tdef::DecodeLongValueMapEntry(stored, 0), entry);
}

TEST(TableDefinitionCodecs, IndexColumnSlotBothWays) {
    const struct {
        const char* what;
        tdef::IndexColumnSlot slot;
        Bytes stored;
    } cases[] = {
        {"ascending", {3, true}, {0x03, 0x00, 0x01}},
        {"descending", {0x0104, false}, {0x04, 0x01, 0x00}},
        {"unused", {}, {0xFF, 0xFF, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The buffer has exactly the size of one slot: two bytes for the column number, low byte
        // first, and one for the order.
        Bytes out(tdef::kIndexColumnSlotSize);
        tdef::EncodeIndexColumnSlot(out, 0, c.slot);
        EXPECT_EQ(out, c.stored);
        EXPECT_EQ(tdef::DecodeIndexColumnSlot(c.stored, 0), c.slot);
    }
    // A default slot is the unused one, marked by column number FFFF. Its order byte is 00 as for
    // a descending column, so IsUsed has to be asked before the order means anything.
    EXPECT_FALSE(tdef::IndexColumnSlot{}.IsUsed());
    // Any nonzero order byte reads as ascending.
    EXPECT_TRUE(tdef::DecodeIndexColumnSlot(Bytes{0x01, 0x00, 0x7F}, 0).ascending);
}

TEST(TableDefinitionCodecs, IndexStatsBothWays) {
    // Two 32-bit counts, each low byte first. They differ, so reading them in the wrong order
    // would show.
    const tdef::IndexStats stats{0x01020304, 7};
    const Bytes stored{0x04, 0x03, 0x02, 0x01, 0x07, 0x00, 0x00, 0x00};
    Bytes out(tdef::kIndexStatsCountsSize);
    tdef::EncodeIndexStats(out, 0, stats);
    EXPECT_EQ(out, stored);
    EXPECT_EQ(tdef::DecodeIndexStats(stored, 0), stats);
}

TEST(HeaderMaskCodec, KeystreamOverTheMaskedRegion) {
    // The first and last keystream bytes of the header mask; a real Jet 4
    // file stores B5 6E 03 62 60 09 C2 55 at 0x18 for the plain page-1 map
    // pointers 00 01 00 00 01 01 00 00.
    const Bytes first{0xB5, 0x6F, 0x03, 0x62, 0x61, 0x08, 0xC2, 0x55};
    for (const JetVersion version : {JetVersion::Jet3, JetVersion::Jet4}) {
        SCOPED_TRACE(version == JetVersion::Jet3 ? "Jet 3" : "Jet 4");
        const size_t length = version == JetVersion::Jet3 ? header_page::kMaskLengthJet3 : header_page::kMaskLengthJet4;
        // Masking is an exclusive or, so a page of zeros turns into the keystream itself and can
        // be compared directly.
        Bytes page(kJet4PageSize, 0);
        ToggleHeaderMask(page, version);
        const auto at = page.begin() + header_page::kMaskStart;
        EXPECT_EQ(Bytes(at, at + 8), first);
        EXPECT_EQ(page[header_page::kMaskStart + 124], 0xE9);
        EXPECT_EQ(page[header_page::kMaskStart + 125], 0x2D);
        // Nothing outside the region changes: Jet 3 masks two bytes fewer.
        EXPECT_EQ(page[header_page::kMaskStart - 1], 0x00);
        EXPECT_EQ(page[header_page::kMaskStart + 126], version == JetVersion::Jet3 ? 0x00 : 0x62);
        // The first byte past the region must still be zero; a mask that ran on would change
        // header fields stored in plain form.
        EXPECT_EQ(page[header_page::kMaskStart + length], 0x00);
        // The same call masks and unmasks, so there is no separate decode function, and calling it
        // once too often masks the page again.
        ToggleHeaderMask(page, version);
        EXPECT_EQ(page, Bytes(kJet4PageSize, 0));
    }

    // Unmasking B5 6E with the keystream's B5 6F gives 00 01, so the first pointer is row 0 of
    // page 1. The next four bytes become 01 01 00 00, which is row 1 of page 1.
    Bytes stored{0xB5, 0x6E, 0x03, 0x62, 0x60, 0x09, 0xC2, 0x55};
    Bytes page(kJet4PageSize, 0);
    std::copy(stored.begin(), stored.end(), page.begin() + header_page::kMaskStart);
    ToggleHeaderMask(page, JetVersion::Jet4);
    EXPECT_EQ(RowPointer::DecodeFrom(page, header_page::kFreeMapPointer), (RowPointer{1, 0}));
    EXPECT_EQ(RowPointer::DecodeFrom(page, header_page::kReleasedMapPointer), (RowPointer{1, 1}));
}

TEST(HeaderMaskCodec, PasswordPatternFromTheCreationDay) {
    const struct {
        const char* what;
        JetVersion version;
        double date;
        std::array<uint8_t, 4> mask;
    } cases[] = {
        {"whole days of the date", JetVersion::Jet4, 36526.75, {0xAE, 0x8E, 0x00, 0x00}},
        {"before 1899 rounds toward zero", JetVersion::Jet4, -1.5, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"not finite", JetVersion::Jet4, std::numeric_limits<double>::quiet_NaN(), {0, 0, 0, 0}},
        {"out of range", JetVersion::Jet4, 1e12, {0, 0, 0, 0}},
        {"Jet 3 has none", JetVersion::Jet3, 36526.75, {0, 0, 0, 0}},
    };
    // Day 36526 is 0x8EAE, hence AE 8E 00 00, with the time of day dropped. Truncating -1.5 gives
    // -1, four bytes of FF, where rounding down would give -2 and start with FE. A NaN or a number
    // beyond the integer range cannot be converted in C++ with a defined result, so those dates
    // have to be caught first, and they give an empty pattern.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PasswordMask(c.version, c.date), c.mask);
    }
}

}  // namespace
}  // namespace jet::testing
