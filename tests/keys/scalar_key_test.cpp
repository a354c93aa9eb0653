// Keys of the non-text column types, from the documented byte layouts, and
// the property every key must have: unsigned byte order is value order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "jet/core/error.h"
#include "jet/keys/index_key.h"
#include "key_test_util.h"

namespace jet::keys {
namespace {

using test::Hex;
using test::ToHex;

// The sort order is passed for all types but matters only to text and memo values. The buffer
// starts empty, so the result is one column's key with its flag.
Bytes Key(ColumnType type, bool ascending, const Value& v) {
    Bytes out;
    AppendColumnKey(KeyColumn{type, ascending, kGeneralLegacy}, v, out);
    return out;
}

// Copies the bytes in stored order without swapping any group; the encoder does that. The input
// must not be longer than the array in Guid.
Guid GuidFromStored(const Bytes& b) {
    Guid g;
    std::copy(b.begin(), b.end(), g.bytes.begin());
    return g;
}

// The sign is kept apart from the magnitude, so -1 is magnitude 1 with negative set.
Decimal Dec(uint32_t low, bool negative) {
    Decimal d;
    d.magnitude = {low, 0, 0};
    d.negative = negative;
    return d;
}

struct ScalarCase {
    const char* name;
    ColumnType type;
    bool ascending;
    Value value;
    const char* key;
};

// The first byte is a flag: 7F for an ascending value, 80 for a descending one, 00 or FF for NULL.
// Signed integers follow high byte first with the sign bit flipped, so 1 becomes 80 00 00 01 and
// -1 becomes 7F FF FF FF, which sorts below it. Descending inverts these bytes: 7F 80 00 00 01
// turns into 80 7F FF FF FE.
TEST(ScalarKey, EncodesEachTypeInBothDirections) {
    // One byte more than a block holds. Binary data goes out in blocks of eight, each followed by
    // 09 if more data comes, or else by the number of bytes used. The ninth byte therefore starts
    // a second block, padded with zeros and closed by 01. Descending inverts the data, padding and
    // count but leaves the 09 marker as it is.
    const Bytes nine{1, 2, 3, 4, 5, 6, 7, 8, 9};
    // A positive float only has its sign bit flipped, so 1.0 goes from 3F F0 to BF F0; a negative
    // one has all bits inverted, so -1.0 goes from BF F0 to 40 0F FF. A GUID has its first three
    // groups turned high byte first and is then written in blocks like binary data. A decimal
    // starts with a sign byte, FF or 00, and a negative magnitude is inverted. True is 00 and
    // false FF, so true sorts first.
    const std::vector<ScalarCase> cases = {
        {"long 1", ColumnType::Long, true, int32_t{1}, "7F 80 00 00 01"},
        {"long -1", ColumnType::Long, true, int32_t{-1}, "7F 7F FF FF FF"},
        {"long 1 desc", ColumnType::Long, false, int32_t{1}, "80 7F FF FF FE"},
        {"long null", ColumnType::Long, true, Null{}, "00"},
        {"long null desc", ColumnType::Long, false, Null{}, "FF"},
        {"integer", ColumnType::Integer, true, int16_t{0x1234}, "7F 92 34"},
        {"integer min", ColumnType::Integer, true, int16_t{-32768}, "7F 00 00"},
        {"byte has no sign", ColumnType::Byte, true, uint8_t{0x81}, "7F 81"},
        {"byte desc", ColumnType::Byte, false, uint8_t{1}, "80 FE"},
        {"true", ColumnType::Boolean, true, true, "7F 00"},
        {"false", ColumnType::Boolean, true, false, "7F FF"},
        {"true desc", ColumnType::Boolean, false, true, "80 FF"},
        {"false desc", ColumnType::Boolean, false, false, "80 00"},
        {"null boolean is false", ColumnType::Boolean, true, Null{}, "7F FF"},
        {"currency 1", ColumnType::Currency, true, Currency{10000}, "7F 80 00 00 00 00 00 27 10"},
        {"currency -0.0001", ColumnType::Currency, true, Currency{-1}, "7F 7F FF FF FF FF FF FF FF"},
        {"double 1", ColumnType::Double, true, 1.0, "7F BF F0 00 00 00 00 00 00"},
        {"double -1", ColumnType::Double, true, -1.0, "7F 40 0F FF FF FF FF FF FF"},
        {"double 1 desc", ColumnType::Double, false, 1.0, "80 40 0F FF FF FF FF FF FF"},
        {"double -1 desc", ColumnType::Double, false, -1.0, "80 BF F0 00 00 00 00 00 00"},
        {"single 1", ColumnType::Single, true, 1.0f, "7F BF 80 00 00"},
        {"single -2", ColumnType::Single, true, -2.0f, "7F 3F FF FF FF"},
        {"date 2.5", ColumnType::DateTime, true, DateTime{2.5}, "7F C0 04 00 00 00 00 00 00"},
        {"binary empty", ColumnType::Binary, true, Bytes{}, "7F"},
        {"binary 3", ColumnType::Binary, true, Bytes{1, 2, 3}, "7F 01 02 03 00 00 00 00 00 03"},
        {"binary 8", ColumnType::Binary, true, Bytes{1, 2, 3, 4, 5, 6, 7, 8}, "7F 01 02 03 04 05 06 07 08 08"},
        {"binary 9", ColumnType::Binary, true, nine,
         "7F 01 02 03 04 05 06 07 08 09 09 00 00 00 00 00 00 00 01"},
        {"binary 3 desc", ColumnType::Binary, false, Bytes{1, 2, 3}, "80 FE FD FC FF FF FF FF FF FC"},
        {"binary 9 desc keeps the 09 marker", ColumnType::Binary, false, nine,
         "80 FE FD FC FB FA F9 F8 F7 09 F6 FF FF FF FF FF FF FF FE"},
        // stored {0FC49B7B-E656-4228-AEDC-0102030405FF}: first three groups little-endian
        {"guid", ColumnType::Guid, true,
         GuidFromStored(Hex("7B 9B C4 0F 56 E6 28 42 AE DC 01 02 03 04 05 FF")),
         "7F 0F C4 9B 7B E6 56 42 28 09 AE DC 01 02 03 04 05 FF 08"},
        {"guid desc", ColumnType::Guid, false,
         GuidFromStored(Hex("7B 9B C4 0F 56 E6 28 42 AE DC 01 02 03 04 05 FF")),
         "80 F0 3B 64 84 19 A9 BD D7 09 51 23 FE FD FC FB FA 00 F7"},
        {"decimal 1", ColumnType::Numeric, true, Dec(1, false),
         "7F FF 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01"},
        {"decimal -1", ColumnType::Numeric, true, Dec(1, true),
         "7F 00 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FE"},
        {"memo", ColumnType::Memo, true, std::u16string(u"a"), "7F 4A 01 00"},
    };
    for (const auto& c : cases) {
        // Both sides pass through ToHex, so a failure shows the two keys as hex in the same
        // spacing.
        EXPECT_EQ(ToHex(Key(c.type, c.ascending, c.value)), ToHex(Hex(c.key))) << c.name;
    }
}

// Keys of ascending columns sort like their values, descending ones the other
// way, and a NULL sorts before every value ascending, after it descending.
template <typename T>
void ExpectOrdered(ColumnType type, const std::vector<T>& increasing, bool check_descending = true) {
    for (const bool asc : {true, false}) {
        if (!asc && !check_descending) continue;
        // Starting from the NULL key makes the first comparison check the place of NULL: 00 lies
        // below the flag 7F, and FF above the flag 80.
        Bytes prev = Key(type, asc, Null{});
        for (const T& v : increasing) {
            // The comparisons are strict, so two different values that share a key fail as well.
            const Bytes k = Key(type, asc, Value{v});
            if (asc)
                EXPECT_LT(prev, k) << "type " << int(type) << " before value " << ToHex(k);
            else
                EXPECT_GT(prev, k) << "type " << int(type) << " desc before value " << ToHex(k);
            prev = k;
        }
    }
}

// The lists put neighbours where an encoding is likely to break: around zero, at the type limits
// and at block ends. For the binaries {0} and {0, 0} the padded blocks are equal, and only the
// counts 01 and 02 order them. Eight bytes end in 08, which sorts below the marker 09 that follows
// the same eight when a ninth comes.
TEST(ScalarKey, ByteOrderFollowsValueOrder) {
    ExpectOrdered<uint8_t>(ColumnType::Byte, {0, 1, 0x7F, 0x80, 0xFF});
    // The limits reach the ends of the byte range: -32768 is 00 00 and 32767 is FF FF, while -1
    // and 0 meet at 7F FF and 80 00.
    ExpectOrdered<int16_t>(ColumnType::Integer, {-32768, -1000, -1, 0, 1, 1000, 32767});
    ExpectOrdered<int32_t>(ColumnType::Long,
                           {std::numeric_limits<int32_t>::min(), -70000, -1, 0, 1, 70000,
                            std::numeric_limits<int32_t>::max()});
    // The integer counts ten-thousandths, so Currency{1} is the smallest step above zero and
    // Currency{-10000} is -1.
    ExpectOrdered<Currency>(ColumnType::Currency, {Currency{std::numeric_limits<int64_t>::min()},
                                                   Currency{-10000}, Currency{0}, Currency{1},
                                                   Currency{std::numeric_limits<int64_t>::max()}});
    // Several negatives are needed here. With just the sign bit flipped, -2.5 would give 40 04 and
    // -1 would give 3F F0, the wrong way round; inverting all bits puts -2.5 first.
    const std::vector<double> doubles = {-1e300, -2.5, -1, -0.5, -1e-300, 0, 1e-300, 0.5, 1, 2.5, 1e300};
    ExpectOrdered<double>(ColumnType::Double, doubles);
    ExpectOrdered<float>(ColumnType::Single, {-3e38f, -2.5f, -1e-30f, 0.0f, 1e-30f, 1.0f, 3e38f});
    // dates before 1899-12-30 are negative days
    ExpectOrdered<DateTime>(ColumnType::DateTime,
                            {DateTime{-700000.25}, DateTime{-1}, DateTime{0}, DateTime{0.5}, DateTime{45000.75}});
    // (An empty binary's key, the flag alone, is a prefix of every other key,
    // so descending it sorts first; the case table covers it.)
    ExpectOrdered<Bytes>(ColumnType::Binary,
                         {Bytes{0}, Bytes{0, 0}, Bytes{1}, Bytes{1, 2, 3, 4, 5, 6, 7, 8},
                          Bytes{1, 2, 3, 4, 5, 6, 7, 8, 0}, Bytes{2}});
    // Jet 4 orders descending decimals wrongly (negatives before positives),
    // and the encoder keeps that, so only the ascending order holds.
    ExpectOrdered<Decimal>(ColumnType::Numeric,
                           {Dec(1000, true), Dec(1, true), Dec(0, false), Dec(1, false), Dec(1000, false)},
                           false);
}

TEST(ScalarKey, ChainsColumnsInIndexOrder) {
    const KeyColumn cols[] = {{ColumnType::Long, true, {}},
                              {ColumnType::Text, false, kGeneralLegacy},
                              {ColumnType::Integer, true, {}}};
    const Value vals[] = {int32_t{1}, std::u16string(u"a"), Null{}};
    // The long takes 7F 80 00 00 01. The descending "a" is 4A 01 00 inverted to B5 FE FF behind
    // its flag 80, then a plain 00. The last 00 is the NULL integer, which adds its flag and
    // nothing else.
    EXPECT_EQ(ToHex(EncodeIndexKey(cols, vals)), "7F 80 00 00 01 80 B5 FE FF 00 00");

    // the buffer form replaces earlier content
    Bytes reused = Hex("AA BB");
    EncodeIndexKey(std::span(cols, 1), std::span(vals, 1), reused);
    EXPECT_EQ(ToHex(reused), "7F 80 00 00 01");
}

TEST(ScalarKey, RejectsWhatCannotBeKeyed) {
    struct Bad {
        const char* name;
        ColumnType type;
        Value value;
        ErrorKind kind;
    };
    // OLE is refused for its column type, the others because the value does not hold the type the
    // column needs. Nothing is widened: an int16_t does not pass for a Long.
    const std::vector<Bad> cases = {
        {"ole", ColumnType::Ole, Bytes{1}, ErrorKind::Unsupported},
        {"long given as int16", ColumnType::Long, int16_t{1}, ErrorKind::InvalidArgument},
        {"text given as bytes", ColumnType::Text, Bytes{1}, ErrorKind::InvalidArgument},
        {"boolean given as byte", ColumnType::Boolean, uint8_t{1}, ErrorKind::InvalidArgument},
    };
    for (const auto& c : cases) {
        Bytes out;
        try {
            AppendColumnKey(KeyColumn{c.type, true, {}}, c.value, out);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.Kind(), c.kind) << c.name;
        }
    }
    const KeyColumn one[] = {{ColumnType::Long, true, {}}};
    // One column without a value must throw; columns and values are matched by position.
    EXPECT_THROW(EncodeIndexKey(one, std::span<const Value>()), Error);
}

}  // namespace
}  // namespace jet::keys
